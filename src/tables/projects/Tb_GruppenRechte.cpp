/*
 * Fills new group records and walks the group index until a group marked as default turns up;
 * validation passes the record through the shared checks and writes it back only if the read
 * succeeds.
 */
#include "projects/Tb_GruppenRechte.h"

namespace kw {

const TStdTBClassInfo kTTbGruppenRechteClass{"TTbGruppenRechte", CreateTableOf<TTbGruppenRechte>,
                                             TTbGruppenRechte::InitRecordOf};

void TTbGruppenRechte::InitRecordOf(void* aDaten, std::int32_t aSize)
{
    auto* r = static_cast<std::uint8_t*>(aDaten);
    const auto size = static_cast<std::size_t>(std::max(aSize, 0));
    InitRecordFields(RecordFields<TGruppeRecord>(), r, size);
    const TRechtRecord empty = InitialRecord<TRechtRecord>();
    // Entries start at offset 75 and are 5 bytes apart; one that would cross aSize is left out, so
    // a size of 82 gets only the first.
    for (std::size_t at = offsetof(TGruppeRecord, Rechte); at + sizeof empty <= std::min(size, sizeof(TGruppeRecord));
         at += sizeof empty)
        std::memcpy(r + at, &empty, sizeof empty);
}

bool TTbGruppenRechte::FindDefaultGroup(TGruppeRecord& aGroup)
{
    const string255 all{};
    for (string255 key = GetFirstKey(&aGroup, '1', '1', all, true); !key.empty();
         key = GetNextKey(&aGroup, '1', '1', all, true))
        if (aGroup.isDef) return true;
    return false;
}

void TTbGruppenRechte::DoValidateRecord(IDataCheck* DataCheck, IAvaRecord* AAvaRecord, IAvaRecord* AAvaRecordPred)
{
    TGruppeRecord r;
    if (!ReadCheckedRecordWithId(DataCheck, AAvaRecord, AAvaRecordPred, r, &TGruppeRecord::ID)) return;
    WriteCheckedRecord(AAvaRecord, r);
}

}  // namespace kw
