// The record-layout mechanism on a record that holds every kind of field a table layout uses:
// what the descriptors say about each field, the initial record as golden bytes, keys built
// from a record and decoded back into it.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "Interfaces.h"
#include "QUtils.h"
#include "RecordKeys.h"
#include "RecordLayout.h"

namespace kw {
// The sample records stay out of the anonymous namespace: their descriptors are used in parts.
namespace layout_test {

// The ordinals 0 to 2 go into the set field Flags, which takes one byte at offset 138.
enum class TSampleFlag : std::uint8_t { sfA, sfB, sfC };

// Both initial values are other than zero, so a nested record that was merely zeroed would show up
// in the golden bytes.
#define KW_TSAMPLEPART_FIELDS(F)                   \
    F(0, Kz, 'X', 0, char)                         \
    F(1, Nr, DK_W_NULL - 1, 0, le<std::uint16_t>)
KW_RECORD(TSamplePart, 3, KW_TSAMPLEPART_FIELDS);

// Each entry gives offset, name, initial value, flags and type. An offset must equal the sum of
// the widths before it: Name at 58 takes a length byte and ten characters, so Code starts at 69;
// two amounts of ten bytes lead from 83 to 103. A new or resized field therefore shifts the later
// offsets, the record length of 160 and the golden bytes in the tests below.
#define KW_TSAMPLERECORD_FIELDS(F)                                     \
    F(0, Header, 0, 0, TDbRecordHeader)                                \
    F(48, Id, DK_L_NULL, 0, le<std::int32_t>)                          \
    F(52, Lang, DK_I_NULL, 0, le<std::int16_t>)                        \
    F(54, LfdNr, DK_W_NULL, 0, le<std::uint16_t>)                      \
    F(56, Kz, DK_FILL_CHAR, 0, char)                                   \
    F(57, Aktiv, DK_B_NULL, kFieldProjectMarker, ByteBool)             \
    F(58, Name, "neu", 0, ShortString<10>)                             \
    F(69, Code, "", 0, CharArray<6>)                                   \
    F(75, Ust, -1.0, kFieldProjectMarker, le<double>)                  \
    F(83, Betraege, 0.0, kFieldAmount, std::array<t_WaeBetrag, 2>)      \
    F(103, IdWaehrung, -1, kFieldCurrencyMarker, le<std::int16_t>)     \
    F(105, Skonto, 0, 0, TCashDiscount)                                \
    F(122, Guid, 0, 0, LeGuid)                                         \
    F(138, Flags, 0, 0, TSet<TSampleFlag, 2>)                          \
    F(139, Part, 0, 0, TSamplePart)                                    \
    F(142, Werte, 1.5, 0, std::array<std::array<le<float>, 2>, 2>)     \
    F(158, Reserve1, 0xEE, 0, ByteArray<2>)
KW_RECORD(TSampleRecord, 160, KW_TSAMPLERECORD_FIELDS);

}  // namespace layout_test

namespace {

using layout_test::TSampleFlag;
using layout_test::TSamplePart;
using layout_test::TSampleRecord;

// What the descriptors make of each type: the kinds, the element counts of (nested) arrays and
// the widths the currency pass and the integrity checks step through.
constexpr std::span<const TFieldDesc> kSample = RecordFields<TSampleRecord>();
static_assert(kSample.size() == 17);
static_assert(kSample[0].Kind == TFieldKind::fkHeader && kSample[0].Width == 48);
// Both fields are two bytes wide, but signed and unsigned need separate kinds because their nulls
// differ: 0x7FFF and 0xFFFF.
static_assert(kSample[2].Kind == TFieldKind::fkSmallInt && kSample[3].Kind == TFieldKind::fkWord);
static_assert(kSample[4].Kind == TFieldKind::fkChar && kSample[5].Kind == TFieldKind::fkBoolean);
// The width of a ShortString includes its length byte, while the CharArray has none and is exactly
// six.
static_assert(kSample[6].Kind == TFieldKind::fkShortString && kSample[6].Width == 11);
static_assert(kSample[7].Kind == TFieldKind::fkChars && kSample[7].Width == 6);
static_assert(kSample[9].Kind == TFieldKind::fkAmount && kSample[9].Count == 2 && kSample[9].ElementWidth() == 10);
static_assert(kSample[11].Kind == TFieldKind::fkCashDiscount && kSample[12].Kind == TFieldKind::fkGuid);
static_assert(kSample[13].Kind == TFieldKind::fkSet && kSample[13].Width == 1);
static_assert(kSample[14].Kind == TFieldKind::fkRecord && kSample[14].Width == 3);
// Nested arrays are flattened: two by two floats count as four elements of four bytes.
static_assert(kSample[15].Kind == TFieldKind::fkSingle && kSample[15].Count == 4 && kSample[15].ElementWidth() == 4);
// The last field ends where the record ends, so no bytes trail behind the described ones.
static_assert(kSample[16].Kind == TFieldKind::fkBytes && kSample[16].End() == sizeof(TSampleRecord));
// An unknown name gives the number of fields, here 17, which is one past the last valid index.
// Callers have to compare before they use it as an index.
static_assert(kSample[FieldIndex(kSample, "IdWaehrung")].Offset == 103 && FieldIndex(kSample, "Missing") == 17);
static_assert((kSample[FieldIndex(kSample, "Betraege")].Flags & kFieldAmount) != 0);

// The key lengths are the sums of the part widths: 11 for '1', 1 + 6 + 6 = 13 for '2' and 1 + 8 +
// 6 + 11 = 26 for '3'. The constant "S" takes a place in the key but has no field behind it.
inline constexpr auto kSampleKeys = MakeRecordKeys<TSampleRecord>(
    KeyIndex('1', KeyNumber("Id", 11)),
    KeyIndex('2', KeyChar("Kz"), KeyNumber("Lang", 6), KeyNumber("LfdNr", 6)),
    KeyIndex('3', KeyConst("S"), KeyText("Name", 8), KeyText("Code", 6), KeyNumber("Id", 11)));
static_assert(kSampleKeys.MaxIndex() == '3');
static_assert(kSampleKeys.LenIndex('1') == 11 && kSampleKeys.LenIndex('2') == 13 && kSampleKeys.LenIndex('3') == 26);
// Index '0', the record position, and an id above the last index have no key text, hence length 0.
static_assert(kSampleKeys.LenIndex('0') == 0 && kSampleKeys.LenIndex('4') == 0);

std::string Hex(const void* p, std::size_t n)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string s;
    for (std::size_t i = 0; i < n; ++i) {
        const auto b = static_cast<const std::uint8_t*>(p)[i];
        if (i != 0) s += ' ';
        s += digits[b >> 4];
        s += digits[b & 15];
    }
    return s;
}

// The range is half open, so offsets can be taken straight from the field list: 48 to 58 covers Id
// up to and including Aktiv.
std::string Bytes(const TSampleRecord& r, std::size_t from, std::size_t to)
{
    return Hex(reinterpret_cast<const std::uint8_t*>(&r) + from, to - from);
}

TEST(RecordLayoutTest, InitialRecordHoldsEveryFieldsInitialValue)
{
    TSampleRecord r = InitialRecord<TSampleRecord>();
    EXPECT_EQ(Bytes(r, 0, 48), Hex(std::string(48, '\0').data(), 48)) << "the header is left to InitHeader";
    // Low byte first: Id 0x7FFFFFFF, Lang 0x7FFF, LfdNr 0xFFFF, then the fill character 04 and the
    // unknown state 7F.
    EXPECT_EQ(Bytes(r, 48, 58), "FF FF FF 7F FF 7F FF FF 04 7F");
    EXPECT_EQ(Bytes(r, 58, 75), "03 6E 65 75 00 00 00 00 00 00 00 00 00 00 00 00 00");
    EXPECT_EQ(Bytes(r, 75, 83), "00 00 00 00 00 00 F0 BF");
    // The initial value 0.0 covers the eight value bytes of an amount; the two bytes after them
    // start as FF FF. The last FF FF is IdWaehrung with -1.
    EXPECT_EQ(Bytes(r, 83, 105),
              "00 00 00 00 00 00 00 00 FF FF 00 00 00 00 00 00 00 00 FF FF FF FF");
    EXPECT_EQ(Bytes(r, 105, 139), Hex(std::string(34, '\0').data(), 34))
        << "cash discount (days rule 0), GUID and set start as zero bytes";
    // 58 is 'X' and FE FF is DK_W_NULL - 1. The 0 given for Part in the outer list plays no role.
    EXPECT_EQ(Bytes(r, 139, 142), "58 FE FF") << "a nested record takes its own field list's initial values";
    // 1.5 as a float is 0x3FC00000 and is set in all four nested elements; 0xEE fills both reserve
    // bytes.
    EXPECT_EQ(Bytes(r, 142, 160),
              "00 00 C0 3F 00 00 C0 3F 00 00 C0 3F 00 00 C0 3F EE EE");

    // A buffer shorter than the layout keeps the fields that do not fit.
    std::vector<std::uint8_t> shortBuffer(60, 0xAA);
    // Name would need bytes 58 to 68. With 60 bytes it is left out as a whole, so even 58 and 59
    // keep their AA.
    InitRecordFields(kSample, shortBuffer.data(), shortBuffer.size());
    EXPECT_EQ(Hex(shortBuffer.data() + 48, 12), "FF FF FF 7F FF 7F FF FF 04 7F AA AA");
}

TEST(RecordLayoutTest, GuidFieldKeepsTheWindowsByteOrder)
{
    LeGuid g{};
    EXPECT_TRUE(g.IsEmpty());
    g = MakeGuid("{00112233-4455-6677-8899-AABBCCDDEEFF}");
    // The first three groups are stored low byte first, the last eight bytes in the order of the
    // text.
    EXPECT_EQ(Hex(&g, sizeof g), "33 22 11 00 55 44 77 66 88 99 AA BB CC DD EE FF");
    EXPECT_TRUE(SameGuid(g.get(), MakeGuid("{00112233-4455-6677-8899-AABBCCDDEEFF}")));
    EXPECT_FALSE(g.IsEmpty());
}

// Fields without a parameter keep their initial values. The code may have at most six bytes, since
// it is copied by its own length; with six it fills the field and has no terminating zero.
TSampleRecord SampleWith(std::int32_t id, std::int16_t lang, std::uint16_t lfdNr, char kz, const char* name,
                         const char* code)
{
    TSampleRecord r = InitialRecord<TSampleRecord>();
    r.Id = id;
    r.Lang = lang;
    r.LfdNr = lfdNr;
    r.Kz = kz;
    r.Name = ShortString<10>::FromBytes(name);
    std::memset(r.Code, 0, sizeof r.Code);
    std::memcpy(r.Code, code, std::strlen(code));
    return r;
}

string255 KeyOf(const TSampleRecord& r, char index)
{
    std::uint8_t bytes[sizeof r];
    std::memcpy(bytes, &r, sizeof r);
    return kSampleKeys.KeyString(bytes, sizeof bytes, index);
}

TEST(RecordLayoutTest, KeysAreBuiltFromTheRecordsFields)
{
    struct Case {
        TSampleRecord record;
        char index;
        std::string key;
    };
    const std::string fill11(11, DK_FILL_CHAR);
    // Index '2' for -5 and 65534 is "A", "-00005" and "065534" in a row. Setting the high bit of
    // the index character gives the same key. Blank or empty texts become fill characters, and
    // "Schmidtchen" is cut to the eight places of its part. Indexes '4' and '0' give an empty key.
    const Case cases[] = {
        {SampleWith(42, 7, 3, 'A', "Meyer", "K1"), '1', "00000000042"},
        {SampleWith(42, 7, 3, 'A', "Meyer", "K1"), static_cast<char>('1' | 0x80), "00000000042"},
        {SampleWith(DK_L_NULL, 7, 3, 'A', "", ""), '1', fill11},
        {SampleWith(1, -5, 65534, 'A', "", ""), '2', "A-0000506553" "4"},
        {SampleWith(1, DK_I_NULL, DK_W_NULL, DK_FILL_CHAR, "", ""), '2', std::string(13, DK_FILL_CHAR)},
        {SampleWith(9, 0, 0, 'A', "Meyer", "K1"), '3', "SMeyer   K1    00000000009"},
        {SampleWith(9, 0, 0, 'A', "Schmidtchen", "  "), '3',
         "SSchmidtc" + std::string(6, DK_FILL_CHAR) + "00000000009"},
        {SampleWith(9, 0, 0, 'A', "\xE4rger", ""), '3', "S\xE4rger   " + std::string(6, DK_FILL_CHAR) + "00000000009"},
        // A sign takes a digit's place; a text loses its blanks, and one that starts with the
        // fill character is empty.
        {SampleWith(-2147483647, 7, 3, 'A', "", ""), '1', "-2147483647"},
        {SampleWith(-7, -32767, 0, 'A', "", ""), '2', "A-32767000000"},
        {SampleWith(9, 0, 0, 'A', "  ab ", "\x04z"), '3', "Sab      " + std::string(6, DK_FILL_CHAR) + "00000000009"},
        {SampleWith(9, 0, 0, 'A', "a", "b"), '4', ""},
        {SampleWith(9, 0, 0, 'A', "a", "b"), '0', ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(1, c.index) + " " + c.key);
        EXPECT_EQ(KeyOf(c.record, c.index).str(), c.key);
    }
    // A buffer shorter than the layout gives no key.
    const TSampleRecord r = SampleWith(42, 7, 3, 'A', "Meyer", "K1");
    // The Id for this key lies at 48 to 51, well inside the buffer, but one missing byte at the
    // end is enough for an empty result.
    EXPECT_EQ(kSampleKeys.KeyString(reinterpret_cast<const std::uint8_t*>(&r), sizeof r - 1, '1').str(), "");
}

TEST(RecordLayoutTest, SetKeyFieldsDecodesAKeyIntoTheRecordInPlace)
{
    struct Case {
        char index;
        std::string key;
        std::int32_t id;
        std::int16_t lang;
        std::uint16_t lfdNr;
        char kz;
        std::string name;
        std::string code;
    };
    // The record starts with id 5, lang 1, number 2, 'Z' and "old", so those values in a row mark
    // fields the index does not touch. In "B00" the Lang part is the shortened "00" and reads as
    // 0, while LfdNr lies behind the end and becomes null. Fill characters in a text part are
    // dropped, which leaves "AB" of the last key.
    const Case cases[] = {
        {'1', "00000000042", 42, 1, 2, 'Z', "old", "old"},
        {'1', std::string(11, DK_FILL_CHAR), DK_L_NULL, 1, 2, 'Z', "old", "old"},
        {'2', "A-0000506553" "4", 5, -5, 65534, 'A', "old", "old"},
        // A prefix: the parts beyond its end are null.
        {'2', "B00", 5, 0, DK_W_NULL, 'B', "old", "old"},
        {'2', "", 5, DK_I_NULL, DK_W_NULL, DK_FILL_CHAR, "old", "old"},
        {'3', "SMeyer   K1    00000000009", 9, 1, 2, 'Z', "Meyer", "K1"},
        {'3', "SMey", DK_L_NULL, 1, 2, 'Z', "Mey", ""},
        {'3', "S" + std::string(8, DK_FILL_CHAR) + "AB" + std::string(4, DK_FILL_CHAR), DK_L_NULL, 1, 2, 'Z', "", "AB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(1, c.index) + " " + c.key);
        TSampleRecord before = SampleWith(5, 1, 2, 'Z', "old", "old");
        std::uint8_t bytes[sizeof before];
        std::memcpy(bytes, &before, sizeof before);
        ASSERT_TRUE(kSampleKeys.SetKeyFields(bytes, sizeof bytes, c.index, string255::FromBytes(c.key), 0));
        TSampleRecord after;
        std::memcpy(&after, bytes, sizeof after);
        EXPECT_EQ(after.Id.get(), c.id);
        EXPECT_EQ(after.Lang.get(), c.lang);
        EXPECT_EQ(after.LfdNr.get(), c.lfdNr);
        EXPECT_EQ(after.Kz, c.kz);
        EXPECT_EQ(after.Name.str(), c.name);
        // Code has no terminator when all six places are used, so its length has to be bounded by
        // the field.
        EXPECT_EQ(std::string(after.Code, strnlen(after.Code, sizeof after.Code)), c.code);
        // The key fields all end before offset 75, where Ust begins.
        EXPECT_EQ(Bytes(after, 75, 160), Bytes(before, 75, 160)) << "fields outside the key stay";
        // The written key fields give the key back.
        if (c.key.size() == static_cast<std::size_t>(kSampleKeys.LenIndex(c.index))) {
            // A prefix cannot come back as it was: "B00" would be built as "B000000" and six fill
            // characters.
            EXPECT_EQ(KeyOf(after, c.index).str(), c.key);
        }
    }
}

TEST(RecordLayoutTest, SetKeyFieldsOfThePositionUnknownIndexesAndShortBuffers)
{
    TSampleRecord r = SampleWith(5, 1, 2, 'Z', "old", "old");
    std::uint8_t bytes[sizeof r];
    std::memcpy(bytes, &r, sizeof r);
    // Index '0' takes the position from the last argument, not from the key, and stores it low
    // byte first in the first four bytes of the record.
    ASSERT_TRUE(kSampleKeys.SetKeyFields(bytes, sizeof bytes, '0', {}, 0x01020304));
    EXPECT_EQ(Hex(bytes, 4), "04 03 02 01");
    const std::string unchanged = Hex(bytes, sizeof bytes);
    // From the record: nothing to decode.
    EXPECT_TRUE(kSampleKeys.SetKeyFields(bytes, sizeof bytes, static_cast<char>('1' | 0x80), {}, 0));
    EXPECT_FALSE(kSampleKeys.SetKeyFields(bytes, sizeof bytes, '4', string255::FromBytes("1"), 0));
    // The refusal comes before any write, although Id itself would fit into the shortened buffer.
    EXPECT_FALSE(kSampleKeys.SetKeyFields(bytes, sizeof bytes - 1, '1', string255::FromBytes("00000000001"), 0));
    // One comparison covers the three calls since the snapshot: the one that succeeds and the two
    // that are refused.
    EXPECT_EQ(Hex(bytes, sizeof bytes), unchanged);
}

}  // namespace
}  // namespace kw
