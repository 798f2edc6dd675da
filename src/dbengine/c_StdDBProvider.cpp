/*
 * Makes the database provider on first request, finds or creates databases and tables for callers,
 * and closes the listed databases. A table lookup asks the database's own slot for the letter
 * first and goes to the table registry only when that slot gives nothing usable. The list holds
 * raw pointers and closing a database can change it, so entries are checked with IsDatabase before
 * they are used and the closing loops walk backwards by index. Hooks for the lower units are plain
 * functions that reach the provider through g_hooked, which the constructor sets and the
 * destructor clears.
 */
#include "c_StdDBProvider.h"

#include <cmath>
#include <exception>
#include <memory>
#include <utility>
#include <vector>

#include "ConfigValues.h"
#include "DateTime.h"
#include "ErrorClasses.h"
#include "Files.h"
#include "FixedNames.h"
#include "Format.h"
#include "KwFileStream.h"
#include "KwTextConvert.h"
#include "QUtils.h"
#include "TextCodec.h"
#include "c_KwIniFiles.h"

#include "ProjectDataServices.h"
#include "QUtils_Files.h"
#include "QVars.h"
#include "SamePath.h"
#include "c_ControlStream.h"
#include "c_RegisterTableProvider.h"
#include "io_Q32.h"
#include "std_db.h"

namespace kw {
namespace {

// The provider the shared states and control lists ask (the newest one alive).
TStdDBProvider* g_hooked = nullptr;
// The table layer's record classes, once it installed them.
const TStdDbRecordClasses* g_recordClasses = nullptr;

// Makes the provider on its first call and notes it for the units below (StdDbProviderObject).
void ProviderAccessor(IStdDBProvider*& Provider)
{
    // The shared slot alone decides whether a provider exists, so once StdDBProviderFinalization
    // has emptied it, a call through this function makes a new one.
    if (!StdDbProviderObject()) {
        auto* made = new TStdDBProvider();
        // This reference belongs to the slot and is given back by StdDBProviderFinalization; the
        // AddRef further down is the caller's.
        made->AddRef();
        SetStdDbProviderObject(made);
    }
    Provider = StdDbProviderObject();
    Provider->AddRef();
}

void DataGoing(TStdDbData* aData)
{
    if (g_hooked) g_hooked->NotifyDatabase(aData);
}

// Without a hooked provider the answer is false, the same as for a provider whose stamp list is
// switched off.
bool TableStampList() { return g_hooked && g_hooked->GetDoTableStampList(); }

bool IsDatabase(const TStdDb* ADB) { return IsValidObjectOf(ADB, TValidObjectKind::Database); }

ComPtr<IStdTB> TableInterface(TStdTB* ATable)
{
    // The HRESULT is not looked at: callers judge success by whether the pointer is set.
    ComPtr<IStdTB> result;
    if (ATable) ATable->QueryInterface(IStdTB::iid, reinterpret_cast<void**>(result.put()));
    return result;
}

// The lines of one closing run for the diagnostics file, saved at the end of the run.
// Milliseconds are differences of the time of day.
class TDbCloseLog {
public:
    struct TEntry {
        TDateTime Start = 0;
        std::string Text;
    };

    TDbCloseLog() : FStart(Now()) { Add(Format(kDbCloseLogStart, {Stamp(FStart)})); }

    // The database's shared-state text before it closes (empty without one).
    TEntry Begin(TStdDb* ADB)
    {
        // The text is taken before the close because End runs after DbClose, when the shared state
        // may no longer be there.
        TStdDbData* data = ADB->DbDataObject();
        return {Now(), data ? data->GetText() : std::string()};
    }
    void End(const TEntry& AEntry)
    {
        // One clock reading serves both the stamp and the duration, so the two agree within a
        // line.
        const TDateTime now = Now();
        Add(Format(kDbCloseLogDatabase, {Stamp(now), AEntry.Text, Milliseconds(AEntry.Start, now)}));
    }
    // Appends the run to the file in the object folder; failures are shown, not passed on.
    void Save()
    {
        const TDateTime now = Now();
        Add(Format(kDbCloseLogEnd, {Stamp(now), Milliseconds(FStart, now)}));
        std::string fileName;
        std::string bytes;
        const std::string folder = ConfigValues().ObjektDirectory();
        if (folder.empty()) return;  // never a file in the process's current folder
        try {
            fileName = ResolveFixedName(AddBackslash(folder), kDbCloseLogFileName);
            // A result of 0 counts as found; otherwise bytes stays empty and the run begins a new
            // file.
            if (FileSearch(fileName) == 0)
                bytes = TKwFileStream(fileName, FileAccess::Read, FileShare::ReadWrite, FileDisposition::OpenExisting)
                            .ReadToEnd();
            // An old log whose last line was cut off gets a line end, so this run's first line
            // does not run into it.
            if (!bytes.empty() && bytes.back() != '\n') bytes += "\r\n";
        } catch (std::exception& e) {
            ShowExceptionAt(e, kDbCloseLogLoadTag);
            // Going on after a failed load would let CreateAlways below replace the old log with
            // this run alone.
            return;
        }
        try {
            for (const std::string& line : FLines) bytes += Utf8ToCp1252(line) + "\r\n";
            TKwFileStream(fileName, FileAccess::ReadWrite, FileShare::Read, FileDisposition::CreateAlways).WriteAll(bytes);
        } catch (std::exception& e) {
            ShowExceptionAt(e, kDbCloseLogSaveTag);
        }
    }

private:
    static std::string Stamp(TDateTime AValue) { return DateTimeToStr(AValue, CurrentTextFormat()); }
    static int Milliseconds(TDateTime AFrom, TDateTime ATo)
    {
        // TDateTime counts days, so a difference of 0.00001 becomes 0.00001 * 86400000 = 864 ms.
        // Rounding rather than truncating absorbs the binary fraction error.
        return static_cast<int>(std::llround((ATo - AFrom) * MSecsPerDay));
    }
    void Add(std::string ALine) { FLines.push_back(std::move(ALine)); }

    TDateTime FStart;
    std::vector<std::string> FLines;
};

}  // namespace

TStdDBProvider::TStdDBProvider()
{
    // A later provider takes the hooks over from an earlier one. The earlier one's destructor then
    // finds g_hooked pointing elsewhere and leaves the hooks installed.
    g_hooked = this;
    SetStdDbDataGoingNotifier(DataGoing);
    SetTableStampListQuery(TableStampList);
}

TStdDBProvider::~TStdDBProvider()
{
    for (std::size_t i = FDatabaseList.size(); i-- > 0;) {
        // The size is read again on each pass, because a DbClose can take entries off the list
        // while the loop runs.
        TStdDb* db = i < FDatabaseList.size() ? FDatabaseList[i] : nullptr;
        if (!IsDatabase(db)) continue;
        try {
            db->DbClose(true);
        } catch (...) {
            // No exception leaves the destruction.
        }
    }
    FDatabaseList.clear();
    if (g_hooked == this) {
        g_hooked = nullptr;
        SetStdDbDataGoingNotifier(nullptr);
        SetTableStampListQuery(nullptr);
    }
    // Clears the slot only when it names this object, so a provider made elsewhere stays
    // registered.
    if (StdDbProviderObject() == this) SetStdDbProviderObject(nullptr);
}

void TStdDBProvider::BeginUpdate()
{
    // Only the outermost call switches the stamp list off and only its matching EndUpdate switches
    // it on. Begin, Begin, End, End takes the count through 1, 2, 1, 0 and sets the flag true at
    // the last step.
    if (FUpdateCount++ == 0) FDoTableStampList = false;
}

void TStdDBProvider::EndUpdate()
{
    // An EndUpdate without a BeginUpdate is ignored, which keeps the count from going negative.
    if (FUpdateCount == 0) return;
    if (FUpdateCount-- == 1) FDoTableStampList = true;
}

bool TStdDBProvider::DatabaseAlive(const TStdDb* ADB)
{
    if (!ADB) return false;
    // Only addresses are compared and ADB is not dereferenced, so the question can be asked about
    // an object that may already be gone.
    for (TStdDb* db : FDatabaseList)
        if (db == ADB) return true;
    return false;
}

void TStdDBProvider::NotifyDatabase(TStdDbData* aData)
{
    // The range loop needs the list to stay unchanged while it runs, so ResetData must not add or
    // remove databases.
    for (TStdDb* db : FDatabaseList)
        if (IsDatabase(db)) db->ResetData(aData);
}

TStdDb* TStdDBProvider::CreateDataBase(const std::string& APath, TStdDb* ATemplateDB)
{
    if (!IsDatabase(ATemplateDB)) return nullptr;
    TStdDb* db = ATemplateDB->New(APath);
    // The count of 1 stands for the caller. This method does not itself enter the new object in
    // FDatabaseList.
    db->SetReferenceCount(1);
    return db;
}

// Searches from the newest entry back; kind and path must both match. A hit counts the caller as
// one more user, while a miss creates a database only when a template is given, so a null
// ATemplateDB makes this a pure lookup.
TStdDb* TStdDBProvider::FindDataBase(const std::string& APath, char ADB, TStdDb* ATemplateDB)
{
    for (std::size_t i = FDatabaseList.size(); i-- > 0;) {
        TStdDb* db = FDatabaseList[i];
        if (!IsDatabase(db)) continue;
        if (db->GetDbTyp() == ADB && SamePath(db->GetDbPath(), APath)) {
            db->SetReferenceCount(db->GetReferenceCount() + 1);
            return db;
        }
    }
    return ATemplateDB ? CreateDataBase(APath, ATemplateDB) : nullptr;
}

ComPtr<IStdDB> TStdDBProvider::FindCreateDataBase(const std::string& APath, char ADB, TStdDb* ATemplateDB)
{
    TStdDb* db = FindDataBase(APath, ADB, ATemplateDB);
    return db ? ComPtr<IStdDB>(static_cast<IStdDB*>(db)) : nullptr;
}

TStdTB* TStdDBProvider::FindTable(TStdDb* ADB, char ATB, bool& ANew)
{
    ANew = false;
    if (!IsDatabase(ADB)) return nullptr;
    TStdTB* table = ADB->GetTable(ATB);
    // A slot pointer that is no longer a registered table is treated like an empty slot, and the
    // registry makes a new table.
    if (IsValidObjectOf(table, TValidObjectKind::Table)) return table;
    ComPtr<IRegisterTableProviderItem> item;
    FindTableItem(ADB->GetDbTyp(), ATB, item);
    if (!item) return nullptr;
    table = item->CreateTable(ADB, ADB->GetDbRecLen(), item->RecordLength());
    ANew = true;
    return table;
}

TStdTB* TStdDBProvider::FindTableByRecord(TStdDb* ADB, IInterface* ARecord, bool& ANew)
{
    ANew = false;
    if (!IsDatabase(ADB)) return nullptr;
    ComPtr<IRegisterTableProviderItem> item;
    FindTableItemByRecord(ADB->GetDbTyp(), ARecord, item);
    if (!item) return nullptr;
    // The record only yields the table letter; going through FindTable reuses a table the database
    // already has.
    return FindTable(ADB, item->TableLetter(), ANew);
}

ComPtr<IStdTB> TStdDBProvider::FindCreateTable(IStdDB* ADB, char ATB, bool& ANew)
{
    ANew = false;
    if (!ADB) return nullptr;
    ComPtr<IStdTB> result;
    try {
        result = TableInterface(ADB->GetTable(ATB));
    } catch (std::exception&) {
        // An exception from the lookup counts as "no table yet" and leads on to the registry.
        // Exceptions from the registry calls below are passed to the caller.
        result = nullptr;
    }
    if (result) return result;
    ComPtr<IRegisterTableProviderItem> item;
    FindTableItem(ADB->GetDbTyp(), ATB, item);
    if (!item) return nullptr;
    result = TableInterface(item->CreateTable(ADB, ADB->GetDbRecLen(), item->RecordLength()));
    ANew = static_cast<bool>(result);
    return result;
}

ComPtr<IStdTB> TStdDBProvider::FindCreateTable(TStdDb* ADB, char ATB, bool& ANew)
{
    return TableInterface(FindTable(ADB, ATB, ANew));
}

bool TStdDBProvider::CheckRecordForTable(IInterface*, IStdTB*) { return false; }

// Follows a chain: database kind and table letter give the registry item, its GUID gives the
// record class, and that class makes the object for the caller's pointer and size. A step that
// finds nothing ends the chain with nullptr.
ComPtr<IAvaRecord> TStdDBProvider::GetAvaRecordByTable(IStdTB* ATB, void* ARecordPointer, std::int32_t ARecordSize)
{
    const TStdDbRecordClasses* classes = g_recordClasses;
    if (!ATB || !classes || !classes->Registry || !classes->CreateAvaRecord) return nullptr;
    const ComPtr<IStdDB> db = ATB->Db();
    if (!db) return nullptr;
    ComPtr<IRegisterTableProviderItem> item;
    FindTableItem(db->GetDbTyp(), ATB->TbTyp(), item);
    if (!item) return nullptr;
    GUID recordGuid{};
    item->RecordGUID(recordGuid);
    const ComPtr<IRegisterRecordProvider> registry = classes->Registry();
    if (!registry) return nullptr;
    const ComPtr<IRegisterRecordProviderItem> recordClass = registry->FindByGUID(recordGuid);
    if (!recordClass) return nullptr;
    return classes->CreateAvaRecord(recordClass->RecordClass(), ARecordPointer, ARecordSize);
}

TStdTBClass TStdDBProvider::FindTableClassByAvaRecordType(IAvaRecord* ARecord)
{
    ComPtr<IRegisterTableProviderItem> item;
    FindTableItemByRecordType(ARecord, item);
    return item ? item->TableClass() : nullptr;
}

// With a path, only databases on that path are closed, and this method leaves their list entries
// alone. With an empty path each valid database is closed under ForceRegistry and taken off the
// list; AResetPath matters only in that case.
void TStdDBProvider::CloseQDataBases(const std::string& APath, bool AResetPath)
{
    // The diagnostics switch is read once: a run is logged whole or not at all.
    std::unique_ptr<TDbCloseLog> log;
    if (DbDiagnosticsEnabled) log = std::make_unique<TDbCloseLog>();
    for (std::size_t i = FDatabaseList.size(); i-- > 0;) {
        // The previous close may have removed more than one entry, so the index is checked again
        // before it is used.
        if (i >= FDatabaseList.size()) continue;
        TStdDb* db = FDatabaseList[i];
        if (!IsDatabase(db)) continue;
        if (!APath.empty()) {
            if (!SamePath(db->GetDbPath(), APath)) continue;
            const TDbCloseLog::TEntry entry = log ? log->Begin(db) : TDbCloseLog::TEntry{};
            db->DbClose(true);
            if (log) log->End(entry);
        } else {
            const TDbCloseLog::TEntry entry = log ? log->Begin(db) : TDbCloseLog::TEntry{};
            db->SetForceRegistry(true);
            db->DbClose(true);
            if (AResetPath) db->SetDbPath(std::string());
            db->SetForceRegistry(false);
            // The entry is looked up by pointer because DbClose may have shifted or already
            // removed it; index i could now name another database.
            for (std::size_t j = FDatabaseList.size(); j-- > 0;)
                if (FDatabaseList[j] == db) FDatabaseList.erase(FDatabaseList.begin() + static_cast<std::ptrdiff_t>(j));
            if (log) log->End(entry);
        }
    }
    // The project is closed after its databases, and only for a named path.
    if (!APath.empty()) ProjectManager().CloseProject(APath);
    if (log) log->Save();
}

const TStdDbRecordClasses* SetStdDbRecordClasses(const TStdDbRecordClasses* AClasses) noexcept
{
    return std::exchange(g_recordClasses, AClasses);
}

const TStdDbRecordClasses* StdDbRecordClasses() noexcept { return g_recordClasses; }

// Stores just the function pointer; no provider exists until someone asks for one.
void StdDBProviderInitialization() noexcept { StdDbProviderCallback = ProviderAccessor; }

void StdDBProviderFinalization() noexcept
{
    // The accessor goes first, so code running during the release below cannot have a new provider
    // made through it.
    StdDbProviderCallback = nullptr;
    // Holders of further references keep the object; the unit forgets it either way.
    if (IStdDBProvider* provider = SetStdDbProviderObject(nullptr)) provider->Release();
}

}  // namespace kw
