// The reference table registry's entries and lookups.
#include "ReferenceTableRegistry.h"

#include <gtest/gtest.h>

namespace kw {
namespace {

struct FakeRecord : TInterfacedObject {
    explicit FakeRecord(GUID g) : guid(g) {}
    GUID guid;
};

TStdTB* MakeNothing(IStdDB*, char, int32_t, int32_t) { return nullptr; }
const TStdTBClassInfo kBieterClass{"TTbBieter", MakeNothing};
const TStdTBClassInfo kTextClass{"TTbText", MakeNothing};
constexpr GUID kBieterRecord = MakeGuid("{11111111-2222-3333-4444-555555555555}");
constexpr GUID kTextRecord = MakeGuid("{66666666-7777-8888-9999-AAAAAAAAAAAA}");

TEST(ReferenceTableRegistry, LookupsByKeyRecordAndClass) {
    TReferenceTableEntries tables;
    EXPECT_TRUE(tables.Empty());
    EXPECT_FALSE(tables.ItemByKey('O', 'B'));

    int created = 0;
    tables.Register({'O', 'B', 512, &kBieterClass, kBieterRecord, [&](IStdDB*, int32_t db, int32_t rec) {
                         created = db * 1000 + rec;
                         return static_cast<TStdTB*>(nullptr);
                     }});
    tables.Register({'G', 'T', 256, &kTextClass, kTextRecord, nullptr});
    tables.Register({'O', 'T', 300, &kTextClass, kTextRecord, nullptr});

    ComPtr<IRegisterTableProviderItem> item = tables.ItemByKey('O', 'B');
    ASSERT_TRUE(item);
    EXPECT_EQ(item->RecordLength(), 512);
    EXPECT_EQ(item->TableLetter(), 'B');
    EXPECT_EQ(item->TableClass(), &kBieterClass);
    GUID g{};
    item->RecordGUID(g);
    EXPECT_TRUE(SameGuid(g, kBieterRecord));
    item->CreateTable(nullptr, 65, 512);
    EXPECT_EQ(created, 65512);
    EXPECT_FALSE(tables.ItemByKey('G', 'B'));  // letters are per database kind

    ComPtr<FakeRecord> record(new FakeRecord(kTextRecord));
    EXPECT_FALSE(tables.ItemByRecord('O', record.get()));  // no resolver yet
    tables.SetRecordGuidResolver([](IInterface* r) -> std::optional<GUID> {
        return static_cast<FakeRecord*>(r)->guid;
    });
    ASSERT_TRUE(tables.ItemByRecord('O', record.get()));
    EXPECT_EQ(tables.ItemByRecord('O', record.get())->RecordLength(), 300);
    EXPECT_EQ(tables.ItemByRecord('G', record.get())->RecordLength(), 256);
    EXPECT_FALSE(tables.ItemByRecord('X', record.get()));
    EXPECT_EQ(tables.ItemByRecordGuid(kTextRecord)->RecordLength(), 256);  // first registered

    EXPECT_EQ(tables.ItemByClass('O', &kTextClass)->TableLetter(), 'T');
    EXPECT_FALSE(tables.ItemByClass('G', &kBieterClass));
    EXPECT_FALSE(tables.ItemByClass('O', nullptr));

    tables.Register({'O', 'B', 640, &kBieterClass, kBieterRecord, nullptr});  // replaces
    EXPECT_EQ(tables.ItemByKey('O', 'B')->RecordLength(), 640);
}

}  // namespace
}  // namespace kw
