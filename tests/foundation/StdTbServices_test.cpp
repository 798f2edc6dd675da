// The table registry the embedding program assigns: lookups before it is set find nothing.
#include <gtest/gtest.h>

#include "StdTbServices.h"

namespace kw {
// The record interface belongs to the project data; this test only passes pointers along.
struct IAvaRecord : IInterface {};
}  // namespace kw

using namespace kw;

namespace {

// Registry entry stub that carries just a letter, so a test can tell which lookup produced the
// item it received. The table class and the created table stay null.
class FakeItem : public TInterfacedImpl<IRegisterTableProviderItem> {
public:
    explicit FakeItem(char letter) : letter_(letter) {}
    std::int32_t RecordLength() override { return 64; }
    TStdTBClass TableClass() override { return nullptr; }
    char TableLetter() override { return letter_; }
    void RecordGUID(GUID& out) override { out = GUID{}; }
    TStdTB* CreateTable(IStdDB*, std::int32_t, std::int32_t) override { return nullptr; }

private:
    char letter_;
};

// Registry stub that notes each of the three lookups under test in calls, so that both the route
// and the order can be checked afterwards.
class FakeRegistry : public TInterfacedImpl<IRegisterTableProvider> {
public:
    std::string calls;
    ComPtr<IRegisterTableProviderItem> ItemByKey(char db, char tb) override {
        calls += std::string("key ") + db + tb + ";";
        return ComPtr<IRegisterTableProviderItem>(new FakeItem(tb));
    }
    ComPtr<IRegisterTableProviderItem> ItemByRecord(char db, IInterface*) override {
        calls += std::string("record ") + db + ";";
        return ComPtr<IRegisterTableProviderItem>(new FakeItem('R'));
    }
    ComPtr<IRegisterTableProviderItem> ItemByRecordType(IAvaRecord*) override {
        calls += "type;";
        // Null on purpose: the caller's item still holds the 'R' entry of the lookup before, so an
        // empty item afterwards proves that the result is overwritten.
        return nullptr;
    }
    ComPtr<IAvaRecord> NewRecord(char, char) override { return nullptr; }
    ComPtr<IRegisterTableProviderItem> ItemByClass(char, TStdTBClass) override { return nullptr; }
};

}  // namespace

TEST(TableRegistry, LookupsGoThroughTheAssignedRegistryOnly) {
    // Starts filled, so the first check shows that a lookup without a registry clears the item
    // instead of leaving it alone.
    ComPtr<IRegisterTableProviderItem> item(new FakeItem('X'));
    FindTableItem('G', 'A', item);
    EXPECT_FALSE(item);  // no registry: nil, nothing created
    FindTableItemByRecord('G', nullptr, item);
    EXPECT_FALSE(item);
    FindTableItemByRecordType(nullptr, item);
    EXPECT_FALSE(item);

    // This reference is kept for the whole test; it is the one still counted after finalization
    // has dropped the library's.
    ComPtr<FakeRegistry> registry(new FakeRegistry);
    SetTableRegistry(registry);
    FindTableItem('G', 'B', item);
    ASSERT_TRUE(item);
    EXPECT_EQ(item->TableLetter(), 'B');
    FindTableItemByRecord('P', nullptr, item);
    EXPECT_EQ(item->TableLetter(), 'R');
    FindTableItemByRecordType(nullptr, item);
    EXPECT_FALSE(item);
    EXPECT_EQ(registry->calls, "key GB;record P;type;");

    StdTbServices_Finalize();
    EXPECT_FALSE(TableRegistry());
    EXPECT_EQ(registry->RefCount(), 1u);  // the library let go of it
}
