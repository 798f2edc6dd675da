#include "tb_Info.h"

#include <cstring>

namespace kw {

TTbInfo::TTbInfo(IStdDB* aDb) : TTbInfo(aDb, kTbInfoLetter, kTbInfoDbRecLen, kTbInfoRecLen) {}

TTbInfo::TTbInfo(IStdDB* aDb, char aTableTyp, std::int32_t VariantRecordSize, std::int32_t StaticRecordSize)
    : TStdTbCore(aDb, aTableTyp, VariantRecordSize, StaticRecordSize)
{
}

TStdTbCore* TTbInfo::CreateInstance(IStdDB* aDb, char aTableTyp, std::int32_t VariantRecordSize,
                                    std::int32_t StaticRecordSize)
{
    return new TTbInfo(aDb, aTableTyp, VariantRecordSize, StaticRecordSize);
}

std::int32_t TTbInfo::GetLenIndex(char aIndex) { return aIndex == '1' ? kTbInfoKeyLength : 0; }

string255 TTbInfo::KeyString(char aIndex)
{
    return aIndex == '1' ? string255::FromBytes(kTbInfoKey) : string255{};
}

bool TTbInfo::SetKeyFields(char aIndex, const string255& /*aKey*/)
{
    // The only key is constant; '0' carries the position in the first field.
    if (aIndex == '0') {
        const std::int32_t pos = GetLastRecPos();
        std::uint8_t bytes[4] = {static_cast<std::uint8_t>(pos), static_cast<std::uint8_t>(pos >> 8),
                                 static_cast<std::uint8_t>(pos >> 16), static_cast<std::uint8_t>(pos >> 24)};
        std::memcpy(GetDbRecord(), bytes, sizeof bytes);
    }
    return true;
}

t_DbInfo TTbInfo::Record()
{
    t_DbInfo info{};
    std::memcpy(&info, GetDbRecord(), sizeof info);
    return info;
}

void TTbInfo::SetRecord(const t_DbInfo& aRecord) { std::memcpy(GetDbRecord(), &aRecord, sizeof aRecord); }

}  // namespace kw
