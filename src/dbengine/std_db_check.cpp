// Maintenance of a whole database by TStdDb: raw scans of the data file, the conversion of
// older record versions (CheckDB) and the state of its run, the rebuilds from records or keys
// (RebuildDB, DbRebuild, the internal rebuild during open), the currency pass and the version
// questions. Drives the tables only through the abstract table (TStdTB: Convert, the key and
// record buffers) and the table registry (c_RegisterTableProvider); tells the provider of a
// finished conversion through StdDbProviderAccess.h. The kernel's one thread.
#include "std_db.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Clock.h"
#include "CommandLine.h"
#include "Files.h"
#include "FileLib.h"
#include "FixedNames.h"
#include "Format.h"
#include "KWdebug.h"
#include "ProcessExit.h"
#include "QUtils_Files.h"
#include "QUtils_Modul.h"
#include "QUtils_Process.h"
#include "QUtils_Text.h"
#include "QVars.h"
#include "StdDbProviderAccess.h"
#include "StdTbServices.h"
#include "TestPoint.h"
#include "TextCodec.h"
#include "c_LogHandler.h"
#include "c_MachineConfig.h"
#include "c_ModuleInstance.h"
#include "c_RegisterTableProvider.h"
#include "c_SystemInfo.h"
#include "io_Q32.h"
#include "kernel/DbKernel.h"
#include "kernel/DbKernelHandles.h"
#include "kernel/DbKernelHeader.h"
#include "kernel/DbKernelKeys.h"
#include "kernel/DbKernelLocks.h"
#include "kernel/DbKernelRecords.h"
#include "kernel/DbKeyFile.h"
#include "kernel/DbKindTable.h"
#include "kernel/DbSlots.h"
#include "kernel/OpSys.h"
#include "std_db_repair.h"

namespace kw {

namespace {

// Lock-table user numbers of a rebuild: the new database's, and the source's before its random part.
constexpr int32_t kRebuildUserNumber = 2147483646;
constexpr int32_t kRebuildUserSpread = 100000;
// Versions: from kDbVersionNotAllowed on a file is too new to be converted.
constexpr int32_t kDbVersionNotAllowed = 808;
// The bytes a scan of a data file reads at once.
constexpr int64_t kScanChunk = 1 << 20;
// Conversions let window messages through every this many records of one letter.
constexpr int32_t kConvertMessageEvery = 500;
constexpr char kTempDbName[] = "DB_TEMP";
// The old key file's name while a rebuilt or converted database takes its place.
constexpr char kKeyFileAsideSuffix[] = ".OLD";
constexpr char kDbInitKeyFile[] = "sys/DB_INIT.Q_1";
constexpr char kNoVRecCheckParam[] = "PROZENT";
// Byte offset of the stored version in the info record.
constexpr int32_t kInfoVersionOffset = 48;
// The smallest block a free-space split leaves behind (its length field).
constexpr int32_t kMinFreeBlock = 4;
constexpr char kSourceUnit[] = "std_db";

// Result of a conversion or rebuild whose new database cannot be created or locked.
constexpr int32_t kRepairTargetFailed = 1;
// Log texts.
constexpr char kItemsConvertedText[] = "%d items converted for table %s";
constexpr char kCannotReadText[] = "Cannot read record at position %d";
constexpr char kInvalidTypeText[] = "Invalid record type \"%s\" (expected \"%s\") at position %d.";
// Texts of our own: where a scan met damage, letters without a table class, refused records.
constexpr char kScanStoppedText[] = "Data file scan stopped at position %d (code %d)";
constexpr char kUnknownLetterText[] = "%d records of table %s left out: no table class";
constexpr char kConvertRefusedText[] = "Conversion of table %s refused: %s";
// The structural check's findings in CheckDB's log.
constexpr char kStructureDamageText[] = "The database's files are damaged: %s";

// Codes of a scan (besides 0): the end of the file and damage.
constexpr int32_t kScanEnd = DKE_FileIoError;
constexpr int32_t kScanDamage = DKE_FatalRebuildShouldHelp;

void FreeRaw(uint8_t*& p)
{
    FreeRecordBuffer(p);
    p = nullptr;
}

void MarkDataConverted()
{
    if (IStdDBProvider* provider = StdDbProviderObject()) provider->SetDataConverted(true);
}

std::string Letter(char c) { return std::string(1, c); }

std::string KernelName(const std::string& utf8) { return Utf8ToCp1252(utf8); }

// The pseudo-random part of a rebuild user number, seeded from the clock at each use.
int32_t RandomBelow(int32_t range)
{
    const TLocalDateTime now = NowLocal();
    uint32_t seed = static_cast<uint32_t>(((now.hour * 60 + now.minute) * 60 + now.second) * 1000 + now.millisecond);
    seed ^= GetTickCount();
    seed = seed * 0x08088405u + 1u;
    return static_cast<int32_t>((static_cast<uint64_t>(seed) * static_cast<uint32_t>(range)) >> 32);
}

// Data file name or base name -> the kernel base: up to the file name's ".", then "Q" and the
// kind; a name without extension gets ".Q" and the kind.
std::string DbBaseOf(const std::string& name, char kind)
{
    const std::size_t slash = name.find_last_of('/');
    const std::size_t dot = name.find_last_of('.');
    const bool hasExt = dot != std::string::npos && (slash == std::string::npos || dot > slash);
    return (hasExt ? name.substr(0, dot + 1) : name + ".") + "Q" + Letter(kind);
}

bool SameKey(const DbTachKey& a, const DbTachKey& b, int32_t length)
{
    return std::memcmp(a, b, static_cast<std::size_t>(std::clamp(length, 0, kDbKeyBytes))) == 0;
}

// Reads count bytes at position of an OS file: true when all came.
bool ReadAtPos(int32_t fd, int64_t position, void* buffer, int32_t count)
{
    if (iOS_FileSeek(fd, static_cast<int32_t>(position), 0) != static_cast<int32_t>(position)) return false;
    return iOS_FileRead(fd, buffer, static_cast<uint32_t>(count)) == count;
}

// The file's size, or -1.
int64_t OsFileSize(int32_t fd)
{
    return iOS_FileSeek(fd, 0, 2);
}

// The letters that occur among a file's records, counted; the scan ends at damage.
struct TLetterCounts {
    std::array<int32_t, 26> Count{};
    int32_t& operator[](char letter) { return Count[static_cast<std::size_t>(letter - 'A')]; }
};

// The key cache of a repair's new database. Its keys arrive in the records' order, which is
// random for every index: with the cache's usual size almost every insert wrote a changed node
// out and read another back. Sized for the nodes its keys fill at half capacity, at most
// kRepairCacheMaxNodes (64 MiB), never below what the settings give.
constexpr int32_t kRepairCacheMinNodes = 256;
constexpr int32_t kRepairCacheMaxNodes = 32768;

int32_t RepairCacheNodes(int64_t aRecords, int32_t aIndexes, int32_t aKeyLength)
{
    const int64_t keys = std::max<int64_t>(aRecords, 0) * std::max(aIndexes, 1);
    const int64_t nodes = keys * (aKeyLength + KeyFileType3::kEntryOverhead) * 2 / kKeyNodeSize;
    return static_cast<int32_t>(std::min<int64_t>(nodes + kRepairCacheMinNodes, kRepairCacheMaxNodes));
}

// Key files attached while it lives get at least aNodes from the node cache; the settings are
// given back at its end, so that the database reopened under its own name gets its usual size.
class TRepairKeyCacheScope {
public:
    explicit TRepairKeyCacheScope(int32_t aNodes) : FPrevious(DK_GetKernelSettings())
    {
        if (aNodes <= FPrevious.KeyCacheSize) return;
        TDKKernelSettings settings = FPrevious;
        settings.KeyCacheSize = aNodes;
        DK_SetKernelSettings(settings);
        FChanged = true;
    }
    ~TRepairKeyCacheScope()
    {
        if (FChanged) DK_SetKernelSettings(FPrevious);
    }
    TRepairKeyCacheScope(const TRepairKeyCacheScope&) = delete;
    TRepairKeyCacheScope& operator=(const TRepairKeyCacheScope&) = delete;

private:
    TDKKernelSettings FPrevious;
    bool FChanged = false;
};

}  // namespace

[[noreturn]] void ThrowRepairFatalStop(int code)
{
    throw ERepairFatalStop(Format("Key file stopped fatally (exit code %d)", {code}));
}

// --- raw scans ---------------------------------------------------------------------------

void TStdDb::StartScan()
{
    FScanWindow.Fd = -1;
    FScanWindow.FileSize = -1;
    FScanWindow.Start = 0;
    FScanWindow.Bytes.clear();
}

int64_t TStdDb::ScanFileSize(int32_t aFileHandle)
{
    // Nobody writes the scanned file meanwhile: the source of a repair is locked, the file of an
    // internal rebuild is open only here.
    if (FScanWindow.Fd != aFileHandle || FScanWindow.FileSize < 0) {
        StartScan();
        FScanWindow.Fd = aFileHandle;
        FScanWindow.FileSize = OsFileSize(aFileHandle);
    }
    return FScanWindow.FileSize;
}

bool TStdDb::ScanRead(int32_t aFileHandle, int64_t aPosition, void* aBuffer, int32_t aCount)
{
    TScanWindow& w = FScanWindow;
    const auto count = static_cast<int64_t>(aCount);
    const bool inside = w.Fd == aFileHandle && aPosition >= w.Start &&
                        aPosition + count <= w.Start + static_cast<int64_t>(w.Bytes.size());
    if (!inside) {
        if (count > kScanChunk || w.Fd != aFileHandle || w.FileSize < 0) {
            return ReadAtPos(aFileHandle, aPosition, aBuffer, aCount);
        }
        const int64_t want = std::min(kScanChunk, w.FileSize - aPosition);
        if (want < count) return ReadAtPos(aFileHandle, aPosition, aBuffer, aCount);
        w.Bytes.resize(static_cast<std::size_t>(want));
        w.Start = aPosition;
        if (!ReadAtPos(aFileHandle, aPosition, w.Bytes.data(), static_cast<int32_t>(want))) {
            w.Bytes.clear();
            return false;
        }
    }
    std::memcpy(aBuffer, w.Bytes.data() + (aPosition - w.Start), static_cast<std::size_t>(aCount));
    return true;
}

int32_t TStdDb::ScanBlock(int32_t aFileHandle, int32_t aHeaderSize, uint8_t*& pRecord, int32_t& lSize)
{
    iError = 0;
    const int64_t size = ScanFileSize(aFileHandle);
    if (size < 0) return DKE_FileIoError;
    for (;;) {
        const int64_t position = FCurrentFilePos;
        const int64_t left = size - position;
        if (position < DK_FIRST_RECORD || left < 0) return kScanDamage;
        if (left == 0) return kScanEnd;
        uint8_t head[DK_REC_TYPE + 1] = {};
        const int32_t want = left > DK_REC_TYPE ? DK_REC_TYPE + 1 : static_cast<int32_t>(left);
        if (want < DK_REC_TYPE) return kScanDamage;
        if (!ScanRead(aFileHandle, position, head, want)) return DKE_FileIoError;
        const int32_t length = LoadI32(head);
        if (length < 0) {
            // A free block; its length must lie inside the file or the walk could go anywhere.
            if (length == INT32_MIN || -length < kMinFreeBlock || -length > left) return kScanDamage;
            FCurrentFilePos = static_cast<int32_t>(position - length);
            continue;
        }
        lSize = length;
        // Nothing is allocated from a length that the file cannot hold.
        if (length < aHeaderSize || length > left || want <= DK_REC_TYPE) return kScanDamage;
        if (!IsStdDbTableLetter(head[DK_REC_TYPE])) return kScanDamage;
        FreeRaw(pRecord);
        pRecord = NewRecordBuffer(static_cast<std::size_t>(length));
        if (!ScanRead(aFileHandle, position, pRecord, length)) {
            FreeRaw(pRecord);
            return DKE_FileIoError;
        }
        FCurrentFilePos = static_cast<int32_t>(position + length);
        return 0;
    }
}

int32_t TStdDb::GetFirstRecord(int32_t aHandle, uint8_t*& pRecord, int32_t& lSize)
{
    FCurrentFilePos = DK_FIRST_RECORD;
    StartScan();
    return GetNextRecord(aHandle, pRecord, lSize);
}

int32_t TStdDb::GetNextRecord(int32_t aHandle, uint8_t*& pRecord, int32_t& lSize)
{
    if (!DK_HandleOpen(aHandle)) return DKE_InvalidDbHandle;
    const TDbSlot& slot = DK_Slot(aHandle);
    return ScanBlock(slot.DataFile, RecordHeaderSize(slot.IdentCode), pRecord, lSize);
}

int32_t TStdDb::GetPureFirstRecord(int32_t aFileHandle, uint8_t*& pRecord, int32_t& lSize)
{
    FCurrentFilePos = DK_FIRST_RECORD;
    FScanHeaderSize = RecordHeaderSize(iDK_IdentifyHandle(FDbTyp, aFileHandle));
    StartScan();
    return GetPureNextRecord(aFileHandle, pRecord, lSize);
}

int32_t TStdDb::GetPureNextRecord(int32_t aFileHandle, uint8_t*& pRecord, int32_t& lSize)
{
    return ScanBlock(aFileHandle, FScanHeaderSize, pRecord, lSize);
}

bool TStdDb::ScanReachedEnd(int32_t aFileHandle, int32_t aCode) const
{
    return aCode == kScanEnd && OsFileSize(aFileHandle) == FCurrentFilePos;
}

// The record at a key's position, without stepping over free blocks: 0, or a code.
int32_t TStdDb::ReadRawAt(int32_t aHandle, int32_t aPosition, uint8_t*& pRecord, int32_t& lSize)
{
    if (!DK_HandleOpen(aHandle)) return DKE_InvalidDbHandle;
    const TDbSlot& slot = DK_Slot(aHandle);
    const int64_t size = OsFileSize(slot.DataFile);
    if (aPosition < DK_FIRST_RECORD || aPosition >= size) return DKE_InvalidRecordPos;
    uint8_t head[DK_REC_TYPE + 1] = {};
    if (size - aPosition <= DK_REC_TYPE || !ReadAtPos(slot.DataFile, aPosition, head, sizeof head)) {
        return DKE_FileTooShortForLength;
    }
    const int32_t length = LoadI32(head);
    if (length < 0) return DKE_RecordMarkedDeleted;
    if (length < RecordHeaderSize(slot.IdentCode) || length > size - aPosition) return DKE_InvalidLengthAtPos;
    FreeRaw(pRecord);
    pRecord = NewRecordBuffer(static_cast<std::size_t>(length));
    if (!ReadAtPos(slot.DataFile, aPosition, pRecord, length)) {
        FreeRaw(pRecord);
        return DKE_RecordBeyondEnd;
    }
    lSize = length;
    return 0;
}

int32_t TStdDb::CountTableKeys(int32_t aHandle)
{
    int32_t count = 0;
    const int32_t keyLength = std::min<int32_t>(nDBMaxIndexSize, kDbKeyBytes);
    TRepairExitScope repair;
    try {
        for (char letter = 'A'; letter <= 'Z'; ++letter) {
            if (!FTables[static_cast<std::size_t>(letter - 'A')]) continue;
            DbTachKey key;
            IO_IndexKey(key, letter, '1');
            int32_t position = 0;
            int32_t rc = iDK_KeyFirst(aHandle, key, position);
            if (rc == DKE_KeyMissing) continue;
            if (rc != 0) break;
            DbTachKey previous;
            std::memcpy(previous, key, sizeof key);
            ++count;
            while ((rc = iDK_KeyNext(aHandle, key, position)) == 0) {
                if (key[0] != static_cast<uint8_t>(letter) || key[1] != '1') break;
                if (!SameKey(key, previous, keyLength)) ++count;
                std::memcpy(previous, key, sizeof key);
            }
            if (rc != 0 && rc != DKE_KeyMissing) break;
        }
    } catch (const ERepairFatalStop&) {
        // The count so far: the caller's passes meet the damage themselves.
    }
    return count;
}

namespace {

// Opens, syncs and closes a file: true when its data reached the device.
bool SyncFileData(const std::string& path)
{
    int32_t fd = -1;
    if (FileOpen(path, FileAccess::Read, FileShare::ReadWrite, FileDisposition::OpenExisting, fd) != 0) return false;
    const bool ok = FileSyncData(fd) == 0;
    FileClose(fd);
    return ok;
}

std::string FolderOf(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// Field 4 of the current user's lock record as a number; false when it is empty or no number.
bool UserLockNumber(int32_t& number)
{
    TSystemInfo* info = SystemInfo();
    if (!info) return false;
    const std::string field = GetToken(ModulUserLockRecord(info->TivonCurrentUser()), 4, '|');
    if (field.empty()) return false;
    char* end = nullptr;
    const long value = std::strtol(field.c_str(), &end, 10);
    if (end == field.c_str() || *end != '\0' || value < INT32_MIN || value > INT32_MAX) return false;
    number = static_cast<int32_t>(value);
    return true;
}

}  // namespace

void TStdDb::RebuildUserNumbers(int32_t& aSource, int32_t& aTarget)
{
    aSource = kRebuildUserNumber - RandomBelow(kRebuildUserSpread);
    aTarget = kRebuildUserNumber;
    int32_t own = 0;
    if (!FStandardUserLocking && UserLockNumber(own)) aSource = aTarget = own;
}

int32_t TStdDb::LockRebuildTarget(int32_t aHandle, uint16_t aLockId)
{
    ComPtr<IWaitingForLock> waiting = CreateProgressWaitingForLock();
    return iDK_RecordLock(aHandle, aLockId, true, waiting.get(), "");
}

namespace {

// The new database of a conversion or rebuild, once locked: nobody else writes it until it is
// closed, nor opens it under its temporary name, so its appends go the bulk way and its data file
// through memory (CloseRebuildTarget writes it out).
void StartRebuildTargetWrites(int32_t aHandle)
{
    DK_SetBulkWrites(aHandle, true);
    DK_SetUnshared(aHandle, true);
}

}  // namespace

bool TStdDb::CloseRebuildTarget(int32_t aHandle, uint16_t aLockId, bool aWithFlush)
{
    // A new database whose records or keys did not all reach its files must not take the old
    // one's place: a failed write-out or flush fails the close.
    bool written = true;
    if (aWithFlush) {
        written = DK_SetUnshared(aHandle, false) == 0;
        DK_SetBulkWrites(aHandle, false);
    }
    if (aLockId != DK_NO_LOCK_ID) {
        iDK_RecordUnlock(aHandle, aLockId, "");
        if (aWithFlush || !FDbData || FDbData->GetuDbLockID() == kStdDbNoLockId) iDK_LockLeave(aHandle, aLockId);
    }
    if (aWithFlush && iDK_DbFlush(aHandle) != 0) written = false;
    return iDK_DbClose(aHandle) == 0 && written;
}

bool TStdDb::DeleteDbFiles(const std::string& aName)
{
    const std::string base = DbBaseOf(aName, FDbTyp);
    iDK_DbDelete(KernelName(base).c_str());
    return FileSearch(base + "0") != 0 && FileSearch(base + "1") != 0;
}

bool TStdDb::RecreateRebuildTarget(const std::string& aName, int32_t& aHandle, uint16_t& aLockId)
{
    const std::string base = DbBaseOf(aName, FDbTyp);
    aLockId = DK_NO_LOCK_ID;
    iDK_DbDelete(KernelName(base).c_str());
    aHandle = -1;
    if (iDK_DbCreate(FDbTyp, KernelName(base).c_str(), static_cast<uint8_t>(nDBMaxIndexSize), 0, aHandle) != 0) {
        return false;
    }
    int32_t user = kRebuildUserNumber;
    if (!FStandardUserLocking && !UserLockNumber(user)) return true;
    uint16_t lockId = DK_NO_LOCK_ID;
    if (iDK_LockEnter(aHandle, user, lockId, !ModuleAlreadyRunning(false)) != 0) return false;
    aLockId = lockId;
    if (LockRebuildTarget(aHandle, lockId) != 0) return false;
    StartRebuildTargetWrites(aHandle);
    return true;
}

// The new files take the old names so that a crash at any point leaves either the old or the
// new data file under the database's name; a missing key file is rebuilt at the next open.
bool TStdDb::MoveDbFiles(const std::string& aFrom, const std::string& aTo, char aKind)
{
    const std::string from = DbBaseOf(aFrom, aKind);
    const std::string to = DbBaseOf(aTo, aKind);
    if (FileSearch(from + "0") != 0) return false;
    if (!SyncFileData(from + "0") || !SyncFileData(from + "1")) return false;
    if (FileInUse(to + "0") == 1) return false;
    // The old key file leaves its name before the new data file takes its place (a data file
    // beside the other database's key file would be damaged; one without gets its keys rebuilt
    // at the next open). It waits aside and comes back when the data file cannot be replaced,
    // or at the next open when that could not be done (FinishKeyFileSwap).
    const std::string aside = to + "1" + kKeyFileAsideSuffix;
    const uint32_t searched = FileSearch(to + "1");
    if (searched != 0 && searched != ERROR_FILE_NOT_FOUND) return false;
    const bool hadKeys = searched == 0;
    // Never from under another opener of the key file.
    if (hadKeys && (FileInUse(to + "1") == 1 || FileReplace(to + "1", aside) != 0)) return false;
    TestPoint("RebuildSwap.KeyFileSetAside");
    if (FileReplace(from + "0", to + "0") != 0) {
        if (hadKeys) FileReplace(aside, to + "1");
        return false;
    }
    TestPoint("RebuildSwap.DataFileReplaced");
    const bool moved = FileMove(from + "1", to + "1") == 0;
    const bool named = FileSyncFolder(FolderOf(to)) == 0;
    if (hadKeys) FileDeleteIfUnused(aside);
    return moved && named;
}

void TStdDb::FinishKeyFileSwap()
{
    const std::string keyFile = KeyFileName();
    const std::string aside = keyFile + kKeyFileAsideSuffix;
    if (FileSearch(aside) != 0) return;
    if (FileSearch(keyFile) != 0) {
        int32_t version = 0;
        double created = 0;
        uint16_t error = 0;
        const int32_t file = iOS_FileOpen(DataFileName().c_str(), error, OS_READ | OS_DENYNONE);
        const bool read = file >= 0 && iDK_ReadHeader(file, version, created) == 0;
        if (file >= 0) iOS_FileClose(file);
        // Undecided while the data file cannot be read: the open fails, a later one decides.
        if (!read) return;
        if (version < FCurrentDbVersion) {
            FileReplace(aside, keyFile);
            return;
        }
    }
    FileDeleteIfUnused(aside);
}

// --- logging -----------------------------------------------------------------------------

ComPtr<IRebuildDbLogItem> TStdDb::RebuildLogItem(const std::string& aDataFile)
{
    if (!FRebuildDbLogItem) {
        ComPtr<IRebuildDbLogItem> item = RebuildLog ? RebuildLog->CreateRebuildDbLogItem() : NewRebuildDbLogItem();
        item->SetName(aDataFile);
        FRebuildDbLogItem = item.As<IInterface>();
    }
    return FRebuildDbLogItem.As<IRebuildDbLogItem>();
}

// A line for the log list and, in a rebuild, an entry of the rebuild log item.
void TStdDb::RepairNote(TRepairRun& aRun, const std::string& aText)
{
    if (aRun.Quiet) return;
    AddLogLine(aText, true);
    if (aRun.Conversion) return;
    if (ComPtr<IRebuildDbLogItem> item = RebuildLogItem(aRun.DataFile)) item->GetRebuildTbLogItem(aText);
}

void TStdDb::NoteScanStop(TRepairRun& aRun, int32_t aCode)
{
    RepairNote(aRun, Format(kScanStoppedText, {FCurrentFilePos, aCode}));
}

// --- tables of a repair ------------------------------------------------------------------

// The record image becomes the table's current record; the buffer keeps room for the table's
// own length so that a conversion can grow the record in place.
void TStdDb::LoadTableRecord(TStdTB& aTable, const uint8_t* pRecord, int32_t lSize)
{
    const int32_t room = std::max(lSize, aTable.TbRecLen());
    aTable.SetTbVarRecLen(room);
    std::memset(aTable.GetDbRecord(), 0, static_cast<std::size_t>(room));
    std::memcpy(aTable.GetDbRecord(), pRecord, static_cast<std::size_t>(lSize));
    aTable.SetTbPhysRecLen(lSize);
}

void TStdDb::CountSourceRecords(TRepairRun& aRun)
{
    if (aRun.LettersCounted) return;
    aRun.LettersCounted = true;
    aRun.LetterRecords.fill(0);
    const uint32_t failuresBefore = DK_FilesFailures(aRun.Source);
    uint8_t* record = nullptr;
    int32_t size = 0;
    int32_t rc = GetFirstRecord(aRun.Source, record, size);
    for (; rc == 0; rc = GetNextRecord(aRun.Source, record, size)) {
        ++aRun.LetterRecords[static_cast<std::size_t>(record[DK_REC_TYPE] - 'A')];
    }
    FreeRaw(record);
    aRun.ScanClean = DK_HandleOpen(aRun.Source) && ScanReachedEnd(DK_Slot(aRun.Source).DataFile, rc);
    aRun.ScanUnreadable = DK_FilesFailures(aRun.Source) != failuresBefore;
}

int32_t TStdDb::SourceRecordCount(TRepairRun& aRun)
{
    CountSourceRecords(aRun);
    // A whole file without damage: the kernel's walk would count the same blocks again.
    if (!aRun.ScanClean) return iDK_RecordCount(aRun.Source, 0);
    int32_t count = 0;
    for (const int32_t n : aRun.LetterRecords) count += n;
    return count;
}

// Every letter found among the records or the index-'1' keys gets a table when the registry
// knows one; otherwise a rebuild would drop every table nobody had opened.
void TStdDb::CreateTablesOfLetters(TRepairRun& aRun)
{
    CountSourceRecords(aRun);
    TLetterCounts records;
    records.Count = aRun.LetterRecords;
    TDbKindEntry kindEntry;
    GetDbKindEntry(FDbTyp, kindEntry);
    for (char letter = 'A'; letter <= 'Z'; ++letter) {
        if (FTables[static_cast<std::size_t>(letter - 'A')]) continue;
        bool present = records[letter] > 0;
        if (!present) {
            DbTachKey key;
            IO_IndexKey(key, letter, '1');
            int32_t position = 0;
            try {
                TRepairExitScope repair;
                present = iDK_KeyFirst(aRun.Source, key, position) == 0;
            } catch (const ERepairFatalStop&) {
            }
        }
        if (!present) continue;
        ComPtr<IRegisterTableProviderItem> item;
        FindTableItem(FDbTyp, letter, item);
        TStdTB* table = nullptr;
        if (item) {
            const int32_t recLen = item->RecordLength();
            table = item->CreateTable(static_cast<IStdDB*>(this), kindEntry.RecordLength ? kindEntry.RecordLength : recLen, recLen);
        }
        if (table) {
            aRun.CreatedTables.push_back(table);
        } else {
            RepairNote(aRun, Format(kUnknownLetterText, {records[letter], Letter(letter)}));
        }
    }
}

void TStdDb::FreeCreatedTables(TRepairRun& aRun)
{
    for (TStdTB* t : aRun.CreatedTables) t->ReleaseObject();
    aRun.CreatedTables.clear();
}

// 'V' first, then the other letters with a table, in letter order.
std::vector<char> TStdDb::KeyPassOrder() const
{
    std::vector<char> order;
    if (TableOfLetter(kTbInfoLetter)) order.push_back(kTbInfoLetter);
    for (char letter = 'A'; letter <= 'Z'; ++letter) {
        if (letter != kTbInfoLetter && TableOfLetter(static_cast<uint8_t>(letter))) order.push_back(letter);
    }
    return order;
}

int32_t TStdDb::InsertInto(int32_t aHandle, TStdTB& aTable)
{
    Dbt_Key key{};
    return iIO_RecordInsert(aHandle, aTable.TbTyp(), &aTable, key);
}

// --- passes ------------------------------------------------------------------------------

bool TStdDb::WalkLetterKeys(TRepairRun& aRun, char aLetter, const TRepairRecordSink& aOnRecord)
{
    const int32_t keyLength = std::min<int32_t>(nDBMaxIndexSize, kDbKeyBytes);
    DbTachKey key;
    DbTachKey previous;
    IO_IndexKey(key, aLetter, '1');
    int32_t position = 0;
    bool first = true;
    bool ok = true;
    uint8_t* record = nullptr;
    int32_t size = 0;
    int32_t rc = iDK_KeyFirst(aRun.Source, key, position);
    for (; rc == 0; rc = iDK_KeyNext(aRun.Source, key, position)) {
        if (key[0] != static_cast<uint8_t>(aLetter) || key[1] != '1') break;
        if (!first && SameKey(key, previous, keyLength)) continue;
        first = false;
        std::memcpy(previous, key, sizeof key);
        FCurrentFilePos = position;
        if (ReadRawAt(aRun.Source, position, record, size) != 0) {
            RepairNote(aRun, Format(kCannotReadText, {position}));
            continue;
        }
        if (record[DK_REC_TYPE] != static_cast<uint8_t>(aLetter)) {
            RepairNote(aRun, Format(kInvalidTypeText, {Letter(static_cast<char>(record[DK_REC_TYPE])), Letter(aLetter), position}));
            continue;
        }
        if (!aOnRecord(record, size)) {
            ok = false;
            break;
        }
    }
    FreeRaw(record);
    return ok && (rc == 0 || rc == DKE_KeyMissing);
}

bool TStdDb::ConvertOneRecord(TRepairRun& aRun, TStdTB& aTable)
{
    const char letter = aTable.TbTyp();
    bool& logged = aRun.LetterLogged[static_cast<std::size_t>(letter - 'A')];
    if (!logged) {
        logged = true;
        const int32_t isVar = aTable.IsVarRec() ? 1 : 0;
        if (isVar) {
            AddLogLine(Format("ConvertTB: %s RecLen alt: %d  Var: %d", {Letter(letter), aTable.GetTbPhysRecLen(), isVar}), false);
        } else {
            AddLogLine(Format("ConvertTB: %s RecLen alt: %d  neu: %d Var: %d",
                              {Letter(letter), aTable.GetTbPhysRecLen(), aTable.TbRecLen(), isVar}),
                       false);
        }
    }
    bool write = false;
    try {
        write = aTable.Convert(aRun.StoredVersion, aRun.HeaderVersion);
    } catch (const std::exception& e) {
        RepairNote(aRun, Format(kConvertRefusedText, {Letter(letter), std::string(e.what())}));
        return false;
    }
    if (!write) return true;
    return InsertInto(aRun.Target, aTable) == 0;
}

bool TStdDb::ConvertByRecords(TRepairRun& aRun, int32_t aExpected)
{
    AddLogLine("Convert by records ...", true);
    TLetterCounts perLetter;
    int32_t items = 0;
    bool ok = true;
    uint8_t* record = nullptr;
    int32_t size = 0;
    int32_t rc = GetFirstRecord(aRun.Source, record, size);
    for (; rc == 0; rc = GetNextRecord(aRun.Source, record, size)) {
        const char letter = static_cast<char>(record[DK_REC_TYPE]);
        ++items;
        if (++perLetter[letter] % kConvertMessageEvery == 0) ProcessPendingMessages();
        TStdTB* table = TableOfLetter(static_cast<uint8_t>(letter));
        if (!table) continue;
        LoadTableRecord(*table, record, size);
        if (!ConvertOneRecord(aRun, *table)) {
            ok = false;
            break;
        }
        TestPoint("RepairPass.Record");
    }
    FreeRaw(record);
    if (ok && !ScanReachedEnd(DK_Slot(aRun.Source).DataFile, rc)) {
        NoteScanStop(aRun, rc);
        ok = false;
    }
    for (char letter = 'A'; letter <= 'Z'; ++letter) {
        if (perLetter[letter] > 0) AddLogLine(Format(kItemsConvertedText, {perLetter[letter], Letter(letter)}), true);
    }
    if (ok && items != aExpected) {
        KwAssertFailed("ConvertByRecords: ItemCount <> ExpectedItemCount", kSourceUnit, 3218);
    }
    return ok;
}

bool TStdDb::ConvertByKeys(TRepairRun& aRun, int32_t aExpected)
{
    AddLogLine("Convert by keys ...", true);
    int32_t total = 0;
    for (const char letter : KeyPassOrder()) {
        TStdTB& table = *TableOfLetter(static_cast<uint8_t>(letter));
        int32_t items = 0;
        const bool ok = WalkLetterKeys(aRun, letter, [&](const uint8_t* pRecord, int32_t lSize) {
            ++items;
            LoadTableRecord(table, pRecord, lSize);
            if (!ConvertOneRecord(aRun, table)) return false;
            TestPoint("RepairPass.Record");
            return true;
        });
        if (!ok) return false;
        AddLogLine(Format(kItemsConvertedText, {items, Letter(letter)}), true);
        total += items;
    }
    if (total != aExpected) KwAssertFailed("ConvertByKeys: ItemCount <> ExpectedItemCount", kSourceUnit, 3312);
    return true;
}

bool TStdDb::RebuildOneRecord(TRepairRun& aRun, const uint8_t* pRecord, int32_t lSize, TStdTB* aTable)
{
    TStdTB* table = aTable ? aTable : TableOfLetter(pRecord[DK_REC_TYPE]);
    if (!table) return false;
    const char letter = table->TbTyp();
    LoadTableRecord(*table, pRecord, lSize);
    table->CheckRecord();
    ComPtr<IRebuildTbLogItem> entry;
    if (ComPtr<IRebuildDbLogItem> item = RebuildLogItem(aRun.DataFile)) {
        entry = item->GetRebuildTbLogItem(Letter(letter) + "(" + std::string(table->ClassName()) + ")");
    }
    int32_t code = 0;
    try {
        int32_t found = -1;
        std::string keyText;
        if (FRebuildUnique && table->RebuildUnique()) found = FindUniqueKey(aRun.Target, *table, keyText);
        if (found >= 0) {
            if (entry) {
                entry->SetUpdateCount(entry->UpdateCount() + 1);
                auto& updates = entry->Updates();
                auto it = std::find_if(updates.begin(), updates.end(), [&](const auto& u) { return u.first == keyText; });
                if (it == updates.end()) updates.emplace_back(keyText, 1);
                else ++it->second;
            }
            code = ReplaceRecord(aRun.Target, *table, found);
        } else {
            if (entry) entry->SetInsertCount(entry->InsertCount() + 1);
            code = InsertInto(aRun.Target, *table);
        }
    } catch (const EDbKernelException& e) {
        code = e.ErrorCode() ? e.ErrorCode() : DKE_FileIoError;
    }
    TestPoint("RepairPass.Record");
    return code == 0;
}

// The position of the record whose index-'1' key equals the table record's in the database,
// or -1; aKeyText receives the key as text (letter, index, key text).
int32_t TStdDb::FindUniqueKey(int32_t aHandle, TStdTB& aTable, std::string& aKeyText)
{
    const int32_t keyLength = std::min<int32_t>(nDBMaxIndexSize, kDbKeyBytes);
    string255 text;
    aTable.GetKeyString('1', text);
    const std::string_view bytes = text.bytes();
    const std::size_t n = std::min<std::size_t>(bytes.size(), static_cast<std::size_t>(std::max(keyLength - 2, 0)));
    DbTachKey wanted;
    IO_IndexKey(wanted, aTable.TbTyp(), '1', bytes, n);
    aKeyText = Cp1252ToUtf8(std::string(reinterpret_cast<const char*>(wanted), n + 2));
    DbTachKey key;
    std::memcpy(key, wanted, sizeof key);
    int32_t position = 0;
    int32_t rc = iDK_KeyFirst(aHandle, key, position);
    // A key text with an empty field matches as a shorter prefix: walk until the exact key.
    for (; rc == 0 && DK_KeyPrefixMatches(wanted, key); rc = iDK_KeyNext(aHandle, key, position)) {
        if (SameKey(key, wanted, keyLength)) return position;
    }
    return -1;
}

// The table's record replaces the record at aPosition of the database: in place when the
// lengths agree, else by delete and insert.
int32_t TStdDb::ReplaceRecord(int32_t aHandle, TStdTB& aTable, int32_t aPosition)
{
    TOwnedTable stored(aTable.NewClass());
    if (!stored) return DKE_FileIoError;
    IO_RecordRead(aHandle, aTable.TbTyp(), stored.get(), aPosition);
    if (stored->GetTbPhysRecLen() == aTable.TbRecLen()) {
        Dbt_Key at{};
        at.lRecPos = aPosition;
        return iIO_RecordUpdate(aHandle, aTable.TbTyp(), stored.get(), at, &aTable);
    }
    if (const int32_t rc = DeleteRecordAt(aHandle, aTable.TbTyp(), aPosition, stored.get())) return rc;
    return InsertInto(aHandle, aTable);
}

bool TStdDb::RebuildByRecords(TRepairRun& aRun)
{
    RebuildLogItem(aRun.DataFile);
    bool ok = true;
    uint8_t* record = nullptr;
    int32_t size = 0;
    int32_t rc = GetFirstRecord(aRun.Source, record, size);
    for (; rc == 0; rc = GetNextRecord(aRun.Source, record, size)) {
        // Letters without a table were named before the pass.
        if (!TableOfLetter(record[DK_REC_TYPE])) continue;
        if (!RebuildOneRecord(aRun, record, size, nullptr)) {
            ok = false;
            break;
        }
    }
    FreeRaw(record);
    if (ok && !ScanReachedEnd(DK_Slot(aRun.Source).DataFile, rc)) {
        NoteScanStop(aRun, rc);
        ok = false;
    }
    return ok;
}

bool TStdDb::RebuildByKeys(TRepairRun& aRun)
{
    RebuildLogItem(aRun.DataFile);
    for (const char letter : KeyPassOrder()) {
        TStdTB* table = TableOfLetter(static_cast<uint8_t>(letter));
        const bool ok = WalkLetterKeys(aRun, letter, [&](const uint8_t* pRecord, int32_t lSize) {
            return RebuildOneRecord(aRun, pRecord, lSize, table);
        });
        if (!ok) return false;
    }
    return true;
}

bool TStdDb::RunRepairPass(TRepairRun& aRun, bool aByKeys, int32_t aExpected)
{
    TRepairExitScope repair;
    try {
        if (aRun.Conversion) return aByKeys ? ConvertByKeys(aRun, aExpected) : ConvertByRecords(aRun, aExpected);
        return aByKeys ? RebuildByKeys(aRun) : RebuildByRecords(aRun);
    } catch (const std::exception& e) {
        RepairNote(aRun, e.what());
        return false;
    }
}

// --- the repair frame shared by conversion and rebuild -----------------------------------

int32_t TStdDb::RunRepair(TRepairRun& aRun, int32_t& aHandle, uint16_t aSharedLockId)
{
    const char kind = FDbTyp;
    const std::string targetBase = DbBaseOf(aRun.DataFile, kind);
    aRun.TempBase = FolderWithDelimiter() + kTempDbName + ".Q" + Letter(kind);
    aRun.Source = aHandle;
    int32_t sourceUser = 0;
    int32_t targetUser = 0;
    RebuildUserNumbers(sourceUser, targetUser);
    const bool reuse = !ModuleAlreadyRunning(false);

    // 1. The source, locked under a temporary lock user (a rebuild keeps the state's own).
    uint16_t sourceLock = DK_NO_LOCK_ID;
    const bool ownSourceUser = aRun.Conversion || aSharedLockId == kStdDbNoLockId;
    if (ownSourceUser) {
        if (const int32_t rc = iDK_LockEnter(aRun.Source, sourceUser, sourceLock, reuse)) return rc;
    } else {
        sourceLock = aSharedLockId;
    }
    if (const int32_t rc = LockRebuildTarget(aRun.Source, sourceLock)) {
        if (ownSourceUser) iDK_LockLeave(aRun.Source, sourceLock);
        return rc;
    }
    const auto releaseSource = [&] {
        iDK_RecordUnlock(aRun.Source, sourceLock, "");
        if (ownSourceUser) iDK_LockLeave(aRun.Source, sourceLock);
    };

    // 2. + 3. The new database, locked under the rebuild user, its key cache sized for its keys.
    std::optional<TRepairKeyCacheScope> keyCache;
    keyCache.emplace(RepairCacheNodes(SourceRecordCount(aRun), cDbIndexCount - '0', nDBMaxIndexSize));
    DeleteDbFiles(aRun.TempBase);
    if (aRun.Conversion) iDK_SetCreationDate(-1, DK_GetCreationDate(aRun.Source));
    const int32_t created = iDK_DbCreate(kind, KernelName(aRun.TempBase).c_str(), static_cast<uint8_t>(nDBMaxIndexSize),
                                         aRun.Conversion ? 1 : 0, aRun.Target);
    if (aRun.Conversion) iDK_SetCreationDate(-1, 0);
    if (created != 0) {
        releaseSource();
        return kRepairTargetFailed;
    }
    uint16_t targetLock = DK_NO_LOCK_ID;
    if (iDK_LockEnter(aRun.Target, targetUser, targetLock, reuse) != 0 || LockRebuildTarget(aRun.Target, targetLock) != 0) {
        if (targetLock != DK_NO_LOCK_ID) iDK_LockLeave(aRun.Target, targetLock);
        iDK_DbClose(aRun.Target);
        DeleteDbFiles(aRun.TempBase);
        releaseSource();
        return kRepairTargetFailed;
    }
    aRun.TargetLockId = targetLock;
    StartRebuildTargetWrites(aRun.Target);

    // 4. The pass the counts favour first, the other one on a fresh target when it fails. A call
    // on the source or the target that failed on the way leaves the source as it is (the passes
    // would take what they could not read for a record less).
    const auto runFailures = [&] { return DK_FilesFailures(aRun.Source) + DK_FilesFailures(aRun.Target); };
    const uint32_t failuresBefore = runFailures();
    bool ok = false;
    try {
        CreateTablesOfLetters(aRun);
        // A source that could not be read is left as it is: a pass over it would copy what it
        // happened to read, and the copy would replace the whole.
        if (aRun.ScanUnreadable) throw Exception("the source could not be read");
        const int32_t records = SourceRecordCount(aRun);
        const int32_t keys = CountTableKeys(aRun.Source);
        const bool keysFirst = records < keys;
        ok = RunRepairPass(aRun, keysFirst, keysFirst ? keys : records);
        // The other pass is for a source whose records or keys are damaged, not for a call
        // that failed: that one would have dropped what it could not read or write. (Checked
        // here, while the target's failed calls still count: its close forgets them.)
        if (!ok && runFailures() != failuresBefore) throw Exception("the source or the new database could not be read or written");
        if (!ok && CloseRebuildTarget(aRun.Target, aRun.TargetLockId, true)) {
            aRun.Target = -1;
            if (DeleteDbFiles(aRun.TempBase) && RecreateRebuildTarget(aRun.TempBase, aRun.Target, aRun.TargetLockId)) {
                ok = RunRepairPass(aRun, !keysFirst, keysFirst ? records : keys);
            }
        }
    } catch (const std::exception& e) {
        RepairNote(aRun, e.what());
        ok = false;
    }
    FreeCreatedTables(aRun);
    if (ok && runFailures() != failuresBefore) {
        RepairNote(aRun, "the source or the new database could not be read or written");
        ok = false;
    }

    // 5. Both closed.
    if (aRun.Conversion) MarkDataConverted();
    if (FDbData) FDbData->SetbFlushed(false);
    CloseRebuildTarget(aRun.Source, sourceLock, false);
    if (aRun.Target != -1 && !CloseRebuildTarget(aRun.Target, aRun.TargetLockId, true)) ok = false;
    keyCache.reset();

    // 6. The new files under the old names, or the old database as it was.
    if (!(ok && MoveDbFiles(aRun.TempBase, targetBase, kind))) {
        ok = false;
        DeleteDbFiles(aRun.TempBase);
    }

    // 7. Open again under the database's name.
    aHandle = -1;
    const int32_t rc = iDK_DbOpen(kind, KernelName(targetBase).c_str(), aHandle, true);
    if (rc != 0) return rc;
    return ok ? 0 : kScanDamage;
}

// --- the conversion run ----------------------------------------------------------------------

TStdDbConversionRun& StdDbConversionRun() noexcept
{
    static TStdDbConversionRun run;
    return run;
}

TStdTbConversionScope::TStdTbConversionScope() { TStdTB::BeginConversion(); }

TStdTbConversionScope::~TStdTbConversionScope() { TStdTB::EndConversion(); }

int32_t TStdDb::ConvertDatabase(int32_t& aHandle, char /*aKind*/, const std::string& aDataFile,
                                const std::string& /*aBaseName*/)
{
    if (FPVersionInfo) return 0;
    FPVersionInfo = std::make_unique<t_DbInfo>();
    if (iDK_GetDbVersion(aHandle) >= FCurrentDbVersion) return 0;
    TRepairRun run;
    run.Conversion = true;
    run.DataFile = aDataFile;
    run.StoredVersion = FDbData ? FDbData->ReadDbVersion : iDK_GetDbVersion(aHandle);
    run.HeaderVersion = FDbData ? FDbData->DBHeaderVersion : iDK_IdentifyDb(aHandle);
    TStdTbConversionScope conversion;
    return RunRepair(run, aHandle, kStdDbNoLockId);
}

int32_t TStdDb::DbRebuild(IStdDBData* ADBData, char /*chDbType*/, const std::string& /*pszPath*/,
                          const std::string& pszDbName, bool /*fWriteMode*/, uint16_t /*uOutput*/)
{
    if (!ADBData) return DKE_InvalidDbHandle;
    TRepairRun run;
    run.DataFile = pszDbName;
    int32_t handle = ADBData->GetnDbHandle();
    TStdTbConversionScope conversion;
    const int32_t rc = RunRepair(run, handle, ADBData->GetuDbLockID());
    ADBData->SetnDbHandle(handle);
    return rc;
}

// --- the internal rebuild during open ----------------------------------------------------

int32_t TStdDb::InternalDbRebuild(int32_t& aDbHandle, char chDbType, const std::string& pszPath,
                                  const std::string& pszDbName, bool /*fWriteMode*/, uint16_t /*uOutput*/)
{
    const std::string targetBase = DbBaseOf(pszPath, chDbType);
    const std::string tempBase = FolderWithDelimiter() + kTempDbName + ".Q" + Letter(chDbType);
    const auto closeSource = [&] {
        if (aDbHandle > 0) iOS_FileClose(aDbHandle);
        aDbHandle = -1;
    };
    DeleteDbFiles(tempBase);
    int32_t target = -1;
    int32_t created = 0;
    {
        // The records are not counted before the pass: as many as the smallest record fits.
        const int64_t records = (OsFileSize(aDbHandle) - DK_FIRST_RECORD) / DK_REC_HEADER_SIZE;
        const TRepairKeyCacheScope keyCache(RepairCacheNodes(records, cDbIndexCount - '0', nDBMaxIndexSize));
        created = iDK_DbCreate(chDbType, KernelName(tempBase).c_str(), static_cast<uint8_t>(nDBMaxIndexSize), 1, target);
    }
    if (created != 0) {
        closeSource();
        return DKE_FileIoError;
    }
    const auto dropTarget = [&] {
        iDK_DbClose(target);
        DeleteDbFiles(tempBase);
    };
    uint8_t* record = nullptr;
    int32_t size = 0;
    bool insertFailed = false;
    int32_t rc = 0;
    try {
        for (rc = GetPureFirstRecord(aDbHandle, record, size); rc == 0; rc = GetPureNextRecord(aDbHandle, record, size)) {
            if (!record) {
                KwAssertFailed("Attempt to access invalid dataset", kSourceUnit, __LINE__);
                break;
            }
            const char letter = static_cast<char>(record[DK_REC_TYPE]);
            ComPtr<IRegisterTableProviderItem> item;
            FindTableItem(chDbType, letter, item);
            if (!item) throw Exception(Format("Unknown table class Db:%s, Tb:%s", {Letter(chDbType), Letter(letter)}));
            TOwnedTable table(item->CreateTable(static_cast<IStdDB*>(this), size, size));
            if (!table) throw Exception(Format("Unknown table class Db:%s, Tb:%s", {Letter(chDbType), Letter(letter)}));
            LoadTableRecord(*table, record, size);
            table->CheckRecord();
            if (InsertInto(target, *table) != 0) {
                insertFailed = true;
                break;
            }
            TestPoint("RepairPass.Record");
        }
    } catch (...) {
        FreeRaw(record);
        dropTarget();
        closeSource();
        throw;
    }
    FreeRaw(record);
    const bool complete = !insertFailed && ScanReachedEnd(aDbHandle, rc);
    iDK_DbFlush(target);
    iDK_DbClose(target);
    closeSource();
    if (!complete) {
        DeleteDbFiles(tempBase);
        TRepairRun run;
        run.DataFile = pszDbName;
        NoteScanStop(run, rc);
        return insertFailed ? DKE_FileIoError : kScanDamage;
    }
    if (!MoveDbFiles(tempBase, targetBase, chDbType)) {
        DeleteDbFiles(tempBase);
        return DKE_FileIoError;
    }
    return iDK_DbOpen(chDbType, KernelName(targetBase).c_str(), aDbHandle, true);
}

// --- check, rebuild and the questions ----------------------------------------------------

// Lets go of the shared state taken for a check or rebuild: detached, one reference less, freed
// when no one else holds it.
void TStdDb::DropRepairState()
{
    TStdDbData* data = FDbData;
    if (!data) return;
    DisconnectDBData();
    TStdDbDatas* registry = GetStdDbDatas();
    registry->ReleaseDBdata(data);
    if (data) registry->FreeDBdata(data);
}

int32_t TStdDb::CheckDB()
{
    iError = 0;
    EnsureInfoTable();
    const std::string base = DbName();
    if (!FDbData) FDbData = GetStdDbDatas()->QueryDBdata(DbName());
    TStdDbData& data = *FDbData;
    if (data.GetnDbHandle() != kStdDbNoHandle) {
        iDK_DbClose(data.GetnDbHandle());
        data.SetnDbHandle(kStdDbNoHandle);
    }
    AddLogLine("\r\n", false);
    AddLogLine(Format("CheckDB: %s", {BaseName()}), true);
    // A lock file its users left behind tells whether one of them died inside a write.
    const TFirstUse use = InspectLeftoverLockFile();
    int32_t handle = -1;
    int32_t rc = iDK_DbOpen(FDbTyp, KernelName(base).c_str(), handle, false);
    bool emptyKeyFile = false;
    if (rc == DKE_KeyFileMissing) {
        TSystemInfo* info = SystemInfo();
        const std::string system = info && info->FSyskonMachine() ? info->FSyskonMachine()->SystemDirectory() : "";
        if (fileCopy(ResolveFixedName(system, kDbInitKeyFile), base + "1", true) == 0) {
            emptyKeyFile = true;
            rc = iDK_DbOpen(FDbTyp, KernelName(base).c_str(), handle, false);
        }
    }
    data.SetnDbHandle(rc == 0 ? handle : kStdDbNoHandle);
    if (rc != 0) {
        DropRepairState();
        return rc == DKE_DataFileMissing ? 0 : rc;
    }
    data.DBHeaderVersion = iDK_IdentifyDb(handle);
    data.ReadDbVersion = iDK_GetDbVersion(handle);
    data.DateOfCreation = DK_GetCreationDate(handle);
    // The empty key file, like one a dead writer left damaged, serves a conversion, which writes
    // every record anew with its keys. Kept without one it would hide records or damage the
    // database further; gone, the next open rebuilds it from the records.
    const bool unfitKeyFile = emptyKeyFile || !KeyFileSoundForFirstUse(handle, use);
    const bool converts = !FPVersionInfo && iDK_GetDbVersion(handle) < FCurrentDbVersion;
    const auto dropUnfitKeyFile = [&] {
        if (unfitKeyFile && !(converts && rc == 0)) DeleteFileIfUnused(base + "1");
    };
    // The files of the current version as found: their damage goes to the log. Records of an
    // older version are in layouts the tables build no keys from before their conversion.
    TStdDbStructureReport found;
    if (!converts) CheckStructureOf(handle, found, true);
    if (!found.Sound()) {
        AddLogLine(Format(kStructureDamageText, {found.Summary()}), true);
        for (const std::string& finding : found.Findings) AddLogLine(finding, true);
    }
    try {
        rc = ConvertDatabase(handle, FDbTyp, base + "0", base);
    } catch (...) {
        if (handle != -1) iDK_DbClose(handle);
        data.SetnDbHandle(kStdDbNoHandle);
        DropRepairState();
        rc = -1;
        dropUnfitKeyFile();
        throw;
    }
    data.SetnDbHandle(handle);
    if (rc == 0 && !data.GetbFlushed()) FlushDbFile(data);
    // A key file dropped as unfit is rebuilt from the records at the next open, which mends
    // everything but a broken block chain; any other damage stays until a rebuild.
    if (rc == 0 && !found.Sound() && (!unfitKeyFile || !found.DataFileSound())) rc = DKE_FatalRebuildShouldHelp;
    if (handle != -1) iDK_DbClose(handle);
    data.SetnDbHandle(kStdDbNoHandle);
    DropRepairState();
    dropUnfitKeyFile();
    return rc;
}

int32_t TStdDb::WithLog(TStdDbLogList* aListe, int32_t (TStdDb::*aCall)())
{
    struct TLogReset {
        TStdDbLogList*& Log;
        ~TLogReset() { Log = nullptr; }
    } reset{FLog};
    FLog = aListe;
    return (this->*aCall)();
}

int32_t TStdDb::CheckDBEx(TStdDbLogList* aListe)
{
    return WithLog(aListe, &TStdDb::CheckDB);
}

int32_t TStdDb::RebuildDB()
{
    iError = 0;
    DbClose(false);
    EnsureInfoTable();
    const std::string base = DbName();
    if (FileInUse(base + "2") == 1) return -1;
    DeleteFileIfUnused(base + "2");
    if (!FDbData) FDbData = GetStdDbDatas()->QueryDBdata(DbName());
    TStdDbData& data = *FDbData;
    int32_t handle = -1;
    int32_t rc = iDK_DbOpen(FDbTyp, KernelName(base).c_str(), handle, false);
    data.SetnDbHandle(rc == 0 ? handle : kStdDbNoHandle);
    if (rc != 0) {
        DropRepairState();
        return rc == DKE_DataFileMissing ? 0 : rc;
    }
    try {
        rc = DbRebuild(&data, FDbTyp, base, base + "0", true, 0);
    } catch (...) {
        if (data.GetnDbHandle() != kStdDbNoHandle) iDK_DbClose(data.GetnDbHandle());
        data.SetnDbHandle(kStdDbNoHandle);
        DropRepairState();
        throw;
    }
    if (rc == 0 && !data.GetbFlushed()) FlushDbFile(data);
    if (data.GetnDbHandle() != kStdDbNoHandle) iDK_DbClose(data.GetnDbHandle());
    data.SetnDbHandle(kStdDbNoHandle);
    DropRepairState();
    return rc;
}

void TStdDb::IsToConvert(bool& bAllowed, bool& bNeeded, int32_t& iDbVersion)
{
    bAllowed = false;
    bNeeded = false;
    iDbVersion = -1;
    EnsureInfoTable();
    AcquireDbData();
    int32_t handle = -1;
    const int32_t rc = iDT_DbOpen(FDbTyp, handle, KernelName(BaseName()).c_str(), true);
    // A handle this process already had open is borrowed, not closed.
    const bool opened = rc == 0;
    if (!opened && rc != DKE_AlreadyOpenInTask) return;
    uint8_t* record = nullptr;
    int32_t size = 0;
    if (GetFirstRecord(handle, record, size) == 0 && record[DK_REC_TYPE] == static_cast<uint8_t>(kTbInfoLetter) &&
        size >= kInfoVersionOffset + 4) {
        iDbVersion = LoadI32(record + kInfoVersionOffset);
        bAllowed = iDbVersion < kDbVersionNotAllowed;
        bNeeded = iDbVersion < FCurrentDbVersion;
    } else {
        iDbVersion = -2;
        bAllowed = true;
        bNeeded = true;
    }
    FreeRaw(record);
    if (opened) iDT_DbClose(handle);
}

bool TStdDb::fIO_VRecCheck(void* pRecord)
{
    const int32_t version = LoadI32(static_cast<const uint8_t*>(pRecord) + kInfoVersionOffset);
    AddLogLine(Format("Version alt: %d Version neu: %d", {version, FCurrentDbVersion}), false);
    if (ParamStr(1) == kNoVRecCheckParam) return false;
    return version >= FCurrentDbVersion;
}

// --- currency pass -----------------------------------------------------------------------

void TStdDb::CurrencyPass(bool aSkipInfoAndEmpty)
{
    for (char letter = 'A'; letter <= 'Z'; ++letter) {
        if (aSkipInfoAndEmpty && letter == kTbInfoLetter) continue;
        TStdTB* table = TableOfLetter(static_cast<uint8_t>(letter));
        if (!table) continue;
        TStdTB* clone = table->CloneClass();
        if (!clone) continue;
        const std::size_t length = static_cast<std::size_t>(std::max(table->TbRecLen(), 0));
        std::vector<uint8_t> record(length);
        std::vector<uint8_t> converted(length);
        std::set<std::string> seen;
        string255 key = table->GetFirstKey(record.data(), '1', '1', string255(), true);
        while (!key.empty()) {
            if (!aSkipInfoAndEmpty || static_cast<uint8_t>(key.bytes()[0]) != kFillerByte) {
                clone->SetTbRecord(record.data());
                if (clone->Convert(kCurrencyConvertVersion)) {
                    std::memcpy(converted.data(), clone->GetDbRecord(), length);
                    table->UpDateRec(converted.data(), '1', key);
                }
            }
            // A walk that comes back to a key it met would never end.
            seen.emplace(key.bytes());
            key = table->GetNextKey(record.data(), '1', '1', string255(), true);
            if (seen.count(std::string(key.bytes())) != 0) break;
        }
    }
}

int32_t TStdDb::WaeCheckDB()
{
    LockDb(true);
    CurrencyPass(true);
    UnLockDb();
    MarkDataConverted();
    return 0;
}

int32_t TStdDb::WaeCheckDBEx(TStdDbLogList* aListe)
{
    return WithLog(aListe, &TStdDb::WaeCheckDB);
}

int32_t TStdDb::iIO_DbWaeConvert(int32_t& /*aDbHandle*/, char /*chDbType*/, const std::string& /*pszPath*/,
                                 const std::string& /*pszDbName*/, bool /*fWriteMode*/, uint16_t /*uOutput*/)
{
    CurrencyPass(false);
    return 0;
}

}  // namespace kw
