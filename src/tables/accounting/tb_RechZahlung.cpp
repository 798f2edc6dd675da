/*
 * Fills in missing currencies before a payment is stored, deletes under a write lock, converts
 * amounts and checks records.
 */
#include "accounting/tb_RechZahlung.h"

#include "core/DbWriteLock.h"
#include "core/RecordBytes.h"

namespace kw {

const TStdTBClassInfo kTTbRechZahlungClass{"TTbRechZahlung", CreateTableOf<TTbRechZahlung>,
                                           TTbRechZahlung::InitRecordOf};

bool TTbRechZahlung::ValidateRecordBeforeUpdate(void* aDaten)
{
    // Amounts are touched only when the table's record length covers the whole layout; in a
    // shorter record they could lie past the end.
    if (aDaten && TbRecLen() >= kRecLen)
        FillAmountCurrencies(RecordFields<TRechZahlungRecord>(), static_cast<std::uint8_t*>(aDaten),
                             sizeof(TRechZahlungRecord), FolderCurrency(*this), false);
    return TStdTbCore::ValidateRecordBeforeUpdate(aDaten);
}

bool TTbRechZahlung::DeleteRec(char aIndex, const string255& aFilterKey)
{
    // The lock lives until the function returns, so the base delete runs entirely inside it.
    const TDbWriteLock lock(Db());
    return TStdTbCore::DeleteRec(aIndex, aFilterKey);
}

bool TTbRechZahlung::Convert(std::int32_t aVersion)
{
    // Any other version, or a table without a record, changes nothing and still gives true.
    if (aVersion == kCurrencyConvertVersion && GetDbRecord()) {
        ComPtr<IStdDB> db = Db();
        AssignAmountCurrencies(RecordFields<TRechZahlungRecord>(), GetDbRecord(), RecordBytes(), db.get());
    }
    return true;
}

void TTbRechZahlung::DoValidateRecord(IDataCheck* DataCheck, IAvaRecord* AAvaRecord, IAvaRecord* AAvaRecordPred)
{
    TRechZahlungRecord r;
    if (!ReadCheckedRecordWithId(DataCheck, AAvaRecord, AAvaRecordPred, r, &TRechZahlungRecord::Id)) return;
    r.Art = DataCheck->CheckCode("Art", r.Art, ' ', kRechZahlungArtCodes, "");
    WriteCheckedRecord(AAvaRecord, r);
}

}  // namespace kw
