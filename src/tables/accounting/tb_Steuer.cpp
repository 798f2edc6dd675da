/*
 * Composes the key of index '2' from the current record and runs the integrity check on a local
 * copy that is written back at the end.
 */
#include "accounting/tb_Steuer.h"

#include "QUtils_Modul.h"

namespace kw {

const TStdTBClassInfo kTTbSteuerClass{"TTbSteuer", CreateTableOf<TTbSteuer>, TTbSteuer::InitRecordOf};

string255 TTbSteuer::KeyString(char aIndex)
{
    // The mask drops the from-record flag, so '2' is handled here with or without it; a missing or
    // too short record leaves the key to the base.
    if ((aIndex & ~kKeyFromRecordFlag) != '2' || !GetDbRecord() || RecordBytes() < sizeof(TSteuerRecord))
        return TLayoutTable::KeyString(aIndex);
    const TSteuerRecord r = Record();
    const string255 key =
        ModulFormatKeyText(kSteuerSchluesselKeyWidth, string255::FromBytes(r.Schluessel.bytes()), 0);
    return KeyWith(key, IdKey(r.Id.get()).bytes());
}

void TTbSteuer::DoValidateRecord(IDataCheck* DataCheck, IAvaRecord* AAvaRecord, IAvaRecord* AAvaRecordPred)
{
    TSteuerRecord r;
    if (!ReadCheckedRecordWithId(DataCheck, AAvaRecord, AAvaRecordPred, r, &TSteuerRecord::Id)) return;
    r.typ = DataCheck->CheckCode("typ", r.typ, ' ', kSteuerTypCodes, "");
    WriteCheckedRecord(AAvaRecord, r);
}

}  // namespace kw
