/*
 * Checks relation records against the tables their two ends refer to, and deletes relations by key
 * filter. A check works on a local copy of the record, passes source and then target through one
 * shared helper, and stores the copy back. The kind code of an end selects both the database and
 * the table class its Id is looked up in.
 */
#include "components/tb_Beziehung.h"

#include "addresses/tb_BriselBez.h"
#include "bill/tb_Lv.h"
#include "c_AvaDBType.h"
#include "components/tb_Bauteil.h"
#include "components/tb_Lkt.h"
#include "core/DeleteAllLoop.h"
#include "texts/tb_Dokument.h"

namespace kw {
namespace {

constexpr TDeleteAllTable kBeziehungTable{&kTTbBeziehungClass, kTbBeziehungLetter, kTovanDbRecLen,
                                          TTbBeziehung::kRecLen};

constexpr char kBeziehungKindCodes[] = "B=Bauteil, T=Teilmenge,L=LV, O=Lkt, A=Adresse, D=Dokument";

// The table an object kind names.
struct TBeziehungKind {
    char Kz;
    TAvaDBFileTyp Kind;
    const TStdTBClassInfo* Class;
};
// A kind without a row here gets its Id cleared by CheckEnd, so a new kind needs a row as well as
// an entry in kBeziehungKindCodes.
const TBeziehungKind kBeziehungKinds[] = {
    {'B', TAvaDBFileTyp::dfTovan, &kTTbBauteilClass},  {'T', TAvaDBFileTyp::dfTovan, &kTTbTeilmengeClass},
    {'L', TAvaDBFileTyp::dfLV, &kTTbLVClass},          {'O', TAvaDBFileTyp::dfTovan, &kTTbLktClass},
    {'A', TAvaDBFileTyp::dfQOffice, &kTTbBriselBezClass}, {'D', TAvaDBFileTyp::dfLV, &kTTbDokumentClass},
};

// One end of the relation; false when the check ends here (blank kind or null Id).
bool CheckEnd(IDataCheck* DataCheck, const char* aKzName, const char* aIdName, char& aKz, le<std::int32_t>& aId)
{
    aKz = DataCheck->CheckCode(aKzName, aKz, ' ', kBeziehungKindCodes, "");
    if (DataCheck->IsNullCode(aKzName, aKz, ' ')) return false;
    const TBeziehungKind* kind = nullptr;
    for (const TBeziehungKind& k : kBeziehungKinds)
        if (k.Kz == aKz) kind = &k;
    // Code 'O' with Id 7, for example, is looked up as a TTbLkt record in the dfTovan database.
    if (kind)
        aId = DataCheck->CheckForeignKey(aIdName, aId, DK_L_NULL, CoAvaDBType::Create(kind->Kind).get(), kind->Class);
    else
        aId = DK_L_NULL;
    return !DataCheck->IsNullKey(aIdName, aId, DK_L_NULL);
}

}  // namespace

const TStdTBClassInfo kTTbBeziehungClass{"TTbBeziehung", CreateTableOf<TTbBeziehung>, TTbBeziehung::InitRecordOf};

void TTbBeziehung::DoValidateRecord(IDataCheck* DataCheck, IAvaRecord* AAvaRecord, IAvaRecord*)
{
    TBeziehungRecord r;
    if (!DataCheck || !ReadCheckedRecord(AAvaRecord, r)) return;
    // The target is checked only after a complete source; otherwise KzZiel and IdZiel are stored
    // back as read.
    if (CheckEnd(DataCheck, "KzQuelle", "IdQuelle", r.KzQuelle, r.IdQuelle))
        CheckEnd(DataCheck, "KzZiel", "IdZiel", r.KzZiel, r.IdZiel);
    WriteCheckedRecord(AAvaRecord, r);
}

bool DeleteAllBeziehung(char aIndex, const string255& aFilterKey)
{
    return TDeleteAllLoop<TTbBeziehung>(TGlobalDbSlot::GlobalDbTovan, kBeziehungTable).Run(aIndex, aFilterKey);
}

}  // namespace kw
