// Path comparison: delimiters and a trailing delimiter normalised, then the bytes compared.
#include "SamePath.h"

#include <gtest/gtest.h>

namespace kw {
namespace {

TEST(SamePathTest, ComparesWholeNormalisedNames)
{
    struct Case {
        const char* a;
        const char* b;
        bool same;
    } cases[] = {
        {"/d/LV.QA", "/d/LV.QA", true},   {"/d/LV.QA", "\\d\\LV.QA", true}, {"/d/", "/d", true},
        {"/d/LV", "/d/LV2", false},       {"", "/d/LV", false},              {"/d/lv", "/d/LV", false},
        {"/", "/", true},                 {"", "", true},
    };
    for (const Case& c : cases) EXPECT_EQ(c.same, SamePath(c.a, c.b)) << c.a << " vs " << c.b;
}

}  // namespace
}  // namespace kw
