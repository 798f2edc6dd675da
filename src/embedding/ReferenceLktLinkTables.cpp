/*
 * Converts between keys and records of the link and target tables, keeping a text part that is
 * only a fill character. SetKeyFields lets the base class fill the record from a key and then puts
 * that character back; KeyString builds the key from the current record again. Other indexes and
 * records that are too short get the base class's result.
 */
#include "ReferenceLktLinkTables.h"

#include <string>

#include "QUtils_Modul.h"

namespace kw {

const TStdTBClassInfo kTTbLktLinkClass{"TTbLktLink", CreateTableOf<TTbLktLink>, TTbLktLink::InitRecordOf};
const TStdTBClassInfo kTTbLktLinkZielClass{"TTbLktLinkZiel", CreateTableOf<TTbLktLinkZiel>,
                                           TTbLktLinkZiel::InitRecordOf};

namespace {

// Shared by both tables, so the text part of a link's key equals the target's key for the same
// text.
string255 TargetKey(const ShortString<kLktLinkTextLength>& aText)
{
    return ModulFormatKeyText(kLktLinkTextLength, string255::FromBytes(aText.bytes()), 0);
}

// A text key part from aAt that is missing or led by the fill character: the text becomes that
// one character (its key text then starts with it).
template <class TRecord>
void KeepFillText(TRecord& r, const string255& aKey, std::size_t aAt)
{
    const std::string_view key = aKey.bytes();
    if (key.size() > aAt && key[aAt] != DK_FILL_CHAR) return;
    r.Ziel.AssignBytes(std::string(1, DK_FILL_CHAR));
}

}  // namespace

bool TTbLktLink::SetKeyFields(char aIndex, const string255& aKey)
{
    if (!TLayoutTable::SetKeyFields(aIndex, aKey)) return false;
    const char index = static_cast<char>(aIndex & ~kKeyFromRecordFlag);
    if ((index != '1' && index != '2') || RecordBytes() < sizeof(TLktLinkRecord)) return true;
    TLktLinkRecord r = Record();
    // In index '1' the text follows the 11 digits of IdLkt, so a key of just those digits has no
    // text part and Ziel becomes the fill character.
    KeepFillText(r, aKey, index == '1' ? 11 : 0);
    SetRecord(r);
    return true;
}

bool TTbLktLinkZiel::SetKeyFields(char aIndex, const string255& aKey)
{
    if (!TLayoutTable::SetKeyFields(aIndex, aKey)) return false;
    if (static_cast<char>(aIndex & ~kKeyFromRecordFlag) != '1' || RecordBytes() < sizeof(TLktLinkZielRecord))
        return true;
    TLktLinkZielRecord r = Record();
    KeepFillText(r, aKey, 0);
    SetRecord(r);
    return true;
}

string255 TTbLktLink::KeyString(char aIndex)
{
    const char index = static_cast<char>(aIndex & ~kKeyFromRecordFlag);
    if ((index != '1' && index != '2') || !GetDbRecord() || RecordBytes() < sizeof(TLktLinkRecord))
        return TLayoutTable::KeyString(aIndex);
    const TLktLinkRecord r = Record();
    const std::string id(IdKey(r.IdLkt.get()).bytes());
    const std::string text(TargetKey(r.Ziel).bytes());
    // The order must match kLktLinkKeys, since SetKeyFields looks for the text at these same
    // places.
    return string255::FromBytes(index == '1' ? id + text : text + id);
}

string255 TTbLktLinkZiel::KeyString(char aIndex)
{
    const char index = static_cast<char>(aIndex & ~kKeyFromRecordFlag);
    if (index != '1' || !GetDbRecord() || RecordBytes() < sizeof(TLktLinkZielRecord))
        return TLayoutTable::KeyString(aIndex);
    return TargetKey(Record().Ziel);
}

}  // namespace kw
