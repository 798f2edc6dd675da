// The database object's identity, accessors, table registration, shared-state acquisition and
// observation, copying and logging.
#include <algorithm>
#include <exception>

#include "Clock.h"
#include "DateTime.h"
#include "Files.h"
#include "Format.h"
#include "KWdebug.h"
#include "KwTextConvert.h"
#include "QUtils.h"
#include "QUtils_Files.h"
#include "QUtils_Process.h"
#include "StdDbProviderAccess.h"
#include "StdTbServices.h"
#include "io_Q32.h"
#include "std_db.h"

namespace kw {
namespace {

// The path kind key a database takes when none was given.
constexpr char kDefaultPathTypKey = ' ';
constexpr char kDbExtension[] = ".Q";
constexpr char kDataFileDigit = '0';
constexpr char kKeyFileDigit = '1';
constexpr char kLockFileDigit = '2';

}  // namespace

TStdDb::TStdDb(const std::string& aFileName, const ComPtr<IAvaPathType>& aPathTyp, char aDbTyp, char aDbIndexCount,
               std::int32_t aDbMaxIndexSize)
    : FDbFile(aFileName),
      FDbPathTyp(aPathTyp),
      FDbTyp(aDbTyp),
      cDbIndexCount(aDbIndexCount),
      nDBMaxIndexSize(aDbMaxIndexSize)
{
    // The limit itself is already too large: a size equal to it is reported and, once the report
    // returns, cut to one below it.
    if (aDbMaxIndexSize >= kStdDbMaxIndexSizeLimit) {
        KwAssertFailed(kStdDbMaxIndexSizeText, kStdDbUnit, kStdDbMaxIndexSizeLine);
        nDBMaxIndexSize = kStdDbMaxIndexSizeLimit - 1;
    }
    dwLastTick = GetTickCount();
    // The destructor unregisters with the same cast, so both calls pass the same address although
    // the class has several bases.
    RegisterValidObject(static_cast<const TStdDb*>(this), TValidObjectKind::Database);
}

TStdDb::~TStdDb() { UnregisterValidObject(static_cast<const TStdDb*>(this)); }

void TStdDb::BeforeDestruction()
{
    // The connector loses its way back to this object first, so it cannot reach a database that is
    // half taken down.
    if (FConnector) FConnector->SetDatabase(nullptr);
    FRebuildDbLogItem = nullptr;
    try {
        DbClose(true);
    } catch (...) {
        // No exception leaves the destruction.
    }
    // A close that ran through has already detached; this covers one that threw, since the shared
    // data would otherwise go on notifying a dead observer.
    DisconnectDBData();
    if (IStdDBProvider* provider = StdDbProviderObject()) {
        TStdDbList& list = provider->QDataBases();
        // DbOpen puts the bare pointer into this list, so it has to leave before the memory goes.
        // Walking backwards keeps an erase from shifting entries not yet visited.
        for (std::size_t i = list.size(); i-- > 0;)
            if (list[i] == this) list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
    }
    FPVersionInfo.reset();
    FreeInfoTable();
}

HRESULT TStdDb::QueryInterface(const GUID& riid, void** obj)
{
    return QueryInterfaceOver<IStdDB, IObserver>(this, riid, obj);
}

void TStdDb::Update(IInterface* Subject, std::uint8_t Change)
{
    try {
        if (!FDbData || (Change != kChangeSubjectDestroyed && Change != kChangeOwnerDestroyed)) return;
        // Subject arrives as a plain interface pointer, so the own data is converted through
        // IStdDBData before the addresses are compared; notices about other subjects are ignored.
        IInterface* mine = static_cast<IStdDBData*>(FDbData);
        if (Subject == mine) DisconnectDBData();
    } catch (std::exception& e) {
        ShowExceptionAt(e, kStdDbObserverTag);
    }
}

TStdDb* TStdDb::Create(const std::string& aFileName, const ComPtr<IAvaPathType>& aPathTyp, char aDbTyp,
                       char aDbIndexCount, std::int32_t aDbMaxIndexSize)
{
    return new TStdDb(aFileName, aPathTyp, aDbTyp, aDbIndexCount, aDbMaxIndexSize);
}

TStdDb* TStdDb::New(const std::string& path)
{
    TStdDb* db = Create(FDbFile + "001", FDbPathTyp, FDbTyp, cDbIndexCount, nDBMaxIndexSize);
    db->Assign(this);
    // An empty path keeps the folder that Assign copied, because SetDbPath ignores it.
    db->SetDbPath(path);
    return db;
}

// Copies the description of the database only: shared data, handle, registered tables and log stay
// as they are. The folder goes through StoreDbPath, which closes nothing, unlike SetDbPath.
void TStdDb::Assign(TStdDb* aDB)
{
    if (!aDB || aDB == this) return;
    SetDBFile(aDB->FDbFile);
    StoreDbPath(aDB->FsDbPath);
    FDbTyp = aDB->FDbTyp;
    // Dropped first so that GetDBPathTyp creates one with the default key to assign into; the
    // object held until now may also be in use by whoever passed it to the constructor.
    FDbPathTyp = nullptr;
    if (ComPtr<IAvaPathType> own = GetDBPathTyp()) own->Assign(aDB->GetDBPathTyp());
    cDbIndexCount = aDB->cDbIndexCount;
    nDBMaxIndexSize = aDB->nDBMaxIndexSize;
    FDbRecLen = aDB->FDbRecLen;
    // A deep copy; a source without version info gives a zeroed record here, not a null pointer.
    FPVersionInfo = std::make_unique<t_DbInfo>(aDB->FPVersionInfo ? *aDB->FPVersionInfo : t_DbInfo{});
    FStandardUserLocking = aDB->FStandardUserLocking;
}

void TStdDb::GetRebuildDbLogItem(ComPtr<IInterface>& Value)
{
    if (FRebuildDbLogItem) Value = FRebuildDbLogItem;
}

TStdTB* TStdDb::GetTable(char ATableType) { return TableOfLetter(static_cast<std::uint8_t>(ATableType)); }

// The range check guards the array index: the first table letter maps to slot 0, the next to slot
// 1, and a letter outside the range gives nullptr.
TStdTB* TStdDb::TableOfLetter(std::uint8_t aLetter) const
{
    return IsStdDbTableLetter(aLetter) ? FTables[static_cast<std::size_t>(aLetter - kStdDbFirstTable)] : nullptr;
}

void TStdDb::RegisterTable(TStdTB* ATable)
{
    if (!ATable) return;
    const char letter = ATable->TbTyp();
    if (!IsStdDbTableLetter(static_cast<unsigned char>(letter))) return;
    TStdTB*& slot = FTables[static_cast<std::size_t>(letter - kStdDbFirstTable)];
    if (slot) return;  // the first table of a letter keeps it
    slot = ATable;
    // Reached only by the table that took the slot; a later one of the same letter does not raise
    // the record length.
    SetDbRecLen(ATable->DbRecLen());
}

void TStdDb::UnregisterTable(TStdTB* ATable)
{
    if (!ATable) return;
    const char letter = ATable->TbTyp();
    if (!IsStdDbTableLetter(static_cast<unsigned char>(letter))) return;
    TStdTB*& slot = FTables[static_cast<std::size_t>(letter - kStdDbFirstTable)];
    // A table that was turned away at registration must not evict the one holding its letter.
    if (slot == ATable) slot = nullptr;
}

TStdTB* TStdDb::GetTableByRecord(void* ARecord)
{
    if (!ARecord) return nullptr;
    // The pointer may be a table or a raw record buffer. The registry of live objects is asked
    // first, because an object read as a record header would yield a meaningless table letter.
    if (IsValidObjectOf(ARecord, TValidObjectKind::Table)) return static_cast<TStdTB*>(ARecord);
    // Anything else that is alive is no record buffer either.
    if (IsValidObject(ARecord)) return nullptr;
    try {
        ComPtr<IRcrdHeader> header = CoCreateRcrdHeader::create(ARecord, GetDBHeaderVersion());
        return header ? GetTable(header->GetRecTyp()) : nullptr;
    } catch (...) {
        return nullptr;
    }
}

void TStdDb::EnsureInfoTable()
{
    if (!TbInfo) TbInfo = NewInfoTable(this);
    if (FsDbPath.empty())
        if (ComPtr<IAvaPathType> pathTyp = GetDBPathTyp()) StoreDbPath(pathTyp->Path());
}

void TStdDb::FreeInfoTable()
{
    if (!TbInfo) return;
    // The member is emptied before the release, so a call that comes back here during it finds
    // nothing left to free.
    TStdTB* info = std::exchange(TbInfo, nullptr);
    info->ReleaseObject();
}

void TStdDb::StoreDbPath(const std::string& Value)
{
    if (Value == FsDbPath) return;
    FsDbPath = Value;
    // The remembered answer belonged to the file in the old folder, so GetExists must search
    // again.
    FExists = false;
}

std::string TStdDb::GetDbPath()
{
    EnsureInfoTable();
    return FsDbPath;
}

TStdDbData* TStdDb::AcquireDbData()
{
    if (!FDbData) {
        // Must come before DbName, the key of the shared data: it fills in an empty folder from
        // the path kind.
        EnsureInfoTable();
        FDbData = GetStdDbDatas()->GetDBdata(DbName());
        if (ISubject* subject = FDbData->Subject()) subject->Attach(static_cast<IObserver*>(this));
    }
    return FDbData;
}

IStdDBData* TStdDb::GetDbData() { return AcquireDbData(); }

// Only ends the observation and forgets the pointer. The reference count is untouched; DbClose and
// AbandonOpen lower it themselves through ReleaseData.
void TStdDb::DisconnectDBData()
{
    if (!FDbData) return;
    TStdDbData* data = std::exchange(FDbData, nullptr);
    if (ISubject* subject = data->Subject()) subject->Detach(static_cast<IObserver*>(this));
}

void TStdDb::ResetData(TStdDbData* aData)
{
    // Forgets the pointer without detaching, and only if it is the one named, so newer shared data
    // stays connected.
    if (FDbData == aData) FDbData = nullptr;
}

void TStdDb::SetDBFile(const std::string& Value)
{
    if (Value == FDbFile) return;
    FDbFile = Value;
    FExists = false;
}

ComPtr<IAvaPathType> TStdDb::GetDBPathTyp()
{
    if (!FDbPathTyp) FDbPathTyp = CoAvaPathType::Create(kDefaultPathTypKey);
    return FDbPathTyp;
}

TAvaDBFileTyp TStdDb::GetDbFileTyp()
{
    ComPtr<IAvaDBType> kind = CoAvaDBType::Create(FDbTyp);
    return kind ? kind->DBFileTyp() : TAvaDBFileTyp{};
}

std::int32_t TStdDb::GetDBHeaderVersion() { return FDbData ? FDbData->DBHeaderVersion : 0; }

ComPtr<IStdDBConnector> TStdDb::GetConnector()
{
    if (!FConnector) FConnector = coStdDBConnector::Create(this);
    return FConnector;
}

// The length only grows: after 100, a value of 80 leaves 100 and one of 120 makes it 120.
void TStdDb::SetDbRecLen(std::int32_t Value) { FDbRecLen = std::max(FDbRecLen, Value); }

void TStdDb::AddLogLine(const std::string& aLine, bool bWithTime)
{
    if (!FLog) return;
    if (bWithTime)
        FLog->push_back(Format(kStdDbLogLineFormat, {TimeToStr(Now(), CurrentTextFormat()), aLine}));
    else
        FLog->push_back(aLine);
}

std::int32_t TStdDb::GetLocked() { return FDbData ? FDbData->GetnDbLockCount() : 0; }

bool TStdDb::GetDbOffen() { return FDbData && FDbData->GetnDbHandle() != kStdDbNoHandle; }

t_WaeBetrag TStdDb::AssignCurrency(const t_WaeBetrag& AData)
{
    // In this mode the amount stays unconverted and just the currency id is replaced, by the low
    // 16 bits of FIdZielWae: 65537 would become 1.
    if (FOnlyCurrencyIDAssign) {
        t_WaeBetrag result = AData;
        result.IdWaehrung = static_cast<std::int16_t>(static_cast<std::uint16_t>(FIdZielWae & 0xFFFF));
        return result;
    }
    t_WaeBetrag result{};
    ConvertWaeBetrag(AData, GetDbPath(), result);
    return result;
}

bool TStdDb::Equal(TStdDb* ADB)
{
    if (!ADB || ADB == this || !FDbData || !ADB->FDbData) return false;
    return FDbData->GetnDbHandle() == ADB->FDbData->GetnDbHandle();
}

bool TStdDb::GetExists()
{
    // Only a found file is remembered; while it is missing, each call searches again, so a
    // database created later is noticed.
    if (!FExists) FExists = FileSearch(DataFileName()) == 0;
    return FExists;
}

std::string TStdDb::FolderWithDelimiter() const { return AddBackslash(FsDbPath); }
std::string TStdDb::BaseName() const { return FolderWithDelimiter() + FDbFile; }
// With folder C:\data, file name kunde and type A this gives C:\data\kunde.QA; the data, key and
// lock files append 0, 1 and 2, as in kunde.QA0.
std::string TStdDb::DbName() const { return BaseName() + kDbExtension + std::string(1, FDbTyp); }
std::string TStdDb::DataFileName() const { return DbName() + kDataFileDigit; }
std::string TStdDb::KeyFileName() const { return DbName() + kKeyFileDigit; }
std::string TStdDb::LockFileName() const { return DbName() + kLockFileDigit; }
// Built from the folder alone, so all databases of a folder share one control file.
std::string TStdDb::ControlFileName() const { return FolderWithDelimiter() + kControlFileName; }

}  // namespace kw
