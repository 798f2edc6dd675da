#include "ReferenceLktLinkTables.h"

#include <string>

#include "QUtils_Modul.h"

namespace kw {

const TStdTBClassInfo kTTbLktLinkClass{"TTbLktLink", CreateTableOf<TTbLktLink>, TTbLktLink::InitRecordOf};
const TStdTBClassInfo kTTbLktLinkZielClass{"TTbLktLinkZiel", CreateTableOf<TTbLktLinkZiel>,
                                           TTbLktLinkZiel::InitRecordOf};

namespace {

string255 TargetKey(const ShortString<kLktLinkTextLength>& aText)
{
    return ModulFormatKeyText(kLktLinkTextLength, string255::FromBytes(aText.bytes()), 0);
}

}  // namespace

string255 TTbLktLink::KeyString(char aIndex)
{
    const char index = static_cast<char>(aIndex & ~kKeyFromRecordFlag);
    if ((index != '1' && index != '2') || !GetDbRecord() || RecordBytes() < sizeof(TLktLinkRecord))
        return TLayoutTable::KeyString(aIndex);
    const TLktLinkRecord r = Record();
    const std::string id(IdKey(r.IdLkt.get()).bytes());
    const std::string text(TargetKey(r.Ziel).bytes());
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
