// The kernel's result codes, their German texts and the exceptions that carry a code
// through the layers above the kernel. Codes are plain data; the translator and the
// exceptions may be used from any thread (the slot table read by DbFile is not guarded).
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "DateTime.h"
#include "Exception.h"

namespace kw {

// Every result code of the database engine: kernel, key engine, node cache, lock table,
// database kinds and database object. Codes travel as signed 32-bit integers; 0 is success.
enum TDKResultCode : int32_t {
    DK_OK = 0,

    // database object
    DKE_DbNotOpen = 717,

    // lock and user table
    DKE_LockFileBroken = 4096,
    DKE_InvalidLockFile = 4097,
    DKE_WriteBlockedByRecordLock = 4098,
    DKE_RecordLockedExclusively = 4099,
    DKE_RecordNotLocked = 4100,
    DKE_LockIdsExhausted = 4101,
    DKE_InvalidLockId = 4102,
    DKE_WriteInProgress = 4103,
    DKE_NoWriteLock = 4104,
    DKE_LockFileLocked = 4105,
    DKE_RecordLockedTwice = 4106,
    DKE_NoLockIdForUser = 4107,

    // node cache
    DKE_CacheNoRoom = 4163,
    DKE_CacheFlushRepeat = 4164,
    DKE_CacheFlushRepeat2 = 4165,

    // key engine
    DKE_KeyLengthOutOfRange = 4224,
    DKE_KeyFileVeryLarge = 4225,
    DKE_NoFreeNode = 4226,
    DKE_DuplicateEntry = 4227,
    DKE_EmptyTree = 4228,
    DKE_EntryNotFoundForDelete = 4229,
    DKE_EntryNotFound = 4230,
    DKE_KeyFileInconsistent = 4231,
    DKE_UnknownKeyFileType = 4232,

    // kernel
    DKE_InvalidDbHandle = 4288,
    DKE_UnknownTask = 4289,
    DKE_AlreadyOpenInTask = 4290,
    DKE_DuplicateKey = 4291,
    DKE_NoLockingForKind = 4292,
    DKE_WrongDbVersion = 4300,
    DKE_ParentMissing = 4301,
    DKE_InvalidRecordLength = 4302,
    DKE_OldFormat53 = 4303,
    DKE_DataFileExists = 4304,
    DKE_TooManyDatabases = 4305,
    DKE_TooManyTasks = 4306,
    DKE_DataFileMissing = 4307,
    DKE_KeyFileMissing = 4308,
    DKE_NotADatabaseFile = 4309,
    DKE_NoCopyrightBanner = 4310,
    DKE_OldFormat50 = 4311,
    DKE_OldFormat52 = 4312,
    DKE_RecordNotReplaceable = 4313,
    DKE_KeyMissing = 4314,
    DKE_CacheTooSmall = 4315,
    DKE_DbStaysOpen = 4316,
    DKE_RecordLocked = 4317,
    DKE_WriteProtectedMedium = 4318,
    DKE_SharingConflict = 4319,
    DKE_FileIoError = 4320,
    DKE_DataFileInitFailed = 4321,
    DKE_KeyFileInitFailed = 4322,
    DKE_LockFileInitFailed = 4323,
    DKE_RecordMissing = 4324,
    DKE_FatalRebuildShouldHelp = 4325,
    DKE_FatalRebuildMightHelp = 4326,
    DKE_OldFormat60 = 4331,
    DKE_OpenedForWriteElsewhere = 4332,
    DKE_KeyFileVeryLargeCompress = 4336,
    DKE_RecordChangedRecheck = 4337,
    DKE_OldFormatK = 4338,
    DKE_OldFormat2011 = 4340,
    DKE_OldFormat2013 = 4341,
    DKE_OldFormat2014 = 4342,
    DKE_OldFormat2016 = 4343,
    DKE_CurrentFormat = 4344,
    DKE_InvalidRecordPos = 4352,
    DKE_FileTooShortForLength = 4353,
    DKE_RecordMarkedDeleted = 4354,
    DKE_InvalidLengthAtPos = 4355,
    DKE_RecordBeyondEnd = 4356,
    DKE_DataFileOver2GB = 4357,
    DKE_RecordChangedConcurrently = 4358,

    // database object and kinds
    DKE_UnknownIndexChar = 4609,
    DKE_HandleNotWritable = 4611,
    DKE_RecordOfOtherTable = 4613,
    DKE_RecordLockedByOther = 4625,
    DKE_RecordToChangeNotFound = 4627,
    DKE_KeyRemovalRolledBack = 4656,
    DKE_UnknownDbKind = 5888,
    DKE_InvalidFileName = 5889,
    DKE_KindRegistrationFailed = 5890,
    DKE_NoRecordFound = 5904,
    DKE_ConfigFileMissing = 5905,
    DKE_DbExists = 5906,
    DKE_DbNotFound = 5907,
};

// The operation during which a kernel exception arose; order fixed.
enum TDKDatabaseOperation : uint8_t { doNone, doInsert, doUpdate, doDelete, doRead, doKeyMatch };

// "dd.mm.yyyy hh:nn:ss": the one date-time format of the engine's messages and questions.
std::string DK_DateTimeText(TDateTime dt);

// "none", "Insert", "Update", "Delete", "Read", "KeyMatch"; "none" for values out of range.
const char* DK_DatabaseOperationName(TDKDatabaseOperation op);

// Code -> German text (UTF-8) of the library's list; GetErrorString gives "Fehlercode unbekannt"
// for a code without text (engine-internal codes among them).
class TDBErrorTranslate {
public:
    TDBErrorTranslate();
    std::string GetErrorString(int32_t AErrorCode) const;

private:
    std::vector<std::pair<int32_t, const char*>> FDBErrorStrings;
};

// What the concurrency check found in the file: the stored record header's fields.
struct TDKFoundRecordHeader {
    int32_t RecLen = 0;         // below 0: the record is deleted
    char RecTyp = 0;            // table letter
    double LastModified = 0;    // days since 1899-12-30
    std::string ModifiedById;   // CP1252 bytes up to the NUL
};

// A result code travelling as an exception; the message is the operation's name or a
// formatted text, the help context a number of the caller's choice.
class EDbKernelException : public Exception {
public:
    explicit EDbKernelException(const std::string& message);

    int32_t DbHandle() const { return FDbHandle; }
    void SetDbHandle(int32_t v) { FDbHandle = v; }
    TDKDatabaseOperation DbOperation() const { return FDbOperation; }
    void SetDbOperation(TDKDatabaseOperation v) { FDbOperation = v; }
    char TableType() const { return FTableType; }
    void SetTableType(char v) { FTableType = v; }
    int32_t ErrorCode() const { return FErrorCode; }
    void SetErrorCode(int32_t v) { FErrorCode = v; }
    int32_t HelpContext() const { return FHelpContext; }
    void SetHelpContext(int32_t v) { FHelpContext = v; }

    // Base name of the handle's slot (UTF-8); "" for a free slot, "Invalid DbHandle"
    // for a handle outside 1..40.
    std::string DbFile() const;
    // "<code> (<text>)" with the text of TDBErrorTranslate.
    std::string ErrorCodeAsString() const;
    // Copies help context, message, handle, operation, code and table type; nullptr: nothing.
    virtual void Assign(const EDbKernelException* source);

private:
    int32_t FDbHandle = 0;
    TDKDatabaseOperation FDbOperation = doNone;
    char FTableType = 0;
    int32_t FErrorCode = 0;
    int32_t FHelpContext = 0;
};

// A record changed by another user since it was read (code 4358).
class EDbKernelConcurrencyException : public EDbKernelException {
public:
    using EDbKernelException::EDbKernelException;

    double ModifiedDateTime() const { return FModifiedDateTime; }
    const std::string& ModifiedById() const { return FModifiedById; }
    bool RecordIsDeleted() const { return FRecordIsDeleted; }

    // Also copies the three fields of a concurrency exception source.
    void Assign(const EDbKernelException* source) override;

private:
    friend EDbKernelConcurrencyException* DK_CreateConcurrencyException(
        TDKDatabaseOperation, int32_t, const TDKFoundRecordHeader&);
    double FModifiedDateTime = 0;
    std::string FModifiedById;
    bool FRecordIsDeleted = false;
};

// A new exception whose message is the operation's name; caller owns it.
EDbKernelException* DK_CreateKernelException(int32_t code, TDKDatabaseOperation op);
// Raises the exception DK_CreateKernelException makes.
[[noreturn]] void DK_RaiseKernelException(int32_t code, TDKDatabaseOperation op);

// A new concurrency exception (code 4358): "<op>: Dataset (Type: <c>) has already been changed
// by user id: "<id>" at: dd.mm.yyyy hh:nn:ss"; caller owns it.
EDbKernelConcurrencyException* DK_CreateConcurrencyException(TDKDatabaseOperation op, int32_t handle,
                                                             const TDKFoundRecordHeader& found);

}  // namespace kw
