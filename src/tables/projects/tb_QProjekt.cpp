/*
 * Keeps the project list: it builds the number key, finds projects by it, deletes a project
 * together with its dependent records and upgrades old stored forms. Index '3' has its own key
 * handling here, while the other indexes go to the layout base. The delete must read the project
 * before removing anything, because the keys of the dependent records come from its number and id.
 * Convert works on raw byte offsets of the old form, not on the fields of t_QProjekt.
 */
#include "projects/tb_QProjekt.h"

#include <algorithm>
#include <cstring>

#include "KWdebug.h"
#include "QUtils.h"
#include "QUtils_Modul.h"
#include "QVars.h"
#include "TextCodec.h"
#include "addresses/tb_BriselBez.h"
#include "addresses/tb_QPerson.h"
#include "c_AvaDBType.h"
#include "c_MachineConfig.h"
#include "c_SystemInfo.h"
#include "core/ForeignKeyChecks.h"
#include "core/OwnerCascade.h"
#include "projects/tb_QProjektSpezial.h"
#include "projects/tb_QProjektSummary.h"
#include "projects/tb_ZugriffsRecht.h"
#include "texts/tb_Dokument.h"

namespace kw {

const TStdTBClassInfo kTTbQProjektClass{"TTbQProjekt", CreateTableOf<TTbQProjekt>, TTbQProjekt::InitRecordOf};

namespace {

constexpr std::uint16_t kProjektNrKeyWidth = 20;

// Both KeyString and FindByNumber build index '3' keys here, so a search has the same form as the
// stored key.
string255 NumberKey(const ShortString<60>& aNumber)
{
    return ModulFormatKeyText(kProjektNrKeyWidth, string255::FromBytes(aNumber.bytes()), 0);
}

std::string MasterProjectFolder()
{
    TSystemInfo* info = SystemInfo();
    TMachineConfig* machine = info ? info->FSyskonMachine() : nullptr;
    return machine ? machine->StammprojektDirectory() : std::string();
}

}  // namespace

void TTbQProjekt::InitRecordOf(void* aDaten, std::int32_t aSize)
{
    auto* r = static_cast<std::uint8_t*>(aDaten);
    const auto size = static_cast<std::size_t>(std::max(aSize, 0));
    InitRecordFields(RecordFields<t_QProjekt>(), r, size);
    // The field list leaves AnlageDatum at 0, so today's date is put in afterwards, provided the
    // buffer reaches past its four bytes (165 + 4 = 169).
    if (size >= offsetof(t_QProjekt, AnlageDatum) + 4) PutAt<std::int32_t>(r, offsetof(t_QProjekt, AnlageDatum), TodayAsInt());
}

string255 TTbQProjekt::KeyString(char aIndex)
{
    // The from-record flag is masked off first, so '3' with or without it takes the number key.
    if (static_cast<char>(aIndex & ~kStdTbFromRecord) != '3') return TLayoutTable::KeyString(aIndex);
    if (!GetDbRecord() || RecordBytes() < sizeof(t_QProjekt)) return {};
    return NumberKey(Record().ProjektNr);
}

bool TTbQProjekt::SetKeyFields(char aIndex, const string255& aKey)
{
    if (aIndex != '3') return TLayoutTable::SetKeyFields(aIndex, aKey);
    if (!GetDbRecord() || RecordBytes() < sizeof(t_QProjekt)) return false;
    t_QProjekt r = Record();
    r.ProjektNr.AssignBytes(StrToKey(aKey, kProjektNrKeyWidth, 1, false).bytes());
    SetRecord(r);
    return true;
}

bool TTbQProjekt::DeleteRec(char aIndex, const string255& aFilterKey)
{
    if (DeleteAllKeySelectsEverything(aFilterKey)) return true;
    if (!IsDeleteKey(*this, aIndex, aFilterKey)) return false;
    t_QProjekt project;
    // A failed read answers false and deletes nothing. If there was no failure but no project was
    // found, the base delete still runs and gives the result, and no dependent records are
    // touched.
    if (!ReadNamedOwner(*this, aIndex, aFilterKey, project))
        return !OwnerReadFailed(*this) && TStdTbCore::DeleteRec(aIndex, aFilterKey);
    // The project's address roles, by its number.
    if (!project.ProjektNr.empty()) DeleteBriselBezOfProjekt(project.ProjektNr.bytes());
    // The children's keys need the project's id: a missing project (or one without an id)
    // takes nothing with it.
    const std::int32_t id = project.Id;
    // Dependent records go before the project because its id leads to them; with the project gone
    // first, a repeated call could no longer read that id.
    if (id != DK_L_NULL) {
        const AnsiString idKey = IntToKey(11, id);
        DeleteAllPrjZugriffsRecht('1', string255::FromBytes(std::string(idKey.bytes()) + "P"));
        DeleteAllQProjektSummary('1', string255::From(idKey));
        DeleteAllQProjektSpezial('1', string255::From(idKey));
        DeleteAllDokument('2', string255::FromBytes(std::string(idKey.bytes()) + "P"), u'C', u'A');
    }
    return TStdTbCore::DeleteRec(aIndex, aFilterKey);
}

// The steps build on each other and run in order: version 700 goes through all three, 801 through
// the last two and 805 through the last alone. The currency conversion version leaves the record
// as it is.
bool TTbQProjekt::Convert(std::int32_t aVersion)
{
    if (aVersion == kCurrencyConvertVersion || !GetDbRecord()) return true;
    if (aVersion < kQProjektVersion801) {
        const std::int32_t stored = GetTbPhysRecLen();
        // The stored bytes are copied into a fixed 644-byte buffer below, so a longer record has
        // to be refused before that.
        if (stored > kQProjektOldLength644) {
            KwAssertFailed(kQProjektUnexpectedSizeText, __FILE__, __LINE__);
            RefuseRecordVersion(aVersion, stored);
        }
        std::uint8_t old[kQProjektOldLength644]{};
        PutAt<std::int32_t>(old, 0, kQProjektOldLength644);
        old[4] = static_cast<std::uint8_t>(TbTyp());
        PutAt<std::int32_t>(old, 5, DK_L_NULL);
        PutAt<std::uint16_t>(old, 9, 64000);
        PutAt<std::int32_t>(old, 113, DK_L_NULL);
        old[117] = 1;
        PutAt<std::int32_t>(old, 118, DK_L_NULL);
        PutAt<std::int32_t>(old, 122, TodayAsInt());
        old[642] = '9';
        old[643] = 'P';
        // Stored bytes cover the defaults only as far as they reach. With 600 stored, bytes 5 to
        // 599 come from the record and 600 to 643 keep their defaults, among them '9' and 'P' at
        // the end. The first five bytes always come from the rebuilt header.
        if (stored > 5) std::memcpy(old + 5, GetDbRecord() + 5, static_cast<std::size_t>(stored - 5));
        SetTbVarRecLen(std::max(GetTbVarRecLen(), kQProjektOldLength644));
        std::memcpy(GetDbRecord(), old, sizeof old);
        SetTbVarRecLen(kQProjektOldLength644);
        // The next step zeroes everything from the physical length on. Were it still 600 here, the
        // defaults at 642 and 643 would be wiped again.
        SetTbPhysRecLen(kQProjektOldLength644);
    }
    if (aVersion < kQProjektVersion802) {
        const std::int32_t before = std::clamp(GetTbPhysRecLen(), 0, kQProjektOldLength709);
        SetTbVarRecLen(std::max(GetTbVarRecLen(), kQProjektOldLength709));
        std::uint8_t* r = GetDbRecord();
        std::memset(r + before, 0, static_cast<std::size_t>(kQProjektOldLength709 - before));
        SetTbVarRecLen(kQProjektOldLength709);
        PutAt<std::int32_t>(r, 0, kQProjektOldLength709);
        // Number (length at 11, text from 12) and name (length at 32, text from 33) are both taken
        // out before clearing, since the name's new place, from 11 on, overlaps the old number.
        // The length bytes are capped at 20 and 80, so a stored 200 cannot read past either field.
        ShortString<20> number;
        ShortString<80> name;
        number.AssignBytes(std::string_view(reinterpret_cast<const char*>(r + 12), std::min<std::size_t>(r[11], 20)));
        name.AssignBytes(std::string_view(reinterpret_cast<const char*>(r + 33), std::min<std::size_t>(r[32], 80)));
        r[112] = 0;
        // The number now has 644 to 704, a length byte and 60 characters, and the four bytes at
        // 705 complete the 709.
        std::memset(r + 644, 0, 61);
        std::memset(r + 11, 0, 101);
        r[644] = static_cast<std::uint8_t>(number.size());
        std::memcpy(r + 645, number.bytes().data(), number.size());
        r[11] = static_cast<std::uint8_t>(name.size());
        std::memcpy(r + 12, name.bytes().data(), name.size());
        std::memset(r + 705, 0, 4);
    }
    if (aVersion < kQProjektVersion807 && GetTbVarRecLen() >= kQProjektOldLength709) {
        std::uint8_t* r = GetDbRecord();
        if (r[644] > 61) r[644] = 0;
        if (r[11] > 101) r[11] = 0;
        const char typ = static_cast<char>(r[643]);
        // An unknown type becomes 'P' before the test for 'S', so only a stored 'S' gets the
        // folder.
        if (typ != 'K' && typ != 'P' && typ != 'S' && typ != 'V') r[643] = 'P';
        if (r[643] == 'S') {
            ShortString<255> folder;
            folder.AssignBytes(Utf8ToCp1252(MasterProjectFolder()));
            // The folder of a master project is replaced by this machine's setting, even if that
            // is empty. Its 256 bytes end at 641, just before the two code bytes at 642 and 643.
            std::memset(r + 386, 0, 256);
            r[386] = static_cast<std::uint8_t>(folder.size());
            std::memcpy(r + 387, folder.bytes().data(), folder.size());
        }
    }
    return true;
}

namespace {
constexpr auto kQProjektForeignKeys = MakeForeignKeys<t_QProjekt>({
    {"ID_PjHaupt", TAvaDBFileTyp::dfQProjekt, &kTTbQProjektClass},
    {"ID_PjLeiter", TAvaDBFileTyp::dfQOffice, &kTTbQPersonClass},
});
}  // namespace

void TTbQProjekt::DoValidateRecord(IDataCheck* DataCheck, IAvaRecord* AAvaRecord, IAvaRecord* AAvaRecordPred)
{
    t_QProjekt r;
    if (!ReadCheckedRecordWithId(DataCheck, AAvaRecord, AAvaRecordPred, r, &t_QProjekt::Id)) return;
    CheckForeignKeys(DataCheck, reinterpret_cast<std::uint8_t*>(&r), kQProjektForeignKeys);
    r.ZArt = DataCheck->CheckCode("ZArt", r.ZArt, '9',
                                  "0=Leer,1=Einfach,2=Doppelt,3=PA,4=Kommentar,5=ZSumme,6=HSumme,7=GSumme,9=Normal", "");
    r.PjTyp = DataCheck->CheckCode("PjTyp", r.PjTyp, 'P', "P=Projekt, V=Projektvorlage, S=Stammprojekt, K=Katalog", "PjTyp");
    WriteCheckedRecord(AAvaRecord, r);
}

bool TTbQProjekt::FindByNumber(const std::string& aNumber, std::int32_t& aId)
{
    aId = DK_L_NULL;
    ShortString<60> number;
    number.AssignBytes(Utf8ToCp1252(aNumber));
    const string255 key = NumberKey(number);
    // A key that selects everything would let the read return some project whatever its number, so
    // it counts as not found.
    if (DeleteAllKeySelectsEverything(key)) return false;
    t_QProjekt r;
    if (GetFirstKey(&r, '1', '3', key, true).empty()) return false;
    aId = r.Id;
    // A project without an id also counts as not found, so true comes only with a usable aId.
    return aId != DK_L_NULL;
}

}  // namespace kw
