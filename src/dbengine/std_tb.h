// Unit std_tb: the operations of the table base TStdTbCore (reading, navigation, writing,
// locking, batches, record conversion, integrity checks), the bracket of a conversion run
// (TStdTB::BeginConversion, EndConversion), the checker interface of the integrity check
// (IDataCheck), the table's weak link (TStdTBConnector), the texts of its questions and
// reports, and the hook through which the users table names the user of a concurrent change.
// A table object is used by one thread; the hook is installed at start-up.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "Exception.h"
#include "ProfileRecords.h"
#include "c_AvaDBType.h"
#include "c_StdTbCore.h"

namespace kw {

// The from-record flag on an index argument: the key is built from the record passed in.
inline constexpr char kStdTbFromRecord = static_cast<char>(0x80);
// "No unique index" of the key batches.
inline constexpr char kStdTbNoUniqueIndex = ' ';
// Width of a record id in a key.
inline constexpr std::uint16_t kStdTbIdWidth = 11;

// CreateNew without a registry or without an entry for (kind letter, class name).
inline constexpr char kStdTbNoRegistryEntryText[] = "No table registry entry for database kind '%s' and class %s";
// Location tags of swallowed exceptions.
inline constexpr char kStdTbExistsRecTag[] = "std_tb(2183)";
inline constexpr char kStdTbStoredByOtherTag[] = "std_tb(995)";
// The insert that gave neither a key nor a record: cLoadStr(kStdTbInsertFailedText) + "\r\n" +
// the format with the table's class name and the database file.
inline constexpr std::int32_t kStdTbInsertFailedText = 1389;
inline constexpr char kStdTbInsertRecordFormat[] = "Insert Record \"%s\" in \"%s\"";
// The concurrency question: database file, table class, date and time, user name.
inline constexpr char kStdTbOverwriteQuestion[] =
    "DB: %s\r\nDer Datensatz \"%s\" wurde bereits am %s von \"%s\" geändert.\r\n"
    "Soll der Datensatz überschrieben werden?";
inline constexpr char kStdTbOverwriteKind = 'F';
// Any other database error that arrived as an exception: operation, file, class, message.
inline constexpr char kStdTbDbErrorFormat[] = "Error in Database Operation \"%s\": [DB: %s, TB: %s]: \r\n%s";

// CreateEnum with a filter whose key length is not the length of its index's keys.
inline constexpr char kStdTbEnumFilterLengthText[] = "CreateEnum: filter length differs from the index's key length";

// Conversion of a record: a type byte other than the table letter (the number of records
// converted from old versions, the letter), a stored length the header cannot describe.
inline constexpr char kStdTbConvertTypeText[] = "Error converting dataset number %d with type \"%s\"";
inline constexpr char kStdTbUnexpectedRecordSizeText[] = "Unexpected Record Size %d";
// A table's refusal of a record it cannot convert: class name, letter, data version, length.
inline constexpr char kStdTbRecordVersionRefusedText[] =
    "%s (table %s) cannot convert a record of data version %d with %d bytes";

// The exception of RefuseRecordVersion: the conversion pass fails and the source database stays
// as it was.
class ERecordVersionRefused : public Exception {
public:
    using Exception::Exception;
};

// The checker of the data-integrity check (CheckDataIntegrity), supplied by the application.
// Methods in their fixed method-table positions (IInterface holds 0-2). Texts are UTF-8, codes
// CP1252 bytes. The four Reserved slots belong to the interface; the table layer never calls
// them.
struct IDataCheck : IInterface {
    static constexpr GUID iid = MakeGuid("{FAB36517-D730-4B52-877D-E6899136FCDB}");
    virtual void Reserved3() = 0;                                  // 3
    // True stops the run: no further record is checked.
    virtual bool Aborted() = 0;                                    // 4
    // The table has no checks of its own.
    virtual void SetNotChecked(bool Value) = 0;                    // 5
    virtual void Reserved6() = 0;                                  // 6
    // The Id of the record under check.
    virtual void SetRecordId(std::int32_t Id) = 0;                 // 7
    // The description of the record under check; tables append hints to it.
    virtual std::string GetInfo() = 0;                             // 8
    virtual void SetInfo(const std::string& Value) = 0;            // 9
    virtual void Reserved10() = 0;                                 // 10
    // The check changed a field of the record.
    virtual void SetCorrected(bool Value) = 0;                     // 11
    // Records checked so far.
    virtual std::int32_t GetRecordCount() = 0;                     // 12
    virtual void SetRecordCount(std::int32_t Value) = 0;           // 13
    // Start and end of one record (the end also after an exception of the table's checks).
    virtual void BeginRecord() = 0;                                // 14
    virtual void EndRecord(IAvaRecord* AAvaRecord, TStdTB* ATable) = 0;  // 15
    // End of a run over one table that did not raise.
    virtual void EndTable() = 0;                                   // 16
    virtual void Reserved17() = 0;                                 // 17
    // AValue must name a record of a table of ATableClass in a database of kind ADBType, or
    // equal ANullValue; the result is the value to store.
    virtual std::int32_t CheckForeignKey(const std::string& AName, std::int32_t AValue, std::int32_t ANullValue,
                                         IAvaDBType* ADBType, TStdTBClass ATableClass) = 0;  // 18
    // AValue must be one of the codes of AValidCodes (comma-separated code=meaning pairs);
    // ADefault replaces an invalid one; AListName names a value list or is empty. The result is
    // the code to store.
    virtual char CheckCode(const std::string& AName, char AValue, char ADefault, const std::string& AValidCodes,
                           const std::string& AListName) = 0;     // 19
    // The record's Id against its predecessor's (index '1' order); the result is the Id to store.
    virtual std::int32_t CheckId(const std::string& AName, std::int32_t AValue, std::int32_t APredValue) = 0;  // 20
    // True when AValue equals ANullValue (a missing reference).
    virtual bool IsNullKey(const std::string& AName, std::int32_t AValue, std::int32_t ANullValue) = 0;  // 21
    // True when the code is empty.
    virtual bool IsNullCode(const std::string& AName, char AValue, char ANullValue) = 0;  // 22

protected:
    ~IDataCheck() = default;
};

// The answers of the concurrency question that mean "overwrite" (OK, Yes, All, Yes to all,
// Continue).
bool IsPositiveAnswer(std::int32_t aAnswer);

// The name of the user with the id in the users database (GlobalDbContro); "" when unknown.
// The users table installs it at start-up; without it the question names the id as stored.
using TOverwriteUserNameLookup = std::string (*)(IStdDB* aUsersDb, std::int32_t aUserId);
void SetOverwriteUserNameLookup(TOverwriteUserNameLookup aLookup) noexcept;
TOverwriteUserNameLookup GetOverwriteUserNameLookup() noexcept;

// The name (UTF-8) the concurrency question shows for a stored modifier id (CP1252): the
// lookup's name when the id is 8 hexadecimal digits, the users database is set and the lookup
// knows it; else the id text as stored.
std::string OverwriteUserName(const std::string& aModifiedById);

// Bytes up to ' ' (0x04 and 0x00 among them) removed at both ends of a key.
string255 TrimKey(const string255& aKey);

// The table's weak link: the table while it lives, nil after its destruction. Reference
// counted; the table does not own it.
class TStdTBConnector final : public TInterfacedImpl<IStdTBConnector> {
public:
    TStdTB* GetTable() override { return FTable; }
    void SetTable(TStdTB* Value) override { FTable = Value; }
    bool IsConnected() override { return FTable != nullptr; }

private:
    TStdTB* FTable = nullptr;
};

struct CoStdTBConnector {
    static ComPtr<IStdTBConnector> Create(TStdTB* ATable);
};

// A table named by the database kind and the table letter. Immutable; any thread.
class TAvaTBTypeBase final : public TInterfacedImpl<IAvaTBType> {
public:
    TAvaTBTypeBase(const ComPtr<IAvaDBType>& ADBType, char AKey) : FDBType(ADBType), FKey(AKey) {}
    char Key() override { return FKey; }
    // Asks the table registry with the kind's letter and the table letter; "" without a kind,
    // a registry, an entry or a table class.
    std::string TBName() override;
    std::string Description() override { return {}; }

private:
    const ComPtr<IAvaDBType> FDBType;
    const char FKey;
};

struct CoAvaTBType {
    static ComPtr<IAvaTBType> Create(const ComPtr<IAvaDBType>& ADBType, char aKey);
};

}  // namespace kw
