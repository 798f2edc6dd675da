// The record-class registry and the record objects the object factory makes over a buffer.
#include "core/c_RegisterRecordProviderImpl.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace kw {
namespace {

// A record object that is a view of the caller's buffer.
class ViewRecord final : public TInterfacedImpl<IAvaRecord> {
public:
    // The object keeps only the caller's pointer and frees nothing, so the buffer must outlive
    // every record made over it.
    ViewRecord(void* p, std::int32_t size) : p_(p), size_(size) {}
    void* RecordPointer() override { return p_; }
    std::int32_t RecordSize() override { return size_; }
    bool IsEqual(const void*) override { return false; }
    bool IsEqual(IAvaRecord*) override { return false; }
    bool Initialize() override { return false; }
    void Assign(IAvaRecord*) override {}

private:
    void* p_;
    std::int32_t size_;
};

ComPtr<IAvaRecord> OnBuffer(void* p, std::int32_t size) { return ComPtr<IAvaRecord>(new ViewRecord(p, size)); }

// The second member makes a record over a caller's buffer, the third would make one without
// arguments. A and B have only the first of these, kSizedOnly has neither.
const TAvaRecordClassInfo kClassA{"TAvaRecordA", OnBuffer, nullptr};
const TAvaRecordClassInfo kClassB{"TAvaRecordB", OnBuffer, nullptr};
const TAvaRecordClassInfo kSizedOnly{"TAvaRecordC", nullptr, nullptr};
constexpr GUID kGuid1 = MakeGuid("{0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0}");
// Equal in value to kGuid1 but a separate constant, so a match on it shows that GUIDs are compared
// by content and not by address.
constexpr GUID kGuid1Copy = MakeGuid("{0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0}");
// Differs from kGuid1 in the last digit alone, so a comparison that stopped early would take the
// two for one.
constexpr GUID kGuid2 = MakeGuid("{0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F1}");
constexpr GUID kGuidNone = MakeGuid("{00000000-0000-0000-0000-0000000000AA}");

// The registry is shared by the whole process. Resetting it before and after each test keeps
// registrations from leaking in either direction.
class RecordClassRegistryInstance : public ::testing::Test {
protected:
    RecordClassRegistryInstance() { ResetRegisterRecordProviderForTests(); }
    ~RecordClassRegistryInstance() override { ResetRegisterRecordProviderForTests(); }
};

TEST(RecordClassRegistryLookups, FirstRegisteredMatchWins)
{
    ComPtr<TRegisterRecordProvider> reg(new TRegisterRecordProvider());
    EXPECT_FALSE(reg->FindByClass(&kClassA));
    EXPECT_FALSE(reg->FindByGUID(kGuid1));

    reg->RegisterRecord(&kClassA, kGuid1);
    reg->RegisterRecord(&kClassA, kGuid1Copy);  // an equal GUID: no second entry
    reg->RegisterRecord(&kClassA, kGuid2);      // the same class under another GUID: a second entry
    reg->RegisterRecord(&kClassB, kGuid1);      // another class under the first GUID
    // An entry is a pair of class and GUID. Four calls leave A/1, A/2 and B/1, because the second
    // call repeats A/1 by value.
    EXPECT_EQ(reg->Count(), 3u);

    struct Case {
        const char* what;
        ComPtr<IRegisterRecordProviderItem> item;
        TAvaRecordClass cls;
        GUID guid;
    };
    // Class A stands under two GUIDs and GUID 1 under two classes, so these lookups have two
    // candidates each. A/1 was registered first and wins both.
    const Case cases[] = {
        {"class A: its first registration", reg->FindByClass(&kClassA), &kClassA, kGuid1},
        {"class B", reg->FindByClass(&kClassB), &kClassB, kGuid1},
        {"GUID 1: the first class registered with it", reg->FindByGUID(kGuid1Copy), &kClassA, kGuid1},
        {"GUID 2", reg->FindByGUID(kGuid2), &kClassA, kGuid2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(c.item);
        EXPECT_EQ(c.item->RecordClass(), c.cls);
        EXPECT_TRUE(SameGuid(c.item->RecordGUID(), c.guid));
    }
    // A miss gives an empty pointer, and a null class counts as a miss.
    EXPECT_FALSE(reg->FindByGUID(kGuidNone));
    EXPECT_FALSE(reg->FindByClass(&kSizedOnly));
    EXPECT_FALSE(reg->FindByClass(nullptr));
    // The registered pair A/GUID 1 is one item: both lookups reach the same object.
    EXPECT_EQ(reg->FindByClass(&kClassA).get(), reg->FindByGUID(kGuid1).get());
    // A class without a parameterless constructor makes no record object.
    EXPECT_FALSE(reg->FindByClass(&kClassA)->GetAvaRecord());
}

TEST_F(RecordClassRegistryInstance, OneRegistryPerProcessSetAtStartUp)
{
    EXPECT_FALSE(RegisterRecordProvider);
    RegisterRecordProviderInitialization();
    ASSERT_TRUE(RegisterRecordProvider);
    EXPECT_EQ(RegisterRecordProvider.get(), GetRegisterRecordProvider().get());
    RegisterRecordProvider->RegisterRecord(&kClassA, kGuid1);
    EXPECT_TRUE(GetRegisterRecordProvider()->FindByGUID(kGuid1));

    ResetRegisterRecordProviderForTests();
    EXPECT_FALSE(RegisterRecordProvider);
    // After the reset the variable is empty, yet the getter still returns a usable registry. The
    // missing kGuid1 shows that it is not the old one.
    EXPECT_FALSE(GetRegisterRecordProvider()->FindByGUID(kGuid1)) << "a new, empty registry";
}

TEST(RecordClassRegistryLookups, ConcurrentRegistrationsKeepOneItemPerPair)
{
    ComPtr<TRegisterRecordProvider> reg(new TRegisterRecordProvider());
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t, &reg] {
            for (int i = 0; i < 200; ++i) {
                // The sum i + t modulo 6 decides the pair: 0 gives B/2, 1 gives A/1, 2 gives B/1
                // and 3 gives A/2. The offset t starts each thread at a different pair, so the
                // threads compete to insert the same four.
                reg->RegisterRecord((i + t) % 2 ? &kClassA : &kClassB, (i + t) % 3 ? kGuid1 : kGuid2);
                // The result is dropped on purpose; the call only reads the entries while other
                // threads may be adding some.
                reg->FindByGUID(kGuid2);
            }
        });
    }
    // All threads must end before the count is read and before reg, which they capture by
    // reference, goes out of scope.
    for (std::thread& th : threads) th.join();
    EXPECT_EQ(reg->Count(), 4u);
}

TEST(ObjectFactory, RecordObjectsOverACallersBuffer)
{
    std::uint8_t buffer[24] = {};
    ComPtr<IAvaRecord> r = TCoFactory::CoCreateAvaRecord(&kClassA, buffer, sizeof buffer);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->RecordPointer(), buffer);
    EXPECT_EQ(r->RecordSize(), 24);
    // Without a class, or with a class that has no function for building over a buffer, the
    // factory returns an empty pointer.
    EXPECT_FALSE(TCoFactory::CoCreateAvaRecord(nullptr, buffer, sizeof buffer));
    EXPECT_FALSE(TCoFactory::CoCreateAvaRecord(&kSizedOnly, buffer, sizeof buffer));
}

}  // namespace
}  // namespace kw
