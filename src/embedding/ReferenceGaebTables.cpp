/*
 * Supplies the class records through which four exchange tables are created, and the key layout of
 * one index each for short texts and catalogue mappings. For such an index, GetLenIndex gives the
 * key's length, KeyString joins the record's fields into fixed-width parts, and SetKeyFields cuts
 * a key back into those fields. The three must agree on part order and widths, so a change to one
 * belongs in all. Other indexes go to TLayoutTable.
 */
#include "ReferenceGaebTables.h"

#include <string>

#include "QUtils.h"

namespace kw {

const TStdTBClassInfo kTTbCtlgDefinitionClass{"TTbCtlgDefinition", CreateTableOf<TTbCtlgDefinition>,
                                              TTbCtlgDefinition::InitRecordOf};
const TStdTBClassInfo kTTbShortTextClass{"TTbShortText", CreateTableOf<TTbShortText>, TTbShortText::InitRecordOf};
const TStdTBClassInfo kTTbCtlgMappingClass{"TTbCtlgMapping", CreateTableOf<TTbCtlgMapping>,
                                           TTbCtlgMapping::InitRecordOf};
const TStdTBClassInfo kTTbUpCompLabelClass{"TTbUpCompLabel", CreateTableOf<TTbUpCompLabel>,
                                           TTbUpCompLabel::InitRecordOf};

namespace {

constexpr std::uint16_t kIdWidth = 11;
constexpr std::uint16_t kRefTypeWidth = 1;
constexpr std::uint16_t kLanguageWidth = 6;
constexpr std::uint16_t kColumnWidth = 3;

std::string KeyText(const AnsiString& APart) { return std::string(APart.bytes()); }

// A one-byte field read back from its key part: 0 where the key ends before it.
std::uint8_t KeyToByte(const string255& aKey, std::uint16_t aWidth, std::uint16_t aStart)
{
    const std::int32_t v = KeyToInt(aKey, aWidth, aStart);
    return v == DK_L_NULL ? 0 : static_cast<std::uint8_t>(v);
}

// The kStdTbFromRecord bit may be set in the index character; masking it lets '1' match with or
// without the flag.
bool IsIndex(char aIndex, char aWanted) { return static_cast<char>(aIndex & ~kStdTbFromRecord) == aWanted; }

}  // namespace

std::int32_t TTbShortText::GetLenIndex(char aIndex)
{
    // 11 + 1 + 6 = 18 characters.
    return aIndex == '1' ? kIdWidth + kRefTypeWidth + kLanguageWidth : TLayoutTable::GetLenIndex(aIndex);
}

string255 TTbShortText::KeyString(char aIndex)
{
    if (!IsIndex(aIndex, '1')) return TLayoutTable::KeyString(aIndex);
    // Without a record, or with one shorter than the structure, the key is empty.
    if (!GetDbRecord() || RecordBytes() < sizeof(TShortText)) return {};
    const TShortText r = Record();
    return string255::FromBytes(KeyText(IntToKey(kIdWidth, r.IdRef)) +
                                KeyText(IntToKey(kRefTypeWidth, static_cast<std::int32_t>(r.RefType))) +
                                KeyText(SmallIntToKey(kLanguageWidth, r.IdLang)));
}

bool TTbShortText::SetKeyFields(char aIndex, const string255& aKey)
{
    if (aIndex != '1') return TLayoutTable::SetKeyFields(aIndex, aKey);
    if (!GetDbRecord() || RecordBytes() < sizeof(TShortText)) return false;
    TShortText r = Record();
    r.IdRef = KeyToInt(aKey, kIdWidth, 1);
    // Start positions count from 1: the id fills 1 to 11, the type is at 12 and the language
    // begins at 13.
    r.RefType = static_cast<TShortTextType>(KeyToByte(aKey, kRefTypeWidth, kIdWidth + 1));
    r.IdLang = KeyToSmallInt(aKey, kLanguageWidth, kIdWidth + kRefTypeWidth + 1);
    // The record was copied whole first, so fields outside the key keep their values.
    SetRecord(r);
    return true;
}

std::int32_t TTbCtlgMapping::GetLenIndex(char aIndex)
{
    // 3 + 11 = 14 characters, the column leading, so the id begins at position 4.
    return aIndex == '3' ? kColumnWidth + kIdWidth : TLayoutTable::GetLenIndex(aIndex);
}

string255 TTbCtlgMapping::KeyString(char aIndex)
{
    if (!IsIndex(aIndex, '3')) return TLayoutTable::KeyString(aIndex);
    if (!GetDbRecord() || RecordBytes() < sizeof(TCtlgMappingRecord)) return {};
    const TCtlgMappingRecord r = Record();
    return string255::FromBytes(KeyText(IntToKey(kColumnWidth, static_cast<std::int32_t>(r.Column))) +
                                KeyText(IntToKey(kIdWidth, r.Id)));
}

bool TTbCtlgMapping::SetKeyFields(char aIndex, const string255& aKey)
{
    if (aIndex != '3') return TLayoutTable::SetKeyFields(aIndex, aKey);
    // A missing or too short record is left untouched and reported as false.
    if (!GetDbRecord() || RecordBytes() < sizeof(TCtlgMappingRecord)) return false;
    TCtlgMappingRecord r = Record();
    r.Column = static_cast<TIntCtlgColumnType>(KeyToByte(aKey, kColumnWidth, 1));
    r.Id = KeyToInt(aKey, kIdWidth, kColumnWidth + 1);
    SetRecord(r);
    return true;
}

}  // namespace kw
