/*
 * Numbers units, guards their deletion and widens their older stored form. A unit's key is a
 * six-character group followed by a six-character id; GetNewKey takes the id after the last stored
 * one and places it in group 000000. Convert works in the table's own record buffer, while
 * DoValidateRecord checks a copy taken through the record interface.
 */
#include "masterdata/tb_Einheit.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <vector>

#include "QUtils.h"
#include "c_AvaInterfaces.h"
#include "catalogue/KatLegacySteps.h"
#include "core/RecordBytes.h"
#include "kernel/DbKernel.h"
#include "std_tb.h"

namespace kw {

const TStdTBClassInfo kTTbEinheitClass{"TTbEinheit", CreateTableOf<TTbEinheit>, TTbEinheit::InitRecordOf};

namespace {

// The key an initial record carries: one fill character.
bool IsInitialRecordKey(const string255& aKey) { return aKey.size() == 1 && aKey.bytes()[0] == DK_FILL_CHAR; }

// Positions count from 1: the group fills characters 1 to 6, the id 7 to 12.
constexpr std::size_t kIdKeyStart = 7;
constexpr std::uint16_t kIdKeyWidth = 6;
constexpr char kNewKeyGroup[] = "000000";

}  // namespace

bool TTbEinheit::SetKeyFields(char aIndex, const string255& aKey)
{
    try {
        return TLayoutTable::SetKeyFields(aIndex, aKey);
    } catch (std::exception& e) {
        ShowExceptionAt(e, kEinheitKeyFieldsTag);
        return false;
    }
}

string255 TTbEinheit::GetNewKey(void*, char, const string255& aKey)
{
    // A key that already names a unit is kept; an empty key or the lone fill character asks for a
    // number.
    if (!aKey.empty() && !IsInitialRecordKey(aKey)) return aKey;
    const ComPtr<IStdDB> db = Db();
    std::uint8_t* record = GetDbRecord();
    if (!db || !record) return {};
    // Reading the last unit overwrites the record buffer, which holds the caller's record.
    const std::vector<std::uint8_t> saved(record, record + RecordBytes());
    const string255 last = GetLastKey(nullptr, '1', '1', string255{}, false);
    const std::int32_t code = db->GetError();
    std::copy(saved.begin(), saved.end(), GetDbRecord());
    std::int32_t id = 0;
    // An empty table gives id 1, a last id of 41 gives 42. Another read error returns no key,
    // since starting at 1 could hit an existing unit.
    if (!last.empty())
        id = KeyToSmallInt(last, kIdKeyWidth, kIdKeyStart);
    else if (code != 0 && code != DKE_NoRecordFound)
        return {};
    // The id after kEinheitLastId would be the null value, and the SmallInt wraps after it.
    if (id >= kEinheitLastId) return {};
    std::string key(kNewKeyGroup);
    key += SmallIntToKey(kIdKeyWidth, static_cast<std::int16_t>(id + 1)).bytes();
    return string255::FromBytes(key);
}

bool TTbEinheit::DeleteRec(char aIndex, const string255& aFilterKey)
{
    // A key shorter than a full index-'1' key is turned away, so a partial filter never reaches
    // the base delete.
    if (aFilterKey.size() < static_cast<std::size_t>(kEinheitKeys.LenIndex('1'))) return false;
    return TStdTbCore::DeleteRec(aIndex, aFilterKey);
}

bool TTbEinheit::Convert(std::int32_t aVersion)
{
    if (aVersion == kCurrencyConvertVersion || aVersion >= kEinheitValuesVersion || !GetDbRecord()) return true;
    const std::int32_t stored = KatLegacyLength(*this);
    if (aVersion < kEinheitOldestVersion || stored != kEinheitLegacy780) RefuseRecordVersion(aVersion, stored);
    // The length must be raised before the record grows into it; the later call also trims a
    // buffer that was longer.
    if (GetTbVarRecLen() < kEinheitLegacy784) SetTbVarRecLen(kEinheitLegacy784);
    GrowLegacyRecord(GetDbRecord(), kEinheitLegacy780, kEinheitLegacy784);
    SetTbVarRecLen(kEinheitLegacy784);
    // The two values in their legacy places.
    std::uint8_t* r = GetDbRecord();
    PutAt<std::int32_t>(r, Legacy(offsetof(TEinheitRecord, Wert1)), 0);
    PutAt<std::int32_t>(r, Legacy(offsetof(TEinheitRecord, Wert2)), 0);
    return true;
}

void TTbEinheit::DoValidateRecord(IDataCheck* DataCheck, IAvaRecord* AAvaRecord, IAvaRecord*)
{
    TEinheitRecord r;
    // The predecessor is not used here: the Id is announced to the check, not compared.
    if (!DataCheck || !ReadCheckedRecord(AAvaRecord, r)) return;
    DataCheck->SetRecordId(r.Id.get());
    r.Preisanteile = DataCheck->CheckCode("Preisanteile", r.Preisanteile, '1', kPreisanteileCodes, kPreisanteileListName);
    WriteCheckedRecord(AAvaRecord, r);
}

}  // namespace kw
