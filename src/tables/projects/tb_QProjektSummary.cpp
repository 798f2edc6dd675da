/*
 * Fills, completes and checks the summary records of projects, and deletes them in bulk. A new
 * record starts with every entry number at -1, and a number still at -1 when the record is written
 * is taken from the first entry. The data check and the bulk delete hand their work to the shared
 * foreign key and delete loop helpers.
 */
#include "projects/tb_QProjektSummary.h"

#include <cstring>

#include "core/ForeignKeyChecks.h"
#include "projects/tb_QProjekt.h"

namespace kw {

const TStdTBClassInfo kTTbQProjektSummaryClass{"TTbQProjektSummary", CreateTableOf<TTbQProjektSummary>,
                                               TTbQProjektSummary::InitRecordOf};

void TTbQProjektSummary::InitRecordOf(void* aDaten, std::int32_t aSize)
{
    auto* r = static_cast<std::uint8_t*>(aDaten);
    // A negative size becomes 0 and a larger one is cut to the 190-byte record, so nothing is
    // written past either end.
    const std::size_t size = std::min(static_cast<std::size_t>(std::max(aSize, 0)), sizeof(TQProjektSummaryRecord));
    InitRecordFields(RecordFields<TQProjektSummaryRecord>(), r, size);
    const TQProjektSummaryEintrag unset = InitialRecord<TQProjektSummaryEintrag>();
    // The field list can only zero the entry array, so the -1 numbers are laid over it afterwards.
    // Only whole entries are written: with size 75 those at 52 and 62 fit, the one at 72 does not.
    for (std::size_t at = offsetof(TQProjektSummaryRecord, Eintrag), i = 0;
         i < kQProjektSummaryEntries && at + sizeof unset <= size; ++i, at += sizeof unset)
        std::memcpy(r + at, &unset, sizeof unset);
}

bool TTbQProjektSummary::ValidateRecordBeforeUpdate(void* aDaten)
{
    if (aDaten) {
        TQProjektSummaryRecord r;
        std::memcpy(&r, aDaten, sizeof r);
        const std::int16_t first = r.Eintrag[0].Nr;
        // Numbers 5, -1, 7 become 5, 5, 7; with -1 in front all stay as they are.
        if (first != -1)
            for (std::size_t i = 1; i < kQProjektSummaryEntries; ++i)
                if (r.Eintrag[i].Nr == -1) r.Eintrag[i].Nr = first;
        std::memcpy(aDaten, &r, sizeof r);
    }
    return TStdTbCore::ValidateRecordBeforeUpdate(aDaten);
}

namespace {
constexpr auto kSummaryForeignKeys =
    MakeForeignKeys<TQProjektSummaryRecord>({{"IdPrj", TAvaDBFileTyp::dfQProjekt, &kTTbQProjektClass, true}});
}  // namespace

void TTbQProjektSummary::DoValidateRecord(IDataCheck* DataCheck, IAvaRecord* AAvaRecord, IAvaRecord*)
{
    TQProjektSummaryRecord r;
    if (!DataCheck || !ReadCheckedRecord(AAvaRecord, r)) return;
    DataCheck->SetRecordId(r.IdPrj);
    CheckForeignKeys(DataCheck, reinterpret_cast<std::uint8_t*>(&r), kSummaryForeignKeys);
    WriteCheckedRecord(AAvaRecord, r);
}

bool DeleteAllQProjektSummary(char aIndex, const string255& aFilterKey)
{
    return TDeleteAllLoop<TTbQProjektSummary>(TGlobalDbSlot::GlobalDbQProjekt, kQProjektSummaryOnQProjekt)
        .Run(aIndex, aFilterKey);
}

}  // namespace kw
