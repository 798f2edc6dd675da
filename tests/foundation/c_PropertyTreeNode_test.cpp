// The settings-tree node: read-only rules, the event, folder values and owned subtrees.
#include "c_PropertyTreeNode.h"

#include <gtest/gtest.h>

namespace kw {
namespace {

TEST(PropertyTreeNode, ReadOnlyRulesAndEvent) {
    std::string field = "/data";
    int asked = 0;
    std::string askedPath;
    // The handler tries to clear read-only and, for "/locked", to set it.
    auto handler = [&](TPropertyTreeNode*, const std::string& path, bool& ro) {
        ++asked;
        askedPath = path;
        // Written on each call, so the node's own read-only state is at risk of being cleared
        // here; the second case shows that it survives.
        ro = path == "/locked";
    };
    struct Case {
        void* link;
        TValueType type;
        bool aRO;
        const char* fieldText;
        bool readOnly;
        bool handlerAsked;
    } cases[] = {
        {nullptr, TValueType::vtString, false, "/data", true, true},    // unlinked: always read-only
        {&field, TValueType::vtString, true, "/data", true, true},      // the event cannot remove it
        {&field, TValueType::vtDirectory, false, "/data", false, true},
        {&field, TValueType::vtPickString, false, "/locked", true, true},  // the event can add it
        {&field, TValueType::vtNumber, false, "/locked", false, false},    // not asked for numbers
        {&field, TValueType::vtMemo, false, "/locked", false, false},
    };
    for (const Case& c : cases) {
        // The node is linked to this string by address, so the text has to be in place before
        // IsReadOnly reads it for the handler.
        field = c.fieldText;
        asked = 0;
        TPropertyTreeNode node(1, c.link, c.type, false, c.aRO, handler);
        EXPECT_EQ(node.IsReadOnly(), c.readOnly) << static_cast<int>(c.type) << " " << c.fieldText;
        EXPECT_EQ(asked > 0, c.handlerAsked) << static_cast<int>(c.type);
        // The unlinked case also asks the handler, but it has no linked text to compare the path
        // with.
        if (asked && c.link) {
            EXPECT_EQ(askedPath, c.fieldText);
        }
    }
    TPropertyTreeNode root(-1, nullptr, TValueType::vtNone, true, false);
    EXPECT_TRUE(root.IsReadOnly());
    EXPECT_FALSE(root.IsLinked());
}

TEST(PropertyTreeNode, OnlyFoldersCarryAValue) {
    std::string folder = "/old";
    TPropertyTreeNode dir(2, &folder, TValueType::vtDirectory, false, false);
    EXPECT_EQ(dir.Value(), "/old");
    dir.SetValue("/new");
    EXPECT_EQ(folder, "/new");

    std::string text = "5";
    TPropertyTreeNode number(3, &text, TValueType::vtNumber, false, false);
    // A number node reads as empty and ignores writes although it is linked, so the linked text
    // stays "5".
    EXPECT_EQ(number.Value(), "");
    number.SetValue("7");
    EXPECT_EQ(text, "5");
}

TEST(PropertyTreeNode, ClearFreesTheWholeSubtree) {
    // Outlives the nodes, which hold its address and raise it in their destructors.
    int destroyed = 0;
    struct Counting : TPropertyTreeNode {
        int* n;
        explicit Counting(int* counter) : TPropertyTreeNode(0, nullptr, TValueType::vtNone, false, false), n(counter) {}
        ~Counting() override { ++*n; }
    };
    TPropertyTreeNode root(-1, nullptr, TValueType::vtNone, true, false);
    // Builds group with two children, then adds a fourth node beside it. Add returns the new
    // child's index, hence 0 and 1 below.
    auto group = std::make_unique<Counting>(&destroyed);
    group->Add(std::make_unique<Counting>(&destroyed));
    group->Add(std::make_unique<Counting>(&destroyed));
    EXPECT_EQ(root.Add(std::move(group)), 0);
    EXPECT_EQ(root.Add(std::make_unique<Counting>(&destroyed)), 1);
    EXPECT_EQ(root.Items(0)->Count(), 2);
    // Only the two direct children are removed from the root by hand; the group takes its own two
    // along, which makes 2 + 2 = 4 destructor calls, while the root itself stays usable and empty.
    root.Clear();
    EXPECT_EQ(destroyed, 4);
    EXPECT_EQ(root.Count(), 0);
}

}  // namespace
}  // namespace kw
