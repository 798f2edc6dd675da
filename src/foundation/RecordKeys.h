// The indexes of a table declared once over its record's field list: per index the key parts
// (a number, a text, a character or a constant text, each with its width in the key) give the
// key length (GetLenIndex), the key text built from a record (KeyString), the in-place
// decoding of a key into the record's key fields (SetKeyFields) and the highest index
// (GetMaxIndex), all from one constexpr table. Stateless; any thread.
//
//     inline constexpr auto kAbzugKeys = MakeRecordKeys<TAbzugRecord>(
//         KeyIndex('1', KeyNumber("Id", 11)),
//         KeyIndex('2', KeyChar("KzBezug"), KeyNumber("IdBezug", 11), KeyChar("SubTyp"),
//                  KeyNumber("LfdNr", 6)));
//     static_assert(kAbzugKeys.LenIndex('2') == 19);
//
// Parts are written with the key helpers of QUtils: Integer, SmallInt and Word fields through
// IntToKey, SmallIntToKey and WordToKey (a null value becomes a run of DK_FILL_CHAR), texts
// through StrToKey (trimmed, padded with blanks; empty or blank gives fill characters),
// characters as they stand. Decoding reads them back with KeyToInt, KeyToSmallInt, KeyToWord
// and KeyCharAt; a text part that starts with DK_FILL_CHAR is the empty text, trailing blanks
// and fill characters are not part of it. A part beyond the end of a shorter key decodes as
// the null value (empty text, DK_FILL_CHAR).
//
// Index ids run '1', '2', ... without a gap; an unknown field name, a part on a field of the
// wrong kind or a key longer than 255 characters stops the build.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>

#include "RecordLayout.h"
#include "ShortString.h"

namespace kw {

enum class TKeyPartKind : std::uint8_t { kpNumber, kpText, kpChar, kpConst };

// One part of a key: where its field sits in the record and how many characters it takes.
struct TKeyPart {
    TKeyPartKind Kind = TKeyPartKind::kpConst;
    TFieldKind FieldKind = TFieldKind::fkBytes;
    std::uint32_t Offset = 0;
    std::uint32_t FieldWidth = 0;
    std::uint8_t Width = 0;
    const char* Const = nullptr;  // the text of a constant part
};

// The parts of one index inside the table's part array.
struct TIndexKeys {
    char Index = 0;
    std::uint8_t First = 0;
    std::uint8_t Count = 0;
    std::uint16_t Length = 0;
};

// A part as the index list names it, resolved against the record by MakeRecordKeys.
struct TKeyPartDecl {
    TKeyPartKind Kind;
    const char* Field;
    std::size_t Width;
};

template <std::size_t N>
struct TIndexDecl {
    char Index;
    std::array<TKeyPartDecl, N> Parts;
};

// The key parts: a number field written with Width digits, a text field padded to Width
// characters, a one-character code field, a constant text.
constexpr TKeyPartDecl KeyNumber(const char* Field, std::size_t Width) { return {TKeyPartKind::kpNumber, Field, Width}; }
constexpr TKeyPartDecl KeyText(const char* Field, std::size_t Width) { return {TKeyPartKind::kpText, Field, Width}; }
constexpr TKeyPartDecl KeyChar(const char* Field) { return {TKeyPartKind::kpChar, Field, 1}; }
constexpr TKeyPartDecl KeyConst(const char* Text)
{
    return {TKeyPartKind::kpConst, Text, std::string_view(Text).size()};
}

template <class... P>
constexpr TIndexDecl<sizeof...(P)> KeyIndex(char Index, P... Parts)
{
    return {Index, {Parts...}};
}

// The key text of aIndex's parts built from the record bytes; "" when the record is shorter
// than a part's field.
string255 BuildRecordKey(std::span<const TKeyPart> Parts, const std::uint8_t* Record, std::size_t Size);
// Decodes aKey into the fields of the parts; false when the record is shorter than a field.
bool DecodeRecordKey(std::span<const TKeyPart> Parts, const string255& aKey, std::uint8_t* Record, std::size_t Size);

// The flag of an index argument that asks for the key from the record; ignored by KeyString.
inline constexpr char kKeyFromRecordFlag = static_cast<char>(0x80);

template <std::size_t NI, std::size_t NP>
struct TRecordKeys {
    std::array<TIndexKeys, NI> Indexes{};
    std::array<TKeyPart, NP> Parts{};
    std::size_t RecordSize = 0;

    // The highest index id.
    constexpr char MaxIndex() const { return Indexes[NI - 1].Index; }
    // The key length of aIndex; 0 for an unknown index.
    constexpr std::int32_t LenIndex(char aIndex) const
    {
        const std::size_t i = Find(aIndex);
        return i < NI ? Indexes[i].Length : 0;
    }
    // The parts of aIndex; empty for an unknown index.
    constexpr std::span<const TKeyPart> PartsOf(char aIndex) const
    {
        const std::size_t i = Find(aIndex);
        return i < NI ? std::span<const TKeyPart>(Parts).subspan(Indexes[i].First, Indexes[i].Count)
                      : std::span<const TKeyPart>();
    }

    // The key of aIndex (the 0x80 flag ignored) from the record bytes; "" for an unknown index
    // or a record shorter than the layout.
    string255 KeyString(const std::uint8_t* Record, std::size_t Size, char aIndex) const
    {
        const std::span<const TKeyPart> parts = PartsOf(static_cast<char>(aIndex & ~kKeyFromRecordFlag));
        if (parts.empty() || Size < RecordSize) return {};
        return BuildRecordKey(parts, Record, Size);
    }

    // Writes the key fields of aIndex decoded from aKey into the record bytes in place; '0'
    // puts LastRecPos into the first four bytes. With the 0x80 flag nothing is written (the
    // key comes from the record). False for an unknown index or a record shorter than the
    // layout.
    bool SetKeyFields(std::uint8_t* Record, std::size_t Size, char aIndex, const string255& aKey,
                      std::int32_t LastRecPos) const
    {
        if (Size < RecordSize) return false;
        if (aIndex & kKeyFromRecordFlag) return true;
        if (aIndex == '0') {
            const le<std::int32_t> pos(LastRecPos);
            std::memcpy(Record, &pos, sizeof pos);
            return true;
        }
        const std::span<const TKeyPart> parts = PartsOf(aIndex);
        return !parts.empty() && DecodeRecordKey(parts, aKey, Record, Size);
    }

private:
    // The position of aIndex in Indexes; NI when unknown.
    constexpr std::size_t Find(char aIndex) const
    {
        std::size_t i = 0;
        while (i < NI && Indexes[i].Index != aIndex) ++i;
        return i;
    }
};

namespace detail {
// Called only where a check fails (see RecordLayout.h).
void RecordKeys_part_names_no_field_of_the_record();
void RecordKeys_number_part_on_a_field_that_is_no_Integer_SmallInt_or_Word();
void RecordKeys_text_part_on_a_field_that_is_no_text();
void RecordKeys_char_part_on_a_field_that_is_no_AnsiChar();
void RecordKeys_part_width_out_of_range();
void RecordKeys_index_ids_must_run_from_1_without_a_gap();
void RecordKeys_key_longer_than_255_characters();

constexpr TKeyPart ResolveKeyPart(std::span<const TFieldDesc> Fields, const TKeyPartDecl& d)
{
    TKeyPart p{};
    p.Kind = d.Kind;
    if (d.Width < 1 || d.Width > 255) RecordKeys_part_width_out_of_range();
    p.Width = static_cast<std::uint8_t>(d.Width);
    if (d.Kind == TKeyPartKind::kpConst) {
        p.Const = d.Field;
        return p;
    }
    const std::size_t at = FieldIndex(Fields, d.Field);
    if (at == Fields.size() || Fields[at].Count != 1) RecordKeys_part_names_no_field_of_the_record();
    const TFieldDesc f = Fields[at];
    p.FieldKind = f.Kind;
    p.Offset = f.Offset;
    p.FieldWidth = f.Width;
    switch (d.Kind) {
    case TKeyPartKind::kpNumber:
        if (f.Kind != TFieldKind::fkInteger && f.Kind != TFieldKind::fkSmallInt && f.Kind != TFieldKind::fkWord)
            RecordKeys_number_part_on_a_field_that_is_no_Integer_SmallInt_or_Word();
        break;
    case TKeyPartKind::kpText:
        if (f.Kind != TFieldKind::fkShortString && f.Kind != TFieldKind::fkChars)
            RecordKeys_text_part_on_a_field_that_is_no_text();
        break;
    case TKeyPartKind::kpChar:
        if (f.Kind != TFieldKind::fkChar) RecordKeys_char_part_on_a_field_that_is_no_AnsiChar();
        break;
    case TKeyPartKind::kpConst: break;
    }
    return p;
}
}  // namespace detail

// The key table of record R from its indexes, in the order '1', '2', ...
template <detail::DeclaredRecord R, std::size_t... N>
consteval TRecordKeys<sizeof...(N), (N + ... + 0)> MakeRecordKeys(const TIndexDecl<N>&... Indexes)
{
    static_assert(sizeof...(N) >= 1, "a table has at least index '1'");
    TRecordKeys<sizeof...(N), (N + ... + 0)> keys{};
    keys.RecordSize = sizeof(R);
    std::size_t index = 0;
    std::size_t part = 0;
    const auto add = [&](const auto& decl) {
        if (decl.Index != static_cast<char>('1' + index)) detail::RecordKeys_index_ids_must_run_from_1_without_a_gap();
        TIndexKeys& i = keys.Indexes[index++];
        i.Index = decl.Index;
        i.First = static_cast<std::uint8_t>(part);
        i.Count = static_cast<std::uint8_t>(decl.Parts.size());
        std::size_t length = 0;
        for (const TKeyPartDecl& d : decl.Parts) {
            keys.Parts[part] = detail::ResolveKeyPart(RecordFields<R>(), d);
            length += keys.Parts[part].Width;
            ++part;
        }
        if (length > 255) detail::RecordKeys_key_longer_than_255_characters();
        i.Length = static_cast<std::uint16_t>(length);
    };
    (add(Indexes), ...);
    return keys;
}

}  // namespace kw
