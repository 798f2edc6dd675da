/*
 * Completes project records with default values before they are written, checks their project id
 * and deletes them in bulk. The defaults come from members of the table object, so they must be
 * set before the first write that needs them.
 */
#include "tb_QProjektSpezial.h"

#include <cstring>

#include "TextCodec.h"
#include "c_AvaDBType.h"
#include "tb_QProjekt.h"

namespace kw {

const TStdTBClassInfo kTTbQProjektSpezialClass{"TTbQProjektSpezial", CreateTableOf<TTbQProjektSpezial>,
                                               TTbQProjektSpezial::InitRecordOf};

bool TTbQProjektSpezial::ValidateRecordBeforeUpdate(void* aDaten)
{
    if (!aDaten) return true;
    TQProjektSpezialRecord r;
    std::memcpy(&r, aDaten, sizeof r);
    // Only unset fields are filled: an empty text or a client number of -1. The members hold
    // UTF-8, the record CP1252.
    if (r.KzLand.empty()) r.KzLand.AssignBytes(Utf8ToCp1252(FKzLand));
    if (r.SAPSystem.empty()) r.SAPSystem.AssignBytes(Utf8ToCp1252(FSAPSystem));
    if (r.Mandant == -1) r.Mandant = FMandant;
    std::memcpy(aDaten, &r, sizeof r);
    return true;
}

void TTbQProjektSpezial::DoValidateRecord(IDataCheck* DataCheck, IAvaRecord* AAvaRecord, IAvaRecord*)
{
    TQProjektSpezialRecord r;
    if (!DataCheck || !ReadCheckedRecord(AAvaRecord, r)) return;
    DataCheck->SetRecordId(r.IdPrj);
    const ComPtr<IAvaDBType> projects = CoAvaDBType::Create(TAvaDBFileTyp::dfQProjekt);
    r.IdPrj = DataCheck->CheckForeignKey("IdPrj", r.IdPrj, DK_L_NULL, projects.get(), &kTTbQProjektClass);
    // Tests the id that the foreign key check returned, not the one originally read.
    DataCheck->IsNullKey("IdPrj", r.IdPrj, DK_L_NULL);
    WriteCheckedRecord(AAvaRecord, r);
}

bool DeleteAllQProjektSpezial(char aIndex, const string255& aFilterKey)
{
    return TDeleteAllLoop<TTbQProjektSpezial>(TGlobalDbSlot::GlobalDbQProjekt, kQProjektSpezialOnQProjekt)
        .Run(aIndex, aFilterKey);
}

}  // namespace kw
