#include "core/OwnerCascade.h"

#include <algorithm>
#include <cstdint>
#include <string_view>

#include "c_StdTbCore.h"

namespace kw {
namespace {

constexpr char kFill = static_cast<char>(DK_FILL_CHAR);

// The value of a chunk of decimal digits only (at most 18), or -1 for any other chunk.
std::int64_t DigitsValue(std::string_view aChunk)
{
    if (aChunk.empty() || aChunk.size() > 18) return -1;
    std::int64_t value = 0;
    for (const char c : aChunk) {
        if (c < '0' || c > '9') return -1;
        value = value * 10 + (c - '0');
    }
    return value;
}

// True when aChunk is a whole number part as the key writes it, not the null value.
bool IsWrittenNumber(const TKeyPart& aPart, std::string_view aChunk)
{
    // The common case without a round trip through the text: a chunk of digits below the null
    // value of its field reads back as a value the key writes as the same digits (a number
    // key is zero-padded to its width). Anything else takes the round trip.
    const std::int64_t digits = DigitsValue(aChunk);
    const std::int64_t below = aPart.FieldKind == TFieldKind::fkSmallInt ? DK_I_NULL
                               : aPart.FieldKind == TFieldKind::fkWord   ? DK_W_NULL
                                                                         : DK_L_NULL;
    if (digits >= 0 && digits < below) return true;
    const string255 chunk = string255::FromBytes(aChunk);
    const auto width = static_cast<std::uint16_t>(aPart.Width);
    switch (aPart.FieldKind) {
    case TFieldKind::fkSmallInt: {
        const std::int16_t v = KeyToSmallInt(chunk, width, 1);
        return v != DK_I_NULL && SmallIntToKey(width, v).bytes() == aChunk;
    }
    case TFieldKind::fkWord: {
        const std::uint16_t v = KeyToWord(chunk, width, 1);
        return v != DK_W_NULL && WordToKey(width, v).bytes() == aChunk;
    }
    default: {
        const std::int32_t v = KeyToInt(chunk, width, 1);
        return v != DK_L_NULL && IntToKey(width, v).bytes() == aChunk;
    }
    }
}

}  // namespace

bool KeySelectsOneOwner(std::span<const TKeyPart> aParts, const string255& aKey)
{
    std::string_view key = aKey.bytes();
    if (key.empty() || key[0] == kFill) return false;
    const std::size_t fill = key.find(kFill);
    if (fill != std::string_view::npos) {
        if (key.find_first_not_of(kFill, fill) != std::string_view::npos) return false;
        key = key.substr(0, fill);
    }
    if (aParts.empty()) return true;
    bool owner = false;
    std::size_t at = 0;
    for (const TKeyPart& part : aParts) {
        if (at >= key.size()) break;
        const std::string_view chunk = key.substr(at, part.Width);
        switch (part.Kind) {
        case TKeyPartKind::kpNumber:
            if (chunk.size() < part.Width || !IsWrittenNumber(part, chunk)) return false;
            owner = true;
            break;
        case TKeyPartKind::kpText: owner = true; break;
        case TKeyPartKind::kpConst:
            if (std::string_view(part.Const).substr(0, chunk.size()) != chunk) return false;
            break;
        case TKeyPartKind::kpChar: break;
        }
        at += part.Width;
    }
    return owner;
}

bool IsDeleteKey(TStdTbCore& aTable, char aIndex, const string255& aKey)
{
    const std::string_view key = aKey.bytes();
    if (key.empty()) return false;
    // A null first part is a key only as a whole key (the engine would end a shorter one there).
    const char index = static_cast<char>(aIndex & ~kStdTbFromRecord);
    if (key[0] == kFill && static_cast<std::int32_t>(key.size()) < aTable.GetLenIndex(index)) return false;
    return aTable.KeyReadsBack(aIndex, aKey);
}

bool ReadNamedOwner(TStdTbCore& aTable, char aIndex, const string255& aKey, std::vector<std::uint8_t>& aRecord)
{
    aTable.SetLastError(0);
    if (!IsDeleteKey(aTable, aIndex, aKey)) return false;
    const char index = static_cast<char>(aIndex & ~kStdTbFromRecord);
    if (aTable.GetRecCount(nullptr, index, aKey) != 1) return false;
    aRecord.assign(static_cast<std::size_t>(std::max(aTable.TbRecLen(), aTable.GetTbVarRecLen())), 0);
    if (aTable.GetRec(aRecord.data(), index, aKey) == 0) return true;
    // Counted but not read: a failed read, never an owner that is not there.
    const ComPtr<IStdDB> db = aTable.Db();
    const std::int32_t code = db ? db->GetError() : 0;
    aTable.SetLastError(code != 0 ? code : DKE_NoRecordFound);
    return false;
}

bool OwnerReadFailed(TStdTbCore& aTable)
{
    return aTable.LastError() != 0;
}

}  // namespace kw
