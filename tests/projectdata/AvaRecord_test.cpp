// The record-object base: its three creation modes, the defaults its table writes over the
// buffer (through the table registry), switching buffers, and making objects through the
// record-class registry.
#include "c_AvaRecordImpl.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <vector>

#include "KWdebug.h"
#include "ProbeTable.h"
#include "ReferenceTableRegistry.h"
#include "core/c_RegisterRecordProviderImpl.h"

namespace kw {
namespace {

using kwtest::kProbeRecLen;

// A record object of the probe table's records, counting its sub-record steps.
struct IProbeAvaRecord : IAvaRecord {
    // RegisterProbe puts this iid in the table entry as RecordGUID, and the record-class test
    // registers and queries the probe class under the same value.
    static constexpr GUID iid = MakeGuid("{5C1B0A44-6F1D-4C55-9E1B-0D6A2E7F3A10}");

protected:
    // Protected and non-virtual, so the object cannot be deleted through this interface; its life
    // ends with the last Release.
    ~IProbeAvaRecord() = default;
};

class TProbeAvaRecord final : public TAvaRecordImpl<IProbeAvaRecord> {
public:
    // Its address identifies the class in the table entry, in CoCreateAvaRecord and in the
    // record-class registry, so it needs static lifetime.
    static const TAvaRecordClassInfo ClassInfo;
    static constexpr std::int32_t kDefaultRecordSize = 0;  // as the base: no buffer

    bool IsEqual(const void*) override { return false; }
    bool IsEqual(IAvaRecord*) override { return false; }
    void Assign(IAvaRecord*) override {}

    // Running totals over the object's life, never reset: SettingTheRecordPointer reads 2 and 2
    // after several switches.
    int Attached = 0;
    int Detached = 0;

protected:
    void AttachSubRecords() override { ++Attached; }
    void DetachSubRecords() override { ++Detached; }
};

// Defined after the class because the template is given TProbeAvaRecord, which is complete only
// from here on.
const TAvaRecordClassInfo TProbeAvaRecord::ClassInfo = AvaRecordClassInfo<TProbeAvaRecord>("TProbeAvaRecord");
using ProbeRecords = TAvaRecordFactory<TProbeAvaRecord>;

// Installs a table registry for the test and puts the previous one back.
class ScopedTableRegistry {
public:
    // Both members are built before the body runs, so FPrevious already holds the old provider
    // when FRegistry takes its place.
    ScopedTableRegistry() : FPrevious(RegisterTableProvider()) { SetRegisterTableProvider(FRegistry); }
    // The body runs before the members are destroyed, so the old provider is back in place before
    // this object lets go of FRegistry.
    ~ScopedTableRegistry() { SetRegisterTableProvider(FPrevious); }
    // A copy would put the previous provider back a second time, perhaps over one installed in
    // between.
    ScopedTableRegistry(const ScopedTableRegistry&) = delete;
    ScopedTableRegistry& operator=(const ScopedTableRegistry&) = delete;

    // The probe table in kind 'A', its records made by TProbeAvaRecord.
    void RegisterProbe(TStdTBClass AClass = &kwtest::kProbeClass)
    {
        TReferenceTableEntry entry;
        entry.DbKind = 'A';
        entry.TableLetter = kwtest::kProbeLetter;
        entry.RecordLength = kProbeRecLen;
        // The initial values come from this class: kProbeClass writes its defaults, while a class
        // info without any leaves the buffer as it was.
        entry.TableClass = AClass;
        entry.RecordGUID = IProbeAvaRecord::iid;
        entry.RecordClass = &TProbeAvaRecord::ClassInfo;
        FRegistry->Register(entry);
    }

private:
    ComPtr<TReferenceTableRegistry> FRegistry{new TReferenceTableRegistry};
    ComPtr<IRegisterTableProvider> FPrevious;
};

// Copies the bytes out, so the offset needs no alignment. The caller must keep at + 4 within the
// vector: reading Payload at 76 needs at least 80 bytes.
std::int32_t IntAt(const std::vector<std::uint8_t>& b, std::size_t at)
{
    std::int32_t v;
    std::memcpy(&v, b.data() + at, sizeof v);
    return v;
}

TEST(AvaRecord, CreationModes)
{
    // A non-zero fill, so that even a zero written through the view would show in the last check.
    std::vector<std::uint8_t> buffer(16, 0x5A);
    struct Case {
        const char* what;
        ComPtr<TProbeAvaRecord> record;
        void* pointer;  // nullptr: an owned buffer when size > 0, else none
        // The size is kept as given, with or without a buffer: -4 stays -4, and nil with 16
        // reports 16. RecordSize therefore does not tell whether there is a buffer.
        std::int32_t size;
        bool owns;
        // The modes that take just a size expect 1 even where no buffer results; a nil pointer
        // passed explicitly expects 0.
        int attached;
    };
    // The records are made while this table is built, before the loop takes its assertion counts,
    // so assertions raised during creation are not counted below.
    const Case cases[] = {
        {"Create", ProbeRecords::Create(), nullptr, 0, false, 1},
        {"Create(0)", ProbeRecords::Create(0), nullptr, 0, false, 1},
        {"Create(-4)", ProbeRecords::Create(-4), nullptr, -4, false, 1},
        {"Create(16)", ProbeRecords::Create(16), nullptr, 16, true, 1},
        {"Create(buffer, 16)", ProbeRecords::Create(buffer.data(), 16), buffer.data(), 16, false, 1},
        {"Create(nil, 16)", ProbeRecords::Create(nullptr, 16), nullptr, 16, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ComPtr<IAvaRecord> intf = c.record;
        EXPECT_EQ(intf->RecordSize(), c.size);
        EXPECT_EQ(c.record->OwnsRecord(), c.owns);
        EXPECT_EQ(c.record->Attached, c.attached) << "sub-record views attached once, and only over a buffer given";
        const bool hasBuffer = c.owns || c.pointer != nullptr;
        const int before = KWdebug_AssertionCount();
        void* p = intf->RecordPointer();
        // Asking for the pointer without a buffer raises one assertion and still returns, with
        // nullptr.
        EXPECT_EQ(KWdebug_AssertionCount(), before + (hasBuffer ? 0 : 1)) << "FRecord is not Assigned";
        if (c.pointer) {
            EXPECT_EQ(p, c.pointer);
        } else if (c.owns) {
            // The length 16 is fixed here because Create(16) is the one row that owns its buffer.
            const auto* bytes = static_cast<const std::uint8_t*>(p);
            EXPECT_EQ(std::vector<std::uint8_t>(bytes, bytes + 16), std::vector<std::uint8_t>(16, 0))
                << "an owned buffer starts zero";
        } else {
            EXPECT_EQ(p, nullptr);
        }
    }
    EXPECT_EQ(buffer, std::vector<std::uint8_t>(16, 0x5A)) << "no registry entry: a view leaves the bytes";
}

// Initialize writes the probe table's initial values (Id, Grp null; Name, Payload zero) into
// the buffer when the registry names the table class, cut to the size the object was given;
// the record header stays.
TEST(AvaRecord, InitializeWritesTheTableDefaultsOnlyWithARegistryEntry)
{
    // Declared before the table and outside the loop because a row stores its address and the
    // registry entry refers to it.
    const TStdTBClassInfo noDefaults{"TTbNoDefaults", nullptr};
    struct Case {
        const char* what;
        bool registry;
        TStdTBClass tableClass;  // nullptr: no probe entry
        std::int32_t size;
        std::int32_t id, grp, name0, payload;  // expected fields (0x7E7E7E7E: untouched)
    };
    // Four fill bytes of 0x7E read as one integer, the same in either byte order.
    constexpr std::int32_t kFill = 0x7E7E7E7E;
    // In the 60-byte row Id (48 to 51) and Grp (52 to 55) fit. Name starts at 56 and its first
    // four bytes would fit too, yet they stay 0x7E: a field crossing the end is left out whole.
    const Case cases[] = {
        {"no registry", false, nullptr, kProbeRecLen, kFill, kFill, kFill, kFill},
        {"no entry for the record", true, nullptr, kProbeRecLen, kFill, kFill, kFill, kFill},
        {"a table class without defaults", true, &noDefaults, kProbeRecLen, kFill, kFill, kFill, kFill},
        {"the probe table", true, &kwtest::kProbeClass, kProbeRecLen, DK_L_NULL, DK_L_NULL, 0, 0},
        {"a view of 60 bytes: fields beyond stay", true, &kwtest::kProbeClass, 60, DK_L_NULL, DK_L_NULL, kFill, kFill},
        {"a view without size: the table's length", true, &kwtest::kProbeClass, 0, DK_L_NULL, DK_L_NULL, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Declared before the view, so at the end of a round the view is released first and the
        // previous registry comes back afterwards.
        std::optional<ScopedTableRegistry> registry;
        if (c.registry) registry.emplace();
        // A row with a table class must also set registry, since the optional is empty otherwise.
        if (c.tableClass) registry->RegisterProbe(c.tableClass);
        std::vector<std::uint8_t> buffer(kProbeRecLen, 0x7E);
        const int before = KWdebug_AssertionCount();
        // Creation alone already writes the defaults; the checks up to the refill run before any
        // explicit Initialize.
        ComPtr<IAvaRecord> view = TCoFactory::CoCreateAvaRecord(&TProbeAvaRecord::ClassInfo, buffer.data(), c.size);
        ASSERT_TRUE(view);
        EXPECT_EQ(IntAt(buffer, 48), c.id);
        EXPECT_EQ(IntAt(buffer, 52), c.grp);
        EXPECT_EQ(IntAt(buffer, 56), c.name0);
        EXPECT_EQ(IntAt(buffer, 76), c.payload);
        EXPECT_EQ(std::vector<std::uint8_t>(buffer.begin(), buffer.begin() + 48), std::vector<std::uint8_t>(48, 0x7E))
            << "the record header is not the table's to fill";
        // Wipes what creation wrote, so the next check sees the work of the explicit call.
        std::fill(buffer.begin(), buffer.end(), 0x7E);
        // The result says nothing about success: it is false both in rows that write defaults and
        // in rows that write none.
        EXPECT_FALSE(view->Initialize()) << "always false";
        EXPECT_EQ(IntAt(buffer, 48), c.id) << "Initialize again writes the same";
        EXPECT_EQ(KWdebug_AssertionCount(), before);
    }
}

TEST(AvaRecord, InitializeWithoutABufferFailsTheAssertionAndWritesNothing)
{
    ScopedTableRegistry registry;
    registry.RegisterProbe();
    const int before = KWdebug_AssertionCount();
    // Creation runs the initialization too, hence the first assertion; the explicit call below
    // adds the second. The probe entry is registered, so the missing buffer is the sole obstacle.
    ComPtr<TProbeAvaRecord> record = ProbeRecords::Create(0);
    EXPECT_EQ(KWdebug_AssertionCount(), before + 1) << "FRecord is not Assigned";
    EXPECT_FALSE(static_cast<IAvaRecord*>(record.get())->Initialize());
    EXPECT_EQ(KWdebug_AssertionCount(), before + 2);
}

TEST(AvaRecord, ReleasingAViewLeavesTheBuffer)
{
    ScopedTableRegistry registry;
    registry.RegisterProbe();
    auto* buffer = new std::uint8_t[kProbeRecLen];
    {
        ComPtr<IAvaRecord> view = TCoFactory::CoCreateAvaRecord(&TProbeAvaRecord::ClassInfo, buffer, kProbeRecLen);
        // Creation has just written defaults into the buffer, so filling it earlier would lose the
        // pattern in those fields.
        std::memset(buffer, 0x33, kProbeRecLen);  // built first, then the data copied in
        EXPECT_TRUE(view);
    }
    EXPECT_EQ(std::vector<std::uint8_t>(buffer, buffer + kProbeRecLen), std::vector<std::uint8_t>(kProbeRecLen, 0x33));
    delete[] buffer;  // still the caller's: under the address sanitizer a second free would stop here
}

TEST(AvaRecord, SettingTheRecordPointer)
{
    std::vector<std::uint8_t> other(24, 0x11);
    ComPtr<TProbeAvaRecord> record = ProbeRecords::Create(24);
    // Compared and passed back in the first step alone; the second step frees this buffer, after
    // which the address must not be read.
    void* owned = static_cast<IAvaRecord*>(record.get())->RecordPointer();
    struct Step {
        const char* what;
        void* value;
        void* pointer;
        bool owns;
        int attached, detached;
    };
    // The steps share one record and must run in this order; the attach and detach counts add up
    // from the 1 that creation left.
    const Step steps[] = {
        {"the same pointer: nothing happens", owned, owned, true, 1, 0},
        {"another buffer: the owned one is freed, the views follow", other.data(), other.data(), false, 2, 1},
        {"the same again", other.data(), other.data(), false, 2, 1},
        {"nil: views go, none attached", nullptr, nullptr, false, 2, 2},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        record->SetRecordPointer(s.value);
        // HasRecord is asked first because RecordPointer raises an assertion when there is no
        // buffer.
        EXPECT_EQ(record->HasRecord() ? record->RecordPointer() : nullptr, s.pointer);
        EXPECT_EQ(record->OwnsRecord(), s.owns);
        EXPECT_EQ(record->Attached, s.attached);
        EXPECT_EQ(record->Detached, s.detached);
        EXPECT_EQ(record->RecordSize(), 24) << "the size stays";
    }
    EXPECT_EQ(other, std::vector<std::uint8_t>(24, 0x11));
    // The nil step left the record empty, so a view is set again to give the last release
    // something to detach from.
    record->SetRecordPointer(other.data());
    record = nullptr;  // the last release: views go, the viewed buffer stays
    EXPECT_EQ(other, std::vector<std::uint8_t>(24, 0x11));
}

TEST(AvaRecord, TheRecordClassRegistryMakesObjectsOfTheRegisteredClass)
{
    // A registry local to this test, asked directly, so no global provider has to be replaced.
    ComPtr<TRegisterRecordProvider> classes(new TRegisterRecordProvider);
    classes->RegisterRecord(&TAvaWaeBetragRecord::ClassInfo, IAvaWaeBetragRecord::iid);
    classes->RegisterRecord(&TAvaCashDiscountRecord::ClassInfo, IAvaCashDiscountRecord::iid);
    classes->RegisterRecord(&TProbeAvaRecord::ClassInfo, IProbeAvaRecord::iid);
    struct Case {
        GUID guid;
        std::int32_t size;
        bool isAmount, isDiscount;
    };
    const Case cases[] = {
        {IAvaWaeBetragRecord::iid, 10, true, false},
        {IAvaCashDiscountRecord::iid, 17, false, true},
        {IProbeAvaRecord::iid, 0, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(GuidToString(c.guid));
        ComPtr<IRegisterRecordProviderItem> item = classes->FindByGUID(c.guid);
        ASSERT_TRUE(item);
        // No size is passed, so the object comes with its class's own: 0 for the probe, matching
        // kDefaultRecordSize.
        ComPtr<IAvaRecord> record = item->GetAvaRecord();
        ASSERT_TRUE(record);
        EXPECT_EQ(dynamic_cast<TAvaWaeBetragRecord*>(record.get()) != nullptr, c.isAmount);
        EXPECT_EQ(dynamic_cast<TAvaCashDiscountRecord*>(record.get()) != nullptr, c.isDiscount);
        EXPECT_EQ(dynamic_cast<TProbeAvaRecord*>(record.get()) != nullptr, !c.isAmount && !c.isDiscount);
        EXPECT_EQ(record->RecordSize(), c.size);
        void* own = nullptr;
        ASSERT_EQ(record->QueryInterface(c.guid, &own), S_OK) << "the object answers the registered interface";
        // QueryInterface hands out a counted reference, which must be given back or the record
        // would outlive its ComPtr.
        static_cast<IInterface*>(own)->Release();
    }
}

}  // namespace
}  // namespace kw
