#include "addresses/tb_BriselBez.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "DbWorkUnit.h"
#include "KWdebug.h"
#include "ProjectDataServices.h"
#include "QUtils_Modul.h"
#include "QUtils_Text.h"
#include "TextCodec.h"
#include "accounting/Tb_Vertrag.h"
#include "bill/tb_Bieter.h"
#include "bill/tb_Lv.h"
#include "c_AvaDBType.h"
#include "catalogue/KatLegacySteps.h"
#include "catalogue/tb_KatDokument.h"
#include "core/DeleteAllLoop.h"
#include "core/RecordBytes.h"
#include "masterdata/Tb_MatR.h"
#include "masterdata/tb_Pg.h"
#include "projects/tb_QProjekt.h"
#include "std_db.h"
#include "texts/tb_Dokument.h"

namespace kw {

const TStdTBClassInfo kTTbBriselBezClass{"TTbBriselBez", CreateTableOf<TTbBriselBez>, TTbBriselBez::InitRecordOf};

namespace {

TStdTB* gBriselBez = nullptr;

// The stored record of versions 757 to 805: the legacy 5-byte header and no Guid.
constexpr std::int32_t kBriselBezLegacyLength = static_cast<std::int32_t>(offsetof(TBriselBezRecord, Guid) - kLegacyShift);
constexpr std::int32_t kBriselBezLegacyFull = static_cast<std::int32_t>(sizeof(TBriselBezRecord) - kLegacyShift);
static_assert(kBriselBezLegacyLength == 37 && kBriselBezLegacyFull == 53);

// The object kinds in the order the project's delete walks them.
constexpr char kProjectRoleKinds[] = {'L', 'P', 'H', 'B', 'A', 'D', 'K', 'V', 'M', 'G', 'R', 'S'};

string255 CodeKey(char aCode) { return ModulFormatKeyText(1, string255::FromBytes(std::string_view(&aCode, 1)), 0); }

string255 ProjectKeyText(std::string_view aText)
{
    return ModulFormatKeyText(kBriselBezProjektKeyWidth, string255::FromBytes(aText), 1);
}

}  // namespace

TStdTB* GlobalTbBriselBez() { return gBriselBez; }
void SetGlobalTbBriselBez(TStdTB* aTable) { gBriselBez = aTable; }

// --- keys -----------------------------------------------------------------------------------

string255 TTbBriselBez::KeyString(char aIndex)
{
    const char index = static_cast<char>(aIndex & ~kKeyFromRecordFlag);
    if (index < '1' || index > '3' || !GetDbRecord() || RecordBytes() < sizeof(TBriselBezRecord))
        return TLayoutTable::KeyString(aIndex);
    const TBriselBezRecord r = Record();
    // The parts go into one buffer (a key is built several times for every record a walk or a
    // delete touches); the hook is asked for them in the order it always was.
    char bytes[string255::kCapacity];
    std::size_t size = 0;
    const auto append = [&](std::string_view aPart) {
        const std::size_t n = std::min(aPart.size(), sizeof bytes - size);
        std::memcpy(bytes + size, aPart.data(), n);
        size += n;
    };
    // The Id parts are written straight into the buffer, the others come from the hook.
    char id[string255::kCapacity];
    const auto appendId = [&](std::int32_t aId) { append(std::string_view(id, PutIdKey(aId, id))); };
    if (index == '2') {
        appendId(r.Adr_ID.get());
        append(CodeKey(r.Adr_Kz).bytes());
        return string255::FromBytes(std::string_view(bytes, size));
    }
    const string255 addressKind = CodeKey(r.Adr_Kz);
    const string255 project = ProjectKeyText(r.ProjektKey.bytes());
    const string255 kind = CodeKey(r.Bezug_Kz);
    if (index == '1') append(kind.bytes());
    append(project.bytes());
    if (index == '3') append(kind.bytes());
    appendId(r.Bezug_ID.get());
    appendId(r.Adr_ID.get());
    append(addressKind.bytes());
    return string255::FromBytes(std::string_view(bytes, size));
}

bool TTbBriselBez::SetKeyFields(char aIndex, const string255& aKey)
{
    if (!TLayoutTable::SetKeyFields(aIndex, aKey)) return false;
    const char index = static_cast<char>(aIndex);
    if ((index != '1' && index != '3') || RecordBytes() < sizeof(TBriselBezRecord)) return true;
    const std::uint16_t start = index == '1' ? 2 : 1;
    TBriselBezRecord r = Record();
    // A key that ends before the project text selects every project: the fill character ends
    // the key built back there.
    if (aKey.size() < start)
        r.ProjektKey.AssignBytes(std::string(1, DK_FILL_CHAR));
    else
        r.ProjektKey.AssignBytes(StrToKey(aKey, kBriselBezProjektKeyWidth, start, true).bytes());
    SetRecord(r);
    return true;
}

// --- upgrade --------------------------------------------------------------------------------

bool TTbBriselBez::Convert(std::int32_t aVersion)
{
    if (aVersion == kCurrencyConvertVersion || aVersion >= kBriselBezGuidVersion || KatRecordIsCurrent(*this, aVersion))
        return true;
    std::int32_t stored = KatLegacyLength(*this);
    if (aVersion < kBriselBezOldestVersion) RefuseRecordVersion(aVersion, stored);
    KW_ASSERT(stored <= kBriselBezLegacyLength, "invalid record length");
    if (stored != kBriselBezLegacyLength) RefuseRecordVersion(aVersion, stored);
    // The added bytes are the empty Guid.
    KatGrowLegacy(*this, aVersion, stored, kBriselBezLegacyLength, kBriselBezLegacyFull);
    return true;
}

// --- integrity ------------------------------------------------------------------------------

namespace {

constexpr char kBriselBezAdrKzCodes[] = "G=Geschäftsstelle,P=Person";
constexpr char kBriselBezBezugKzCodes[] =
    "L=LV,P=Projektabsender,H=Auftraggeber am Projekt,B=Bieter,A=Auftraggeber in Vertrag,D=Dokument,"
    "K=Katdokument,V=Vertrag-Auftragnehmer,M=Material,G=Materialgruppen,R=Projektadressen,S=Systemabsender,"
    "T=Baustelle,O=Projektleiter";

// The object a role refers to by its kind: its table, database kind and the roles it allows.
struct TBriselBezObject {
    char Kz;
    TAvaDBFileTyp Kind;
    const TStdTBClassInfo* Class;
    const char* RoleCodes;
};
const TBriselBezObject kBriselBezObjects[] = {
    {'L', TAvaDBFileTyp::dfLV, &kTTbLVClass,
     "I=Interessent,B=Bieter,A=Auftraggeber, V=Auftragnehmer, F=ext.Planer,E=Vergabepruefstelle,T=Baustelle"},
    {'P', TAvaDBFileTyp::dfQProjekt, &kTTbQProjektClass, "P=P"},
    {'H', TAvaDBFileTyp::dfLV, &kTTbLVClass, "H=Auftraggeber am Projekt"},
    {'B', TAvaDBFileTyp::dfLV, &kTTbBieterClass, "B=B"},
    {'A', TAvaDBFileTyp::dfLvEx, &kTTbVertragClass, "A=Auftraggeber am Vertrag"},
    {'D', TAvaDBFileTyp::dfLV, &kTTbDokumentClass, "D=D"},
    {'K', TAvaDBFileTyp::dfKat, &kTTbKatDokumentClass, "K=K"},
    {'V', TAvaDBFileTyp::dfLvEx, &kTTbVertragClass, "V=Vertrag-Auftragnehmer"},
    {'M', TAvaDBFileTyp::dfKR, &kTTbMatRClass, "M=M"},
    {'G', TAvaDBFileTyp::dfKR, &kTTbPgClass, "G=G"},
    {'R', TAvaDBFileTyp::dfQProjekt, &kTTbQProjektClass, "R=R"},
    {'S', TAvaDBFileTyp::dfQProjekt, &kTTbQProjektClass, "S=S"},
    {'T', TAvaDBFileTyp::dfQProjekt, &kTTbQProjektClass, "T=T"},
    {'O', TAvaDBFileTyp::dfQProjekt, &kTTbQProjektClass, "O=O"},
};

}  // namespace

void TTbBriselBez::DoValidateRecord(IDataCheck* DataCheck, IAvaRecord* AAvaRecord, IAvaRecord*)
{
    TBriselBezRecord r;
    if (!DataCheck || !ReadCheckedRecord(AAvaRecord, r)) return;
    DataCheck->SetRecordId(r.Adr_ID);
    DataCheck->SetInfo("Bezug_Kz='" + std::string(1, r.Bezug_Kz) + "'");
    r.Adr_Kz = DataCheck->CheckCode("Adr_Kz", r.Adr_Kz, 'G', kBriselBezAdrKzCodes, "");
    r.Bezug_Kz = DataCheck->CheckCode("Bezug_Kz", r.Bezug_Kz, DK_FILL_CHAR, kBriselBezBezugKzCodes, "");
    if (!DataCheck->IsNullCode("Bezug_Kz", r.Bezug_Kz, DK_FILL_CHAR)) {
        const TBriselBezObject* object = nullptr;
        for (const TBriselBezObject& o : kBriselBezObjects)
            if (o.Kz == r.Bezug_Kz) object = &o;
        r.Bezug_ID = object ? DataCheck->CheckForeignKey("Bezug_ID", r.Bezug_ID, DK_L_NULL,
                                                         CoAvaDBType::Create(object->Kind).get(), object->Class)
                            : DK_L_NULL;
        if (!DataCheck->IsNullKey("Bezug_ID", r.Bezug_ID, DK_L_NULL))
            r.BezugTyp = DataCheck->CheckCode("BezugTyp", r.BezugTyp, DK_FILL_CHAR, object ? object->RoleCodes : "", "");
    }
    WriteCheckedRecord(AAvaRecord, r);
}

// --- routines -------------------------------------------------------------------------------

string255 BriselBezObjectKey(char aKind, const string255& aIdKey)
{
    std::string project;
    if (TProjectInfo* active = ProjectManager().ActiveProject())
        project = Utf8ToCp1252(active->ProjectData().Identifier());
    std::string key(1, aKind);
    key += ModulFormatKeyText(kBriselBezProjektKeyWidth, string255::FromBytes(project), 0).bytes();
    key += aIdKey.bytes();
    return string255::FromBytes(key);
}

bool DeleteAllBriselBez(char aFilterIndex, const string255& aFilterKey)
{
    if ((aFilterIndex != '1' && aFilterIndex != '2') || DeleteAllKeySelectsEverything(aFilterKey)) return true;
    TStdTbCore* table = StdTbCoreOf(gBriselBez);
    IStdDB* db = GlobalDb(TGlobalDbSlot::GlobalDbQOffice);
    if (!table || !db) return false;
    return TDeleteAllLoop<TStdTbCore>(db, table).Run(aFilterIndex, aFilterKey);
}

bool DeleteBriselBezOfProjekt(std::string_view aProjektKey)
{
    TStdTbCore* table = StdTbCoreOf(gBriselBez);
    IStdDB* db = GlobalDb(TGlobalDbSlot::GlobalDbQOffice);
    if (!table || !db) return false;
    // The walk and every delete are one unit of work.
    TDbWorkUnit unit(db);
    const ComPtr<IDatabaseLocker> locker = CoDatabaseLocker::Create(ComPtr<IStdDB>(db));
    const TDeleteAllRelease release(locker.get(), nullptr);

    // The project's key text without its padding: the walk takes every role whose key text
    // starts with it, the comparison below keeps the project's own.
    std::string project(ProjectKeyText(aProjektKey).bytes());
    project.erase(project.find_last_not_of(' ') + 1);
    std::vector<std::uint8_t> record(std::max<std::size_t>(sizeof(TBriselBezRecord),
                                                           static_cast<std::size_t>(std::max(table->TbRecLen(), 0))));
    // P as the role's field holds it: cut to the field's width, without padding blanks (a
    // longer project number still names its roles).
    const std::string_view stored = Trim(aProjektKey.substr(0, std::min<std::size_t>(aProjektKey.size(), kBriselBezProjektKeyWidth)));
    // Kind by kind: the roles of one kind are collected, then deleted, before the next kind's
    // are walked (the kinds' keys do not overlap, so the deletes are the same, in the same order).
    // The walks after the first deletes then read the records through the write's pages instead
    // of one read of the file per record.
    std::vector<string255> keys;
    bool result = true;
    for (const char kind : kProjectRoleKinds) {
        keys.clear();
        const string255 prefix = string255::FromBytes(std::string(1, kind) + project);
        for (string255 key = table->GetFirstKey(record.data(), '1', '1', prefix, true); !key.empty();
             key = table->GetNextKey(record.data(), '1', '1', prefix, true)) {
            TBriselBezRecord r;
            std::memcpy(static_cast<void*>(&r), record.data(), sizeof r);
            const std::string_view text = Trim(r.ProjektKey.bytes());
            if (text.empty() || text == stored) keys.push_back(key);
        }
        if (locker) locker->Lock();
        for (const string255& key : keys) {
            result = table->DeleteRec('1', key);
            TDbWorkUnit::Slice();
        }
    }
    return unit.End(result);
}

}  // namespace kw
