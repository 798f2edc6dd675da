/*
 * Reads, checks and deletes the records that hold 31 code characters for one owner. GetRec passes
 * each slot through NormalisedCtrySlot, so its callers see one of five characters whatever byte is
 * stored. The integrity check settles the owner's kind first and then looks the owner's Id up in
 * the table that belongs to that kind. The delete routine hands its key to the shared loop on
 * GlobalDbTovan.
 */
#include "components/tb_CtryRel.h"

#include <string>

#include "c_AvaDBType.h"
#include "components/tb_Bauteil.h"
#include "components/tb_Lkt.h"
#include "core/DeleteAllLoop.h"

namespace kw {
namespace {

constexpr TDeleteAllTable kCtryRelTable{&kTTbCtryRelClass, kTbCtryRelLetter, kTovanDbRecLen, TTbCtryRel::kRecLen};

constexpr char kCtryRelKzBezugCodes[] = "O=L(O)kalität, B=(B)auteil, T=(T)eilmenge";

}  // namespace

const TStdTBClassInfo kTTbCtryRelClass{"TTbCtryRel", CreateTableOf<TTbCtryRel>, TTbCtryRel::InitRecordOf};

char NormalisedCtrySlot(char aStored, char aKzBezug)
{
    const auto c = static_cast<unsigned char>(aStored);
    switch (c) {
    case '0':
    case 'N':
    case 'X':
    case 'n':
    case 'x': return aStored;
    case 1: return 'X';
    // A zero byte depends on the owner: with KzBezug 'T' it reads '0', with 'B' or 'O' it reads
    // 'N'.
    case 0: return aKzBezug == 'T' ? '0' : 'N';
    default: return 'N';
    }
}

std::int32_t TTbCtryRel::GetRec(void* aDaten, char aIndex, const string255& aKey)
{
    const std::int32_t result = TLayoutTable::GetRec(aDaten, aIndex, aKey);
    // The slots are rewritten even when the read reports an error, so aDaten must be null or a
    // full record buffer. Normalising twice changes nothing, since every character produced is one
    // of those kept.
    if (aDaten) {
        auto* r = static_cast<std::uint8_t*>(aDaten);
        const char kz = static_cast<char>(r[offsetof(TCtryRelRecord, KzBezug)]);
        for (std::size_t i = 0; i < kCtryRelSlots; ++i) {
            std::uint8_t& slot = r[offsetof(TCtryRelRecord, KzCtry) + i];
            slot = static_cast<std::uint8_t>(NormalisedCtrySlot(static_cast<char>(slot), kz));
        }
    }
    return result;
}

void TTbCtryRel::DoValidateRecord(IDataCheck* DataCheck, IAvaRecord* AAvaRecord, IAvaRecord*)
{
    TCtryRelRecord r;
    if (!DataCheck || !ReadCheckedRecord(AAvaRecord, r)) return;
    DataCheck->SetRecordId(r.IdBezug);
    DataCheck->SetInfo("KzBezug='" + std::string(1, r.KzBezug) + "'");
    r.KzBezug = DataCheck->CheckCode("KzBezug", r.KzBezug, DK_FILL_CHAR, kCtryRelKzBezugCodes, "");
    // With the null kind there is no table to look in: the Id stays as read and only the null
    // check below sees it.
    if (r.KzBezug != DK_FILL_CHAR) {
        const TStdTBClassInfo* owner = r.KzBezug == 'B'   ? &kTTbBauteilClass
                                       : r.KzBezug == 'O' ? &kTTbLktClass
                                       : r.KzBezug == 'T' ? &kTTbTeilmengeClass
                                                          : nullptr;
        if (owner)
            r.IdBezug = DataCheck->CheckForeignKey("IdBezug", r.IdBezug, DK_L_NULL,
                                                   CoAvaDBType::Create(TAvaDBFileTyp::dfTovan).get(), owner);
        else
            r.IdBezug = DK_L_NULL;
    }
    DataCheck->IsNullKey("IdBezug", r.IdBezug, DK_L_NULL);
    WriteCheckedRecord(AAvaRecord, r);
}

bool DeleteAllCtryRel(char aIndex, const string255& aFilterKey)
{
    return TDeleteAllLoop<TTbCtryRel>(TGlobalDbSlot::GlobalDbTovan, kCtryRelTable)
        .DeleteOn(aIndex)
        .Run(aIndex, aFilterKey);
}

}  // namespace kw
