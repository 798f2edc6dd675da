/*
 * Registers the cost-centre table, composes its number-then-Id key by hand and checks a record's
 * Id.
 */
#include "accounting/tb_KoSt.h"

#include "QUtils_Modul.h"

namespace kw {

const TStdTBClassInfo kTTbKoStClass{"TTbKoSt", CreateTableOf<TTbKoSt>, TTbKoSt::InitRecordOf};

string255 TTbKoSt::KeyString(char aIndex)
{
    // The mask lets '2' match with or without the from-record flag; with no record, or one shorter
    // than the layout, the base composes the key.
    if ((aIndex & ~kKeyFromRecordFlag) != '2' || !GetDbRecord() || RecordBytes() < sizeof(TKoStRecord))
        return TLayoutTable::KeyString(aIndex);
    const TKoStRecord r = Record();
    const string255 number = ModulFormatKeyText(kKoStNummerKeyWidth, string255::FromBytes(r.Nummer.bytes()), 0);
    return KeyWith(number, IdKey(r.Id.get()).bytes());
}

void TTbKoSt::DoValidateRecord(IDataCheck* DataCheck, IAvaRecord* AAvaRecord, IAvaRecord* AAvaRecordPred)
{
    TKoStRecord r;
    if (!ReadCheckedRecordWithId(DataCheck, AAvaRecord, AAvaRecordPred, r, &TKoStRecord::Id)) return;
    WriteCheckedRecord(AAvaRecord, r);
}

}  // namespace kw
