// Shared record types: the layouts are checked at compile time; here the equality rules,
// the few methods and the field types that keep their raw bytes.
#include <gtest/gtest.h>

#include <cstring>

#include "KWdebug.h"
#include "QTypen.h"

using namespace kw;

namespace {

// Checks which bytes of the shared records take part in equality, and how the small field types
// store their values. The record tests fill whole objects with one byte value, change a single
// byte by its offset and compare, so the expected results follow the binary layout and not the
// field names. Further tests cover the bill header's methods, catalogue names under different
// build profiles, and strings, numbers, booleans and sets down to their raw bytes. Tests that
// provoke assertions reset the process-wide assertion count before and after.
template <class T>
T Filled(unsigned char b) {
    T t;
    std::memset(static_cast<void*>(&t), b, sizeof t);
    return t;
}

// Writes through an unsigned char pointer, which may reach any byte of an object, padding
// included. The offset is not checked and must be below sizeof(T).
template <class T>
void SetByte(T& t, std::size_t offset, unsigned char b) {
    reinterpret_cast<unsigned char*>(&t)[offset] = b;
}

// Whether two records that differ only in byte `offset` compare equal.
template <class T>
bool EqualAfterChangingByte(std::size_t offset) {
    // Both records hold 0x11 throughout until one byte of b becomes 0x22, so they compare unequal
    // only if the operator looks at that byte.
    T a = Filled<T>(0x11);
    T b = a;
    SetByte(b, offset, 0x22);
    return a == b;
}

}  // namespace

TEST(Records, EqualityComparesTheDocumentedBytes) {
    struct Case {
        const char* what;
        bool equal;
        bool want;
    };
    // Offsets count from the start of the outer record. In TCtlgDefinitionData the text part
    // begins at 424 and its header takes 48 bytes, so byte 434 is ignored while 472, the first
    // body byte, counts. A header is skipped inside these records, yet TDbRecordHeader compared on
    // its own does include its byte 47.
    const Case cases[] = {
        {"bill header: LastModified is header", EqualAfterChangingByte<t_Lv_DB_VERSION_201601>(9), true},
        {"bill header: ModifiedById is header", EqualAfterChangingByte<t_Lv_DB_VERSION_201601>(30), true},
        {"bill header: id", EqualAfterChangingByte<t_Lv_DB_VERSION_201601>(48), false},
        {"bill header: last reserve byte", EqualAfterChangingByte<t_Lv_DB_VERSION_201601>(1791), false},
        {"record header: ModifiedById", EqualAfterChangingByte<TDbRecordHeader>(47), false},
        {"core header: table letter", EqualAfterChangingByte<TDbCoreHeader>(4), false},
        {"user group: header only", EqualAfterChangingByte<t_Gruppe>(0), true},
        {"user group: last right", EqualAfterChangingByte<t_Gruppe>(2574), false},
        {"short text: behind the text's length", EqualAfterChangingByte<TShortText>(310), false},
        {"catalogue definition: header", EqualAfterChangingByte<TCtlgDefinition>(20), true},
        {"catalogue definition: padding", EqualAfterChangingByte<TCtlgDefinition>(423), false},
        {"definition data: text header", EqualAfterChangingByte<TCtlgDefinitionData>(424 + 10), true},
        {"definition data: text body", EqualAfterChangingByte<TCtlgDefinitionData>(472), false},
        {"info record: header", EqualAfterChangingByte<t_DbInfo>(5), true},
        {"info record: date", EqualAfterChangingByte<t_DbInfo>(59), false},
        {"cash discount: days", EqualAfterChangingByte<TCashDiscount>(13), false},
        {"cash discount: date", EqualAfterChangingByte<TCashDiscount>(11), false},
        {"print switches", EqualAfterChangingByte<LvDruckOptionen>(22), false},
        {"amount: currency", EqualAfterChangingByte<t_WaeBetrag>(9), false},
        {"version: product version", EqualAfterChangingByte<t_Version>(101), false},
        {"report state", EqualAfterChangingByte<TDruckLastID>(345), false},
        {"import options", EqualAfterChangingByte<THalderLktImportParams>(9), false},
    };
    for (const auto& c : cases) EXPECT_EQ(c.equal, c.want) << c.what;

    unsigned char cur1[kWaehrungRecordSize], cur2[kWaehrungRecordSize];
    std::memset(cur1, 1, sizeof cur1);
    std::memcpy(cur2, cur1, sizeof cur2);
    cur2[47] = 9;
    EXPECT_FALSE(WaehrungRecordsDiffer(cur1, cur2));
    // Byte 47 still differs from the step before and was ignored there, so byte 190 alone turns
    // the result.
    cur2[190] = 9;
    EXPECT_TRUE(WaehrungRecordsDiffer(cur1, cur2));
}

TEST(Records, InMemoryRecordsCompareByContent) {
    TNotifyDataChangeRecord a;
    a.DataPath = "C:/data/";
    a.Key = "0001";
    TNotifyDataChangeRecord b = a;
    EXPECT_TRUE(a == b);  // equal texts held in different buffers
    b.Key = "0002";
    EXPECT_FALSE(a == b);

    // The two keys have equal content at different addresses, so the indexes can only match if the
    // bytes behind the pointers are compared. The indexes point into these arrays, which is why
    // the later change to k2 shows in i2.
    unsigned char k1[kDbtKeySize] = {1, 2, 3}, k2[kDbtKeySize] = {1, 2, 3};
    t_Index i1{4, reinterpret_cast<Dbt_Key*>(k1)}, i2{4, reinterpret_cast<Dbt_Key*>(k2)};
    EXPECT_TRUE(i1 == i2);
    // Byte 94 lies far behind the three initialised values, so a comparison that stopped early
    // would miss it.
    k2[94] = 1;
    EXPECT_FALSE(i1 == i2);
}

TEST(Records, BillHeaderMethods) {
    // The non-zero fill makes any byte that Clear and SetId(0) both leave alone show up in the
    // comparison with the all-zero record.
    t_Lv_DB_VERSION_201601 lv = Filled<t_Lv_DB_VERSION_201601>(0xAB);
    lv.Clear();
    lv.SetId(0);
    const t_Lv_DB_VERSION_201601 zero = Filled<t_Lv_DB_VERSION_201601>(0);
    EXPECT_EQ(std::memcmp(&lv, &zero, sizeof lv), 0);

    t_Lv_DB_VERSION_201601 other = Filled<t_Lv_DB_VERSION_201601>(0x5A);
    other.SetId(77);
    lv.Assign(other);
    // Compared with memcmp because the record's own equality skips the header, and Assign has to
    // copy that part too.
    EXPECT_EQ(std::memcmp(&lv, &other, sizeof lv), 0);
    EXPECT_EQ(lv.FId.get(), 77);
}

TEST(Records, CatalogueTypeNames) {
    // The assertion count is shared by the whole process, so it must start at zero for the exact
    // counts below to hold.
    KWdebug_ResetForTests();
    GetDbg().SetVerbose(false);
    TCtlgDefinition d{};
    d.CtlgType = TExtCtlgType::ectMiscellaneous;
    EXPECT_EQ(d.GetCtlgTypeAsString(), "miscellaneous");
    d.CtlgType = TExtCtlgType::ectDIN276_1_2008_12;
    EXPECT_EQ(d.GetCtlgTypeAsString(), "cost group DIN 276-1 2008-12");
    EXPECT_EQ(KWdebug_AssertionCount(), 0);
    // A type without a name yields an empty text and one counted assertion; the call still returns
    // normally.
    d.CtlgType = TExtCtlgType::ectUnused;
    EXPECT_EQ(d.GetCtlgTypeAsString(), "");
    EXPECT_EQ(KWdebug_AssertionCount(), 1);
    KWdebug_ResetForTests();
}

TEST(Records, CatalogueTypeNineIsNamedUnderNorvaneOnly) {
    const struct {
        const BuildProfile* profile;
        std::size_t names;
        const char* nine;
    } cases[] = {{&kProfileNorvaneX, 9, ""}, {&kProfileNorvane, 10, "cost group DIN 276 2018-12"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.profile->Name);
        // Must stand before the calls below, since both the list of names and the lookup depend on
        // the active profile. With 9 names the last valid index is 8, with 10 it is 9.
        ScopedBuildProfile scoped(*c.profile);
        KWdebug_ResetForTests();
        GetDbg().SetVerbose(false);
        const auto names = CtlgTypeNames();
        // Stops the test on a wrong size, because the next lines index the list up to 8.
        ASSERT_EQ(names.size(), c.names);
        EXPECT_STREQ(names[0], "");
        EXPECT_STREQ(names[8], "miscellaneous");
        TCtlgDefinition d{};
        d.CtlgType = TExtCtlgType::ectDIN276_2018_12;
        EXPECT_EQ(d.GetCtlgTypeAsString(), c.nine);
        EXPECT_EQ(KWdebug_AssertionCount(), *c.nine ? 0 : 1) << "a stored 9 out of range fails the check";
        KWdebug_ResetForTests();
    }
}

TEST(FieldTypes, ShortStringCutsAndClearsBehindItsLength) {
    string4 s{};
    // Six bytes go into a field of four: the text is cut to "abcd" and nothing is reported.
    s.AssignBytes("abcdef");
    EXPECT_EQ(s.bytes(), "abcd");
    s = AnsiString::FromUtf8("ü");
    EXPECT_EQ(s.size(), 1u);
    // The cast matters where char is signed: there the byte 0xFC would read as -4 and not as 252.
    EXPECT_EQ(static_cast<unsigned char>(s[0]), 0xFC);
    // The bytes behind the new length are zero, so equal content means equal bytes.
    string4 t{};
    t.AssignBytes(std::string("\xFC"));
    EXPECT_EQ(std::memcmp(&s, &t, sizeof s), 0);

    // Emptied, whether by Clear or by an empty view, it is all zero bytes again.
    const string4 zero{};
    t.Clear();
    EXPECT_EQ(std::memcmp(&t, &zero, sizeof t), 0);
    // A default string_view has a null data pointer as well as length zero, so this also covers
    // assigning without any source bytes.
    s.AssignBytes(std::string_view());
    EXPECT_EQ(std::memcmp(&s, &zero, sizeof s), 0);
}

TEST(FieldTypes, LittleEndianAndRawBooleanBytes) {
    le<std::int32_t> i = 0x01020304;
    EXPECT_EQ(i.raw()[0], 0x04);
    EXPECT_EQ(i.raw()[3], 0x01);
    le<double> d = 1.5;
    EXPECT_EQ(d.get(), 1.5);

    LvDruckOptionen opt{};
    // Any non-zero byte reads as true while the raw byte is kept, whereas assigning true stores
    // exactly 1.
    SetByte(opt, 0, 0x80);
    EXPECT_EQ(opt.DruckeVortext.raw, 0x80);  // "not set yet" survives a read
    EXPECT_TRUE(opt.DruckeVortext.value());
    // KaLohn() gives access to the same byte as VollstaendigeOZ, so writing through it changes
    // that field.
    opt.KaLohn() = true;
    EXPECT_EQ(opt.VollstaendigeOZ.raw, 1);

    // A set keeps one bit per enumerator, lowest bit first: 0x0A is bits 1 and 3.
    TDataStates states{TDataState::dsActiveBackup, TDataState::dsActiveDataRebuild};
    EXPECT_EQ(states.raw()[0], 0x0A);
    EXPECT_TRUE(states.Contains(TDataState::dsActiveDataRebuild));
    EXPECT_FALSE(states.Contains(TDataState::dsEmpty));
    // Bit 3 of the second byte stands for ordinal 8 + 3 = 11.
    TTraceCategories cats{TTraceCategory::tcActions};
    EXPECT_EQ(cats.raw()[1], 0x08);
}
