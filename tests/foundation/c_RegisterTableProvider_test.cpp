// The table registry the embedding program assigns: lookups before it is set find nothing.
#include "c_RegisterTableProvider.h"

#include <gtest/gtest.h>

#include <string>

using namespace kw;

namespace {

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

class FakeRecord : public TInterfacedImpl<IAvaRecord> {
public:
    void* RecordPointer() override { return nullptr; }
    std::int32_t RecordSize() override { return 0; }
    bool IsEqual(const void*) override { return false; }
    bool IsEqual(IAvaRecord*) override { return false; }
    bool Initialize() override { return false; }
    void Assign(IAvaRecord*) override {}
};

class FakeRegistry : public TInterfacedImpl<IRegisterTableProvider> {
public:
    std::string calls;
    IAvaRecord* seen = nullptr;
    ComPtr<IRegisterTableProviderItem> ItemByKey(char db, char tb) override {
        calls += std::string("key ") + db + tb + ";";
        // The item carries the requested table letter, so a test can tell from the item which key
        // reached the registry.
        return ComPtr<IRegisterTableProviderItem>(new FakeItem(tb));
    }
    ComPtr<IRegisterTableProviderItem> ItemByRecord(char db, IAvaRecord* record) override {
        calls += std::string("record ") + db + ";";
        // Kept as a plain pointer without a reference, so that recording it does not disturb the
        // reference count checked at the end.
        seen = record;
        // The fixed letter 'R' tells an item found by record apart from one found by key.
        return ComPtr<IRegisterTableProviderItem>(new FakeItem('R'));
    }
    ComPtr<IRegisterTableProviderItem> ItemByRecordType(IAvaRecord*) override {
        calls += "type;";
        return nullptr;
    }
    ComPtr<IAvaRecord> NewRecord(char, char) override { return nullptr; }
    ComPtr<IRegisterTableProviderItem> ItemByClass(char, TStdTBClass) override { return nullptr; }
};

}  // namespace

TEST(RegisterTableProvider, LookupsGoThroughTheAssignedRegistryOnly) {
    ComPtr<FakeRecord> record(new FakeRecord);
    // Implements no record interface, so it serves as the object that a lookup by record has to
    // turn down.
    ComPtr<IInterface> notARecord(new TInterfacedObject);

    // The result variable starts filled, so the checks for empty prove that a failed lookup clears
    // it and does not just leave it alone.
    ComPtr<IRegisterTableProviderItem> item(new FakeItem('X'));
    FindTableItem('G', 'A', item);
    EXPECT_FALSE(item);  // no registry: nil, nothing created
    FindTableItemByRecord('G', static_cast<IAvaRecord*>(record.get()), item);
    EXPECT_FALSE(item);
    FindTableItemByRecordType(record.get(), item);
    EXPECT_FALSE(item);

    ComPtr<FakeRegistry> registry(new FakeRegistry);
    SetRegisterTableProvider(registry);
    FindTableItem('G', 'B', item);
    ASSERT_TRUE(item);
    EXPECT_EQ(item->TableLetter(), 'B');
    FindTableItemByRecord('P', static_cast<IAvaRecord*>(record.get()), item);
    EXPECT_EQ(item->TableLetter(), 'R');
    EXPECT_EQ(registry->seen, static_cast<IAvaRecord*>(record.get()));
    // The item still holds the 'R' result here, so finding it empty shows that the refusal clears
    // it too.
    FindTableItemByRecord('P', notARecord.get(), item);  // the registry is not asked
    EXPECT_FALSE(item);
    FindTableItemByRecordType(record.get(), item);
    EXPECT_FALSE(item);
    // Three entries for four lookups: the refused object left no second "record P;" in the list.
    EXPECT_EQ(registry->calls, "key GB;record P;type;");

    // Drops the library's reference to the registry. The local pointer then holds the last one,
    // which is why the count below is exactly 1.
    RegisterTableProviderFinalization();
    EXPECT_FALSE(RegisterTableProvider());
    EXPECT_EQ(registry->RefCount(), 1u);  // the library let go of it
    EXPECT_EQ(record->RefCount(), 1u);    // and of the record it queried
}
