#include "RecordKeys.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "QUtils.h"

namespace kw {
namespace {

template <class T>
T ReadField(const std::uint8_t* Record, std::uint32_t Offset)
{
    le<T> v;
    std::memcpy(&v, Record + Offset, sizeof v);
    return v.get();
}

template <class T>
void WriteField(std::uint8_t* Record, std::uint32_t Offset, T Value)
{
    const le<T> v(Value);
    std::memcpy(Record + Offset, &v, sizeof v);
}

// The text a text field holds: a short string up to its length (never beyond its capacity),
// a character field up to its first NUL.
std::string_view FieldText(const TKeyPart& p, const std::uint8_t* Record)
{
    const char* field = reinterpret_cast<const char*>(Record + p.Offset);
    if (p.FieldKind == TFieldKind::fkShortString) {
        const std::size_t len = std::min<std::size_t>(Record[p.Offset], p.FieldWidth - 1);
        return std::string_view(field + 1, len);
    }
    return std::string_view(field, strnlen(field, p.FieldWidth));
}

void SetFieldText(const TKeyPart& p, std::uint8_t* Record, std::string_view Text)
{
    std::uint8_t* field = Record + p.Offset;
    std::memset(field, 0, p.FieldWidth);
    const bool counted = p.FieldKind == TFieldKind::fkShortString;
    const std::size_t len = std::min<std::size_t>(Text.size(), counted ? p.FieldWidth - 1 : p.FieldWidth);
    if (counted) *field++ = static_cast<std::uint8_t>(len);
    // An empty view may carry no data pointer at all, which memcpy must never see.
    if (len != 0) std::memcpy(field, Text.data(), len);
}

// The text part of a key: empty when it starts with the fill character, without the blanks
// and fill characters that pad it.
std::string_view KeyTextPart(const string255& aKey, std::size_t Pos1, std::size_t Width)
{
    const std::string_view key = aKey.bytes();
    if (Pos1 - 1 >= key.size()) return {};
    std::string_view part = key.substr(Pos1 - 1, Width);
    if (part.empty() || part[0] == DK_FILL_CHAR) return {};
    const std::size_t last = part.find_last_not_of(std::string_view(" \x04", 2));
    return last == std::string_view::npos ? std::string_view() : part.substr(0, last + 1);
}

bool FitsRecord(const TKeyPart& p, std::size_t Size)
{
    return p.Kind == TKeyPartKind::kpConst || static_cast<std::size_t>(p.Offset) + p.FieldWidth <= Size;
}

// A key text as IntToKey, WordToKey, SmallIntToKey and StrToKey (trimmed, blank-padded, fill
// characters for an empty text) write its parts, appended in place and cut at the 255 bytes a
// key text holds.
class TKeyText {
public:
    void Append(const char* p, std::size_t n)
    {
        n = std::min(n, sizeof bytes_ - size_);
        if (n != 0) std::memcpy(bytes_ + size_, p, n);
        size_ += n;
    }
    void Repeat(char c, std::size_t n)
    {
        n = std::min(n, sizeof bytes_ - size_);
        std::memset(bytes_ + size_, c, n);
        size_ += n;
    }
    // At least Width characters: the sign first, then the digits with leading zeros.
    void Number(std::uint16_t Width, std::int64_t Value, bool IsNull)
    {
        if (IsNull) return Repeat(DK_FILL_CHAR, Width);
        const bool negative = Value < 0;
        auto magnitude = static_cast<std::uint32_t>(negative ? -Value : Value);
        char digits[16];
        std::size_t n = 0;
        do {
            digits[sizeof digits - ++n] = static_cast<char>('0' + magnitude % 10);
            magnitude /= 10;
        } while (magnitude != 0);
        const std::size_t digitsWidth = negative ? (Width > 0 ? Width - 1u : 0u) : Width;
        if (negative) Append("-", 1);
        if (n < digitsWidth) Repeat('0', digitsWidth - n);
        Append(digits + sizeof digits - n, n);
    }
    void Text(std::string_view Src, std::uint16_t Width)
    {
        const std::size_t len = std::min<std::size_t>(Width, kMaxKeyText);
        if (Src.empty() || Src[0] == DK_FILL_CHAR) return Repeat(DK_FILL_CHAR, len);
        std::string_view part = Src.substr(0, len);
        const std::size_t first = part.find_first_not_of(' ');
        if (first == std::string_view::npos) return Repeat(DK_FILL_CHAR, len);
        part = part.substr(first, part.find_last_not_of(' ') - first + 1);
        Append(part.data(), part.size());
        Repeat(' ', len - part.size());
    }
    string255 Result() const { return string255::FromBytes(std::string_view(bytes_, size_)); }

private:
    static constexpr std::size_t kMaxKeyText = 255;
    char bytes_[kMaxKeyText];
    std::size_t size_ = 0;
};

}  // namespace

string255 BuildRecordKey(std::span<const TKeyPart> Parts, const std::uint8_t* Record, std::size_t Size)
{
    // Built in place, without a string per part: walks and look-ups build a key per record.
    TKeyText key;
    for (const TKeyPart& p : Parts) {
        if (!FitsRecord(p, Size)) return {};
        switch (p.Kind) {
        case TKeyPartKind::kpNumber:
            switch (p.FieldKind) {
            case TFieldKind::fkSmallInt: {
                const std::int16_t v = ReadField<std::int16_t>(Record, p.Offset);
                key.Number(p.Width, v, v == DK_I_NULL);
                break;
            }
            case TFieldKind::fkWord: {
                const std::uint16_t v = ReadField<std::uint16_t>(Record, p.Offset);
                key.Number(p.Width, v, v == DK_W_NULL);
                break;
            }
            default: {
                const std::int32_t v = ReadField<std::int32_t>(Record, p.Offset);
                key.Number(p.Width, v, v == DK_L_NULL);
                break;
            }
            }
            break;
        case TKeyPartKind::kpText: key.Text(FieldText(p, Record), p.Width); break;
        case TKeyPartKind::kpChar: key.Append(reinterpret_cast<const char*>(Record + p.Offset), 1); break;
        case TKeyPartKind::kpConst: key.Append(p.Const, std::strlen(p.Const)); break;
        }
    }
    return key.Result();
}

bool DecodeRecordKey(std::span<const TKeyPart> Parts, const string255& aKey, std::uint8_t* Record, std::size_t Size)
{
    for (const TKeyPart& p : Parts)
        if (!FitsRecord(p, Size)) return false;
    std::size_t pos1 = 1;  // 1-based position of the part in the key
    for (const TKeyPart& p : Parts) {
        const auto pos = static_cast<std::uint16_t>(pos1);
        switch (p.Kind) {
        case TKeyPartKind::kpNumber:
            switch (p.FieldKind) {
            case TFieldKind::fkSmallInt: WriteField(Record, p.Offset, KeyToSmallInt(aKey, p.Width, pos)); break;
            case TFieldKind::fkWord: WriteField(Record, p.Offset, KeyToWord(aKey, p.Width, pos)); break;
            default: WriteField(Record, p.Offset, KeyToInt(aKey, p.Width, pos)); break;
            }
            break;
        case TKeyPartKind::kpText: SetFieldText(p, Record, KeyTextPart(aKey, pos1, p.Width)); break;
        case TKeyPartKind::kpChar: Record[p.Offset] = static_cast<std::uint8_t>(KeyCharAt(aKey, pos)); break;
        case TKeyPartKind::kpConst: break;
        }
        pos1 += p.Width;
    }
    return true;
}

}  // namespace kw
