// GUID text forms and the network drive map with an injected drive provider.
#include "QUtils_Guid.h"

#include <gtest/gtest.h>

#include "ConvertError.h"
#include "DriveProvider.h"
#include "Interfaces.h"

namespace kw {
namespace {

// Checks the GUID text forms against fixed vectors, malformed texts and random values, then the
// mapping between network shares and local roots. The drive tests first choose a provider (a fake
// one, or the default by setting none), then run QUtilsGuidInitialization to fill NetworkDriveMap,
// and only after that call the path functions. Provider and map are process-wide state, so the
// fixture resets both after each test.
GUID AllFF() {
    GUID g;
    g.Data1 = 0xFFFFFFFF;
    g.Data2 = g.Data3 = 0xFFFF;
    for (uint8_t& b : g.Data4) b = 0xFF;
    return g;
}

TEST(GuidEx, KnownVectors) {
    const GUID zero = TGuidEx::EmptyGuid();
    EXPECT_TRUE(TGuidEx::IsEmptyGuid(zero));
    EXPECT_EQ(TGuidEx::ToIfcGuid(zero), std::string(22, '0'));
    // 22 characters of 6 bits hold 132 bits, four more than a GUID has, so the first character
    // carries only two bits. With all bits set it is therefore '3', and the other 21 are '$', the
    // digit for 63.
    EXPECT_EQ(TGuidEx::ToIfcGuid(AllFF()), "3" + std::string(21, '$'));
    EXPECT_TRUE(TGuidEx::EqualGuids(TGuidEx::FromIfcGuid("3" + std::string(21, '$')), AllFF()));
    // Text order, not the in-memory little-endian layout: Data1 = 1 is the fourth byte.
    const GUID one = MakeGuid("{00000001-0000-0000-0000-000000000000}");
    // The first character's 2 bits and the next five characters' 30 bits cover exactly the 32 bits
    // of Data1, so the value 1 shows up in the sixth character.
    EXPECT_EQ(TGuidEx::ToIfcGuid(one), "000001" + std::string(16, '0'));
    const GUID mixed = MakeGuid("{0123abcd-4567-89ef-0a1b-2c3d4e5f6071}");
    EXPECT_EQ(TGuidEx::ToString(mixed), "{0123ABCD-4567-89EF-0A1B-2C3D4E5F6071}");
    EXPECT_EQ(TGuidEx::ToString36(mixed), "0123ABCD-4567-89EF-0A1B-2C3D4E5F6071");
    EXPECT_EQ(TGuidEx::ToString32(mixed), "0123ABCD456789EF0A1B2C3D4E5F6071");
    EXPECT_EQ(TGuidEx::ToQuotedString(mixed), "'{0123ABCD-4567-89EF-0A1B-2C3D4E5F6071}'");

    // Apart from the empty text, these have 38, 36, 32 and 22 characters, one zero GUID for each
    // accepted form.
    for (const char* text : {"", "{00000000-0000-0000-0000-000000000000}", "00000000-0000-0000-0000-000000000000",
                             "00000000000000000000000000000000", "0000000000000000000000"}) {
        EXPECT_TRUE(TGuidEx::IsEmptyGuid(TGuidEx::FromString(text))) << text;
    }
    EXPECT_TRUE(TGuidEx::EqualGuids(TGuidEx::FromString("0123abcd456789ef0a1b2c3d4e5f6071"), mixed));
}

TEST(GuidEx, RejectsBadTexts) {
    // The lengths 37, 21 and 23 lie next to valid ones. The texts with a G and the one with '!'
    // have a valid length, so it is their characters that must be refused.
    struct Case {
        std::string text;
    } cases[] = {
        {std::string(37, '0')}, {std::string(21, '0')}, {std::string(23, '0')}, {"x"},
        {"{0000000G-0000-0000-0000-000000000000}"}, {"0000000000000000000000000000000G"},
        {std::string(21, '0') + "!"},  // outside the IFC alphabet
    };
    for (const Case& c : cases) {
        try {
            TGuidEx::FromString(c.text);
            ADD_FAILURE() << "accepted " << c.text;
        } catch (const EConvertError& e) {
            EXPECT_EQ(e.Message(), "'" + c.text + "' is not a valid GUID value");
        }
    }
    EXPECT_THROW(TGuidEx::FromIfcGuid(""), EConvertError);  // only FromString maps "" to zero
}

TEST(GuidEx, RandomRoundTripsThroughEveryForm) {
    for (int i = 0; i < 200; ++i) {
        const GUID g = TGuidEx::NewGuid();
        // FromString is not told the form, so it has to recognise each of the four from the text
        // alone.
        for (const std::string& text : {TGuidEx::ToString(g), TGuidEx::ToString36(g), TGuidEx::ToString32(g),
                                        TGuidEx::ToIfcGuid(g)}) {
            ASSERT_TRUE(TGuidEx::EqualGuids(TGuidEx::FromString(text), g)) << text;
        }
    }
    EXPECT_NO_THROW(TGuidEx::SelfTest());
}

// One network drive: root "/mnt/x/" maps the share //server/share/.
class OneNetworkDrive : public IDriveProvider {
public:
    std::vector<std::string> LogicalDriveRoots() override { return {"/", "/mnt/x/", "/mnt/y/"}; }
    bool IsRemoteDrive(const std::string& root) override {
        return root == "/mnt/x/" || root == "/mnt/y/" || root.rfind("//", 0) == 0;
    }
    std::optional<std::string> UniversalName(const std::string& path) override {
        // "/mnt/x/" has 7 characters, so "/mnt/x/dir" becomes "//server/share/dir".
        if (path.rfind("/mnt/x/", 0) == 0) return "//server/share/" + path.substr(7);
        return std::nullopt;  // /mnt/y/ is remote but its name cannot be found
    }
};

class DriveMap : public ::testing::Test {
protected:
    void TearDown() override {
        // A provider that is a local of the test body is already destroyed here, so the pointer to
        // it is dropped before finalisation runs.
        SetDriveProvider(nullptr);
        QUtilsGuidFinalization();
    }
};

TEST_F(DriveMap, InjectedNetworkDrive) {
    OneNetworkDrive drives;
    SetDriveProvider(&drives);
    ASSERT_TRUE(QUtilsGuidInitialization());
    // The share is kept in upper case. "/" is not remote and gets no entry, while "/mnt/y/" keeps
    // one with nothing after the '='.
    EXPECT_EQ(NetworkDriveMap, (std::vector<std::string>{"/mnt/x/=//SERVER/SHARE/", "/mnt/y/="}));

    struct Case {
        const char* path;
        const char* mapped;
    } cases[] = {
        {"//SERVER/SHARE/dir/file", "/mnt/x/dir/file"},
        {"//server/share/dir/file", "/mnt/x/dir/file"},
        {"//SERVER/SHARE", "/mnt/x/"},
        {"//other/share/file", "//other/share/file"},
        {"/tmp/local", "/tmp/local"},
        {"", ""},
    };
    // The share matches in either case and also without its final slash, and the rest of the path
    // keeps its spelling. A path outside the mapped shares comes back unchanged.
    for (const Case& c : cases) EXPECT_EQ(UncToMappedDrivePath(c.path), c.mapped) << c.path;

    EXPECT_EQ(ExpandUncPath("/mnt/x/dir/file"), "//server/share/dir/file");
    EXPECT_EQ(ExpandUncPath("/tmp/local"), "/tmp/local");
    EXPECT_EQ(GetUniversalName("/mnt/x/a"), "//server/share/a");
    EXPECT_EQ(GetUniversalName("//any/thing"), "//any/thing");
    // For a local path the result is empty, whereas ExpandUncPath returns such a path as it was
    // given.
    EXPECT_EQ(GetUniversalName("/tmp/local"), "");
}

TEST_F(DriveMap, DefaultProviderHasNoNetworkDrives) {
    ASSERT_TRUE(QUtilsGuidInitialization());
    EXPECT_TRUE(NetworkDriveMap.empty());
    EXPECT_EQ(UncToMappedDrivePath("//SERVER/SHARE/dir"), "//SERVER/SHARE/dir");
    EXPECT_EQ(ExpandUncPath("/mnt/x/dir"), "/mnt/x/dir");
    EXPECT_EQ(GetUniversalName("/tmp"), "");
}

}  // namespace
}  // namespace kw
