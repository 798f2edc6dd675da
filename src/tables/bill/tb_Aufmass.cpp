/*
 * Stores and maintains the measurement sheets of a bill, their measurements, the links from
 * measurements to partial quantities, and the deductions. Deleting goes from the owner down: a
 * sheet takes its measurements with it, a measurement its texts and links, and the record itself
 * goes last because its Id is needed to find the rest. The free routines at the end work on the
 * process-wide GlobalDbLvEx database; they either delete what a key selects or only set a
 * reference to null. Old stored records are upgraded in the table's own buffer, where each step
 * builds on the length and offsets left by the step before.
 */
#include "bill/tb_Aufmass.h"

#include <algorithm>
#include <cstring>

#include "Exception.h"
#include "QUtils_Modul.h"
#include "QUtils_Process.h"
#include "accounting/Tb_Rechnung.h"
#include "accounting/Tb_Vertrag.h"
#include "bill/tb_Lv.h"
#include "bill/tb_LvBeschr.h"
#include "bill/tb_LvTeilmenge.h"
#include "c_AvaDBType.h"
#include "components/tb_Ansatz.h"
#include "core/DeleteAllLoop.h"
#include "core/ForeignKeyChecks.h"
#include "core/OwnerCascade.h"
#include "core/RecordBytes.h"
#include "std_db.h"
#include "texts/tb_Dokument.h"
#include "texts/tb_Texte.h"

namespace kw {
namespace {

// Class, letter and the two lengths are what ClearReference passes to Create; the last length also
// sizes its record buffer, so it has to match the table's layout.
constexpr TDeleteAllTable kAufmassHeaderTable{&kTTbAufmassHeaderClass, kTbAufmassHeaderLetter, kLvExDbRecLen,
                                              TTbAufmassHeader::kRecLen};
constexpr TDeleteAllTable kAufmassTable{&kTTbAufmassClass, kTbAufmassLetter, kLvExDbRecLen, TTbAufmass::kRecLen};
constexpr TDeleteAllTable kATBeziehungTable{&kTTbATBeziehungClass, kTbATBeziehungLetter, kLvExDbRecLen,
                                            TTbATBeziehung::kRecLen};
constexpr TDeleteAllTable kAbzugTable{&kTTbAbzugClass, kTbAbzugLetter, kLvExDbRecLen, TTbAbzug::kRecLen};

// Legacy lengths of the sheet and the measurement after each step.
constexpr std::int32_t kSheetLegacy766 = 195;
// One byte more than the step before: the flag at offset 195.
constexpr std::int32_t kSheetLegacy768 = 196;

// Gives amounts without a currency the folder's currency and leaves the others alone. The answer
// is true even when nothing was filled.
template <class TRecord>
bool FillCurrencies(TStdTbCore& aTable, void* aDaten)
{
    // A table opened with a shorter record length is skipped, because the fill works over the
    // whole layout and would run past the caller's buffer.
    if (aDaten && aTable.TbRecLen() >= static_cast<std::int32_t>(sizeof(TRecord)))
        FillAmountCurrencies(RecordFields<TRecord>(), static_cast<std::uint8_t*>(aDaten), sizeof(TRecord),
                             FolderCurrency(aTable), false);
    return true;
}

template <class TRecord>
bool CurrencyPass(TStdTbCore& aTable)
{
    ComPtr<IStdDB> db = aTable.Db();
    // A negative length is raised to 0 first; cast directly to size_t it would become a huge size.
    AssignAmountCurrencies(RecordFields<TRecord>(), aTable.GetDbRecord(),
                           static_cast<std::size_t>(std::max(aTable.GetTbVarRecLen(), 0)), db.get());
    return true;
}

// Grows the legacy record in the table's buffer to NewLength; the added bytes are zero.
std::uint8_t* Grow(TStdTbCore& aTable, std::int32_t NewLength)
{
    // The length in the record's first four bytes is capped by the buffer's length: with 300
    // stored and 190 in the buffer, 190 counts as old content.
    const std::int32_t old = std::min(GetAt<std::int32_t>(aTable.GetDbRecord(), 0), aTable.GetTbVarRecLen());
    // The buffer must have room before the new bytes are written. The second SetTbVarRecLen below
    // also shortens a buffer that was longer than NewLength.
    if (aTable.GetTbVarRecLen() < NewLength) aTable.SetTbVarRecLen(NewLength);
    GrowLegacyRecord(aTable.GetDbRecord(), old, NewLength);
    aTable.SetTbVarRecLen(NewLength);
    // Fetched again after the length changes; callers go on with this pointer, not with one taken
    // earlier.
    return aTable.GetDbRecord();
}

// Appends a kind letter to an owner's key, which gives the key of what hangs on it: 'M' for a
// measurement's texts, 'A' and 'X' for a deduction's texts, 'Z' for its Ansatz records, 'R' and
// 'J' for documents.
string255 operator+(const string255& aKey, char c)
{
    std::string s(aKey.bytes());
    s.push_back(c);
    return string255::FromBytes(s);
}

// The clear loops: every record aKey selects on aIndex gets the Integer at aField set to null
// and is written back, under the database's write lock. False when a written-back record still
// matches (the write was refused).
template <class TTable>
bool ClearReference(const TDeleteAllTable& aTable, char aIndex, const string255& aKey, std::size_t aField)
{
    IStdDB* db = GlobalDb(TGlobalDbSlot::GlobalDbLvEx);
    // Without this test an empty key would strip the reference from every record of the table. A
    // database that is not open counts as nothing to do.
    if (!db || DeleteAllKeySelectsEverything(aKey)) return true;
    TOwnedTable owned(aTable.Class->Create(db, aTable.Letter, aTable.DbRecLen, aTable.TbRecLen));
    auto* table = dynamic_cast<TTable*>(owned.get());
    // The class info and TTable must belong together; a mismatch ends here, before the lock is
    // taken.
    if (!table) return false;
    if (db->LockDb(true) != 0) return false;
    bool ok = true;
    try {
        std::vector<std::uint8_t> record(static_cast<std::size_t>(aTable.TbRecLen));
        string255 handled{};
        // The loop has no cursor. A record whose reference is null no longer matches aKey, so
        // asking for the last key again yields the next one: with A and B matching, it returns B,
        // then A, then an empty key.
        string255 key = table->GetLastKey(record.data(), '1', aIndex, aKey, true);
        while (!key.empty()) {
            // The same key twice in a row means the write did not take effect; without this stop
            // the loop would never end.
            if (key == handled) {
                ok = false;
                break;
            }
            // aField has to be the field aIndex is built on. Any other field would leave the
            // record matching and end the loop as refused.
            PutAt<std::int32_t>(record.data(), aField, DK_L_NULL);
            table->UpDateRec(record.data(), '1', key);
            handled = key;
            key = table->GetLastKey(record.data(), '1', aIndex, aKey, true);
        }
    } catch (...) {
        // The lock must not outlive an exception, so it is released before the exception is passed
        // on.
        db->UnLockDb();
        throw;
    }
    db->UnLockDb();
    return ok;
}

}  // namespace

// Names the sheet's own InitRecordOf, which adds the date, and not the one inherited from the
// layout table.
const TStdTBClassInfo kTTbAufmassHeaderClass{"TTbAufmassHeader", CreateTableOf<TTbAufmassHeader>,
                                             TTbAufmassHeader::InitRecordOf};
const TStdTBClassInfo kTTbAufmassClass{"TTbAufmass", CreateTableOf<TTbAufmass>, TTbAufmass::InitRecordOf};
const TStdTBClassInfo kTTbATBeziehungClass{"TTbATBeziehung", CreateTableOf<TTbATBeziehung>,
                                           TTbATBeziehung::InitRecordOf};
const TStdTBClassInfo kTTbAbzugClass{"TTbAbzug", CreateTableOf<TTbAbzug>, TTbAbzug::InitRecordOf};

// --- sheets ---------------------------------------------------------------------------------

void TTbAufmassHeader::InitRecordOf(void* aDaten, std::int32_t aSize)
{
    // The layout's defaults come first, so that today's date is put over the default and not the
    // other way round.
    TLayoutTable::InitRecordOf(aDaten, aSize);
    // The date takes four bytes; a buffer that ends before them keeps just the defaults.
    if (aDaten && aSize >= static_cast<std::int32_t>(offsetof(TAufmassHeaderRecord, Datum) + 4))
        PutAt<std::int32_t>(static_cast<std::uint8_t*>(aDaten), offsetof(TAufmassHeaderRecord, Datum), TodayAsInt());
}

bool TTbAufmassHeader::ValidateRecordBeforeUpdate(void* aDaten)
{
    FillCurrencies<TAufmassHeaderRecord>(*this, aDaten);
    return TStdTbCore::ValidateRecordBeforeUpdate(aDaten);
}

// Reads the sheet before deleting anything, since its measurements can only be selected by the Id
// stored in it. A key that names no single sheet goes straight to the base delete, unless the read
// itself failed.
bool TTbAufmassHeader::DeleteRec(char aIndex, const string255& aFilterKey)
{
    if (!IsDeleteKey(*this, aIndex, aFilterKey)) return false;
    std::vector<std::uint8_t> sheet;
    // The sheet's own key: its measurements are selected by its Id on index '6'.
    if (ReadNamedOwner(*this, aIndex, aFilterKey, sheet)) {
        const std::int32_t id = GetAt<std::int32_t>(sheet.data(), offsetof(TAufmassHeaderRecord, Id));
        if (id != DK_L_NULL) DeleteAllAufmass('6', IdKey(id));
    } else if (OwnerReadFailed(*this)) {
        // Nothing is deleted after a failed read, so no measurements are left behind without their
        // sheet.
        return false;
    }
    return TStdTbCore::DeleteRec(aIndex, aFilterKey);
}

bool TTbAufmassHeader::Convert(std::int32_t aVersion)
{
    // This value is a request for the currency pass and not a stored version, so it is handled
    // before the version comparisons.
    if (aVersion == kCurrencyConvertVersion) return CurrencyPass<TAufmassHeaderRecord>(*this);
    if (!GetDbRecord()) return true;
    // The steps are not exclusive: a record of version 760 grows to 195 and then to 196 bytes, one
    // of version 767 only to 196.
    if (aVersion < 766) {
        // The text at 176 widens from 3 to 8 characters; the amount moves from 180 to 185.
        std::uint8_t* r = Grow(*this, kSheetLegacy766);
        // Saved first because the areas overlap: the widened text takes bytes 176 to 184, while
        // the old amount starts at 180.
        std::uint8_t amount[10];
        std::memcpy(amount, r + 180, sizeof amount);
        // The old text had room for 3 characters; a larger length byte would turn bytes of the old
        // amount into text.
        const std::uint8_t n = std::min<std::uint8_t>(r[176], 3);
        // Clears the rest of the new text area. With n = 2 these are 6 bytes from 179 to 184, just
        // up to the amount's new place at 185.
        std::memset(r + 176 + 1 + n, 0, 9 - 1 - n);
        r[176] = n;
        std::memcpy(r + 185, amount, sizeof amount);
    }
    if (aVersion < 768) Grow(*this, kSheetLegacy768)[195] = 1;
    return true;
}

// --- measurements ---------------------------------------------------------------------------

bool TTbAufmass::ValidateRecordBeforeUpdate(void* aDaten)
{
    FillCurrencies<TAufmassRecord>(*this, aDaten);
    return TStdTbCore::ValidateRecordBeforeUpdate(aDaten);
}

bool TTbAufmass::DeleteRec(char aIndex, const string255& aFilterKey)
{
    // '9' and '0' are modes of this method and not indexes of the table; with both, the key is one
    // of index '1'.
    if (!IsDeleteKey(*this, aIndex == '9' || aIndex == '0' ? '1' : aIndex, aFilterKey)) return false;
    // Mode '9' removes the bare record and touches neither texts, links nor partial quantities.
    if (aIndex == '9') return TStdTbCore::DeleteRec('1', aFilterKey);
    // Mode '0' deletes only if no partial quantity of the position points to the measurement. True
    // can therefore also mean that it was kept.
    if (aIndex == '0') {
        // At least kRecLen bytes, so the field offsets read below lie inside the buffer even if
        // the table was opened with a shorter length.
        std::vector<std::uint8_t> r(static_cast<std::size_t>(std::max(TbRecLen(), kRecLen)));
        if (GetRec(r.data(), '1', aFilterKey) != 0) return false;
        // Without a position there are no partial quantities to ask.
        if (GetAt<std::int32_t>(r.data(), offsetof(TAufmassRecord, IDLvBeschr)) == DK_L_NULL)
            return TStdTbCore::DeleteRec('1', aFilterKey);
        // Partial quantities of the position that point to this measurement keep it.
        if (UnlinkLvTeilmenge('6', IdKey(GetAt<std::int32_t>(r.data(), offsetof(TAufmassRecord, IDLvBeschr))),
                              GetAt<std::int32_t>(r.data(), offsetof(TAufmassRecord, Id)), false))
            return true;
        DeleteAllTexte('1', aFilterKey + 'M');
        DeleteAllATBeziehung('2', aFilterKey);
        return TStdTbCore::DeleteRec('1', aFilterKey);
    }
    if (!DeleteAllKeySelectsEverything(aFilterKey)) {
        DeleteAllTexte('1', aFilterKey + 'M');
        DeleteAllATBeziehung('2', aFilterKey);
        // The partial quantities of the position lose the measurement; those left empty go.
        std::vector<std::uint8_t> r;
        // The position and the Id come from the stored record, so this has to happen while it
        // still exists.
        if (ReadNamedOwner(*this, aIndex, aFilterKey, r)) {
            const std::int32_t position = GetAt<std::int32_t>(r.data(), offsetof(TAufmassRecord, IDLvBeschr));
            if (position != DK_L_NULL)
                UnlinkLvTeilmenge('6', IdKey(position), GetAt<std::int32_t>(r.data(), offsetof(TAufmassRecord, Id)),
                                  true);
        } else if (OwnerReadFailed(*this)) {
            // The record stays if it could not be read, because its partial quantities could not
            // be found either.
            return false;
        }
    }
    return TStdTbCore::DeleteRec(aIndex, aFilterKey);
}

// Tells whether the write would add a second measurement of the same position on the same sheet.
// An update is not tested, as it would find its own record.
bool TTbAufmass::IsDuplicateInsert(const TAufmassRecord& r, char aIndex, const string255& aKey)
{
    if (r.IDLvBeschr.get() == DK_L_NULL || r.IdAufmassHeader.get() == DK_L_NULL) return false;
    // A null Id always means an insert. Otherwise the key must be empty and the index byte below
    // 0x80: Id 7 with an empty key is an insert on '1' (0x31), but not on 0xB1.
    const bool insert = r.Id.get() == DK_L_NULL || (aKey.empty() && static_cast<std::uint8_t>(aIndex) < 0x80);
    if (!insert) return false;
    // The clone belongs to this table.
    auto* other = dynamic_cast<TTbAufmass*>(CloneClass());
    // The search runs on a clone, so the batch it loads and frees is not this table's own.
    if (!other) return false;
    std::vector<std::uint8_t*> batch;
    string255 filter = IdKey(r.IDLvBeschr.get());
    std::vector<std::uint8_t> buffer(static_cast<std::size_t>(kRecLen));
    bool duplicate = false;
    // Index '2' selects by position; the sheet is compared in the loop. The records have to be
    // looked at before FreeBatchBuffer.
    if (other->GetBatch(buffer.data(), '1', '2', filter, &batch)) {
        for (const std::uint8_t* rec : batch) {
            if (rec && GetAt<std::int32_t>(rec, offsetof(TAufmassRecord, IdAufmassHeader)) == r.IdAufmassHeader.get())
                duplicate = true;
        }
    }
    other->FreeBatchBuffer();
    return duplicate;
}

// Refuses a duplicate measurement with an exception and otherwise writes through the base. The
// duplicate test is made only while ShowExceptions is set.
string255 TTbAufmass::UpDateRec(void* aDaten, char aIndex, const string255& aKey)
{
    if (!ShowExceptions.load() || !aDaten) return TStdTbCore::UpDateRec(aDaten, aIndex, aKey);
    TAufmassRecord r;
    // Copies a whole TAufmassRecord, so aDaten must be at least that long.
    std::memcpy(static_cast<void*>(&r), aDaten, sizeof r);
    // The check and the write under one lock: two processes must not both find no duplicate.
    ComPtr<IStdDB> db = Db();
    // Remembered so that UnLockDb is called only for a lock that was really taken.
    const bool locked = db && db->LockDb(true) == 0;
    try {
        // Thrown inside the try block, so the handler below releases the lock for this case too.
        if (IsDuplicateInsert(r, aIndex, aKey)) throw Exception(kAufmassDuplicateText);
        string255 result = TStdTbCore::UpDateRec(aDaten, aIndex, aKey);
        if (locked) db->UnLockDb();
        return result;
    } catch (...) {
        if (locked) db->UnLockDb();
        throw;
    }
}

// Loads the measurements of a position, sorted by Id and with one record per Id. It is more than a
// read: surplus records with the same Id are also deleted from the database. False leaves the list
// empty.
bool TTbAufmass::GetBatchForIdLvBeschr(std::int32_t AId, std::vector<std::vector<std::uint8_t>>* AList)
{
    if (!AList) return false;
    AList->clear();
    std::vector<std::uint8_t*> batch;
    string255 filter = IdKey(AId);
    std::vector<std::uint8_t> buffer(static_cast<std::size_t>(kRecLen));
    if (!GetBatch(buffer.data(), '1', '2', filter, &batch)) {
        FreeBatchBuffer();
        return false;
    }
    for (const std::uint8_t* rec : batch) {
        // Copied, because the batch buffer is released right after the loop.
        if (rec) AList->emplace_back(rec, rec + kRecLen);
    }
    FreeBatchBuffer();
    const auto id = [](const std::vector<std::uint8_t>& r) { return GetAt<std::int32_t>(r.data(), offsetof(TAufmassRecord, Id)); };
    const auto wert = [](const std::vector<std::uint8_t>& r) { return GetAt<double>(r.data(), offsetof(TAufmassRecord, Wert)); };
    // Sorting brings equal Ids next to each other, which the removal relies on; being stable, it
    // keeps their batch order, which decides ties.
    std::stable_sort(AList->begin(), AList->end(), [&](const auto& a, const auto& b) { return id(a) < id(b); });
    // From the end: of two neighbours with one Id the greater Wert (on a tie the later one) goes.
    std::vector<std::vector<std::uint8_t>> removed;
    // Runs from the last index down to 1, so a list of none or one is not entered. Erasing at i or
    // i - 1 leaves the entries still to be compared in place.
    for (std::size_t i = AList->size(); i-- > 1;) {
        auto& later = (*AList)[i];
        auto& earlier = (*AList)[i - 1];
        if (id(later) != id(earlier)) continue;
        // The smallest Wert survives. For 5, 3, 4 under one Id, the 4 goes first (3 is not
        // greater), then the 5, and 3 remains.
        const std::size_t drop = wert(earlier) > wert(later) ? i - 1 : i;
        removed.push_back(std::move((*AList)[drop]));
        AList->erase(AList->begin() + static_cast<std::ptrdiff_t>(drop));
    }
    // They share their index-'1' key with the one that stays: each goes at its own position.
    ComPtr<IStdDB> db = Db();
    TStdDb* engine = db ? db->GetAsObject() : nullptr;
    for (const auto& rec : removed) {
        // The first four bytes of a record from the batch are used as its position in the table.
        const auto position = static_cast<std::int32_t>(GetAt<std::uint32_t>(rec.data(), 0));
        // Without an engine object the duplicates disappear from the list only.
        if (engine) engine->DeleteRecAt(this, position);
    }
    return true;
}

bool TTbAufmass::Convert(std::int32_t aVersion)
{
    if (aVersion == kCurrencyConvertVersion) return CurrencyPass<TAufmassRecord>(*this);
    if (!GetDbRecord()) return true;
    // From here the record of an old version passes through every later step: 84, 92, 91, 100 and
    // finally 117 bytes.
    if (aVersion < 739) PutAt<std::int32_t>(Grow(*this, 84), 80, DK_L_NULL);
    if (aVersion < 740) Grow(*this, 92);
    if (aVersion < 768) {
        // The record is cut to 91 bytes; the flag takes the last one.
        std::uint8_t* r = GetDbRecord();
        // The length in the record and the table's length are both set to 91; the next Grow takes
        // the smaller of the two as the old content.
        PutAt<std::int32_t>(r, 0, 91);
        SetTbVarRecLen(91);
        r = GetDbRecord();
        r[90] = 1;
    }
    // Bytes 91 to 99 are added as zeros.
    if (aVersion < 783) Grow(*this, 100);
    // Only a record without the amounts yet (a longer one holds them already).
    if (aVersion < 802 && GetAt<std::int32_t>(GetDbRecord(), 0) <= 116) {
        std::uint8_t* r = Grow(*this, 117);
        // An empty amount: the value at 100 to 107, then -1 for no currency at 108 and 109. The 7
        // bytes from 110 complete the 117.
        PutAt<double>(r, 100, 0.0);
        PutAt<std::int16_t>(r, 108, -1);
        std::memset(r + 110, 0, 7);
    }
    return true;
}

// --- deductions -----------------------------------------------------------------------------

bool TTbAbzug::ValidateRecordBeforeUpdate(void* aDaten)
{
    FillCurrencies<TAbzugRecord>(*this, aDaten);
    return TStdTbCore::ValidateRecordBeforeUpdate(aDaten);
}

// Texts and Ansatz records are stored under the deduction's key plus a letter, so they are removed
// by key without reading the deduction.
bool TTbAbzug::DeleteRec(char aIndex, const string255& aFilterKey)
{
    if (!IsDeleteKey(*this, aIndex, aFilterKey)) return false;
    DeleteAllTexte('1', aFilterKey + 'A');
    DeleteAllTexte('1', aFilterKey + 'X');
    DeleteAllAnsatz('1', aFilterKey + 'Z');
    return TStdTbCore::DeleteRec(aIndex, aFilterKey);
}

bool TTbAbzug::Convert(std::int32_t aVersion)
{
    // Only the currency pass changes a deduction; for any other version the buffer is left as it
    // is.
    if (aVersion == kCurrencyConvertVersion) return CurrencyPass<TAbzugRecord>(*this);
    return true;
}

// --- integrity ------------------------------------------------------------------------------

namespace {
ComPtr<IAvaDBType> Kind(TAvaDBFileTyp aKind) { return CoAvaDBType::Create(aKind); }

// Each row names a field, the database kind its target lives in and the target's table class; the
// check goes through them in one call.
constexpr auto kAufmassHeaderForeignKeys = MakeForeignKeys<TAufmassHeaderRecord>({
    {"IdLv", TAvaDBFileTyp::dfLV, &kTTbLVClass},
    {"IdRechnung", TAvaDBFileTyp::dfLvEx, &kTTbRechnungClass},
});
// Both invoice fields point to the same class, and the sheet is looked up in dfLvEx, while the
// position belongs to dfLV.
constexpr auto kAufmassForeignKeys = MakeForeignKeys<TAufmassRecord>({
    {"IDLvBeschr", TAvaDBFileTyp::dfLV, &kTTbLvBeschrClass},
    {"IdVertrag", TAvaDBFileTyp::dfLvEx, &kTTbVertragClass},
    {"IdRechnung", TAvaDBFileTyp::dfLvEx, &kTTbRechnungClass},
    {"IDRechnungAbgerechnet", TAvaDBFileTyp::dfLvEx, &kTTbRechnungClass},
    {"IdAufmassHeader", TAvaDBFileTyp::dfLvEx, &kTTbAufmassHeaderClass},
});
}  // namespace

void TTbAufmassHeader::DoValidateRecord(IDataCheck* DataCheck, IAvaRecord* AAvaRecord, IAvaRecord* AAvaRecordPred)
{
    TAufmassHeaderRecord r;
    if (!ReadCheckedRecordWithId(DataCheck, AAvaRecord, AAvaRecordPred, r, &TAufmassHeaderRecord::Id)) return;
    // Works on the raw bytes of r and corrects them in place, so r can be written back directly.
    CheckForeignKeys(DataCheck, reinterpret_cast<std::uint8_t*>(&r), kAufmassHeaderForeignKeys);
    WriteCheckedRecord(AAvaRecord, r);
}

void TTbAufmass::DoValidateRecord(IDataCheck* DataCheck, IAvaRecord* AAvaRecord, IAvaRecord* AAvaRecordPred)
{
    TAufmassRecord r;
    if (!ReadCheckedRecordWithId(DataCheck, AAvaRecord, AAvaRecordPred, r, &TAufmassRecord::Id)) return;
    CheckForeignKeys(DataCheck, reinterpret_cast<std::uint8_t*>(&r), kAufmassForeignKeys);
    WriteCheckedRecord(AAvaRecord, r);
}

void TTbATBeziehung::DoValidateRecord(IDataCheck* DataCheck, IAvaRecord* AAvaRecord, IAvaRecord* AAvaRecordPred)
{
    TATBeziehungRecord r;
    if (!ReadCheckedRecordWithId(DataCheck, AAvaRecord, AAvaRecordPred, r, &TATBeziehungRecord::Id)) return;
    const ComPtr<IAvaDBType> lvEx = Kind(TAvaDBFileTyp::dfLvEx);
    r.IDAufmass = DataCheck->CheckForeignKey("IDAufmass", r.IDAufmass, DK_L_NULL, lvEx.get(), &kTTbAufmassClass);
    // The partial quantity is checked only when the measurement reference is set.
    if (!DataCheck->IsNullKey("IDAufmass", r.IDAufmass, DK_L_NULL)) {
        r.IDLvTeilmenge = DataCheck->CheckForeignKey("IDLvTeilmenge", r.IDLvTeilmenge, DK_L_NULL, lvEx.get(),
                                                     &kTTbLvTeilmengeClass);
        DataCheck->IsNullKey("IDLvTeilmenge", r.IDLvTeilmenge, DK_L_NULL);
    }
    WriteCheckedRecord(AAvaRecord, r);
}

void TTbAbzug::DoValidateRecord(IDataCheck* DataCheck, IAvaRecord* AAvaRecord, IAvaRecord* AAvaRecordPred)
{
    TAbzugRecord r;
    if (!ReadCheckedRecordWithId(DataCheck, AAvaRecord, AAvaRecordPred, r, &TAbzugRecord::Id)) return;
    // KzBezug must be settled first, because it decides in which table IdBezug is looked up.
    r.KzBezug = DataCheck->CheckCode("KzBezug", r.KzBezug, ' ', "V=Vertrag, R=Rechnung", "");
    if (!DataCheck->IsNullCode("KzBezug", r.KzBezug, ' ')) {
        const TStdTBClassInfo* owner = r.KzBezug == 'R'   ? &kTTbRechnungClass
                                       : r.KzBezug == 'V' ? &kTTbVertragClass
                                                          : nullptr;
        // 'R' checks against the invoices, 'V' against the contracts; another code that is not
        // null has no owner table, and the reference becomes null.
        r.IdBezug = owner ? DataCheck->CheckForeignKey("IdBezug", r.IdBezug, DK_L_NULL, Kind(TAvaDBFileTyp::dfLvEx).get(),
                                                       owner)
                          : DK_L_NULL;
    }
    // The remaining codes are checked only for a deduction that refers to something.
    if (!DataCheck->IsNullKey("IdBezug", r.IdBezug, DK_L_NULL)) {
        r.KzBruttoNetto = DataCheck->CheckCode("KzBruttoNetto", r.KzBruttoNetto, ' ', "B=brutto, N=netto", "");
        r.Typ = DataCheck->CheckCode("Typ", r.Typ, ' ',
                                     "U=Umlagen,R=Rückstellungen,E=Einbehalte, W=Wertminderung, S=Schaden, "
                                     "F=Fremdleistung, G=Gewaehr, B=Bauleistung, V=Vertrag",
                                     "");
        r.SubTyp = DataCheck->CheckCode("SubTyp", r.SubTyp, ' ',
                                        "L=leistungsmindernde Abzüge, S=sonstige Abzüge", "");
    }
    WriteCheckedRecord(AAvaRecord, r);
}

// --- cascade routines -----------------------------------------------------------------------

bool DeleteAllAufmassHeader(char aIndex, const string255& aFilterKey)
{
    // The extra step removes the documents filed under a sheet's key plus 'R'.
    return TDeleteAllLoop<TTbAufmassHeader>(TGlobalDbSlot::GlobalDbLvEx, kAufmassHeaderTable)
        .ExtraStep([](TTbAufmassHeader&, const string255& aKey) { DeleteAllDokument('2', aKey + 'R', u'c', u'd'); })
        .Run(aIndex, aFilterKey);
}

bool ClearAufmassHeaderRechnung(const string255& aKey)
{
    // Index '3' of the sheets goes with IdRechnung. The sheets stay and lose only their invoice.
    return ClearReference<TTbAufmassHeader>(kAufmassHeaderTable, '3', aKey, offsetof(TAufmassHeaderRecord, IdRechnung));
}

bool DeleteAllAufmass(char aIndex, const string255& aFilterKey)
{
    TDeleteAllLoop<TTbAufmass> loop(TGlobalDbSlot::GlobalDbLvEx, kAufmassTable);
    loop.ExtraStep([](TTbAufmass&, const string255& aKey) { DeleteAllDokument('2', aKey + 'J', u'a', u'b'); });
    // Batch is left out for '1', the index of the measurement's own Id; the other indexes select
    // by an owner and can match many.
    if (aIndex != '1') loop.Batch();
    return loop.Run(aIndex, aFilterKey);
}

bool ClearAufmassBezug(const string255& aKey, char aKind)
{
    // The index and the field change together: '4' with the invoice, '3' with the contract. Any
    // other kind changes nothing and gives true.
    if (aKind == 'R') return ClearReference<TTbAufmass>(kAufmassTable, '4', aKey, offsetof(TAufmassRecord, IdRechnung));
    if (aKind == 'V') return ClearReference<TTbAufmass>(kAufmassTable, '3', aKey, offsetof(TAufmassRecord, IdVertrag));
    return true;
}

bool DeleteAllATBeziehung(char aIndex, const string255& aFilterKey)
{
    return TDeleteAllLoop<TTbATBeziehung>(TGlobalDbSlot::GlobalDbLvEx, kATBeziehungTable).Run(aIndex, aFilterKey);
}

bool DeleteAllAbzug(char aIndex, const string255& aFilterKey)
{
    return TDeleteAllLoop<TTbAbzug>(TGlobalDbSlot::GlobalDbLvEx, kAbzugTable).Run(aIndex, aFilterKey);
}

}  // namespace kw
