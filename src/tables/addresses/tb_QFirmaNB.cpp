/*
 * Gives company data records their starting values, upgrades old stored ones, checks their
 * references and deletes them by key. Growth itself is done by GrowQFirmaRecord, which the QM
 * table also uses; this code supplies the legacy lengths and asks for no new GUID, so the Guid
 * stays empty after creation and after an upgrade.
 */
#include "addresses/tb_QFirmaNB.h"

#include <algorithm>
#include <cstring>

#include "accounting/Tb_Vertrag.h"
#include "addresses/tb_QFirma.h"
#include "addresses/tb_QFirmaQm.h"
#include "core/DeleteAllLoop.h"
#include "core/ForeignKeyChecks.h"
#include "core/RecordBytes.h"
#include "projects/tb_QProjekt.h"
#include "std_db.h"

namespace kw {
namespace {

constexpr TDeleteAllTable kQFirmaNBTable{&kTTbQFirmaNBClass, kTbQFirmaNBLetter, kQOfficeDbRecLen,
                                         TTbQFirmaNB::kRecLen};

// The record stored before the header conversion: a 5-byte header, then the fields as today.
constexpr std::int32_t kLegacyGuid = static_cast<std::int32_t>(Legacy(offsetof(t_QFirmaNB, Guid)));
constexpr std::int32_t kLegacyFull = static_cast<std::int32_t>(Legacy(TTbQFirmaNB::kRecLen));
// The header takes 48 bytes today and 5 in the legacy form, so positions drop by 43: the Guid from
// 1650 to 1607, the whole record from 1672 to 1629.
static_assert(kLegacyGuid == 1607 && kLegacyFull == 1629);

constexpr auto kQFirmaNBForeignKeys = MakeForeignKeys<t_QFirmaNB>({
    {"IdFirma", TAvaDBFileTyp::dfQOffice, &kTTbQFirmaClass},
    {"IdVertrag", TAvaDBFileTyp::dfLvEx, &kTTbVertragClass},
    {"IdProjekt", TAvaDBFileTyp::dfQProjekt, &kTTbQProjektClass},
});

}  // namespace

const TStdTBClassInfo kTTbQFirmaNBClass{"TTbQFirmaNB", CreateTableOf<TTbQFirmaNB>, TTbQFirmaNB::InitRecordOf};

void TTbQFirmaNB::InitRecordOf(void* aDaten, std::int32_t aSize)
{
    auto* r = static_cast<std::uint8_t*>(aDaten);
    const auto size = static_cast<std::size_t>(std::max(aSize, 0));
    InitRecordFields(RecordFields<t_QFirmaNB>(), r, size);
    constexpr std::size_t currency = offsetof(t_QFirmaNB, Betrag) + offsetof(t_WaeBetrag, IdWaehrung);
    // Comes after the field list, which would overwrite it, and only when both bytes fit the
    // buffer.
    if (size >= currency + 2) PutAt<std::int16_t>(r, currency, kQFirmaNBInitialCurrency);
}

bool TTbQFirmaNB::Convert(std::int32_t aVersion)
{
    if (aVersion == kCurrencyConvertVersion) {
        ComPtr<IStdDB> db = Db();
        AssignAmountCurrencies(RecordFields<t_QFirmaNB>(), GetDbRecord(), RecordBytes(), db.get());
        return true;
    }
    GrowQFirmaRecord(*this, aVersion, kLegacyGuid, kLegacyFull, false);
    return true;
}

void TTbQFirmaNB::DoValidateRecord(IDataCheck* DataCheck, IAvaRecord* AAvaRecord, IAvaRecord* AAvaRecordPred)
{
    t_QFirmaNB r;
    if (!ReadCheckedRecordWithId(DataCheck, AAvaRecord, AAvaRecordPred, r, &t_QFirmaNB::Id)) return;
    // The checks work on the local copy, so their results reach the record only through the write
    // that follows.
    CheckForeignKeys(DataCheck, reinterpret_cast<std::uint8_t*>(&r), kQFirmaNBForeignKeys);
    WriteCheckedRecord(AAvaRecord, r);
}

bool DeleteAllQFirmaNB(char aIndex, const string255& aFilterKey)
{
    // On index '2' a key of 11 digits selects by IdFirma, the leading half of that 22-digit key.
    return TDeleteAllLoop<TTbQFirmaNB>(TGlobalDbSlot::GlobalDbQOffice, kQFirmaNBTable).Run(aIndex, aFilterKey);
}

}  // namespace kw
