/*
 * Fills new QM records, sets the folder's currency on their amounts before a write, upgrades old
 * stored forms and deletes by key. GrowQFirmaRecord is the growth step shared with the company
 * data table: each caller passes its own legacy lengths, which must match its record layout, and
 * this one also asks for a new GUID.
 */
#include "addresses/tb_QFirmaQm.h"

#include <algorithm>
#include <cstring>

#include "KWdebug.h"
#include "QUtils_Guid.h"
#include "core/DeleteAllLoop.h"
#include "core/RecordBytes.h"
#include "std_db.h"

namespace kw {
namespace {

constexpr TDeleteAllTable kQFirmaQmTable{&kTTbQFirmaQmClass, kTbQFirmaQmLetter, kQOfficeDbRecLen,
                                         TTbQFirmaQm::kRecLen};

// The record stored before the header conversion: a 5-byte header, then the fields as today.
constexpr std::int32_t kLegacyGuid = static_cast<std::int32_t>(Legacy(offsetof(t_QFirmaQM, Guid)));
constexpr std::int32_t kLegacyFull = static_cast<std::int32_t>(Legacy(TTbQFirmaQm::kRecLen));
// With the header 43 bytes shorter, 1406 becomes 1363 and 1424 becomes 1381. Growth therefore adds
// 18 bytes: 16 for the Guid and 2 for the reserve.
static_assert(kLegacyGuid == 1363 && kLegacyFull == 1381);

}  // namespace

const TStdTBClassInfo kTTbQFirmaQmClass{"TTbQFirmaQm", CreateTableOf<TTbQFirmaQm>, TTbQFirmaQm::InitRecordOf};

void TTbQFirmaQm::InitRecordOf(void* aDaten, std::int32_t aSize)
{
    auto* r = static_cast<std::uint8_t*>(aDaten);
    const auto size = static_cast<std::size_t>(std::max(aSize, 0));
    InitRecordFields(RecordFields<t_QFirmaQM>(), r, size);
    // The Guid ends at 1406 + 16 = 1422; a shorter buffer gets the field values that fit but no
    // Guid.
    if (size >= offsetof(t_QFirmaQM, Guid) + sizeof(LeGuid)) {
        LeGuid guid{};
        guid.set(TGuidEx::NewGuid());
        std::memcpy(r + offsetof(t_QFirmaQM, Guid), &guid, sizeof guid);
    }
}

bool TTbQFirmaQm::ValidateRecordBeforeUpdate(void* aDaten)
{
    // The fill is told the full 1424 bytes, so a non-null aDaten must be at least that long.
    if (aDaten)
        FillAmountCurrencies(RecordFields<t_QFirmaQM>(), static_cast<std::uint8_t*>(aDaten), sizeof(t_QFirmaQM),
                             FolderCurrency(*this), true);
    return TStdTbCore::ValidateRecordBeforeUpdate(aDaten);
}

bool TTbQFirmaQm::Convert(std::int32_t aVersion)
{
    if (aVersion == kCurrencyConvertVersion) {
        ComPtr<IStdDB> db = Db();
        AssignAmountCurrencies(RecordFields<t_QFirmaQM>(), GetDbRecord(), RecordBytes(), db.get());
        return true;
    }
    GrowQFirmaRecord(*this, aVersion, kLegacyGuid, kLegacyFull, true);
    return true;
}

void TTbQFirmaQm::DoValidateRecord(IDataCheck* DataCheck, IAvaRecord* AAvaRecord, IAvaRecord* AAvaRecordPred)
{
    t_QFirmaQM r;
    if (!ReadCheckedRecordWithId(DataCheck, AAvaRecord, AAvaRecordPred, r, &t_QFirmaQM::Id)) return;
    WriteCheckedRecord(AAvaRecord, r);
}

bool DeleteAllQFirmaQm(char aIndex, const string255& aFilterKey)
{
    if (aIndex != '1') return true;
    return TDeleteAllLoop<TTbQFirmaQm>(TGlobalDbSlot::GlobalDbQOffice, kQFirmaQmTable).Run(aIndex, aFilterKey);
}

void GrowQFirmaRecord(TStdTbCore& aTable, std::int32_t aVersion, std::int32_t aGuidAt, std::int32_t aFullLength,
                      bool bNewGuid)
{
    if (aVersion >= kQFirmaGuidVersion || !aTable.GetDbRecord()) return;
    {
        const ComPtr<IStdDB> db = aTable.Db();
        if (!db || aVersion >= db->GetDBVersion()) return;
    }
    // The first four bytes hold the stored length. Taking the smaller of it and the buffer's
    // length keeps a damaged value from reaching past the buffer.
    const std::int32_t stored = std::min(GetAt<std::int32_t>(aTable.GetDbRecord(), 0), aTable.GetTbVarRecLen());
    KW_ASSERT(stored <= aGuidAt, "invalid record length");
    // The assertion hook may return: the record is refused then, never cut.
    if (stored > aGuidAt || stored <= 5) aTable.RefuseRecordVersion(aVersion, stored);
    if (aTable.GetTbVarRecLen() < aFullLength) aTable.SetTbVarRecLen(aFullLength);
    // Fetched again after the length was raised, so nothing depends on the buffer having stayed in
    // place.
    std::uint8_t* r = aTable.GetDbRecord();
    GrowLegacyRecord(r, stored, aFullLength);
    // Needed even when the buffer was not too short: a longer one is set back to exactly the new
    // record length.
    aTable.SetTbVarRecLen(aFullLength);
    if (bNewGuid) {
        LeGuid guid{};
        guid.set(TGuidEx::NewGuid());
        std::memcpy(r + aGuidAt, &guid, sizeof guid);
    }
}

}  // namespace kw
