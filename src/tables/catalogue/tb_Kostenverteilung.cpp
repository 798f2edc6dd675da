/*
 * Checks cost-distribution lines against their description and deletes a description's lines and
 * its records in table 'T'. The lines go through the shared delete loop; for table 'T'
 * DeleteTableTIn finds database and table through the provider, collects the Ids in one batch and
 * then deletes record by record. Owner objects created on the way give back references and locks
 * on every exit, so their order of declaration matters.
 */
#include "catalogue/tb_Kostenverteilung.h"

#include <algorithm>
#include <vector>

#include "c_AvaDBType.h"
#include "c_StdDBProvider.h"
#include "catalogue/tb_Beschr.h"
#include "catalogue/tb_StlbBauKopf.h"
#include "core/DeleteAllLoop.h"
#include "core/ForeignKeyChecks.h"

namespace kw {

const TStdTBClassInfo kTTbKostenverteilungClass{"TTbKostenverteilung", CreateTableOf<TTbKostenverteilung>,
                                                TTbKostenverteilung::InitRecordOf};

namespace {

constexpr TDeleteAllTable kKostenverteilungTable{&kTTbKostenverteilungClass, kTbKostenverteilungLetter,
                                                 kKatCompanionDbRecLen, TTbKostenverteilung::kRecLen};

constexpr auto kKostenverteilungForeignKeys = MakeForeignKeys<TKostenverteilungRecord>({
    {"IdBeschr", TAvaDBFileTyp::dfKat, &kTTbBeschrClass, true},
});

bool DeleteTableTIn(TGlobalDbSlot aSlot, char aIndex, const string255& aFilterKey)
{
    // This test comes before the lookup and the batch, since such a filter would select the whole
    // table.
    if (DeleteAllKeySelectsEverything(aFilterKey)) return true;
    IStdDB* global = GlobalDb(aSlot);
    const ComPtr<IStdDBProvider> provider = StdDbProvider();
    // Nothing to delete counts as success here, whereas DeleteAllKostenverteilung gives false when
    // its database is not open.
    if (!global || !provider) return true;
    const TOwnedDb db(provider->FindDataBase(global->GetDbPath(), AvaDBFileTypInfo(TAvaDBFileTyp::dfKat).Key,
                                             global->GetAsObject()));
    if (!db) return true;
    bool isNew = false;
    TStdTB* found = provider->FindTable(db.get(), kKatTableTLetter, isNew);
    if (!found) return true;
    // A table the database already had stays the database's: this run holds a reference of its own.
    if (!isNew) found->SetReferenceCount(found->GetReferenceCount() + 1);
    // The owner gives back one reference at the end; without the extra one taken above, that would
    // be the reference the database itself relies on.
    const TOwnedTable table(found);
    TStdTbCore* core = StdTbCoreOf(table.get());
    // The Id occupies bytes 56 to 59, so records under 60 bytes cannot hold it and nothing is
    // deleted.
    if (!core || core->TbRecLen() < static_cast<std::int32_t>(kKatTableTIdOffset + 4)) return true;

    IStdDB* dbIntf = db.get();
    const ComPtr<IDatabaseLocker> locker = CoDatabaseLocker::Create(ComPtr<IStdDB>(dbIntf));
    // Declared after the database, table and locker, so it is destroyed before them and the locks
    // go while all three still exist.
    TDeleteAllRelease locks(locker.get(), nullptr);
    // The Ids are copied out because the batch's records are gone after FreeBatchBuffer; reading
    // them all first also keeps the deletes from changing the index during the read.
    std::vector<std::int32_t> ids;
    {
        std::vector<std::uint8_t> buffer(static_cast<std::size_t>(core->TbRecLen()), 0);
        string255 filter = aFilterKey;
        std::vector<std::uint8_t*> batch;
        if (core->GetBatch(buffer.data(), '1', aIndex, filter, &batch))
            for (const std::uint8_t* record : batch) ids.push_back(GetAt<std::int32_t>(record, kKatTableTIdOffset));
        core->FreeBatchBuffer();
    }
    const bool many = static_cast<std::int32_t>(ids.size()) > kDeleteAllBatchThreshold;
    // If the write lock is not obtained the run goes on without it; only a lock really taken is
    // handed over for release.
    if (many && dbIntf->LockDb(true) == 0) locks.HoldWriteLock(dbIntf);
    for (const std::int32_t id : ids) {
        if (many && locker) locker->Lock();
        // Records deleted before a failure are not restored here, and the remaining Ids are not
        // tried.
        if (!core->DeleteRec('1', IdKey(id))) return false;
    }
    return true;
}

}  // namespace

void TTbKostenverteilung::DoValidateRecord(IDataCheck* DataCheck, IAvaRecord* AAvaRecord, IAvaRecord*)
{
    TKostenverteilungRecord r;
    if (!DataCheck || !ReadCheckedRecord(AAvaRecord, r)) return;
    // A line has no Id of its own, so its description's Id identifies it in the check.
    DataCheck->SetRecordId(r.IdBeschr);
    CheckForeignKeys(DataCheck, reinterpret_cast<std::uint8_t*>(&r), kKostenverteilungForeignKeys);
    WriteCheckedRecord(AAvaRecord, r);
}

bool DeleteAllKostenverteilung(char aIndex, const string255& aFilterKey)
{
    return TDeleteAllLoop<TTbKostenverteilung>(TGlobalDbSlot::GlobalDbKat, kKostenverteilungTable)
        .Run(aIndex, aFilterKey);
}

bool DeleteAllTableT(char aIndex, const string255& aFilterKey)
{
    return DeleteTableTIn(TGlobalDbSlot::GlobalDbKat, aIndex, aFilterKey);
}

bool DeleteAllKatTableT(char aIndex, const string255& aFilterKey)
{
    return DeleteTableTIn(TGlobalDbSlot::GlobalDbKatalog, aIndex, aFilterKey);
}

}  // namespace kw
