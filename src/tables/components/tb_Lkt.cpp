/*
 * Keeps the localities and their costs: keys, values filled in before a write, version checks,
 * integrity checks and the cascade that removes a locality. TTbLkt::DeleteRec resolves the given
 * key to one record, turns its Id into a key and passes that to the delete routines of the
 * dependent tables before the locality itself goes. The link tables are reached through two
 * pointers that stay null until their setters are called, and DeleteAllLktLinks does nothing
 * without both. The integrity checks copy a record, let IDataCheck return a value for each checked
 * field and store the copy back.
 */
#include "components/tb_Lkt.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "QUtils_Guid.h"
#include "QUtils_Modul.h"
#include "QUtils_Process.h"
#include "bill/tb_LvTeilmenge.h"
#include "c_AvaDBType.h"
#include "components/tb_Bauteil.h"
#include "components/tb_CtryRel.h"
#include "components/tb_FlriSum.h"
#include "components/tb_PB.h"
#include "components/tb_Variable.h"
#include "core/DeleteAllLoop.h"
#include "core/ForeignKeyChecks.h"
#include "core/OwnerCascade.h"
#include "core/RecordBytes.h"
#include "masterdata/Tb_MatR.h"
#include "projects/Tb_GruppenRechte.h"
#include "std_db.h"
#include "texts/tb_Dokument.h"
#include "texts/tb_Texte.h"

namespace kw {

const TStdTBClassInfo kTTbLktClass{"TTbLkt", CreateTableOf<TTbLkt>, TTbLkt::InitRecordOf};
const TStdTBClassInfo kTTbLktKostenClass{"TTbLktKosten", CreateTableOf<TTbLktKosten>, TTbLktKosten::InitRecordOf};

namespace {

constexpr TDeleteAllTable kLktKostenTable{&kTTbLktKostenClass, kTbLktKostenLetter, kTovanDbRecLen,
                                          TTbLktKosten::kRecLen};

// The locality texts' kinds on the text and supplement headers.
constexpr char kLktShortTextKind = 'K';
constexpr char kLktLongTextKind = 'L';
// The kind letter of a locality's documents, one-line texts and relations.
constexpr char kLktOwnerKind = 'O';
// The initial-record key: a lone fill character.
const string255 kInitialRecordKey = string255::FromBytes(std::string_view(&DK_FILL_CHAR, 1));

// The setters store the bare pointer and count no reference, so whoever registers a table must
// clear the pointer before that table goes away.
TStdTB* gLktLink = nullptr;
TStdTB* gLktLinkZiel = nullptr;

// The view points into s. A temporary may be passed only where the view is used up within the same
// full expression, as in the KeyOf calls below.
std::string_view Bytes(const string255& s) { return s.bytes(); }


// A run of aCount fill characters (a key part that is null).
std::string Fill(std::size_t aCount) { return std::string(aCount, DK_FILL_CHAR); }

}  // namespace

TStdTB* GlobalTbLktLink() { return gLktLink; }
TStdTB* GlobalTbLktLinkZiel() { return gLktLinkZiel; }
void SetGlobalTbLktLink(TStdTB* aTable) { gLktLink = aTable; }
void SetGlobalTbLktLinkZiel(TStdTB* aTable) { gLktLinkZiel = aTable; }

// --- localities -----------------------------------------------------------------------------

string255 TTbLkt::KeyString(char aIndex)
{
    const char index = static_cast<char>(aIndex & ~kKeyFromRecordFlag);
    // Only '5' and '6' are built here, because their text parts go through ModulFormatKeyText.
    // Other indexes, or a buffer without a complete record, get the inherited key.
    if ((index != '5' && index != '6') || !GetDbRecord() || RecordBytes() < sizeof(TLktRecord))
        return TLayoutTable::KeyString(aIndex);
    const TLktRecord r = Record();
    if (index == '6') return ModulFormatKeyText(30, string255::FromBytes(r.Bezeichnung.bytes()), 0);
    // Copied to a local variable so that the one-character view below has an address to point to.
    const char level = r.KzLevel;
    return KeyOf({Bytes(ModulFormatKeyText(3, string255::FromBytes(r.Kurz.bytes()), 0)), std::string_view(&level, 1)});
}

bool TTbLkt::ValidateRecordBeforeUpdate(void* aDaten)
{
    if (aDaten) {
        TLktRecord r;
        std::memcpy(static_cast<void*>(&r), aDaten, sizeof r);
        FillAmountCurrencies(RecordFields<TLktRecord>(), reinterpret_cast<std::uint8_t*>(&r), sizeof r,
                             FolderCurrency(*this), false);
        // Only an empty Guid is replaced, so a locality keeps the one it has through later
        // updates.
        if (TGuidEx::IsEmptyGuid(r.Guid.get())) r.Guid.set(TGuidEx::NewGuid());
        std::memcpy(aDaten, &r, sizeof r);
    }
    return true;
}

bool TTbLkt::DeleteRec(char aIndex, const string255& aFilterKey)
{
    // Only a key that names one locality reaches anything; its cascade then goes by its Id.
    TLktRecord r;
    if (!ReadNamedOwner(*this, aIndex, aFilterKey, r) || r.Id.get() == DK_L_NULL) return false;
    // From here on only the Id counts, so the cascade is the same whichever index named the
    // locality.
    const string255 key = IdKey(r.Id.get());
    // The first locality (the project) is never deleted.
    if (DeleteAllKeySelectsEverything(key) || ModulKeyToInteger(std::string(key.bytes())) == 1) return false;

    // Stands for a null number of 11 characters, the last part of the text keys below.
    const std::string n = Fill(11);
    // The dependents go first and the locality last. The results of these calls are not looked at,
    // so the return value speaks only for the locality's own record.
    DeleteAllVariable('2', KeyWith(key, kLktOwnerKind));
    DeleteAllFlriSum('1', key);
    DeleteAllPB('2', key);
    // The texts name the locality by its Id shifted into a range of their own; an Id whose
    // shifted value is no Integer any more has no texts.
    const std::int64_t id = KeyToInt(key, 11, 1);
    // Added in 64 bits, so the sum cannot wrap before it is compared with DK_L_NULL; the cast
    // below is reached only by values under that limit.
    const std::int64_t textRef = id + kLktTextRefOffset;
    if (id != DK_L_NULL && textRef < DK_L_NULL) {
        const string255 t = IdKey(static_cast<std::int32_t>(textRef));
        const string255 shortKey = KeyOf({Bytes(t), std::string_view(&kLktShortTextKind, 1), n});
        const string255 longKey = KeyOf({Bytes(t), std::string_view(&kLktLongTextKind, 1), n});
        DeleteAllTextHeader('2', shortKey);
        DeleteAllTextHeader('2', longKey);
        DeleteAllTextErgHeader('2', shortKey);
        DeleteAllTextErgHeader('2', longKey);
    }
    DeleteAllDokument('2', KeyWith(key, kLktOwnerKind), u' ', u' ');
    DeleteAllTexte('1', KeyWith(key, kLktOwnerKind));
    DeleteAllTeilmenge('3', key);
    UnlinkLvTeilmenge('3', key, DK_L_NULL, true);
    DeleteAllCtryRel('1', KeyWith(key, kLktOwnerKind));
    DeleteAllLktKosten('1', key);
    DeleteAllLktLinks('1', KeyWith(key, Bytes(ModulFormatKeyText(kLktLinkTextLength, kInitialRecordKey, 0))));
    // The base class is named on purpose: an unqualified call would enter this override again and
    // repeat the cascade.
    return TStdTbCore::DeleteRec('1', key);
}

bool TTbLkt::Convert(std::int32_t aVersion)
{
    // This number marks a separate currency pass, not a layout version, so it must be handled
    // before the version comparisons below.
    if (aVersion == kCurrencyConvertVersion) {
        ComPtr<IStdDB> db = Db();
        AssignAmountCurrencies(RecordFields<TLktRecord>(), GetDbRecord(), RecordBytes(), db.get());
        return true;
    }
    if (!GetDbRecord()) return true;
    {
        // A record at or above the database's version needs no upgrade. Without a database this
        // test is skipped and the oldest-version check alone decides.
        const ComPtr<IStdDB> db = Db();
        if (db && aVersion >= db->GetDBVersion()) return true;
    }
    if (aVersion < kLktOldestVersion) RefuseRecordVersion(aVersion, GetTbVarRecLen());
    return true;
}

// --- costs ----------------------------------------------------------------------------------

bool TTbLktKosten::ValidateRecordBeforeUpdate(void* aDaten)
{
    // Works directly in the caller's buffer, which must hold a whole TLktKostenRecord; null passes
    // without any change.
    if (aDaten)
        FillAmountCurrencies(RecordFields<TLktKostenRecord>(), static_cast<std::uint8_t*>(aDaten),
                             sizeof(TLktKostenRecord), FolderCurrency(*this), false);
    return true;
}

// --- integrity ------------------------------------------------------------------------------

namespace {

ComPtr<IAvaDBType> Kind(TAvaDBFileTyp aKind) { return CoAvaDBType::Create(aKind); }

constexpr char kLktRootHint[] = "\r\n      Hinweis: ZuLkt = DK_L_NULL-1 -> Id ist Root -> kein Fehler!";
constexpr char kLktZeilenartCodes[] =
    "0=Leer,1=Einfach,2=Doppelt,3=PA,4=Kommentar,5=ZSumme,6=HSumme,7=GSumme,9=Normal";
constexpr char kLktKzLevelCodes[] = "G=Projekt";
constexpr char kLktSatzArtCodes[] = "X= Deaktiviert";

}  // namespace

void TTbLkt::DoValidateRecord(IDataCheck* DataCheck, IAvaRecord* AAvaRecord, IAvaRecord* AAvaRecordPred)
{
    TLktRecord r;
    if (!ReadCheckedRecordWithId(DataCheck, AAvaRecord, AAvaRecordPred, r, &TLktRecord::Id)) return;
    const ComPtr<IAvaDBType> tovan = Kind(TAvaDBFileTyp::dfTovan);
    // The root carries kLktRoot in place of a parent's Id. That value names no parent to look up,
    // so the key check is skipped and a note is added to the info text.
    if (r.ZuLkt.get() == kLktRoot)
        DataCheck->SetInfo(DataCheck->GetInfo() + kLktRootHint);
    else
        r.ZuLkt = DataCheck->CheckForeignKey("ZuLkt", r.ZuLkt, DK_L_NULL, tovan.get(), &kTTbLktClass);
    r.IdGruppe = DataCheck->CheckForeignKey("IdGruppe", r.IdGruppe, DK_L_NULL, Kind(TAvaDBFileTyp::dfContro).get(),
                                            &kTTbGruppenRechteClass);
    r.Zeilenart = DataCheck->CheckCode("Zeilenart", r.Zeilenart, '9', kLktZeilenartCodes, "");
    r.KzLevel = DataCheck->CheckCode("KzLevel", r.KzLevel, ' ', kLktKzLevelCodes, "");
    const ComPtr<IAvaDBType> kr = Kind(TAvaDBFileTyp::dfKR);
    // The lookup runs only for a drawing that is set. The field has 16 bits and its own null
    // value, DK_I_NULL, hence the cast of the result.
    if (!DataCheck->IsNullKey("IdCAD.IdDrawing", r.IdDrawing.get(), DK_I_NULL))
        r.IdDrawing = static_cast<std::int16_t>(
            DataCheck->CheckForeignKey("IdCAD.IdDrawing", r.IdDrawing.get(), DK_I_NULL, kr.get(), &kTTbMatRClass));
    if (!DataCheck->IsNullKey("IdCAD.IdEntity", r.IdEntity, DK_L_NULL))
        r.IdEntity = DataCheck->CheckForeignKey("IdCAD.IdEntity", r.IdEntity, DK_L_NULL, kr.get(), &kTTbMatRClass);
    r.ReferenzLkt = DataCheck->CheckForeignKey("ReferenzLkt", r.ReferenzLkt, DK_L_NULL, tovan.get(), &kTTbLktClass);
    r.SatzArt = DataCheck->CheckCode("SatzArt", r.SatzArt, ' ', kLktSatzArtCodes, "");
    WriteCheckedRecord(AAvaRecord, r);
}

namespace {
constexpr auto kLktKostenForeignKeys = MakeForeignKeys<TLktKostenRecord>({
    {"IdLkt", TAvaDBFileTyp::dfTovan, &kTTbLktClass, true},
});
}  // namespace

void TTbLktKosten::DoValidateRecord(IDataCheck* DataCheck, IAvaRecord* AAvaRecord, IAvaRecord*)
{
    TLktKostenRecord r;
    if (!DataCheck || !ReadCheckedRecord(AAvaRecord, r)) return;
    DataCheck->SetRecordId(r.IdLkt);
    CheckForeignKeys(DataCheck, reinterpret_cast<std::uint8_t*>(&r), kLktKostenForeignKeys);
    WriteCheckedRecord(AAvaRecord, r);
}

// --- cascade routines -----------------------------------------------------------------------

bool DeleteAllLktKosten(char aIndex, const string255& aFilterKey)
{
    return TDeleteAllLoop<TTbLktKosten>(TGlobalDbSlot::GlobalDbTovan, kLktKostenTable).Run(aIndex, aFilterKey);
}

bool DeleteAllLktLinks(char aIndex, const string255& aKey)
{
    TStdTB* links = gLktLink;
    TStdTB* targets = gLktLinkZiel;
    // A key that would select every link is turned away, so a null or empty argument cannot clear
    // the whole table.
    if (aIndex != '1' || DeleteAllKeySelectsEverything(aKey) || !links || !targets) return false;
    TStdTbCore* core = StdTbCoreOf(links);
    TStdTbCore* targetCore = StdTbCoreOf(targets);
    if (!core || !targetCore) return false;

    // The links of the locality with the targets they name (each target once).
    std::vector<string255> keys;
    // The walk only collects. Deleting during it would change the index it is stepping through,
    // and a target can be judged only once all the locality's links are gone.
    std::vector<string255> named;
    // The extra byte keeps the buffer from being empty even when the record length is zero or
    // negative.
    std::vector<std::uint8_t> record(static_cast<std::size_t>(std::max(core->TbRecLen(), 0)) + 1, 0);
    // Offset of the target text's length byte; its characters start one byte later.
    constexpr std::size_t kTargetAt = 52;
    for (string255 key = core->GetFirstKey(record.data(), '1', '1', aKey, true); !key.empty();
         key = core->GetNextKey(record.data(), '1', '1', aKey, true)) {
        keys.push_back(key);
        // A record too short for the length byte is still deleted as a link but names no target.
        if (record.size() <= kTargetAt) continue;
        // The stored length is capped by the longest allowed text and by the room left in the
        // buffer, so a damaged length byte cannot lead past the end. With a buffer of 100 bytes at
        // most 47 characters are taken.
        const std::size_t length = std::min<std::size_t>({record[kTargetAt], kLktLinkTextLength,
                                                          record.size() - kTargetAt - 1});
        const string255 target =
            string255::FromBytes(std::string_view(reinterpret_cast<const char*>(record.data() + kTargetAt + 1), length));
        if (std::find(named.begin(), named.end(), target) == named.end()) named.push_back(target);
    }
    // Must be finished before the counts below, or the locality's own links would keep their
    // targets in use.
    for (const string255& key : keys) core->DeleteRec('1', key);
    for (const string255& target : named) {
        // The count on index '2' goes by target alone, not by locality, so a target that another
        // locality still links to is kept.
        const string255 targetKey = ModulFormatKeyText(kLktLinkTextLength, target, 0);
        // A key that selects everything would count every link and name no single target.
        if (DeleteAllKeySelectsEverything(targetKey)) continue;
        // A count that could not be read says nothing about the other links: the target stays.
        if (core->GetRecCount(nullptr, '2', targetKey) == 0 && core->LastError() == 0)
            targetCore->DeleteRec('1', targetKey);
    }
    return false;
}

}  // namespace kw
