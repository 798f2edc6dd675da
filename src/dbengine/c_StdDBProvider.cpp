#include "c_StdDBProvider.h"

#include <exception>
#include <utility>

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

// The unit's provider (made by the accessor on its first call).
TStdDBProvider* g_provider = nullptr;
// The provider the shared states and control lists ask (the newest one alive).
TStdDBProvider* g_hooked = nullptr;

void ProviderAccessor(IStdDBProvider*& Provider)
{
    if (!g_provider) {
        g_provider = new TStdDBProvider();
        g_provider->AddRef();
    }
    Provider = g_provider;
    Provider->AddRef();
}

void DataGoing(TStdDbData* aData)
{
    if (g_hooked) g_hooked->NotifyDatabase(aData);
}

bool TableStampList() { return g_hooked && g_hooked->GetDoTableStampList(); }

// Two folders are the same by the tree's one path rule, each with a trailing delimiter.
bool SameFolder(const std::string& a, const std::string& b) { return SamePath(AddBackslash(a), AddBackslash(b)); }

bool IsDatabase(const TStdDb* ADB) { return IsValidObjectOf(ADB, TValidObjectKind::Database); }

ComPtr<IStdTB> TableInterface(TStdTB* ATable)
{
    ComPtr<IStdTB> result;
    if (ATable) ATable->QueryInterface(IStdTB::iid, reinterpret_cast<void**>(result.put()));
    return result;
}

}  // namespace

TStdDBProvider::TStdDBProvider()
{
    g_hooked = this;
    SetStdDbDataGoingNotifier(DataGoing);
    SetTableStampListQuery(TableStampList);
}

TStdDBProvider::~TStdDBProvider()
{
    for (std::size_t i = FDatabaseList.size(); i-- > 0;) {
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
    if (g_provider == this) g_provider = nullptr;
}

void TStdDBProvider::BeginUpdate()
{
    if (FUpdateCount++ == 0) FDoTableStampList = false;
}

void TStdDBProvider::EndUpdate()
{
    if (FUpdateCount == 0) return;
    if (FUpdateCount-- == 1) FDoTableStampList = true;
}

bool TStdDBProvider::DatabaseAlive(const TStdDb* ADB)
{
    if (!ADB) return false;
    for (TStdDb* db : FDatabaseList)
        if (db == ADB) return true;
    return false;
}

void TStdDBProvider::NotifyDatabase(TStdDbData* aData)
{
    for (TStdDb* db : FDatabaseList)
        if (IsDatabase(db)) db->ResetData(aData);
}

TStdDb* TStdDBProvider::CreateDataBase(const std::string& APath, TStdDb* ATemplateDB)
{
    if (!IsDatabase(ATemplateDB)) return nullptr;
    TStdDb* db = ATemplateDB->New(APath);
    db->SetReferenceCount(1);
    return db;
}

TStdDb* TStdDBProvider::FindDataBase(const std::string& APath, char ADB, TStdDb* ATemplateDB)
{
    for (std::size_t i = FDatabaseList.size(); i-- > 0;) {
        TStdDb* db = FDatabaseList[i];
        if (!IsDatabase(db)) continue;
        if (db->GetDbTyp() == ADB && SameFolder(db->GetDbPath(), APath)) {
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

ComPtr<IAvaRecord> TStdDBProvider::GetAvaRecordByTable(IStdTB*, void*, std::int32_t)
{
    // The record-class registry lives in the table layer; this lookup is built with it.
    return nullptr;
}

TStdTBClass TStdDBProvider::FindTableClassByAvaRecordType(IAvaRecord* ARecord)
{
    ComPtr<IRegisterTableProviderItem> item;
    FindTableItemByRecordType(ARecord, item);
    return item ? item->TableClass() : nullptr;
}

void TStdDBProvider::CloseQDataBases(const std::string& APath, bool AResetPath)
{
    for (std::size_t i = FDatabaseList.size(); i-- > 0;) {
        if (i >= FDatabaseList.size()) continue;
        TStdDb* db = FDatabaseList[i];
        if (!IsDatabase(db)) continue;
        if (!APath.empty()) {
            if (SameFolder(db->GetDbPath(), APath)) db->DbClose(true);
        } else {
            db->SetForceRegistry(true);
            db->DbClose(true);
            if (AResetPath) db->SetDbPath(std::string());
            db->SetForceRegistry(false);
            for (std::size_t j = FDatabaseList.size(); j-- > 0;)
                if (FDatabaseList[j] == db) FDatabaseList.erase(FDatabaseList.begin() + static_cast<std::ptrdiff_t>(j));
        }
    }
    if (!APath.empty()) ProjectManager().CloseProject(APath);
}

ComPtr<IStdDBProvider> StdDbProvider()
{
    IStdDBProvider* raw = nullptr;
    GetStdDbProvider(raw);
    ComPtr<IStdDBProvider> result;
    result.Attach(raw);
    return result;
}

TStdDBProvider* StdDbProviderObject() { return g_provider; }

void StdDBProviderInitialization() noexcept { StdDbProviderCallback = ProviderAccessor; }

void StdDBProviderFinalization() noexcept
{
    StdDbProviderCallback = nullptr;
    // Holders of further references keep the object; the unit forgets it either way.
    if (TStdDBProvider* provider = std::exchange(g_provider, nullptr)) provider->Release();
}

}  // namespace kw
