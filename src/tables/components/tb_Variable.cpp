/*
 * Keeps the variables of the quantity determination consistent from key building to deletion,
 * upgrade and integrity check. Both delete methods resolve the caller's key to the variable's Id
 * key, remove dependent records under that key and then the record itself, inside one unit of work
 * and one write lock. The routines at the end feed those methods record by record through the
 * shared delete loop, which makes its tables from the class info defined here. During an upgrade,
 * Convert checks and cleans the record in its stored form, while ConvertRecord fills the field
 * that the newer layout added.
 */
#include "components/tb_Variable.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <string_view>
#include <cstring>
#include <vector>

#include "CommandLine.h"
#include "DbWorkUnit.h"
#include "QUtils_Modul.h"
#include "TestPoint.h"
#include "bill/tb_LvTeilmenge.h"
#include "c_AvaDBType.h"
#include "c_RcrdHeader.h"
#include "components/tb_Ansatz.h"
#include "components/tb_Bauteil.h"
#include "components/tb_Flri.h"
#include "components/tb_Lkt.h"
#include "components/tb_RebAnsatz.h"
#include "core/DbWriteLock.h"
#include "core/DeleteAllLoop.h"
#include "core/OwnerCascade.h"
#include "core/RecordBytes.h"
#include "masterdata/Tb_MatR.h"
#include "std_db.h"
#include "texts/tb_Texte.h"

namespace kw {
namespace {

constexpr TDeleteAllTable kVariableTable{&kTTbVariableClass, kTbVariableLetter, kTovanDbRecLen, TTbVariable::kRecLen};

// The stored record of versions 775 to 805: the legacy 5-byte header (a field sits 43 bytes
// before its place in the current layout) and no IdIntern.
constexpr std::int32_t kVariableLegacyLength =
    static_cast<std::int32_t>(offsetof(TVariableRecord, IdIntern) - kLegacyShift);

// The Id key of the variable aFilterKey selects on aIndex: the key itself on index '1', else
// the Id of the record read; empty when there is none, and also when the read failed (then
// OwnerReadFailed).
string255 VariableIdKey(TTbVariable& aTable, char aIndex, const string255& aFilterKey)
{
    // The callers ask OwnerReadFailed right after this function, so an error left by an earlier
    // call is cleared first.
    aTable.SetLastError(0);
    if (aIndex == '1') return IsOwnerIdKey(aIndex, aFilterKey, 11) ? aFilterKey : string255{};
    std::vector<std::uint8_t> buffer;
    if (!ReadNamedOwner(aTable, aIndex, aFilterKey, buffer) || buffer.size() < sizeof(TVariableRecord)) return {};
    const std::int32_t id = GetAt<std::int32_t>(buffer.data(), offsetof(TVariableRecord, Id));
    // A null Id gives the empty key, because a null key part is fill characters and would select
    // every dependent record.
    return id == DK_L_NULL ? string255{} : IdKey(id);
}

}  // namespace

const TStdTBClassInfo kTTbVariableClass{"TTbVariable", CreateTableOf<TTbVariable>, TTbVariable::InitRecordOf};

void CleanVariableName(ShortString<20>& aName)
{
    for (std::size_t i = 0; i < aName.size(); ++i) {
        // Where char is signed, byte 196 reads as -60 and would match no case; the cast prevents
        // that. The length never changes, since one byte replaces one byte: "Höhe%" becomes
        // "Hohe$".
        switch (static_cast<unsigned char>(aName[i])) {
        case '%': aName[i] = '$'; break;
        case 196: aName[i] = 'A'; break;
        case 214: aName[i] = 'O'; break;
        case 220: aName[i] = 'U'; break;
        case 228: aName[i] = 'a'; break;
        case 246: aName[i] = 'o'; break;
        case 252: aName[i] = 'u'; break;
        default: break;
        }
    }
}

string255 TTbVariable::KeyString(char aIndex)
{
    // The flag bit is masked off so that both forms of index '3' come here. Without a complete
    // record in the buffer the base builds the key.
    if ((aIndex & ~kKeyFromRecordFlag) != '3' || !GetDbRecord() || RecordBytes() < sizeof(TVariableRecord))
        return TLayoutTable::KeyString(aIndex);
    const TVariableRecord r = Record();
    // The parts must keep the order and widths of index '3' in kVariableKeys: 11 + 1 + 20 + 11 + 6
    // = 49 characters.
    std::string key(IdKey(r.IdBezug.get()).bytes());
    key += r.KzBezug;
    key += ModulFormatKeyText(20, string255::FromBytes(r.Name.bytes()), 0).bytes();
    key += IdKey(r.IdEntity.get()).bytes();
    key += SmallIntToKey(6, r.IdDrawing.get()).bytes();
    return string255::FromBytes(key);
}

string255 TTbVariable::GetNewKey(void* aDaten, char aIndex, const string255& aKey)
{
    if ((aIndex & ~kKeyFromRecordFlag) != '1') return aKey;
    return TLayoutTable::GetNewKey(aDaten, aIndex, aKey);
}

bool TTbVariable::DeleteRec(char aIndex, const string255& aFilterKey)
{
    if (!IsDeleteKey(*this, aIndex, aFilterKey)) return false;
    // The cascade and the variable's own delete are one unit of work (it locks this database too).
    TDbWorkUnit unit(Db().get());
    const TDbWriteLock lock(Db());
    TestPoint("Variable.DeleteCascade");
    // The Id key must be fetched before anything is deleted, since on the other indexes it is read
    // from the record itself.
    const string255 key = VariableIdKey(*this, aIndex, aFilterKey);
    // A failed read also yields an empty key. Going on would skip the cascade and delete the
    // variable while its dependents stay.
    if (OwnerReadFailed(*this)) return false;
    if (!DeleteAllKeySelectsEverything(key)) {
        DeleteAllTexte('1', KeyWith(key, 'V'));
        DeleteAllFlri('1', key);
        DeleteAllAnsatz('1', KeyWith(key, 'V'));
        // Formula lines mark a variable as owner with '0', not 'V', which in that table stands for
        // an owner of another kind. Variable 42 thus selects the lines with IdBezug 42 and KzBezug
        // '0'.
        DeleteAllRebAnsatz('2', KeyWith(key, '0'));
    }
    return unit.End(TStdTbCore::DeleteRec(aIndex, aFilterKey));
}

// Cascades through the catalogue routines to texts and Ansatz records; area data and formula
// lines, which DeleteRec also removes, are not touched.
bool TTbVariable::DeleteKatRec(char aIndex, const string255& aFilterKey)
{
    TDbWorkUnit unit(Db().get());
    const TDbWriteLock lock(Db());
    const string255 key = VariableIdKey(*this, aIndex, aFilterKey);
    if (OwnerReadFailed(*this)) return false;
    if (!DeleteAllKeySelectsEverything(key)) {
        DeleteAllKatTexte('1', KeyWith(key, 'V'));
        DeleteAllKatAnsatz('1', KeyWith(key, 'V'));
    }
    // The qualified call goes straight to the base. An unqualified DeleteRec would enter this
    // class's override and run the cascade of the non-catalogue variable.
    return unit.End(TStdTbCore::DeleteRec(aIndex, aFilterKey));
}

bool TTbVariable::Convert(std::int32_t aVersion)
{
    if (aVersion == kCurrencyConvertVersion || aVersion >= 806 || !GetDbRecord()) return true;
    const std::int32_t stored = std::min(GetAt<std::int32_t>(GetDbRecord(), 0), GetTbVarRecLen());
    // The accepted length is 106 - 43 = 63 bytes, the offset of IdIntern less the header shift.
    if (aVersion < kVariableOldestVersion || stored != kVariableLegacyLength) RefuseRecordVersion(aVersion, stored);
    if (ParamStr(1) != kVariableNameCleanParam) return true;
    // The record still has its short header here, so Name lies at 58 - 43 = 15. The 21 bytes
    // copied out and back are the length byte and 20 characters.
    std::uint8_t* name = GetDbRecord() + offsetof(TVariableRecord, Name) - kLegacyShift;
    ShortString<20> s;
    std::memcpy(static_cast<void*>(&s), name, sizeof s);
    CleanVariableName(s);
    std::memcpy(name, &s, sizeof s);
    return true;
}

bool TTbVariable::ConvertRecord(std::int32_t aVersion, IRcrdHeader* AOld, IRcrdHeader* ANew)
{
    if (!TStdTbCore::ConvertRecord(aVersion, AOld, ANew)) return false;
    if (aVersion < kVariableIdInternVersion && ANew && ANew->GetData() && TbRecLen() >= kRecLen) {
        // GetData points behind the header, while offsetof counts from the start of the record, so
        // the header length is subtracted. The length test before it keeps the write to bytes 106
        // to 109 inside the record.
        auto* record = static_cast<std::uint8_t*>(ANew->GetData()) - ANew->GetHeaderLen();
        PutAt<std::int32_t>(record, offsetof(TVariableRecord, IdIntern), DK_L_NULL);
    }
    return true;
}

// --- integrity ------------------------------------------------------------------------------

namespace {

// The owner tables of a variable by its kind.
struct TVariableOwner {
    char Kz;
    TAvaDBFileTyp Kind;
    const TStdTBClassInfo* Class;
};
// Pairs an owner kind with the database and table its IdBezug is looked up in; 'M' is the one kind
// outside dfTovan.
const TVariableOwner kVariableOwners[] = {
    {'B', TAvaDBFileTyp::dfTovan, &kTTbBauteilClass},
    {'O', TAvaDBFileTyp::dfTovan, &kTTbLktClass},
    {'T', TAvaDBFileTyp::dfTovan, &kTTbTeilmengeClass},
    {'M', TAvaDBFileTyp::dfLvEx, &kTTbLvTeilmengeClass},
};

constexpr char kVariableKzBezugCodes[] =
    "O=Lkt., B=Bauteil, T=Teilmenge, L=Teilleistung,LV-Position, M=LV-Teilmenge";
constexpr char kVariableTypCodes[] =
    "B=Bauteilmenge, A=Äußere Variable, P=Ausgabeparameter, E=Eingabevariable, D=DIN277, C=CadVariable, "
    "T=Teilleistungsmenge";
constexpr char kOwnerLostText[] = "ForeignKey: %s=%d ist DefaultValue. Hat aber einen Bezug(%s).";
// Has no place for a class name; Formatted still passes one, which snprintf ignores.
constexpr char kNoOwnerText[] = "ForeignKey: %s=%d ist nicht DefaultValue. Hat aber keinen Bezug.";

std::string Formatted(const char* aFormat, const char* aName, std::int32_t aValue, const char* aClass = "")
{
    char text[256];
    std::snprintf(text, sizeof text, aFormat, aName, aValue, aClass);
    return text;
}

}  // namespace

void TTbVariable::DoValidateRecord(IDataCheck* DataCheck, IAvaRecord* AAvaRecord, IAvaRecord* AAvaRecordPred)
{
    TVariableRecord r;
    if (!ReadCheckedRecordWithId(DataCheck, AAvaRecord, AAvaRecordPred, r, &TVariableRecord::Id)) return;
    // The kind is settled first because it decides which table IdBezug is checked against.
    r.KzBezug = DataCheck->CheckCode("KzBezug", r.KzBezug, DK_FILL_CHAR, kVariableKzBezugCodes, "");
    const TVariableOwner* owner = nullptr;
    for (const TVariableOwner& o : kVariableOwners)
        if (o.Kz == r.KzBezug) owner = &o;
    if (owner) {
        // Kept for the note, as the check may replace the reference with null. If component 17 is
        // not found for kind 'B', the note still shows 17, and the kind is then reset too.
        const std::int32_t before = r.IdBezug.get();
        r.IdBezug = DataCheck->CheckForeignKey("IdBezug", r.IdBezug, DK_L_NULL,
                                               CoAvaDBType::Create(owner->Kind).get(), owner->Class);
        if (r.IdBezug.get() == DK_L_NULL) {
            DataCheck->SetInfo(Formatted(kOwnerLostText, "IdBezug", before, owner->Class->ClassName));
            r.KzBezug = DK_FILL_CHAR;
            DataCheck->SetCorrected(true);
        }
    } else if (r.IdBezug.get() != DK_L_NULL) {
        // The note is written before the reference is cleared, so that it shows the old value.
        DataCheck->SetInfo(Formatted(kNoOwnerText, "IdBezug", r.IdBezug.get()));
        r.IdBezug = DK_L_NULL;
        DataCheck->SetCorrected(true);
    }
    r.Typ = DataCheck->CheckCode("Typ", r.Typ, ' ', kVariableTypCodes, "");
    const ComPtr<IAvaDBType> kr = CoAvaDBType::Create(TAvaDBFileTyp::dfKR);
    // The drawing number is 16 bits wide and has its own null, DK_I_NULL; the entity below uses
    // DK_L_NULL.
    r.IdDrawing = static_cast<std::int16_t>(
        DataCheck->CheckForeignKey("IdCAD.IdDrawing", r.IdDrawing.get(), DK_I_NULL, kr.get(), &kTTbMatRClass));
    r.IdEntity = DataCheck->CheckForeignKey("IdCAD.IdEntity", r.IdEntity, DK_L_NULL, kr.get(), &kTTbMatRClass);
    WriteCheckedRecord(AAvaRecord, r);
}

// --- cascade routines -----------------------------------------------------------------------

bool DeleteAllVariable(char aIndex, const string255& aFilterKey)
{
    return TDeleteAllLoop<TTbVariable>(TGlobalDbSlot::GlobalDbTovan, kVariableTable).Run(aIndex, aFilterKey);
}

bool DeleteAllKatVariable(char aIndex, const string255& aFilterKey)
{
    // Without this replacement the loop would call DeleteRec and run the wrong cascade for a
    // catalogue variable.
    return TDeleteAllLoop<TTbVariable>(TGlobalDbSlot::GlobalDbTovanKat, kVariableTable)
        .DeleteCall([](TTbVariable& t, char i, const string255& k) { return t.DeleteKatRec(i, k); })
        .Run(aIndex, aFilterKey);
}

}  // namespace kw
