#include "bill/tb_LvHierarchie.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <vector>

#include "ProjectDataServices.h"
#include "bill/tb_Gaeb.h"
#include "bill/tb_Lv.h"
#include "c_AvaDBType.h"
#include "core/DeleteAllLoop.h"
#include "core/ForeignKeyChecks.h"
#include "core/OwnerCascade.h"
#include "core/RecordBytes.h"
#include "texts/tb_Texte.h"

namespace kw {

const TStdTBClassInfo kTTbLvHierarchieClass{"TTbLvHierarchie", CreateTableOf<TTbLvHierarchie>,
                                            TTbLvHierarchie::InitRecordOf};

namespace {

constexpr TDeleteAllTable kLvHierarchieTable{&kTTbLvHierarchieClass, kTbLvHierarchieLetter, kLvDbRecLen,
                                             kTbLvHierarchieRecLen};

// The legacy record (5-byte header): a field sits this many bytes before its current place.
static_assert(Legacy(offsetof(TLvHierarchieRecord, HierarchieFlag)) == 64 &&
              Legacy(sizeof(TLvHierarchieRecord)) == static_cast<std::size_t>(kLvHierarchieLegacyLen));

// Entries whose IdLv holds one of these name no bill.
constexpr std::int32_t kSpecialIdLv[] = {DK_L_NULL - 1, DK_L_NULL - 2, DK_L_NULL - 3};

std::int16_t ActiveLanguage()
{
    TProjectInfo* project = ProjectManager().ActiveProject();
    return project ? project->ProjectData().DataLanguage() : 0;
}

}  // namespace

string255 TTbLvHierarchie::GetNewKey(void*, char, const string255& aKey) { return aKey; }

string255 TTbLvHierarchie::TextKey(std::int32_t IdLv, std::int32_t HierarchieNr, std::int16_t aSprache)
{
    const auto nr = static_cast<std::uint16_t>(static_cast<std::uint32_t>(HierarchieNr) & 0xFFFF);
    // The number of no entry: its fill characters would make the prefix reach every entry's
    // texts of the bill.
    if (nr == kLvHierarchieNoTextNr) return {};
    // The entry's number sits where the texts keep their language, the language where they keep
    // their running number: the texts are stored that way.
    AnsiString key = IntToKey(11, IdLv);
    key += AnsiString::FromBytes(std::string(1, kLvHierarchieTextKind));
    key += WordToKey(6, nr);
    key += SmallIntToKey(6, aSprache);
    return string255::From(key);
}

bool TTbLvHierarchie::DeleteRec(char aIndex, const string255& aFilterKey)
{
    if (!IsDeleteKey(*this, aIndex, aFilterKey)) return false;
    try {
        std::vector<std::uint8_t> entry;
        if (ReadNamedOwner(*this, aIndex, aFilterKey, entry)) {
            const std::int32_t idLv = GetAt<std::int32_t>(entry.data(), offsetof(TLvHierarchieRecord, IdLv));
            const std::int32_t nr = GetAt<std::int32_t>(entry.data(), offsetof(TLvHierarchieRecord, HierarchieNr));
            const string255 texts = TextKey(idLv, nr, ActiveLanguage());
            if (!texts.empty()) DeleteAllTexte('1', texts);
        } else if (OwnerReadFailed(*this)) {
            return false;
        }
    } catch (const std::exception&) {
        // The texts never stop the delete of the entry.
    }
    return TStdTbCore::DeleteRec(aIndex, aFilterKey);
}

bool TTbLvHierarchie::Convert(std::int32_t aVersion)
{
    if (aVersion >= kLvHierarchieFlagVersion || !GetDbRecord()) return true;
    {
        const ComPtr<IStdDB> db = Db();
        if (db && aVersion >= db->GetDBVersion()) return true;
    }
    // The stored length: what was read, else the record's own length field.
    std::int32_t stored = GetTbPhysRecLen();
    if (stored <= 0) stored = std::min(GetAt<std::int32_t>(GetDbRecord(), 0), GetTbVarRecLen());
    if (stored > kLvHierarchieLegacyShortLen) return true;
    if (GetTbVarRecLen() < kLvHierarchieLegacyLen) SetTbVarRecLen(kLvHierarchieLegacyLen);
    std::uint8_t* r = GetDbRecord();
    GrowLegacyRecord(r, std::max(stored, 0), kLvHierarchieLegacyLen);
    SetTbVarRecLen(kLvHierarchieLegacyLen);
    r = GetDbRecord();
    r[Legacy(offsetof(TLvHierarchieRecord, HierarchieFlag))] = 1;
    r[Legacy(offsetof(TLvHierarchieRecord, HierarchieWert))] = 0;
    std::memset(r + Legacy(offsetof(TLvHierarchieRecord, Reserve2)), 0, 3);
    return true;
}

void TTbLvHierarchie::DoValidateRecord(IDataCheck* DataCheck, IAvaRecord* AAvaRecord, IAvaRecord*)
{
    TLvHierarchieRecord r;
    if (!DataCheck || !ReadCheckedRecord(AAvaRecord, r)) return;
    DataCheck->SetRecordId(r.IdLv);
    if (std::find(std::begin(kSpecialIdLv), std::end(kSpecialIdLv), r.IdLv.get()) == std::end(kSpecialIdLv)) {
        const ComPtr<IAvaDBType> lv = CoAvaDBType::Create(TAvaDBFileTyp::dfLV);
        r.IdLv = DataCheck->CheckForeignKey("IdLv", r.IdLv, DK_L_NULL, lv.get(), &kTTbLVClass);
    }
    WriteCheckedRecord(AAvaRecord, r);
}

bool DeleteAllLvHierarchie(char aIndex, const string255& aKey)
{
    return TDeleteAllLoop<TTbLvHierarchie>(TGlobalDbSlot::GlobalDbLV, kLvHierarchieTable).Run(aIndex, aKey);
}

}  // namespace kw
