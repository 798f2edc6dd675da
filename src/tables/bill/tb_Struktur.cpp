/*
 * Deletes structure entries together with what hangs at them, checks their links and converts the
 * index-'4' key to and from text. A delete by another index is turned into one by the entry's own
 * Id where the entry can be read, and only that path reaches the sections, descriptions and
 * measurements. The bulk delete sends its entries through the same cascade. The key object keeps
 * its five parts as numbers; the text is built or split on each access.
 */
#include "bill/tb_Struktur.h"

#include <algorithm>
#include <exception>
#include <vector>

#include "KWdebug.h"
#include "bill/tb_Aufmass.h"
#include "bill/tb_Gaeb.h"
#include "bill/tb_Lv.h"
#include "bill/tb_LvBeschr.h"
#include "bill/tb_LvBg.h"
#include "c_AvaDBType.h"
#include "core/DeleteAllLoop.h"
#include "core/OwnerCascade.h"

namespace kw {

const TStdTBClassInfo kTTbStrukturClass{"TTbStruktur", CreateTableOf<TTbStruktur>, TTbStruktur::InitRecordOf};

namespace {

constexpr TDeleteAllTable kStrukturTable{&kTTbStrukturClass, kTbStrukturLetter, kLvDbRecLen, kTbStrukturRecLen};

constexpr char kKzBgBeschrCodes[] =
    "B=Bereichsgruppe,H=Hinweistext,P=Normalposition,L=Leitbeschreibung,U=Unterbeschreibung,"
    "A=Ausführungsbeschreibung,E=Element einer Ausführungsbeschreibung,K=Bauteilbeschreibung,T=Vor-/Nachtext";

}  // namespace

bool TTbStruktur::DeleteRec(char aIndex, const string255& aFilterKey)
{
    if (!IsDeleteKey(*this, aIndex, aFilterKey)) return false;
    // True just for index '1' with the whole 11-character key; a shorter one, used as a prefix,
    // could also match other Ids.
    const bool byId = IsOwnerIdKey(aIndex, aFilterKey, kStrukturKeys.LenIndex('1'));
    if (!byId) {
        // Another index's key (or a part of an Id) is no prefix of what hangs at the entry: it
        // could reach unrelated records. The entry it names goes by its own Id instead (the
        // database deletes by that key only).
        std::int32_t id = DK_L_NULL;
        try {
            std::vector<std::uint8_t> entry;
            if (ReadNamedOwner(*this, aIndex, aFilterKey, entry))
                id = GetAt<std::int32_t>(entry.data(), offsetof(TStrukturRecord, IdBgBeschr));
            else if (OwnerReadFailed(*this))
                return false;
        } catch (const std::exception&) {
            // An exception counts as no entry found: the base delete then gets the caller's key
            // and nothing hanging at the entry is touched.
            id = DK_L_NULL;
        }
        // The second call arrives with index '1' and a full Id key, so it takes the cascade below
        // and does not come back here.
        return id != DK_L_NULL ? DeleteRec('1', IdKey(id)) : TStdTbCore::DeleteRec(aIndex, aFilterKey);
    }
    DeleteAllLvBg('1', aFilterKey);
    DeleteAllLvBeschr('1', aFilterKey);
    DeleteAllAufmass('2', aFilterKey);
    return TStdTbCore::DeleteRec(aIndex, aFilterKey);
}

void TTbStruktur::DoValidateRecord(IDataCheck* DataCheck, IAvaRecord* AAvaRecord, IAvaRecord* AAvaRecordPred)
{
    TStrukturRecord r;
    TStrukturRecord pred;
    if (!DataCheck || !ReadCheckedRecord(AAvaRecord, r) || !ReadCheckedRecord(AAvaRecordPred, pred)) return;
    const ComPtr<IAvaDBType> lv = CoAvaDBType::Create(TAvaDBFileTyp::dfLV);
    DataCheck->SetRecordId(r.IdBgBeschr);
    // IdBgBeschr is checked twice: here as the record's Id against the predecessor, below as a
    // reference to a section or description.
    r.IdBgBeschr = DataCheck->CheckId("IdBgBeschr", r.IdBgBeschr, pred.IdBgBeschr);
    r.IdLv = DataCheck->CheckForeignKey("IdLv", r.IdLv, DK_L_NULL, lv.get(), &kTTbLVClass);
    // The root value DK_L_NULL - 1 names no section, so it is not looked up; the hint is appended
    // to keep earlier info.
    if (r.ZuBg.get() == kStrukturRoot)
        DataCheck->SetInfo(DataCheck->GetInfo() + kStrukturRootHint);
    else
        r.ZuBg = DataCheck->CheckForeignKey("ZuBg", r.ZuBg, 0, lv.get(), &kTTbStrukturClass);
    // Chosen from the kind as stored, before CheckCode may replace it: 'B' looks among the
    // sections, any other character among the descriptions.
    const TStdTBClassInfo* target = r.KzBgBeschr == kStrukturSection ? &kTTbLvBgClass : &kTTbLvBeschrClass;
    r.IdBgBeschr = DataCheck->CheckForeignKey("IdBgBeschr", r.IdBgBeschr, r.IdBgBeschr, lv.get(), target);
    r.KzBgBeschr = DataCheck->CheckCode("KzBgBeschr", r.KzBgBeschr, 'P', kKzBgBeschrCodes, "KzBeschr");
    WriteCheckedRecord(AAvaRecord, r);
}

ComPtr<ITbStruktur_Index_4> TTbStruktur::Create_Index_4()
{
    return ComPtr<ITbStruktur_Index_4>(new TTbStruktur_Index_4);
}

HRESULT TTbStruktur_Index_4::QueryInterface(const GUID& riid, void** obj)
{
    if (obj && SameGuid(riid, ITbIndex::iid)) {
        auto* index = static_cast<ITbIndex*>(static_cast<ITbStruktur_Index_4*>(this));
        *obj = index;
        index->AddRef();
        return S_OK;
    }
    return TInterfacedImpl<ITbStruktur_Index_4>::QueryInterface(riid, obj);
}

string255 TTbStruktur_Index_4::GetRawRecord()
{
    // The order of the parts is that of index '4'; five parts of 11 characters give 55.
    AnsiString key = IntToKey(11, FIdLv);
    for (const std::int32_t part : {FZuBg, FSzBg, FZuPos, FSzPos}) key += IntToKey(11, part);
    KW_ASSERT(static_cast<std::int32_t>(key.size()) == GetRawLength(), kStrukturIndex4GetInvalidLength);
    return string255::From(key);
}

void TTbStruktur_Index_4::SetRawRecord(const string255& Value)
{
    KW_ASSERT(static_cast<std::int32_t>(Value.size()) <= GetRawLength(), kStrukturIndex4SetInvalidLength);
    // Positions count from 1: the parts start at 1, 12, 23, 34 and 45, and the last ends at 55.
    FIdLv = KeyToInt(Value, 11, 1);
    FZuBg = KeyToInt(Value, 11, 12);
    FSzBg = KeyToInt(Value, 11, 23);
    FZuPos = KeyToInt(Value, 11, 34);
    FSzPos = KeyToInt(Value, 11, 45);
}

ComPtr<ITbIndex> TTbStruktur_Index_4::Clone()
{
    auto* copy = new TTbStruktur_Index_4;
    copy->FIdLv = FIdLv;
    copy->FZuBg = FZuBg;
    copy->FSzBg = FSzBg;
    copy->FZuPos = FZuPos;
    copy->FSzPos = FSzPos;
    return ComPtr<ITbIndex>(static_cast<ITbIndex*>(static_cast<ITbStruktur_Index_4*>(copy)));
}

bool DeleteAllStruktur(char aIndex, const string255& aKey)
{
    // The entries go by their section or description; on another index than that one as one
    // batch, the write lock held once when it is long.
    TDeleteAllLoop<TTbStruktur> loop(TGlobalDbSlot::GlobalDbLV, kStrukturTable);
    if (aIndex != '1') loop.Batch();
    return loop.Run(aIndex, aKey);
}

}  // namespace kw
