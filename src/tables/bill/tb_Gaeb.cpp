#include "bill/tb_Gaeb.h"

#include <algorithm>
#include <cstring>

#include "Files.h"
#include "QUtils_Modul.h"
#include "SameText.h"
#include "bill/tb_Lv.h"
#include "core/DeleteAllLoop.h"
#include "core/ForeignKeyChecks.h"
#include "core/RecordBytes.h"

namespace kw {

const TStdTBClassInfo kTTbGaebClass{"TTbGaeb", CreateTableOf<TTbGaeb>, TTbGaeb::InitRecordOf};

namespace {

constexpr TDeleteAllTable kGaebTable{&kTTbGaebClass, kTbGaebLetter, kLvDbRecLen, kTbGaebRecLen};

// The legacy record (5-byte header): a field sits this many bytes before its current place.
// The lengths of the legacy record after the step below 762 and after the step below 802.
constexpr std::int32_t kGaebLegacy762 = 898;
constexpr std::int32_t kGaebLegacy802 = 901;
// Up to version 801 a text of up to 20 characters sat at current offset 741.
constexpr std::size_t kOldCodeText = 741;
constexpr std::size_t kOldCodeTextMax = 20;

constexpr std::size_t kVorgabeAt = offsetof(TGaebRecord, Vorgabe);

// Writes the resource text into an empty Vorgabe of a record of aSize bytes.
void FillVorgabe(std::uint8_t* aRecord, std::int32_t aSize)
{
    if (!aRecord || aSize < static_cast<std::int32_t>(kVorgabeAt + sizeof(ShortString<14>))) return;
    if (aRecord[kVorgabeAt] != 0) return;
    ShortString<14> text;
    text.AssignBytes(std::string_view(cLoadStr(kGaebVorgabeText)).substr(0, 14));
    std::memcpy(aRecord + kVorgabeAt, &text, sizeof text);
}

// A length-prefixed text of at most aMax characters at aAt, its length byte clamped.
std::string TextAt(const std::uint8_t* aRecord, std::size_t aAt, std::size_t aMax)
{
    const std::size_t n = std::min<std::size_t>(aRecord[aAt], aMax);
    return std::string(reinterpret_cast<const char*>(aRecord + aAt + 1), n);
}
// Writes aText, cut to aMax characters, into the field of aMax + 1 bytes at aAt (rest zeroed).
void PutTextAt(std::uint8_t* aRecord, std::size_t aAt, std::size_t aMax, const std::string& aText)
{
    const std::size_t n = std::min(aText.size(), aMax);
    std::memset(aRecord + aAt, 0, aMax + 1);
    aRecord[aAt] = static_cast<std::uint8_t>(n);
    std::memcpy(aRecord + aAt + 1, aText.data(), n);
}

constexpr auto kGaebForeignKeys = MakeForeignKeys<TGaebRecord>({
    {"IdLv", TAvaDBFileTyp::dfLV, &kTTbLVClass, true},
});

// The position of FileName's extension (its last '.' behind the last folder separator or drive
// colon; names arrive in either separator form), npos without one.
std::size_t ExtensionAt(const std::string& FileName)
{
    const std::size_t dot = FileName.find_last_of("./\\:");
    return dot != std::string::npos && FileName[dot] == '.' ? dot : std::string::npos;
}

}  // namespace

void TTbGaeb::InitRecordOf(void* aDaten, std::int32_t aSize)
{
    TLayoutTable::InitRecordOf(aDaten, aSize);
    FillVorgabe(static_cast<std::uint8_t*>(aDaten), aSize);
}

string255 TTbGaeb::GetNewKey(void*, char, const string255& aKey) { return aKey; }

bool TTbGaeb::ValidateRecordAfterRead(const void*)
{
    // The record read is the table's own buffer.
    FillVorgabe(GetDbRecord(), GetTbVarRecLen());
    return true;
}

bool TTbGaeb::ValidateRecordBeforeUpdate(void* aDaten)
{
    FillVorgabe(static_cast<std::uint8_t*>(aDaten), kRecLen);
    return true;
}

bool TTbGaeb::Convert(std::int32_t aVersion)
{
    if (aVersion == kCurrencyConvertVersion || !GetDbRecord()) return true;
    {
        const ComPtr<IStdDB> db = Db();
        if (db && aVersion >= db->GetDBVersion()) return true;
    }
    // The stored length: what was read, else the record's own length field.
    std::int32_t stored = GetTbPhysRecLen();
    if (stored <= 0) stored = std::min(GetAt<std::int32_t>(GetDbRecord(), 0), GetTbVarRecLen());
    if (aVersion < 762 && stored < kGaebLegacy762) {
        if (GetTbVarRecLen() < kGaebLegacy762) SetTbVarRecLen(kGaebLegacy762);
        std::uint8_t* r = GetDbRecord();
        GrowLegacyRecord(r, stored, kGaebLegacy762);
        SetTbVarRecLen(kGaebLegacy762);
        for (std::size_t i = 0; i < 4; ++i) PutAt<std::int32_t>(r, Legacy(offsetof(TGaebRecord, Werte1)) + 4 * i, 0);
        r[Legacy(offsetof(TGaebRecord, Text2))] = 0;
        r[Legacy(offsetof(TGaebRecord, Text3))] = 0;
        r[Legacy(offsetof(TGaebRecord, Text4))] = 0;
        r[Legacy(offsetof(TGaebRecord, Schalter))] = 1;
        PutAt<std::int32_t>(r, Legacy(offsetof(TGaebRecord, Werte2)), 0);
        PutAt<std::int32_t>(r, Legacy(offsetof(TGaebRecord, Werte2)) + 4, 0);
        const std::size_t tail = Legacy(offsetof(TGaebRecord, Reserve4));
        std::memset(r + tail, 0, kGaebLegacy762 - tail);
        stored = kGaebLegacy762;
    }
    if (aVersion < 802) {
        if (GetTbVarRecLen() < kGaebLegacy802) SetTbVarRecLen(kGaebLegacy802);
        std::uint8_t* r = GetDbRecord();
        // Both old texts are taken before their bytes are cleared.
        const std::string first = TextAt(r, Legacy(offsetof(TGaebRecord, Text1)), 60);
        const bool hasSecond = stored > static_cast<std::int32_t>(Legacy(kOldCodeText));
        const std::string second = hasSecond ? TextAt(r, Legacy(kOldCodeText), kOldCodeTextMax) : std::string();
        GrowLegacyRecord(r, stored, kGaebLegacy802);
        std::memset(r + Legacy(kOldCodeText), 0, kGaebLegacy802 - Legacy(kOldCodeText));
        PutTextAt(r, Legacy(offsetof(TGaebRecord, Text1)), 60, second);
        PutTextAt(r, Legacy(offsetof(TGaebRecord, LangText)), 100, first);
        PutAt<std::int32_t>(r, 0, kGaebLegacy802);
        SetTbVarRecLen(kGaebLegacy802);
    }
    return true;
}

void TTbGaeb::DoValidateRecord(IDataCheck* DataCheck, IAvaRecord* AAvaRecord, IAvaRecord*)
{
    TGaebRecord r;
    if (!DataCheck || !ReadCheckedRecord(AAvaRecord, r)) return;
    DataCheck->SetRecordId(r.IdLv);
    CheckForeignKeys(DataCheck, reinterpret_cast<std::uint8_t*>(&r), kGaebForeignKeys);
    WriteCheckedRecord(AAvaRecord, r);
}

bool DeleteAllGaeb(char aIndex, const string255& aKey)
{
    return TDeleteAllLoop<TTbGaeb>(TGlobalDbSlot::GlobalDbLV, kGaebTable).Run(aIndex, aKey);
}

std::string RemoveS12Extension(const std::string& FileName)
{
    const std::size_t at = ExtensionAt(FileName);
    if (at != std::string::npos && SameText(std::string_view(FileName).substr(at), kS12Extension))
        return FileName.substr(0, at);
    return FileName;
}

std::string AddS12Extension(const std::string& FileName)
{
    if (FileName.empty()) return FileName;
    if (ExtensionAt(FileName) != std::string::npos && FileSearch(FileName) == 0) return FileName;
    return FileName + kS12Extension;
}

}  // namespace kw
