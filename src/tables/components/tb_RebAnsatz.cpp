/*
 * Handles lines that carry a formula text, a sheet number and a reference to an owner whose table
 * depends on a one-character kind. Before a write, ValidateRecordBeforeUpdate fills the sheet's
 * reference Id and blanks unlisted line codes, then hands over to the base class; after a read,
 * DataMove localizes the caller's copy. Convert brings old records to the full legacy layout step
 * by step, and DoValidateRecord checks codes and references. The unit routines walk the lines a
 * key selects, either deleting them or removing their invoice.
 */
#include "components/tb_RebAnsatz.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "KWdebug.h"
#include "QUtils_Modul.h"
#include "QVars.h"
#include "accounting/Tb_Rechnung.h"
#include "bill/tb_Aufmass.h"
#include "bill/tb_LvBg.h"
#include "bill/tb_LvTeilmenge.h"
#include "c_AvaDBType.h"
#include "components/tb_Bauteil.h"
#include "components/tb_Variable.h"
#include "core/DbWriteLock.h"
#include "core/DeleteAllLoop.h"
#include "core/ForeignKeyChecks.h"
#include "masterdata/Tb_MatR.h"
#include "std_db.h"

namespace kw {
namespace {

constexpr TDeleteAllTable kRebAnsatzTable{&kTTbRebAnsatzClass, kTbRebAnsatzLetter, kAnsatzDbRecLen,
                                          TTbRebAnsatz::kRecLen};

constexpr std::size_t kAnsatzAt = offsetof(TRebAnsatzRecord, Ansatz);
constexpr std::size_t kAnsatzWidth = sizeof(TRebAnsatzRecord::Ansatz);
constexpr std::int32_t kSheetKeyWidth = 7;

// The record stored before the header conversion: a 5-byte header, then the fields as today.
constexpr std::int32_t LegacyAt(std::size_t aOffset) { return static_cast<std::int32_t>(Legacy(aOffset)); }
// The last legacy form: the whole current record.
constexpr std::int32_t kRebAnsatzLegacyFull = LegacyAt(TTbRebAnsatz::kRecLen);

// One upgrade step: for versions below Below (up to and including Below - 1), a record of
// length From gets Count zero bytes inserted at At (later bytes moving up), then Fill sets the
// new fields' initial values.
struct TUpgradeStep {
    std::int32_t Below;
    std::int32_t From;
    std::int32_t At;
    std::int32_t Count;
    void (*Fill)(std::uint8_t* aRecord);
};

template <class T, std::size_t Offset, auto Value>
void Put(std::uint8_t* aRecord)
{
    PutAt<T>(aRecord, Legacy(Offset), static_cast<T>(Value));
}
// For a step whose new bytes are right as the zeros Convert has already put there.
void Nothing(std::uint8_t*) {}
// The step adds three bytes; the first becomes a blank and the other two keep their zeros.
void PutCodeAndReserve(std::uint8_t* aRecord)
{
    aRecord[LegacyAt(offsetof(TRebAnsatzRecord, Kz2))] = ' ';
}

// "Up to 760" and "up to 768" include the version named.
const TUpgradeStep kRebAnsatzSteps[] = {
    {761, LegacyAt(offsetof(TRebAnsatzRecord, BlattNr)), LegacyAt(offsetof(TRebAnsatzRecord, BlattNr)), 8, Nothing},
    {769, LegacyAt(offsetof(TRebAnsatzRecord, Text1)), LegacyAt(offsetof(TRebAnsatzRecord, Text1)), 21 + 4,
     // The entity first sits where the drawing goes below 775, moving up then.
     Put<std::int32_t, offsetof(TRebAnsatzRecord, IdDrawing), DK_L_NULL>},
    {775, LegacyAt(offsetof(TRebAnsatzRecord, IdAufmass)) - 2, LegacyAt(offsetof(TRebAnsatzRecord, IdDrawing)), 2,
     Put<std::int16_t, offsetof(TRebAnsatzRecord, IdDrawing), DK_I_NULL>},
    {782, LegacyAt(offsetof(TRebAnsatzRecord, IdAufmass)), LegacyAt(offsetof(TRebAnsatzRecord, IdAufmass)), 4,
     Put<std::int32_t, offsetof(TRebAnsatzRecord, IdAufmass), DK_L_NULL>},
    {786, LegacyAt(offsetof(TRebAnsatzRecord, NrAufmass)), LegacyAt(offsetof(TRebAnsatzRecord, NrAufmass)), 2,
     Put<std::uint16_t, offsetof(TRebAnsatzRecord, NrAufmass), kRebAnsatzNotNumbered>},
    {787, LegacyAt(offsetof(TRebAnsatzRecord, IdRechnung)), LegacyAt(offsetof(TRebAnsatzRecord, IdRechnung)), 4,
     Put<std::int32_t, offsetof(TRebAnsatzRecord, IdRechnung), DK_L_NULL>},
    {799, LegacyAt(offsetof(TRebAnsatzRecord, IdBlattNrBezug)), LegacyAt(offsetof(TRebAnsatzRecord, IdBlattNrBezug)), 4,
     Put<std::int32_t, offsetof(TRebAnsatzRecord, IdBlattNrBezug), kBlattNrBezugNotSet>},
    {802, LegacyAt(offsetof(TRebAnsatzRecord, Kz2)), LegacyAt(offsetof(TRebAnsatzRecord, Kz2)), 3, PutCodeAndReserve},
};
static_assert(LegacyAt(offsetof(TRebAnsatzRecord, IdAufmass)) - 2 == LegacyAt(offsetof(TRebAnsatzRecord, IdEntity)) + 2,
              "the entity moves up by the drawing's two bytes");

bool IsKeptLineCode(char c)
{
    return std::string_view(" *12345HLPVZ").find(c) != std::string_view::npos;
}

// The owner table of a line by its owner kind; a kind not listed has none.
struct TLineOwner {
    char Kind;
    TAvaDBFileTyp DbKind;
    TStdTBClass Class;
};
// Letters lead to dfLV or dfLvEx, digits to dfTovan. The letters are the same seven that
// GetIdBlattNrBezug accepts, so a new one has to be considered in both places.
const TLineOwner kLineOwners[] = {
    {'A', TAvaDBFileTyp::dfLV, &kTTbLvBgClass},          {'L', TAvaDBFileTyp::dfLV, &kTTbLvBgClass},
    {'V', TAvaDBFileTyp::dfLV, &kTTbLvBgClass},          {'S', TAvaDBFileTyp::dfLvEx, &kTTbAufmassClass},
    {'O', TAvaDBFileTyp::dfLvEx, &kTTbLvTeilmengeClass}, {'P', TAvaDBFileTyp::dfLvEx, &kTTbLvTeilmengeClass},
    {'T', TAvaDBFileTyp::dfLvEx, &kTTbLvTeilmengeClass}, {'0', TAvaDBFileTyp::dfTovan, &kTTbVariableClass},
    {'1', TAvaDBFileTyp::dfTovan, &kTTbVariableClass}, {'2', TAvaDBFileTyp::dfTovan, &kTTbVariableClass},
    {'3', TAvaDBFileTyp::dfTovan, &kTTbVariableClass}, {'4', TAvaDBFileTyp::dfTovan, &kTTbVariableClass},
    {'6', TAvaDBFileTyp::dfTovan, &kTTbBauteilClass},
};

const TLineOwner* OwnerOf(char aKz)
{
    for (const TLineOwner& o : kLineOwners)
        if (o.Kind == aKz) return &o;
    return nullptr;
}

constexpr auto kRebAnsatzForeignKeys = MakeForeignKeys<TRebAnsatzRecord>({
    {"IdDrawing", TAvaDBFileTyp::dfKR, &kTTbMatRClass, false, "IdCAD.IdDrawing"},
    {"IdEntity", TAvaDBFileTyp::dfKR, &kTTbMatRClass, false, "IdCAD.IdEntity"},
    {"IdAufmass", TAvaDBFileTyp::dfLvEx, &kTTbAufmassClass},
    {"IdRechnung", TAvaDBFileTyp::dfLvEx, &kTTbRechnungClass},
});

}  // namespace

const TStdTBClassInfo kTTbRebAnsatzClass{"TTbRebAnsatz", CreateTableOf<TTbRebAnsatz>, TTbRebAnsatz::InitRecordOf};

// Indexes '3' and '5' contain the sheet number as a 7-character key text, which is built here;
// other indexes, and buffers too short for a whole record, go to the base class. Index '5' joins
// the reference Id, the owner kind and the sheet text in that order.
string255 TTbRebAnsatz::KeyString(char aIndex)
{
    const char index = static_cast<char>(aIndex & ~kKeyFromRecordFlag);
    if ((index != '3' && index != '5') || !GetDbRecord() || RecordBytes() < sizeof(TRebAnsatzRecord))
        return TLayoutTable::KeyString(aIndex);
    const TRebAnsatzRecord r = Record();
    const string255 sheet = ModulFormatKeyText(kSheetKeyWidth, string255::FromBytes(r.BlattNr.bytes()), 0);
    if (index == '3') return sheet;
    std::string key(IdKey(r.IdBlattNrBezug.get()).bytes());
    key += r.KzBezug;
    key += sheet.bytes();
    return string255::FromBytes(key);
}

// Only index '1' gets its key from the base class; for the others the caller's key is returned
// unchanged.
string255 TTbRebAnsatz::GetNewKey(void* aDaten, char aIndex, const string255& aKey)
{
    if ((aIndex & ~kKeyFromRecordFlag) != '1') return aKey;
    return TStdTbCore::GetNewKey(aDaten, aIndex, aKey);
}

bool TTbRebAnsatz::ValidateRecordBeforeUpdate(void* aDaten)
{
    if (aDaten) {
        auto* r = static_cast<std::uint8_t*>(aDaten);
        constexpr std::size_t owner = offsetof(TRebAnsatzRecord, IdBlattNrBezug);
        // Only the not-set marker is replaced, so an Id already given survives an update. The
        // marker can also come back as the result, for example when no LV is active.
        if (GetAt<std::int32_t>(r, owner) == kBlattNrBezugNotSet)
            PutAt<std::int32_t>(r, owner, GetIdBlattNrBezug(static_cast<char>(r[offsetof(TRebAnsatzRecord, KzBezug)])));
        char& code = reinterpret_cast<char&>(r[offsetof(TRebAnsatzRecord, KZ)]);
        if (!IsKeptLineCode(code)) code = ' ';
    }
    return TFormulaNumberFormat::ValidateRecordBeforeUpdate(aDaten);
}

void TTbRebAnsatz::DataMove(void* aDbRecord, void* aTbRecord, bool bToTable, char aIndex)
{
    TFormulaNumberFormat::DataMove(aDbRecord, aTbRecord, bToTable, aIndex);
    // With equal pointers there is no separate copy, and localizing would change the record in
    // place.
    if (bToTable && aDbRecord != aTbRecord) LocalizeReadRecord(aTbRecord);
}

void TTbRebAnsatz::SwapFormulaText(std::uint8_t* aRecord, std::size_t aSize, TNumberTextSwap aSwap)
{
    if (!aRecord || aSize < kAnsatzAt + kAnsatzWidth) return;
    char* text = reinterpret_cast<char*>(aRecord + kAnsatzAt);
    // The field need not be terminated: without a null character the text takes its full width.
    const std::size_t length = std::find(text, text + kAnsatzWidth, '\0') - text;
    if (length == 0) return;
    const std::string swapped = aSwap(std::string_view(text, length));
    // Bounded by the old length, so a longer result cannot run past the text: if 12 characters
    // became 15, the first 12 would be written.
    std::memcpy(text, swapped.data(), std::min(swapped.size(), length));
}

// Each step must find exactly the length the step before it left, so the order of kRebAnsatzSteps
// matters. A record of version 780 skips the first three steps and runs the other five, growing by
// 4 + 2 + 4 + 4 + 3 = 17 bytes to kRebAnsatzLegacyFull.
bool TTbRebAnsatz::Convert(std::int32_t aVersion)
{
    if (aVersion == kCurrencyConvertVersion || !GetDbRecord()) return true;
    {
        const ComPtr<IStdDB> db = Db();
        if (db && aVersion >= db->GetDBVersion()) return true;
    }
    // Takes the smaller of the length the record states and the length the table holds, so an
    // overstated length field does not count.
    std::int32_t stored = std::min(GetAt<std::int32_t>(GetDbRecord(), 0), GetTbVarRecLen());
    KW_ASSERT(stored <= kRebAnsatzLegacyFull, "invalid record length");
    for (const TUpgradeStep& step : kRebAnsatzSteps) {
        if (aVersion >= step.Below) continue;
        if (stored != step.From) RefuseRecordVersion(aVersion, stored);
        const std::int32_t grown = stored + step.Count;
        if (GetTbVarRecLen() < grown) SetTbVarRecLen(grown);
        // Fetched again because the buffer may have moved when it grew.
        std::uint8_t* r = GetDbRecord();
        // Where At equals the old length nothing moves; the step for versions below 775 shifts the
        // entity up by 2 bytes to make room for the drawing.
        std::memmove(r + step.At + step.Count, r + step.At, static_cast<std::size_t>(stored - step.At));
        std::memset(r + step.At, 0, static_cast<std::size_t>(step.Count));
        PutAt<std::int32_t>(r, 0, grown);
        SetTbVarRecLen(grown);
        step.Fill(r);
        stored = grown;
    }
    // From version 802 on no step runs, so this is where a record shorter than the full layout is
    // refused.
    if (stored != kRebAnsatzLegacyFull) RefuseRecordVersion(aVersion, stored);
    return true;
}

void TTbRebAnsatz::DoValidateRecord(IDataCheck* DataCheck, IAvaRecord* AAvaRecord, IAvaRecord* AAvaRecordPred)
{
    TRebAnsatzRecord r;
    if (!ReadCheckedRecordWithId(DataCheck, AAvaRecord, AAvaRecordPred, r, &TRebAnsatzRecord::Id)) return;
    r.KzBezug = DataCheck->CheckCode("KzBezug", r.KzBezug, DK_FILL_CHAR, kRebAnsatzKzBezugCodes, "");
    // A null owner kind skips all reference checks, yet the record is still written back with what
    // the Id and kind checks returned.
    if (!DataCheck->IsNullCode("KzBezug", r.KzBezug, DK_FILL_CHAR)) {
        // Kind 'V' is looked up in TTbLvBg of dfLV, '6' in TTbBauteil of dfTovan. A kind without
        // an owner table has its IdBezug set to null.
        if (const TLineOwner* owner = OwnerOf(r.KzBezug))
            r.IdBezug = DataCheck->CheckForeignKey("IdBezug", r.IdBezug, DK_L_NULL,
                                                   CoAvaDBType::Create(owner->DbKind).get(), owner->Class);
        else
            r.IdBezug = DK_L_NULL;
        if (!DataCheck->IsNullKey("IdBezug", r.IdBezug, DK_L_NULL)) {
            r.KZ = DataCheck->CheckCode("KZ", r.KZ, ' ', kRebAnsatzKzCodes, "");
            r.Vorzeichen = DataCheck->CheckCode("Vorzeichen", r.Vorzeichen, ' ', kRebAnsatzVorzeichenCodes, "");
            CheckForeignKeys(DataCheck, reinterpret_cast<std::uint8_t*>(&r), kRebAnsatzForeignKeys);
        }
    }
    WriteCheckedRecord(AAvaRecord, r);
}

// Gives the Id of the active LV for the seven letter kinds. Other kinds, a missing
// TransferRecords, no active LV or a null Id all give kBlattNrBezugNotSet.
std::int32_t TTbRebAnsatz::GetIdBlattNrBezug(char AKz)
{
    if (std::string_view("ALOPSTV").find(AKz) == std::string_view::npos || !TransferRecords)
        return kBlattNrBezugNotSet;
    const ComPtr<IAvaActiveLv> lv = TransferRecords->ActiveLv();
    const ComPtr<IAvaLvRecord> record = lv ? lv->LvRecord() : nullptr;
    if (!record || record->GetId() == DK_L_NULL) return kBlattNrBezugNotSet;
    return record->GetId();
}

std::uint16_t TTbRebAnsatz::GetGreatestSzBezug(std::int32_t AIdBezug, char AKzBezug)
{
    if (AIdBezug == DK_L_NULL) return 0;
    // The prefix confines the search to one owner's lines. Its 11 Id characters and the kind fill
    // positions 1 to 12, so the 6-character number starts at 13.
    const string255 key = GetLastKey(nullptr, '2', '2', KeyWith(IdKey(AIdBezug), AKzBezug), false);
    return key.empty() ? 0 : KeyToWord(key, 6, 13);
}

// --- unit routines --------------------------------------------------------------------------

bool DeleteAllRebAnsatz(char aIndex, const string255& aFilterKey)
{
    return TDeleteAllLoop<TTbRebAnsatz>(TGlobalDbSlot::GlobalDbAnsatz, kRebAnsatzTable).Run(aIndex, aFilterKey);
}

bool ClearRebAnsatzRechnung(const string255& aKey)
{
    // Such a key would select every line, so the call reports success without changing one.
    if (DeleteAllKeySelectsEverything(aKey)) return true;
    IStdDB* db = GlobalDb(TGlobalDbSlot::GlobalDbAnsatz);
    if (!db) return false;
    // Held until the loop has returned, so one lock spans the whole walk.
    const TDbWriteLock lock{ComPtr<IStdDB>(db)};
    // The walk of the delete loop, each line written back without its invoice instead of
    // deleted: a line that still matches after its write stops the walk.
    return TDeleteAllLoop<TTbRebAnsatz>(db, kRebAnsatzTable)
        .DeleteCall([](TTbRebAnsatz& t, char aIndex, const string255& aLineKey) {
            TRebAnsatzRecord r{};
            if (t.GetRec(&r, aIndex, aLineKey) != 0) return false;
            // The null invoice takes the line out of the selection on index '4', which lets the
            // walk reach the next one.
            r.IdRechnung = DK_L_NULL;
            t.UpDateRec(&r, aIndex, aLineKey);
            return true;
        })
        .Run('4', aKey);
}

}  // namespace kw
