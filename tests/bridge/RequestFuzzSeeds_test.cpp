// Replays the request parser's fuzz seeds through the fuzz entry, so every build runs them.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "TempDir.h"
#include "c_Norvane_Typen.h"
#include "request_fuzz.h"

namespace kw {
namespace {

TEST(RequestFuzzSeeds, ReplayThroughTheFuzzEntry) {
    // What some seeds must give, so a broken replay does not pass unseen. The seeds that are
    // not well-formed XML would name rfPositionen if they were read at all.
    const std::map<std::string, uint8_t> expected = {
        {"plain.xml", rfPositionen},      {"indented.xml", rfGarrowTree}, {"comment_between.xml", rfKataloge},
        {"nested.xml", rfSTLKTree},       {"two_roots.xml", rfNone},      {"doctype.xml", rfNone},
        {"doctype_external.xml", rfPositionen},
        {"repeated_attribute.xml", rfNone}, {"undeclared_entity.xml", rfNone}, {"comment_dashes.xml", rfNone},
        {"late_declaration.xml", rfNone}, {"control_character.xml", rfNone}, {"lone_surrogate.xml", rfNone},
    };
    size_t replayed = 0;
    for (const auto& entry : std::filesystem::directory_iterator(KW_REQUEST_CORPUS)) {
        SCOPED_TRACE(entry.path().string());
        const std::string bytes = kwtest::ReadFileBytes(entry.path().string());
        const uint8_t function = FuzzRequest(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
        const auto it = expected.find(entry.path().filename().string());
        if (it != expected.end()) {
            EXPECT_EQ(function, it->second);
        }
        ++replayed;
    }
    EXPECT_GE(replayed, expected.size());
}

}  // namespace
}  // namespace kw
