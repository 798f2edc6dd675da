// The probe table on the record-layout mechanism: its initial record, its record bytes and its
// keys as golden values, and the key fields decoded in place.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "ProbeDbTest.h"
#include "QUtils.h"
#include "RecordLayout.h"

namespace kw {
namespace {

using kwtest::TProbeRecord;

// Two uppercase digits per byte with one space between and none at the end, so 07 FD FF reads "07
// FD FF"; n = 0 gives an empty string.
std::string Hex(const std::uint8_t* p, std::size_t n)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string s;
    for (std::size_t i = 0; i < n; ++i) {
        if (i != 0) s += ' ';
        s += digits[p[i] >> 4];
        s += digits[p[i] & 15];
    }
    return s;
}

// The probe's fields (bytes 48 to 80) in the record buffer.
std::string FieldBytes(kwtest::TTbProbe* probe) { return Hex(probe->GetDbRecord() + 48, 32); }

using ProbeLayoutTest = ProbeDbTest;

TEST_F(ProbeLayoutTest, RecordBytesAndKeysOfTheProbe)
{
    const TProbeRecord initial = InitialRecord<TProbeRecord>();
    EXPECT_EQ(Hex(reinterpret_cast<const std::uint8_t*>(&initial) + 48, 32),
              "FF FF FF 7F FF FF FF 7F 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00");

    probe_->SetFields(7, -3, "Abc", 0x01020304);
    // Numbers lie low byte first: -3 is FD FF FF FF. The name takes the 20 bytes after the two
    // numbers, padded with zeros, and the payload the last four.
    EXPECT_EQ(FieldBytes(probe_),
              "07 00 00 00 FD FF FF FF 41 62 63 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 04 03 02 01");
    EXPECT_EQ(probe_->GetMaxIndex(), '2');
    // A number takes 11 characters in a key and the name 20, so index '2' has 11 + 20 = 31. Index
    // '3' lies past the highest one and gives length 0 and an empty key.
    EXPECT_EQ(probe_->GetLenIndex('1'), 11);
    EXPECT_EQ(probe_->GetLenIndex('2'), 31);
    EXPECT_EQ(probe_->GetLenIndex('3'), 0);
    EXPECT_EQ(probe_->KeyString('1').str(), "00000000007");
    // The sign counts among the 11 characters: '-' and ten digits. Unlike in the record, the name
    // is padded with blanks here.
    EXPECT_EQ(probe_->KeyString('2').str(), "-0000000003Abc" + std::string(17, ' '));
    EXPECT_EQ(probe_->KeyString('3').str(), "");

    // With a null group and an empty name the fill character covers the name's 20 places too, not
    // blanks.
    probe_->SetFields(DK_L_NULL, DK_L_NULL, "", 0);
    EXPECT_EQ(probe_->KeyString('1').str(), std::string(11, DK_FILL_CHAR));
    EXPECT_EQ(probe_->KeyString('2').str(), std::string(31, DK_FILL_CHAR));
}

// InitRec writes the header and the initial values of the field list; a field that does not fit
// in the current record length stays as the caller had it (A5).
TEST_F(ProbeLayoutTest, InitRecFillsTheFieldsThatFitWithTheirInitialValues)
{
    // Length 56 ends after the two numbers (48 + 8), so name and payload keep the caller's bytes;
    // at 48 no field fits.
    const struct {
        std::int32_t length;
        const char* fields;
    } cases[] = {
        {kwtest::kProbeRecLen,
         "FF FF FF 7F FF FF FF 7F 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"},
        {56, "FF FF FF 7F FF FF FF 7F A5 A5 A5 A5 A5 A5 A5 A5 A5 A5 A5 A5 A5 A5 A5 A5 A5 A5 A5 A5 A5 A5 A5 A5"},
        {48, "A5 A5 A5 A5 A5 A5 A5 A5 A5 A5 A5 A5 A5 A5 A5 A5 A5 A5 A5 A5 A5 A5 A5 A5 A5 A5 A5 A5 A5 A5 A5 A5"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.length);
        probe_->SetTbVarRecLen(c.length);
        // The buffer has the full size at each length, so a write past the current record length
        // shows up as a changed A5.
        std::uint8_t rec[kwtest::kProbeRecLen];
        std::memset(rec, 0xA5, sizeof rec);
        probe_->InitRec(rec);
        EXPECT_EQ(rec[4], 'P') << "the header follows";
        EXPECT_EQ(Hex(rec + 48, 32), c.fields);
    }
}

TEST_F(ProbeLayoutTest, KeyFieldsAreDecodedInPlace)
{
    struct Case {
        char index;
        std::string key;
        std::int32_t id, grp;
        std::string name;
    };
    // Index '1' sets only the id and index '2' only group and name; the other fields keep the
    // values set before. A key may be cut short: a missing name decodes as empty, and "0000" as
    // group 0.
    const Case cases[] = {
        {'1', "00000000042", 42, 3, "Abc"},
        {'2', "00000000005Xy" + std::string(18, ' '), 7, 5, "Xy"},
        {'2', "00000000005", 7, 5, ""},
        {'2', "0000", 7, 0, ""},
        {'2', std::string(31, DK_FILL_CHAR), 7, DK_L_NULL, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(1, c.index) + " " + c.key);
        // Set anew for each case, so that a field the key does not hold shows these values and not
        // the last case's.
        probe_->SetFields(7, 3, "Abc", 99);
        ASSERT_TRUE(probe_->SetKeyFields(c.index, string255::FromBytes(c.key)));
        EXPECT_EQ(probe_->Id(), c.id);
        EXPECT_EQ(probe_->Grp(), c.grp);
        EXPECT_EQ(probe_->Name(), c.name);
        EXPECT_EQ(probe_->Payload(), 99);
    }

    probe_->SetLastRecPos(0x0A0B0C0D);
    ASSERT_TRUE(probe_->SetKeyFields('0', {}));
    EXPECT_EQ(Hex(probe_->GetDbRecord(), 5), "0D 0C 0B 0A 50") << "the position, then the letter";
    EXPECT_FALSE(probe_->SetKeyFields('3', string255::FromBytes("1")));
}

}  // namespace
}  // namespace kw
