/*
 * Keeps components, their partial quantities and the relations between quantities and partial
 * services, and takes care that deleting one removes what hangs on it. Partial services are
 * component records too, found by 'T' and the parent's id, so deleting a component leads through
 * DeleteAllBauteil back into the component table; two lists per thread end such a chain when it
 * returns to a component already being deleted. Deletes read the owner first and remove its
 * dependents before the record itself. The catalogue has its own, flatter delete paths. The rest
 * fills in values before a write, copies a quantity's data to another quantity, upgrades legacy
 * records and checks codes and references.
 */
#include "components/tb_Bauteil.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "DbWorkUnit.h"
#include "QUtils_Guid.h"
#include "QUtils_Modul.h"
#include "QUtils_Process.h"
#include "bill/tb_LvBeschr.h"
#include "bill/tb_LvTeilmenge.h"
#include "c_AvaDBType.h"
#include "catalogue/tb_Beschr.h"
#include "components/tb_Ansatz.h"
#include "components/tb_Beziehung.h"
#include "components/tb_CtryRel.h"
#include "components/tb_Lkt.h"
#include "components/tb_Variable.h"
#include "core/DbWriteLock.h"
#include "core/DeleteAllLoop.h"
#include "core/ForeignKeyChecks.h"
#include "core/OwnerCascade.h"
#include "core/RecordBytes.h"
#include "masterdata/Tb_MatR.h"
#include "std_db.h"
#include "texts/tb_Dokument.h"

namespace kw {
namespace {

constexpr TDeleteAllTable kBauteilTable{&kTTbBauteilClass, kTbBauteilLetter, kTovanDbRecLen, TTbBauteil::kRecLen};
constexpr TDeleteAllTable kTeilmengeTable{&kTTbTeilmengeClass, kTbTeilmengeLetter, kTovanDbRecLen,
                                          TTbTeilmenge::kRecLen};
constexpr TDeleteAllTable kTLanTMTable{&kTTbTLanTMClass, kTbTLanTMLetter, kTovanDbRecLen, TTbTLanTM::kRecLen};

// The component record in its legacy form (5-byte header; a field sits 43 bytes before its
// place in the current layout) from version 791 to 802, and after the upgrade.
constexpr std::int32_t kBauteilLegacy791 = static_cast<std::int32_t>(offsetof(TBauteilRecord, Text1) - kLegacyShift);
constexpr std::int32_t kBauteilLegacy803 = static_cast<std::int32_t>(sizeof(TBauteilRecord) - kLegacyShift);

// The components whose cascade is running on this thread (outermost first), and those of them
// a nested cascade already removed: a parent chain that leads back into the path ends there.
thread_local std::vector<std::int32_t> tDeletePath;
thread_local std::vector<std::int32_t> tDeletedOnPath;

bool Contains(const std::vector<std::int32_t>& v, std::int32_t id) { return std::find(v.begin(), v.end(), id) != v.end(); }


// The view points into s and is valid only as long as s lives. In the KeyOf calls the temporary
// from IdKey lasts until the end of the full expression; a view kept in a variable would dangle.
std::string_view Bytes(const string255& s) { return s.bytes(); }

// The partial services of component aIdBT in aDb: calls aStep with each one's Id.
template <class F>
void ForEachPartialService(IStdDB* aDb, std::int32_t aIdBT, F aStep)
{
    if (!aDb) return;
    // The walk has a table object of its own, so the caller's table keeps its record and position.
    TOwnedTable owned(new TTbBauteil(aDb, kTbBauteilLetter, kTovanDbRecLen, TTbBauteil::kRecLen));
    auto* walk = static_cast<TTbBauteil*>(owned.get());
    TBauteilRecord tl{};
    string255 filter = KeyOf({"T", Bytes(IdKey(aIdBT))});
    // The ids are gathered before the first step, because the steps write or delete records, and a
    // walk still under way could be disturbed by that.
    std::vector<std::int32_t> ids;
    for (string255 key = walk->GetFirstKey(&tl, '1', '3', filter, true); !key.empty();
         key = walk->GetNextKey(&tl, '1', '3', filter, true))
        ids.push_back(tl.Id.get());
    for (std::int32_t id : ids) aStep(id);
}

template <class TRecord>
bool ReadRecord(TStdTbCore& aTable, char aIndex, const string255& aKey, TRecord& aRecord)
{
    // The table may need more room than TRecord has, so the buffer takes the larger size and only
    // the leading part is copied out. On a failed read aRecord stays unchanged.
    std::vector<std::uint8_t> buffer(std::max<std::size_t>(sizeof(TRecord), static_cast<std::size_t>(aTable.TbRecLen())));
    if (aTable.GetRec(buffer.data(), aIndex, aKey) != 0) return false;
    std::memcpy(static_cast<void*>(&aRecord), buffer.data(), sizeof aRecord);
    return true;
}

}  // namespace

const TStdTBClassInfo kTTbBauteilClass{"TTbBauteil", CreateTableOf<TTbBauteil>, TTbBauteil::InitRecordOf};
const TStdTBClassInfo kTTbTeilmengeClass{"TTbTeilmenge", CreateTableOf<TTbTeilmenge>, TTbTeilmenge::InitRecordOf};
const TStdTBClassInfo kTTbTLanTMClass{"TTbTLanTM", CreateTableOf<TTbTLanTM>, TTbTLanTM::InitRecordOf};

// --- components -----------------------------------------------------------------------------

string255 TTbBauteil::KeyString(char aIndex)
{
    // The flag is masked out, so index '5' is recognised with and without it. Other indexes, and a
    // buffer too short for the layout, go to the base.
    if ((aIndex & ~kKeyFromRecordFlag) != '5' || !GetDbRecord() || RecordBytes() < sizeof(TBauteilRecord))
        return TLayoutTable::KeyString(aIndex);
    // Index '5' sorts by the formatted designation and not by its raw bytes, so a search key for
    // it has to go through the same formatting with the same width of 30.
    return ModulFormatKeyText(30, string255::FromBytes(Record().Bezeichnung.bytes()), 0);
}

bool TTbBauteil::ValidateRecordBeforeUpdate(void* aDaten)
{
    if (aDaten) {
        TBauteilRecord r;
        // The work is done on a typed copy, which is then written back whole, so the caller's
        // record receives the currencies and the Guid as well.
        std::memcpy(static_cast<void*>(&r), aDaten, sizeof r);
        FillAmountCurrencies(RecordFields<TBauteilRecord>(), reinterpret_cast<std::uint8_t*>(&r), sizeof r,
                             FolderCurrency(*this), true);
        // Only an empty Guid is replaced; a record that has one keeps it through later writes.
        if (TGuidEx::IsEmptyGuid(r.Guid.get())) r.Guid.set(TGuidEx::NewGuid());
        std::memcpy(aDaten, &r, sizeof r);
    }
    return TStdTbCore::ValidateRecordBeforeUpdate(aDaten);
}

bool TTbBauteil::DeleteRec(char aIndex, const string255& aFilterKey)
{
    if (!IsDeleteKey(*this, aIndex, aFilterKey)) return false;
    // The cascade and the component's own delete are one unit of work; the owner is read inside
    // it, under its locks, so that what the cascade goes by is what the delete removes.
    TDbWorkUnit unit(Db().get());
    TBauteilRecord r{};
    const bool found = ReadNamedOwner(*this, aIndex, aFilterKey, r);
    // Not known whether the component has children: nothing of it is deleted.
    if (!found && OwnerReadFailed(*this)) return false;
    // With no record found the id is null: the cascade is skipped, and the plain delete at the end
    // decides the result.
    const std::int32_t id = found ? r.Id.get() : DK_L_NULL;
    // Example: component 7 has service 9, whose own services lead back to 7. The inner call for 7
    // deletes just the record and notes the 7; the outer call for 7 is still working through the
    // children.
    if (id != DK_L_NULL && Contains(tDeletePath, id)) {
        // Reached again through its own partial services: the outer cascade is running.
        tDeletedOnPath.push_back(id);
        return unit.End(TStdTbCore::DeleteRec(aIndex, aFilterKey));
    }
    if (id != DK_L_NULL) {
        // The id must be on the path before the first child is deleted, or a chain leading back
        // here would recurse without end.
        tDeletePath.push_back(id);
        try {
            const string255 key = IdKey(id);
            DeleteBeschrOfBauteil(r.IdBeschr.get(), id);
            DeleteAllDokument('2', KeyWith(key, 'B'), u' ', u' ');
            DeleteAllVariable('2', KeyWith(key, 'B'));
            // The same owner key is run on both indexes, so a relation goes whichever of the two
            // keys names the component.
            DeleteAllBeziehung('1', KeyWith(key, 'B'));
            DeleteAllBeziehung('2', KeyWith(key, 'B'));
            DeleteAllTeilmenge('2', key);
            UnlinkLvTeilmenge('2', key, DK_L_NULL, true);
            // The id and 'B' are the leading part of the formula key, so the texts for all partial
            // quantities of this component go at once.
            DeleteAllAnsatz('1', KeyWith(key, 'B'));
            DeleteAllCtryRel('1', KeyWith(key, 'B'));
            // The recursive step: 'T' and the id select the partial services below this component.
            DeleteAllBauteil('3', KeyOf({"T", Bytes(key)}));
        } catch (...) {
            // The path outlives this call. An id left on it would make a later delete of the same
            // component on this thread take the short branch and skip its children.
            tDeletePath.pop_back();
            throw;
        }
        tDeletePath.pop_back();
        const auto gone = std::find(tDeletedOnPath.begin(), tDeletedOnPath.end(), id);
        // A nested call has already removed this record, so another delete would find nothing; the
        // note is taken off the list and the unit ends with success.
        if (gone != tDeletedOnPath.end()) {
            tDeletedOnPath.erase(gone);
            return unit.End(true);
        }
    }
    return unit.End(TStdTbCore::DeleteRec(aIndex, aFilterKey));
}

bool TTbBauteil::DeleteKatBTRec(char aIndex, const string255& aFilterKey)
{
    TBauteilRecord r{};
    if (!IsDeleteKey(*this, aIndex, aFilterKey)) return false;
    const bool found = ReadNamedOwner(*this, aIndex, aFilterKey, r);
    if (!found && OwnerReadFailed(*this)) return false;
    if (found && r.Id.get() != DK_L_NULL) {
        DeleteAllKatBeschr('1', IdKey(r.IdBeschr.get()), true);
        DeleteAllKatVariable('2', KeyWith(IdKey(r.Id.get()), 'B'));
        // The children go through DeleteKatTLRec, which removes formula texts only, so the
        // catalogue cascade ends one level down.
        DeleteAllKatBauteil('3', KeyOf({"T", Bytes(IdKey(r.Id.get()))}));
    }
    return TStdTbCore::DeleteRec(aIndex, aFilterKey);
}

bool TTbBauteil::DeleteKatTLRec(char aIndex, const string255& aFilterKey)
{
    TBauteilRecord r{};
    if (!IsDeleteKey(*this, aIndex, aFilterKey)) return false;
    const bool found = ReadNamedOwner(*this, aIndex, aFilterKey, r);
    if (!found && OwnerReadFailed(*this)) return false;
    // The texts of a partial service are filed under the kind 'B', the same one the component
    // cascade uses.
    if (found && r.Id.get() != DK_L_NULL) DeleteAllKatAnsatz('1', KeyWith(IdKey(r.Id.get()), 'B'));
    return TStdTbCore::DeleteRec(aIndex, aFilterKey);
}

bool TTbBauteil::Convert(std::int32_t aVersion)
{
    // The currency pass comes first because its version number is a marker for a separate run and
    // must not reach the comparisons with layout versions below.
    if (aVersion == kCurrencyConvertVersion) {
        ComPtr<IStdDB> db = Db();
        AssignAmountCurrencies(RecordFields<TBauteilRecord>(), GetDbRecord(), RecordBytes(), db.get());
        return true;
    }
    if (aVersion >= 803 || !GetDbRecord()) return true;
    const std::int32_t stored = std::min(GetAt<std::int32_t>(GetDbRecord(), 0), GetTbVarRecLen());
    // The record must reach at least to the end of the 791 layout, because the steps below read
    // and move fields up to there.
    if (aVersion < kBauteilOldestVersion || stored < kBauteilLegacy791) RefuseRecordVersion(aVersion, stored);
    // The buffer only grows at this point; the exact new length is set after the fields have been
    // extended.
    if (GetTbVarRecLen() < kBauteilLegacy803) SetTbVarRecLen(kBauteilLegacy803);
    std::uint8_t* r = GetDbRecord();
    GrowLegacyRecord(r, kBauteilLegacy791, kBauteilLegacy803);
    SetTbVarRecLen(kBauteilLegacy803);
    // Fetched again, since setting the length may have moved the buffer.
    r = GetDbRecord();
    // The short texts (9 characters) move into the first three long texts and are cleared.
    const std::size_t from[] = {offsetof(TBauteilRecord, Kurztext1), offsetof(TBauteilRecord, Kurztext2),
                                offsetof(TBauteilRecord, Kurztext3)};
    for (std::size_t i = 0; i < 3; ++i) {
        std::uint8_t* src = r + from[i] - kLegacyShift;
        // The long texts lie 51 bytes apart, so the third one starts 102 bytes behind Text1. Text1
        // begins exactly where the 791 record ended, so no older field is overwritten.
        std::uint8_t* dst = r + offsetof(TBauteilRecord, Text1) + i * 51 - kLegacyShift;
        // The first byte is the length. It is capped at 9 because the source field has just 10
        // bytes: a stored 4 copies 4 characters, a stored 200 copies 9.
        const std::size_t n = std::min<std::size_t>(src[0], 9);
        dst[0] = static_cast<std::uint8_t>(n);
        std::memcpy(dst + 1, src + 1, n);
        std::memset(src, 0, 10);
    }
    LeGuid guid{};
    // Set without looking at the old content, unlike in ValidateRecordBeforeUpdate, because
    // records of these versions are given their Guid by this upgrade.
    guid.set(TGuidEx::NewGuid());
    std::memcpy(r + offsetof(TBauteilRecord, Guid) - kLegacyShift, &guid, sizeof guid);
    return true;
}

// --- partial quantities ---------------------------------------------------------------------

string255 TTbTeilmenge::KeyString(char aIndex)
{
    if ((aIndex & ~kKeyFromRecordFlag) != '5' || !GetDbRecord() || RecordBytes() < sizeof(TTeilmengeRecord))
        return TLayoutTable::KeyString(aIndex);
    const TTeilmengeRecord r = Record();
    // The key is the entity, then drawing and CAD number with 6 places each. Only the low 16 bits
    // of IdDrawing take part, so a key built elsewhere for this index must cut the number the same
    // way.
    return KeyOf({Bytes(IdKey(r.IdEntity.get())),
                 WordToKey(6, static_cast<std::uint16_t>(r.IdDrawing.get())).bytes(),
                 WordToKey(6, r.NrCAD.get()).bytes()});
}

bool TTbTeilmenge::ValidateRecordBeforeUpdate(void* aDaten)
{
    if (aDaten)
        FillAmountCurrencies(RecordFields<TTeilmengeRecord>(), static_cast<std::uint8_t*>(aDaten),
                             sizeof(TTeilmengeRecord), FolderCurrency(*this), false);
    return TStdTbCore::ValidateRecordBeforeUpdate(aDaten);
}

bool TTbTeilmenge::DeleteRec(char aIndex, const string255& aFilterKey)
{
    if (!IsDeleteKey(*this, aIndex, aFilterKey)) return false;
    // Taken before the owner is read, so the record the cascade goes by cannot be changed by
    // another writer before it is deleted.
    const TDbWriteLock lock(Db());
    TTeilmengeRecord r{};
    const bool found = ReadNamedOwner(*this, aIndex, aFilterKey, r);
    if (!found && OwnerReadFailed(*this)) return false;
    if (found && r.Id.get() != DK_L_NULL) {
        // Dependents of a quantity are filed under its id and 'T', those of a component under its
        // id and 'B'; the letter keeps equal numbers of the two tables apart.
        const string255 key = KeyWith(IdKey(r.Id.get()), 'T');
        DeleteAllVariable('2', key);
        DeleteAllBeziehung('1', key);
        DeleteAllBeziehung('2', key);
        DeleteAllCtryRel('1', key);
    }
    // Has to run before the record is deleted, because DeleteTLDaten reads the quantity again to
    // learn its component. It also gives false for a quantity without a component, so only a
    // failed read stops the delete.
    if (!DeleteTLDaten(aIndex, aFilterKey) && OwnerReadFailed(*this)) return false;
    return TStdTbCore::DeleteRec(aIndex, aFilterKey);
}

bool TTbTeilmenge::CopyTLDaten(char aIndex, const string255& aQuellKey, const string255& aZielKey)
{
    TTeilmengeRecord source{};
    TTeilmengeRecord target{};
    if (!ReadRecord(*this, aIndex, aQuellKey, source) || !ReadRecord(*this, aIndex, aZielKey, target)) return false;
    // The services to copy for are those of the target's component, so a target without one has
    // nothing to walk.
    if (target.IdBT.get() == DK_L_NULL) return false;
    ComPtr<IStdDB> db = Db();
    TOwnedTable owned(new TTbTLanTM(db.get(), kTbTLanTMLetter, kTovanDbRecLen, TTbTLanTM::kRecLen));
    auto* relations = static_cast<TTbTLanTM*>(owned.get());
    ForEachPartialService(db.get(), target.IdBT.get(), [&](std::int32_t tl) {
        TTLanTMRecord relation{};
        const string255 from = KeyOf({Bytes(IdKey(source.Id.get())), Bytes(IdKey(tl))});
        // A service without a relation to the source is passed over; the return leaves only this
        // step and the walk goes on.
        if (relations->GetRec(&relation, '1', from) != 0 || relation.IdTM.get() == DK_L_NULL) return;
        // Example: source 5, target 8, service 3. The relation read under 5 and 3 gets the
        // quantity 8 and is written under 8 and 3. Record and key must change together.
        relation.IdTM = target.Id.get();
        relations->UpDateRec(&relation, '1', KeyOf({Bytes(IdKey(target.Id.get())), Bytes(IdKey(tl))}));
    });
    // The source's formula texts of each partial service, copied to the target.
    if (IStdDB* ansatzDb = GlobalDb(TGlobalDbSlot::GlobalDbAnsatz)) {
        TOwnedTable ownedTexts(new TTbAnsatz(ansatzDb, kTbAnsatzLetter, kAnsatzDbRecLen, TTbAnsatz::kRecLen));
        auto* texts = static_cast<TTbAnsatz*>(ownedTexts.get());
        ForEachPartialService(db.get(), target.IdBT.get(), [&](std::int32_t tl) {
            TAnsatzRecord text{};
            const string255 from = KeyOf({Bytes(IdKey(tl)), "B", Bytes(IdKey(source.Id.get()))});
            // The text arrives in the locale's separators and UpDateRec turns it back into the
            // stored form, so it must not be converted here.
            if (texts->GetRec(&text, '1', from) != 0 || text.IdTeilmenge.get() == DK_L_NULL) return;
            text.IdTeilmenge = target.Id.get();
            texts->UpDateRec(&text, '1', KeyOf({Bytes(IdKey(tl)), "B", Bytes(IdKey(target.Id.get()))}));
        });
    }
    return true;
}

bool TTbTeilmenge::DeleteTLDaten(char aIndex, const string255& aKey)
{
    TTeilmengeRecord r{};
    // False covers three cases: no record read, no component, or a null id. DeleteRec tells a
    // failed read from the others through OwnerReadFailed.
    if (!ReadNamedOwner(*this, aIndex, aKey, r) || r.IdBT.get() == DK_L_NULL || r.Id.get() == DK_L_NULL) return false;
    ComPtr<IStdDB> db = Db();
    ForEachPartialService(db.get(), r.IdBT.get(), [&](std::int32_t tl) {
        // Relations are keyed by quantity and then service, formula texts by service, 'B' and then
        // quantity. Both keys are complete, so the service keeps its data for other quantities.
        DeleteAllTLanTM('1', KeyOf({Bytes(IdKey(r.Id.get())), Bytes(IdKey(tl))}));
        DeleteAllAnsatz('1', KeyOf({Bytes(IdKey(tl)), "B", Bytes(IdKey(r.Id.get()))}));
    });
    return true;
}

bool TTbTeilmenge::Convert(std::int32_t aVersion)
{
    if (aVersion == kCurrencyConvertVersion) {
        ComPtr<IStdDB> db = Db();
        AssignAmountCurrencies(RecordFields<TTeilmengeRecord>(), GetDbRecord(), RecordBytes(), db.get());
        return true;
    }
    // The layout has not changed since the oldest version accepted here, so a record is either
    // taken as it is or refused.
    if (aVersion < kTeilmengeOldestVersion) RefuseRecordVersion(aVersion, GetTbVarRecLen());
    return true;
}

// --- relations ------------------------------------------------------------------------------

bool TTbTLanTM::DeleteRec(char aIndex, const string255& aFilterKey)
{
    const TDbWriteLock lock(Db());
    return TStdTbCore::DeleteRec(aIndex, aFilterKey);
}

bool TTbTLanTM::Convert(std::int32_t aVersion)
{
    // The currency version is exempted by name, so it passes however its number compares with the
    // oldest version.
    if (aVersion < kTLanTMOldestVersion && aVersion != kCurrencyConvertVersion)
        RefuseRecordVersion(aVersion, GetTbVarRecLen());
    return true;
}

// --- integrity ------------------------------------------------------------------------------

namespace {

ComPtr<IAvaDBType> Kind(TAvaDBFileTyp aKind) { return CoAvaDBType::Create(aKind); }

constexpr char kRootHint[] = "\r\n      Hinweis: ZuBT = DK_L_NULL-1 -> Id ist Root -> kein Fehler!";

// The code fields of a component checked with their defaults and valid codes.
struct TCodeCheck {
    const char* Name;
    // A position in the current record layout. The check reads and writes a single byte there, so
    // only one-character fields can be listed.
    std::size_t Offset;
    // Handed to CheckCode as the field's default: a blank for three of the fields, '9' for
    // Zeilenart.
    char Default;
    const char* Codes;
};
constexpr TCodeCheck kBauteilCodes[] = {
    {"SatzArt", offsetof(TBauteilRecord, SatzArt), ' ',
     "G=Gliederung, K=Kapitel, U=Überschrift, T=(Fließ)Text, B=Bauteil"},
    {"KzListe", offsetof(TBauteilRecord, KzListe), ' ', "B=Bauteil, T=Teilleistung"},
    {"KzLevel", offsetof(TBauteilRecord, KzLevel), ' ', "G=Gliederung, B=Bauteil, T=Teilleistung"},
    {"Zeilenart", offsetof(TBauteilRecord, Zeilenart), '9',
     "0=Leer,1=Einfach,2=Doppelt,3=PA,4=Kommentar,5=ZSumme,6=HSumme,7=GSumme,9=Normal"},
};

}  // namespace

namespace {
constexpr auto kTeilmengeForeignKeys = MakeForeignKeys<TTeilmengeRecord>({
    {"IdBT", TAvaDBFileTyp::dfTovan, &kTTbBauteilClass},
    {"IdLkt", TAvaDBFileTyp::dfTovan, &kTTbLktClass},
    {"IdLVBeschr", TAvaDBFileTyp::dfLV, &kTTbLvBeschrClass},
    {"IdDrawing", TAvaDBFileTyp::dfKR, &kTTbMatRClass, false, "IdCAD.IdDrawing"},
    {"IdEntity", TAvaDBFileTyp::dfKR, &kTTbMatRClass, false, "IdCAD.IdEntity"},
});
constexpr auto kTLanTMForeignKeys = MakeForeignKeys<TTLanTMRecord>({
    {"IdTM", TAvaDBFileTyp::dfTovan, &kTTbTeilmengeClass},
    {"IdTL", TAvaDBFileTyp::dfTovan, &kTTbBauteilClass},
});
}  // namespace

void TTbBauteil::DoValidateRecord(IDataCheck* DataCheck, IAvaRecord* AAvaRecord, IAvaRecord* AAvaRecordPred)
{
    TBauteilRecord r;
    if (!ReadCheckedRecordWithId(DataCheck, AAvaRecord, AAvaRecordPred, r, &TBauteilRecord::Id)) return;
    const ComPtr<IAvaDBType> tovan = Kind(TAvaDBFileTyp::dfTovan);
    // A root carries kRootParent instead of a parent's id. No such record exists, so the lookup is
    // skipped and the value is kept; the hint goes behind the info already set.
    if (r.ZuBT.get() == kRootParent)
        DataCheck->SetInfo(DataCheck->GetInfo() + kRootHint);
    else
        r.ZuBT = DataCheck->CheckForeignKey("ZuBT", r.ZuBT, DK_L_NULL, tovan.get(), &kTTbBauteilClass);
    r.IdBeschr = DataCheck->CheckForeignKey("IdBeschr", r.IdBeschr, DK_L_NULL, Kind(TAvaDBFileTyp::dfKat).get(),
                                            &kTTbBeschrClass);
    r.Bedarf = DataCheck->CheckCode("Bedarf", r.Bedarf, ' ',
                                    "E=Bedarfsposition ohne Gesamtpreis,M=Bedarfsposition mit Gesamtpreis", "bedarf");
    r.IdTexture = DataCheck->CheckForeignKey("IdTexture", r.IdTexture, DK_L_NULL, tovan.get(), &kTTbAnsatzClass);
    auto* bytes = reinterpret_cast<std::uint8_t*>(&r);
    // Each result is stored back at once, so the codes CheckCode returns reach the record with the
    // write below.
    for (const TCodeCheck& c : kBauteilCodes)
        bytes[c.Offset] = static_cast<std::uint8_t>(
            DataCheck->CheckCode(c.Name, static_cast<char>(bytes[c.Offset]), c.Default, c.Codes, ""));
    WriteCheckedRecord(AAvaRecord, r);
}

void TTbTeilmenge::DoValidateRecord(IDataCheck* DataCheck, IAvaRecord* AAvaRecord, IAvaRecord* AAvaRecordPred)
{
    TTeilmengeRecord r;
    if (!ReadCheckedRecordWithId(DataCheck, AAvaRecord, AAvaRecordPred, r, &TTeilmengeRecord::Id)) return;
    CheckForeignKeys(DataCheck, reinterpret_cast<std::uint8_t*>(&r), kTeilmengeForeignKeys);
    WriteCheckedRecord(AAvaRecord, r);
}

void TTbTLanTM::DoValidateRecord(IDataCheck* DataCheck, IAvaRecord* AAvaRecord, IAvaRecord*)
{
    TTLanTMRecord r;
    // ReadCheckedRecord is not given DataCheck, so a null one has to be caught here.
    if (!DataCheck || !ReadCheckedRecord(AAvaRecord, r)) return;
    // A relation is identified by its two ids: the quantity serves as the record id in the report
    // and the service goes into the info text.
    DataCheck->SetRecordId(r.IdTM);
    DataCheck->SetInfo("IdTL=" + std::to_string(r.IdTL.get()));
    CheckForeignKeys(DataCheck, reinterpret_cast<std::uint8_t*>(&r), kTLanTMForeignKeys);
    WriteCheckedRecord(AAvaRecord, r);
}

// --- cascade routines -----------------------------------------------------------------------

bool DeleteAllBauteil(char aIndex, const string255& aFilterKey)
{
    // A null parent would select every root.
    if (aIndex == '3' && aFilterKey.size() >= 2 && aFilterKey.bytes()[1] == DK_FILL_CHAR) return true;
    return TDeleteAllLoop<TTbBauteil>(TGlobalDbSlot::GlobalDbTovan, kBauteilTable).Run(aIndex, aFilterKey);
}

bool DeleteAllKatBauteil(char aIndex, const string255& aFilterKey)
{
    // Byte 0 of the key is the kind and byte 1 the first place of the parent's id; a fill
    // character there means a null parent. Nothing is deleted then, which counts as success.
    if (aIndex == '3' && aFilterKey.size() >= 2 && aFilterKey.bytes()[1] == DK_FILL_CHAR) return true;
    // The delete call is replaced so that each child takes the catalogue path;
    // TTbBauteil::DeleteRec would run its cascade over routines for the non-catalogue data.
    return TDeleteAllLoop<TTbBauteil>(TGlobalDbSlot::GlobalDbTovanKat, kBauteilTable)
        .DeleteCall([](TTbBauteil& t, char i, const string255& k) { return t.DeleteKatTLRec(i, k); })
        .Run(aIndex, aFilterKey);
}

bool DeleteAllTeilmenge(char aIndex, const string255& aFilterKey)
{
    return TDeleteAllLoop<TTbTeilmenge>(TGlobalDbSlot::GlobalDbTovan, kTeilmengeTable).Run(aIndex, aFilterKey);
}

bool DeleteAllTLanTM(char aIndex, const string255& aFilterKey)
{
    return TDeleteAllLoop<TTbTLanTM>(TGlobalDbSlot::GlobalDbTovan, kTLanTMTable).Run(aIndex, aFilterKey);
}

}  // namespace kw
