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

}  // namespace

string255 BuildRecordKey(std::span<const TKeyPart> Parts, const std::uint8_t* Record, std::size_t Size)
{
    std::string key;
    for (const TKeyPart& p : Parts) {
        if (!FitsRecord(p, Size)) return {};
        switch (p.Kind) {
        case TKeyPartKind::kpNumber:
            switch (p.FieldKind) {
            case TFieldKind::fkSmallInt:
                key += SmallIntToKey(p.Width, ReadField<std::int16_t>(Record, p.Offset)).bytes();
                break;
            case TFieldKind::fkWord: key += WordToKey(p.Width, ReadField<std::uint16_t>(Record, p.Offset)).bytes(); break;
            default: key += IntToKey(p.Width, ReadField<std::int32_t>(Record, p.Offset)).bytes(); break;
            }
            break;
        case TKeyPartKind::kpText:
            key += StrToKey(AnsiString::FromBytes(FieldText(p, Record)), p.Width, 1, false).bytes();
            break;
        case TKeyPartKind::kpChar: key += static_cast<char>(Record[p.Offset]); break;
        case TKeyPartKind::kpConst: key += p.Const; break;
        }
    }
    return string255::FromBytes(key);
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
