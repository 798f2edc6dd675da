#include "bill/tb_LvTeilmenge.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "bill/tb_Aufmass.h"
#include "bill/tb_LvBeschr.h"
#include "c_AvaDBType.h"
#include "components/tb_Bauteil.h"
#include "components/tb_Lkt.h"
#include "components/tb_RebAnsatz.h"
#include "components/tb_Variable.h"
#include "core/DbWriteLock.h"
#include "core/DeleteAllLoop.h"
#include "core/ForeignKeyChecks.h"
#include "core/OwnerCascade.h"
#include "masterdata/Tb_MatR.h"
#include "std_db.h"
#include "texts/tb_Texte.h"

namespace kw {
namespace {

constexpr TDeleteAllTable kLvTeilmengeTable{&kTTbLvTeilmengeClass, kTbLvTeilmengeLetter, kLvExDbRecLen,
                                            TTbLvTeilmenge::kRecLen};


// The drawing of a CAD identity as its key part: a Word of six digits (null 32767 -> "032767").
std::string DrawingKey(std::int16_t aDrawing)
{
    return std::string(WordToKey(6, static_cast<std::uint16_t>(aDrawing)).bytes());
}

TLvTeilmengeRecord RecordOf(const void* aDaten)
{
    TLvTeilmengeRecord r;
    std::memcpy(static_cast<void*>(&r), aDaten, sizeof r);
    return r;
}

// One reference of a partial quantity with the number under it, and the index that orders them.
struct TNumberedPair {
    char Index;
    le<std::uint16_t> TLvTeilmengeRecord::*Nr;
    // The key part of the reference; empty when the reference is null.
    std::string (*Prefix)(const TLvTeilmengeRecord& r);
};

std::string IdPrefix(std::int32_t aId) { return aId == DK_L_NULL ? std::string() : std::string(IdKey(aId).bytes()); }

const TNumberedPair kNumberedPairs[] = {
    {'2', &TLvTeilmengeRecord::NrBT, [](const TLvTeilmengeRecord& r) { return IdPrefix(r.IdBT.get()); }},
    {'3', &TLvTeilmengeRecord::NrLkt, [](const TLvTeilmengeRecord& r) { return IdPrefix(r.IdLkt.get()); }},
    {'4', &TLvTeilmengeRecord::NrLVBeschr, [](const TLvTeilmengeRecord& r) { return IdPrefix(r.IdLVBeschr.get()); }},
    {'5', &TLvTeilmengeRecord::NrCAD,
     [](const TLvTeilmengeRecord& r) {
         return r.IdEntity.get() == DK_L_NULL ? std::string() : IdPrefix(r.IdEntity.get()) + DrawingKey(r.IdDrawing.get());
     }},
};

// Releases a database locker's locks when the routine ends, whichever way.
class TLockerRelease {
public:
    explicit TLockerRelease(IDatabaseLocker* aLocker) : FLocker(aLocker) {}
    ~TLockerRelease()
    {
        try {
            if (FLocker) FLocker->ReleaseLocks();
        } catch (...) {
            // A release that raises while the routine unwinds must not end the process.
        }
    }
    TLockerRelease(const TLockerRelease&) = delete;
    TLockerRelease& operator=(const TLockerRelease&) = delete;

private:
    IDatabaseLocker* FLocker;
};

bool IsUnlinked(const TLvTeilmengeRecord& r)
{
    return r.IdBT.get() == DK_L_NULL && r.IdLkt.get() == DK_L_NULL && r.IdEntity.get() == DK_L_NULL &&
           r.IdAufmass.get() == DK_L_NULL;
}

void ClearCadIdentity(TLvTeilmengeRecord& r)
{
    r.IdDrawing = DK_I_NULL;
    r.IdEntity = DK_L_NULL;
}

// Index '6': the partial quantities of a position lose measurement AIdAufmass. The walk runs on
// aTable, the writes through its clone, so the walk's position stays where it is.
bool UnlinkMeasurement(TTbLvTeilmenge& aTable, IDatabaseLocker* aLocker, const string255& aPositionKey,
                       std::int32_t AIdAufmass, bool ADeleteEmpty)
{
    auto* writer = dynamic_cast<TTbLvTeilmenge*>(aTable.CloneClass());
    if (!writer) return false;
    bool found = false;
    std::vector<string255> empty;
    TLvTeilmengeRecord r{};
    for (string255 key = aTable.GetFirstKey(&r, '1', '4', aPositionKey, true); !key.empty();
         key = aTable.GetNextKey(&r, '1', '4', aPositionKey, true)) {
        if (r.IdAufmass.get() != AIdAufmass) continue;
        found = true;
        if (aLocker) aLocker->Lock();
        r.IdAufmass = DK_L_NULL;
        r.AufmassMenge = 0.0;
        DeleteAllRebAnsatz('2', KeyWith(key, 'T'));
        if (r.Menge.get() == 0.0) empty.push_back(key);
        TLvTeilmengeRecord copy = r;
        writer->UpDateRec(&copy, '1', key);
    }
    if (ADeleteEmpty)
        for (const string255& key : empty) aTable.DeleteRec('6', key);
    return found;
}

// Index '2'..'5': last key first, each match loses the reference of aIndex and is deleted when
// nothing holds it any more, else written back.
bool UnlinkReference(TTbLvTeilmenge& aTable, IDatabaseLocker* aLocker, char aIndex, const string255& aFilterKey)
{
    bool any = false;
    string255 handled{};
    TLvTeilmengeRecord r{};
    for (string255 key = aTable.GetLastKey(&r, '1', aIndex, aFilterKey, true); !key.empty();
         key = aTable.GetLastKey(&r, '1', aIndex, aFilterKey, true)) {
        // The record written back still matches: the write was refused (another process holds
        // the record and handed back its own), so the walk would never end.
        if (any && key == handled) return false;
        any = true;
        if (aLocker) aLocker->Lock();
        switch (aIndex) {
        case '2': r.IdBT = DK_L_NULL; break;
        case '3':
            r.IdLkt = DK_L_NULL;
            ClearCadIdentity(r);
            break;
        case '4': r.IdLVBeschr = DK_L_NULL; break;
        default: ClearCadIdentity(r); break;
        }
        if (IsUnlinked(r))
            aTable.DeleteRec('1', key);
        else
            aTable.UpDateRec(&r, '1', key);
        handled = key;
    }
    return any;
}

}  // namespace

const TStdTBClassInfo kTTbLvTeilmengeClass{"TTbLvTeilmenge", CreateTableOf<TTbLvTeilmenge>,
                                           TTbLvTeilmenge::InitRecordOf};

string255 TTbLvTeilmenge::KeyString(char aIndex)
{
    if ((aIndex & ~kKeyFromRecordFlag) != '5' || !GetDbRecord() || RecordBytes() < sizeof(TLvTeilmengeRecord))
        return TLayoutTable::KeyString(aIndex);
    const TLvTeilmengeRecord r = Record();
    return KeyOf({IdKey(r.IdEntity.get()).bytes(), DrawingKey(r.IdDrawing.get()),
                 WordToKey(6, r.NrCAD.get()).bytes()});
}

void TTbLvTeilmenge::ClearIndex(void* aDaten, char aIndex)
{
    if (!aDaten) return;
    TLvTeilmengeRecord r = RecordOf(aDaten);
    switch (aIndex) {
    case '1': r.Id = DK_L_NULL; break;
    case '2':
        r.IdBT = DK_L_NULL;
        r.NrBT = kLvTeilmengeNotNumbered;
        break;
    case '3':
        r.IdLkt = DK_L_NULL;
        r.NrLkt = kLvTeilmengeNotNumbered;
        break;
    case '4':
        r.IdLVBeschr = DK_L_NULL;
        r.NrLVBeschr = kLvTeilmengeNotNumbered;
        break;
    case '5':
        ClearCadIdentity(r);
        r.NrCAD = kLvTeilmengeNotNumbered;
        break;
    default: return;
    }
    std::memcpy(aDaten, &r, sizeof r);
}

string255 TTbLvTeilmenge::UpDateRec(void* aDaten, char aIndex, const string255& aKey)
{
    if (!aDaten || RecordOf(aDaten).Id.get() != DK_L_NULL) return TStdTbCore::UpDateRec(aDaten, aIndex, aKey);
    // Numbering and write under one lock: another process must not take the same numbers.
    const TDbWriteLock lock(Db());
    TLvTeilmengeRecord r = RecordOf(aDaten);
    auto* other = dynamic_cast<TTbLvTeilmenge*>(CloneClass());
    for (const TNumberedPair& pair : kNumberedPairs) {
        const std::string prefix = pair.Prefix(r);
        if (!other || prefix.empty() || (r.*pair.Nr).get() != kLvTeilmengeNotNumbered) continue;
        TLvTeilmengeRecord last{};
        const string255 key = other->GetLastKey(&last, '1', pair.Index, string255::FromBytes(prefix), true);
        if (!key.empty() && (last.*pair.Nr).get() < kLvTeilmengeNotNumbered)
            r.*pair.Nr = static_cast<std::uint16_t>((last.*pair.Nr).get() + 1);
    }
    std::memcpy(aDaten, &r, sizeof r);
    return TStdTbCore::UpDateRec(aDaten, aIndex, aKey);
}

bool TTbLvTeilmenge::DeleteRec(char aIndex, const string255& aFilterKey)
{
    if (!IsDeleteKey(*this, aIndex == '6' ? '1' : aIndex, aFilterKey)) return false;
    const TDbWriteLock lock(Db());
    // The children hang at the Id. On an index of a reference the record read gives it, and the
    // record goes by it: the engine finds the record to delete by its Id alone.
    char index = aIndex == '6' ? '1' : aIndex;
    string255 key = aFilterKey;
    if (index != '1') {
        std::vector<std::uint8_t> buffer;
        if (ReadNamedOwner(*this, aIndex, aFilterKey, buffer)) {
            index = '1';
            key = IdKey(RecordOf(buffer.data()).Id.get());
        } else if (OwnerReadFailed(*this)) {
            return false;
        }
    }
    if (index == '1' && IsOwnerIdKey(index, key, 11)) {
        DeleteAllTexte('1', KeyWith(key, 'T'));
        DeleteAllATBeziehung('3', key);
        for (const char kind : {'O', 'P', 'T'}) DeleteAllRebAnsatz('2', KeyWith(key, kind));
        DeleteAllAbzug('2', KeyWith(KeyWith(string255::FromBytes("T"), key.bytes()), 'M'));
        DeleteAllVariable('2', KeyWith(key, "MT"));
    }
    return TStdTbCore::DeleteRec(index, key);
}

bool TTbLvTeilmenge::Convert(std::int32_t aVersion)
{
    if (aVersion == kCurrencyConvertVersion || aVersion >= kLvTeilmengeOldestVersion) return true;
    ComPtr<IStdDB> db = Db();
    // The upgrade runs only for records older than their database.
    if (db && aVersion >= db->GetDBVersion()) return true;
    RefuseRecordVersion(aVersion, GetTbVarRecLen());
}

bool TTbLvTeilmenge::ConvertRecord(std::int32_t aVersion, IRcrdHeader* AOld, IRcrdHeader* ANew)
{
    if (!TStdTbCore::ConvertRecord(aVersion, AOld, ANew)) return false;
    constexpr std::size_t kReserve = offsetof(TLvTeilmengeRecord, Reserve2);
    if (aVersion < kLvTeilmengeReserveVersion && ANew && ANew->GetData() && TbRecLen() >= kRecLen) {
        auto* record = static_cast<std::uint8_t*>(ANew->GetData()) - ANew->GetHeaderLen();
        std::memset(record + kReserve, 0, sizeof(TLvTeilmengeRecord) - kReserve);
    }
    return true;
}

// --- integrity ------------------------------------------------------------------------------

namespace {
constexpr auto kLvTeilmengeForeignKeys = MakeForeignKeys<TLvTeilmengeRecord>({
    {"IdBT", TAvaDBFileTyp::dfTovan, &kTTbBauteilClass},
    {"IdLkt", TAvaDBFileTyp::dfTovan, &kTTbLktClass},
    {"IdLVBeschr", TAvaDBFileTyp::dfLV, &kTTbLvBeschrClass},
    {"IdDrawing", TAvaDBFileTyp::dfKR, &kTTbMatRClass, false, "IdCAD.IdDrawing"},
    {"IdEntity", TAvaDBFileTyp::dfKR, &kTTbMatRClass, false, "IdCAD.IdEntity"},
    {"IdAufmass", TAvaDBFileTyp::dfLvEx, &kTTbAufmassClass},
});
}  // namespace

void TTbLvTeilmenge::DoValidateRecord(IDataCheck* DataCheck, IAvaRecord* AAvaRecord, IAvaRecord* AAvaRecordPred)
{
    TLvTeilmengeRecord r;
    if (!ReadCheckedRecordWithId(DataCheck, AAvaRecord, AAvaRecordPred, r, &TLvTeilmengeRecord::Id)) return;
    CheckForeignKeys(DataCheck, reinterpret_cast<std::uint8_t*>(&r), kLvTeilmengeForeignKeys);
    r.PosKz = DataCheck->CheckCode("PosKz", r.PosKz, ' ', "N=Nachtrag, L=Entfällt, Z=Zuschläge und Rundungen", "");
    WriteCheckedRecord(AAvaRecord, r);
}

// --- unit routines --------------------------------------------------------------------------

bool DeleteAllLvTeilmenge(char aIndex, const string255& aFilterKey)
{
    return TDeleteAllLoop<TTbLvTeilmenge>(TGlobalDbSlot::GlobalDbLvEx, kLvTeilmengeTable).Run(aIndex, aFilterKey);
}

bool UnlinkLvTeilmenge(char aIndex, const string255& aFilterKey, std::int32_t AIdAufmass, bool ADeleteEmpty)
{
    const bool unlinkMeasurement = aIndex == '6';
    if (!unlinkMeasurement && (aIndex < '2' || aIndex > '5')) return false;
    // A key that selects everything would strip every partial quantity; a null measurement
    // would match every one without a measurement.
    if (DeleteAllKeySelectsEverything(aFilterKey) || (unlinkMeasurement && AIdAufmass == DK_L_NULL)) return false;
    IStdDB* db = GlobalDb(TGlobalDbSlot::GlobalDbLvEx);
    if (!db) return false;
    TOwnedTable owned(new TTbLvTeilmenge(db, kTbLvTeilmengeLetter, kLvExDbRecLen, TTbLvTeilmenge::kRecLen));
    auto* table = static_cast<TTbLvTeilmenge*>(owned.get());
    const ComPtr<IDatabaseLocker> locker = CoDatabaseLocker::Create(ComPtr<IStdDB>(db));
    const TLockerRelease release(locker.get());
    if (unlinkMeasurement) return UnlinkMeasurement(*table, locker.get(), aFilterKey, AIdAufmass, ADeleteEmpty);
    return UnlinkReference(*table, locker.get(), aIndex, aFilterKey);
}

}  // namespace kw
