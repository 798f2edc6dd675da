// The reference table registry: entries per database kind and table letter, lookups by key,
// record and class, new records of a table's layout, and its installation as the framework's
// registry.
#include "ReferenceTableRegistry.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "ReferenceEmbedding.h"
#include "bill/tb_Lv.h"

namespace kw {
namespace {

// Two kinds of record object, told apart by their record interfaces.
struct IBieterRecord : IAvaRecord {
    static constexpr GUID iid = MakeGuid("{11111111-2222-3333-4444-555555555555}");
};
struct ITextRecord : IAvaRecord {
    static constexpr GUID iid = MakeGuid("{66666666-7777-8888-9999-AAAAAAAAAAAA}");
};

// A zero-filled buffer behind the record interface IRecord, which is what decides the table a
// lookup finds for it. Objects are reference counted, so create them with new and hold them in a
// ComPtr, as Sized does.
template <class IRecord>
class FakeRecord : public TInterfacedImpl<IRecord> {
public:
    explicit FakeRecord(std::int32_t size) : buffer_(static_cast<std::size_t>(size), 0) {}
    // A record object answers its own record interface and the one it derives from.
    HRESULT QueryInterface(const GUID& riid, void** obj) override {
        // Only the request for IAvaRecord is answered here; a null obj or another id falls through
        // to the base class. IRecord derives from IAvaRecord, hence the cast by way of it.
        if (obj && SameGuid(riid, IAvaRecord::iid)) {
            *obj = static_cast<IAvaRecord*>(static_cast<IRecord*>(this));
            this->AddRef();
            return S_OK;
        }
        return TInterfacedImpl<IRecord>::QueryInterface(riid, obj);
    }
    void* RecordPointer() override { return buffer_.data(); }
    std::int32_t RecordSize() override { return static_cast<std::int32_t>(buffer_.size()); }
    bool IsEqual(const void* p) override { return std::memcmp(p, buffer_.data(), buffer_.size()) == 0; }
    bool IsEqual(IAvaRecord*) override { return false; }
    bool Initialize() override { return false; }
    void Assign(IAvaRecord*) override {}

    // Has the form a record class needs for its factory: a length in, a counted record out, which
    // lets kBieterRecordClass take its address.
    static ComPtr<IAvaRecord> Sized(std::int32_t size) {
        return ComPtr<IAvaRecord>(static_cast<IRecord*>(new FakeRecord(size)));
    }

private:
    std::vector<std::uint8_t> buffer_;
};

const TAvaRecordClassInfo kBieterRecordClass{"TAvaBieterRecord", nullptr, &FakeRecord<IBieterRecord>::Sized};

// These tests compare table classes by the address of their class info, so they need no real table
// object.
TStdTB* MakeNothing(IStdDB*, char, int32_t, int32_t) { return nullptr; }
const TStdTBClassInfo kBieterClass{"TTbBieter", MakeNothing};
const TStdTBClassInfo kTextClass{"TTbText", MakeNothing};

// The two 'T' rows share class and record interface and differ in kind and length, so 256 means
// the 'G' row and 300 the 'O' row.
TEST(ReferenceTableRegistry, LookupsByKeyRecordAndClass) {
    ComPtr<TReferenceTableRegistry> tables(new TReferenceTableRegistry);
    EXPECT_TRUE(tables->Empty());
    EXPECT_FALSE(tables->ItemByKey('O', 'B'));

    int created = 0;
    tables->Register({'O', 'B', 512, &kBieterClass, IBieterRecord::iid, &kBieterRecordClass,
                      [&](IStdDB*, int32_t db, int32_t rec) {
                          // Packs both numbers into one, so that their order shows: 65 and 512
                          // give 65 * 1000 + 512 = 65512, swapped they would give 512065.
                          created = db * 1000 + rec;
                          return static_cast<TStdTB*>(nullptr);
                      }});
    // Has to come before the 'O' row of the same record interface: ItemByRecordType is given no
    // kind and returns the first match, here length 256.
    tables->Register({'G', 'T', 256, &kTextClass, ITextRecord::iid, nullptr, nullptr});
    tables->Register({'O', 'T', 300, &kTextClass, ITextRecord::iid, nullptr, nullptr});

    ComPtr<IRegisterTableProviderItem> item = tables->ItemByKey('O', 'B');
    ASSERT_TRUE(item);
    EXPECT_EQ(item->RecordLength(), 512);
    EXPECT_EQ(item->TableLetter(), 'B');
    EXPECT_EQ(item->TableClass(), &kBieterClass);
    GUID g{};
    item->RecordGUID(g);
    EXPECT_TRUE(SameGuid(g, IBieterRecord::iid));
    item->CreateTable(nullptr, 65, 512);
    EXPECT_EQ(created, 65512);
    EXPECT_FALSE(tables->ItemByKey('G', 'B'));  // letters are per database kind

    // Eight bytes fit none of the registered lengths, yet the lookups succeed, because they go by
    // the record's interface and not by its size.
    ComPtr<IAvaRecord> text = FakeRecord<ITextRecord>::Sized(8);
    ComPtr<IAvaRecord> bieter = FakeRecord<IBieterRecord>::Sized(8);
    EXPECT_EQ(tables->ItemByRecord('O', text.get())->RecordLength(), 300);
    EXPECT_EQ(tables->ItemByRecord('G', text.get())->RecordLength(), 256);
    EXPECT_EQ(tables->ItemByRecord('O', bieter.get())->TableLetter(), 'B');
    EXPECT_FALSE(tables->ItemByRecord('G', bieter.get()));
    EXPECT_FALSE(tables->ItemByRecord('O', nullptr));
    EXPECT_EQ(tables->ItemByRecordType(text.get())->RecordLength(), 256);  // first registered
    EXPECT_EQ(tables->ItemByRecordType(bieter.get())->RecordLength(), 512);
    EXPECT_FALSE(tables->ItemByRecordType(nullptr));

    EXPECT_EQ(tables->ItemByClass('O', &kTextClass)->TableLetter(), 'T');
    EXPECT_FALSE(tables->ItemByClass('G', &kBieterClass));
    EXPECT_FALSE(tables->ItemByClass('O', nullptr));

    // The lookup by record must see the new row too; had the old one stayed in the list beside it,
    // 512 could still come back.
    tables->Register({'O', 'B', 640, &kBieterClass, IBieterRecord::iid, nullptr, nullptr});  // replaces
    EXPECT_EQ(tables->ItemByKey('O', 'B')->RecordLength(), 640);
    EXPECT_EQ(tables->ItemByRecord('O', bieter.get())->RecordLength(), 640);
}

TEST(ReferenceTableRegistry, NewRecordHasTheTableLayout) {
    ComPtr<TReferenceTableRegistry> tables(new TReferenceTableRegistry);
    tables->Register({'O', 'B', 512, &kBieterClass, IBieterRecord::iid, &kBieterRecordClass, nullptr});
    tables->Register({'O', 'T', 300, &kTextClass, ITextRecord::iid, nullptr, nullptr});

    ComPtr<IAvaRecord> record = tables->NewRecord('O', 'B');
    ASSERT_TRUE(record);
    ASSERT_EQ(record->RecordSize(), 512);
    const std::vector<std::uint8_t> zeros(512, 0);
    EXPECT_TRUE(record->IsEqual(zeros.data()));
    EXPECT_TRUE(record.As<IBieterRecord>());
    EXPECT_EQ(tables->ItemByRecord('O', record.get())->TableLetter(), 'B');

    EXPECT_FALSE(tables->NewRecord('O', 'T'));  // no record class
    EXPECT_FALSE(tables->NewRecord('G', 'B'));  // unknown
}

TEST(ReferenceTableRegistry, TheEmbeddingInstallsAndPutsBackTheRegistry) {
    ComPtr<TReferenceTableRegistry> previous(new TReferenceTableRegistry);
    SetRegisterTableProvider(previous);
    {
        // The constructor puts the host's own registry in place of previous and the destructor
        // puts previous back, so the inner block bounds the host's life. The items and records
        // declared after host are released before it.
        TReferenceEmbedding host;
        EXPECT_EQ(RegisterTableProvider().get(), static_cast<IRegisterTableProvider*>(&host.Tables()));
        // The library's own rows: the bill header table.
        ComPtr<IRegisterTableProviderItem> lv = host.Tables().ItemByKey('A', 'A');
        ASSERT_TRUE(lv);
        EXPECT_EQ(lv->TableClass(), &kTTbLVClass);
        EXPECT_EQ(lv->RecordLength(), 1792);
        GUID lvGuid{};
        lv->RecordGUID(lvGuid);
        EXPECT_TRUE(SameGuid(lvGuid, MakeGuid("{47F52F01-42FA-4486-AE18-9F27F933B301}")));
        // The library's tables, one row each.
        EXPECT_EQ(host.Tables().Empty(), ReferenceTableRows().empty());
        // Going back by key also catches two rows with the same key and different classes, as a
        // later registration replaces the earlier and one of the two comparisons fails.
        for (const TReferenceTableEntry& row : ReferenceTableRows()) {
            const ComPtr<IRegisterTableProviderItem> found = host.Tables().ItemByKey(row.DbKind, row.TableLetter);
            ASSERT_TRUE(found) << row.DbKind << row.TableLetter;
            EXPECT_EQ(found->TableClass(), row.TableClass);
        }

        ComPtr<IRegisterTableProviderItem> item;
        FindTableItem('W', 'A', item);
        EXPECT_TRUE(item) << "the library's tables come registered";
        // Cleared so that the check below holds whether a failed lookup empties its argument or
        // leaves it as it was.
        item = nullptr;
        FindTableItem('O', 'B', item);
        EXPECT_FALSE(item);
        host.Tables().Register({'O', 'B', 512, &kBieterClass, IBieterRecord::iid, &kBieterRecordClass, nullptr});
        FindTableItem('O', 'B', item);
        ASSERT_TRUE(item);
        EXPECT_EQ(item->RecordLength(), 512);

        ComPtr<IAvaRecord> record = FakeRecord<IBieterRecord>::Sized(4);
        FindTableItemByRecord('O', record.get(), item);
        ASSERT_TRUE(item);
        EXPECT_EQ(item->TableLetter(), 'B');
        FindTableItemByRecordType(record.get(), item);
        ASSERT_TRUE(item);
    }
    EXPECT_EQ(RegisterTableProvider().get(), static_cast<IRegisterTableProvider*>(previous.get()));
    // Drops the provider's own reference. The count of 1 that follows is the local ComPtr, so the
    // host has kept none behind.
    RegisterTableProviderFinalization();
    EXPECT_EQ(previous->RefCount(), 1u);
}

}  // namespace
}  // namespace kw
