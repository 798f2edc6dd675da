/*
 * Completes special-data records with the table object's defaults before a write, checks their
 * project reference and deletes them by key. The defaults must be set before the first update that
 * relies on them.
 */
#include "projects/tb_QProjektSpezial.h"

#include <cstring>

#include "TextCodec.h"
#include "core/ForeignKeyChecks.h"
#include "projects/tb_QProjekt.h"

namespace kw {

const TStdTBClassInfo kTTbQProjektSpezialClass{"TTbQProjektSpezial", CreateTableOf<TTbQProjektSpezial>,
                                               TTbQProjektSpezial::InitRecordOf};

bool TTbQProjektSpezial::ValidateRecordBeforeUpdate(void* aDaten)
{
    if (!aDaten) return true;
    TQProjektSpezialRecord r;
    // The work is done on a copy that goes back whole, so aDaten must hold the full 71 bytes.
    std::memcpy(&r, aDaten, sizeof r);
    if (r.KzLand.empty()) r.KzLand.AssignBytes(Utf8ToCp1252(FKzLand));
    if (r.SAPSystem.empty()) r.SAPSystem.AssignBytes(Utf8ToCp1252(FSAPSystem));
    // Only -1 means unset; a Mandant of 0 is kept as a real value.
    if (r.Mandant == -1) r.Mandant = FMandant;
    std::memcpy(aDaten, &r, sizeof r);
    return true;
}

namespace {
constexpr auto kSpezialForeignKeys =
    MakeForeignKeys<TQProjektSpezialRecord>({{"IdPrj", TAvaDBFileTyp::dfQProjekt, &kTTbQProjektClass, true}});
}  // namespace

void TTbQProjektSpezial::DoValidateRecord(IDataCheck* DataCheck, IAvaRecord* AAvaRecord, IAvaRecord*)
{
    TQProjektSpezialRecord r;
    if (!DataCheck || !ReadCheckedRecord(AAvaRecord, r)) return;
    // The record has no id of its own, so the project's id identifies it to the check.
    DataCheck->SetRecordId(r.IdPrj);
    CheckForeignKeys(DataCheck, reinterpret_cast<std::uint8_t*>(&r), kSpezialForeignKeys);
    WriteCheckedRecord(AAvaRecord, r);
}

bool DeleteAllQProjektSpezial(char aIndex, const string255& aFilterKey)
{
    return TDeleteAllLoop<TTbQProjektSpezial>(TGlobalDbSlot::GlobalDbQProjekt, kQProjektSpezialOnQProjekt)
        .Run(aIndex, aFilterKey);
}

}  // namespace kw
