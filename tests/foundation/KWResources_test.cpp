/*
 * Checks the resource container reader and the collection built on it, using containers that
 * ResourceWriter assembles in memory or writes to a temporary folder. A collection lists the
 * entries of a loaded module and finds them by type, name and language; an item fetches its bytes
 * from the module on request and keeps them until released. LookupModule supplies the shared
 * entries, and several tests refer to them by position. Damaged input must parse to null and leave
 * a loaded collection untouched.
 */
#include <gtest/gtest.h>

#include <tuple>

#include "Exception.h"
#include "KWResources.h"
#include "Locale.h"
#include "ResourceWriter.h"
#include "TempDir.h"

namespace kw {
namespace {

using kwtest::ResourceWriter;

// Gives null data a text of its own, so that the tables can expect a missing resource like any
// other result.
std::string Bytes(TResourceData* data)
{
    if (!data) return "<none>";
    return std::string(data->Content().begin(), data->Content().end());
}

TResourceModule Parse(const std::string& bytes)
{
    return TResourceContainer::Parse(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

// The container of the lookup cases: a neutral and a German text, a resource only in US
// English, two neutral twins, string ids and a numeric id 123.
TResourceModule LookupModule()
{
    // The order is part of the tests: "neutral" is item 0, "german" 1, "english" 2 and the twins 3
    // and 4. New entries belong at the end, and the expected count of 9 changes with them.
    ResourceWriter w;
    w.Add(uint16_t{302}, uint16_t{32001}, 0, "neutral", false);
    w.Add(uint16_t{302}, uint16_t{32001}, 1031, "german", false);
    w.Add(uint16_t{302}, uint16_t{32002}, 1033, "english", false);
    w.Add(uint16_t{300}, uint16_t{9}, 0, "first twin", false);
    w.Add(uint16_t{300}, uint16_t{9}, 0, "second twin", false);
    w.Add(std::string("ICONS"), std::string("ABC"), 0, "abc", false);
    w.Add(uint16_t{10}, uint16_t{123}, 0, "numeric 123", false);
    // A text name made of digits, unlike the numeric id above; listing keeps its leading zero,
    // while reading by "0777" does not find it.
    w.Add(uint16_t{10}, std::string("0777"), 0, "text 0777", false);
    w.Add(uint16_t{10}, uint16_t{5}, 0, "", false);
    return Parse(w.Build());
}

TEST(ResourceCollection, ListsEveryResourceInContainerOrderWithDecimalIds)
{
    TResourceCollection c;
    c.LoadFromModule(LookupModule());
    ASSERT_EQ(c.Count(), 9u);
    std::vector<std::tuple<std::string, std::string, uint16_t>> listed;
    for (std::size_t i = 0; i < c.Count(); ++i)
        listed.emplace_back(c.Items(i)->ResourceType(), c.Items(i)->ResourceName(), c.Items(i)->Language());
    // Numeric ids are listed as decimal text, so 302 becomes "302".
    EXPECT_EQ(listed[1], std::make_tuple(std::string("302"), std::string("32001"), uint16_t{1031}));
    EXPECT_EQ(listed[5], std::make_tuple(std::string("ICONS"), std::string("ABC"), uint16_t{0}));
    EXPECT_EQ(listed[7], std::make_tuple(std::string("10"), std::string("0777"), uint16_t{0}));
}

TEST(ResourceCollection, FindPrefersTheExactLanguageThenTheLastNeutral)
{
    TResourceCollection c;
    c.LoadFromModule(LookupModule());
    constexpr int kNone = -1;
    struct Case {
        const char* type;
        const char* name;
        uint16_t language;
        int index;  // of the item found
    } cases[] = {
        {"302", "32001", 1031, 1},
        {"302", "32001", 1033, 0},
        {"302", "32002", 1031, kNone},
        {"302", "32002", 1033, 2},
        {"300", "9", 1031, 4},  // the last of the neutral twins
        {"ICONS", "ABC", 0, 5},
        {"icons", "ABC", 0, kNone},  // item texts compare exactly
        {"ICONS", "abc", 0, kNone},
        {"302", "032001", 1031, kNone},
    };
    for (const Case& k : cases) {
        // An exact language wins; otherwise a neutral entry is taken, and other languages are not
        // tried. "32001" with 1033 thus falls back to item 0, while "32002" with 1031 finds
        // nothing, since it exists in 1033 only.
        TResourceItem* item = c.FindResource(k.type, k.name, k.language);
        // Compares addresses: the result must be the collection's own item, not an equal copy.
        EXPECT_EQ(item, k.index == kNone ? nullptr : c.Items(static_cast<std::size_t>(k.index)))
            << k.type << "/" << k.name << "/" << k.language;
    }
    EXPECT_EQ(Bytes(c.FindResource("302", "32001", 1031)->ResourceData()), "german");
}

TEST(ResourceCollection, ItemBytesUseDigitsAsNumericIdAndTheItemsOwnLanguage)
{
    TResourceCollection c;
    c.LoadFromModule(LookupModule());
    struct Case {
        const char* type;
        const char* name;
        uint16_t language;
        const char* bytes;
    } cases[] = {
        {"10", "123", 0, "numeric 123"},
        {"10", "0777", 0, "<none>"},  // all digits: looked up as the number 777, not as the text
        {"302", "32002", 0, "<none>"},  // no fallback to another language when reading
        {"302", "32001", 1031, "german"},
        {"10", "5", 0, "<none>"},       // empty resource
        {"10", "99999", 0, "<none>"},   // beyond 16 bits
    };
    for (const Case& k : cases) {
        // The item is built directly from texts, without FindResource, so only the read from the
        // module decides the result.
        TResourceItem item(&c, k.type, k.name, k.language);
        EXPECT_EQ(Bytes(item.ResourceData()), k.bytes) << k.type << "/" << k.name;
    }
}

TEST(ResourceCollection, ResourceDataIsKeptUntilReleased)
{
    TResourceCollection c;
    c.LoadFromModule(LookupModule());
    TResourceItem* item = c.FindResource("302", "32001", 1031);
    ASSERT_NE(item, nullptr);
    TResourceData* first = item->ResourceData();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->Position(), 0u);
    // Changes the kept copy in place. The next call returns the same object with the change, which
    // proves that the bytes are not fetched again.
    first->Content()[0] = 'G';
    EXPECT_EQ(item->ResourceData(), first);
    EXPECT_EQ(Bytes(item->ResourceData()), "German");
    // The pointer taken above must not be used after this call.
    item->ReleaseData();
    EXPECT_EQ(Bytes(item->ResourceData()), "german");  // a fresh copy from the container
}

TEST(ResourceCollection, ItemWithoutCollectionOrModule)
{
    // The constructor itself refuses a null collection, before any data is asked for.
    try {
        TResourceItem item(nullptr, "302", "32001", 0);
        FAIL() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Resource Collection not assigned.");
    }
    // A collection without a module is accepted; its items have no data.
    TResourceCollection empty;
    TResourceItem item(&empty, "302", "32001", 0);
    EXPECT_EQ(item.ResourceData(), nullptr);
}

TEST(ResourceCollection, TheModuleIsSharedAndDroppedWithTheCollection)
{
    TResourceModule module = LookupModule();
    {
        TResourceCollection c;
        c.LoadFromModule(module);
        // One reference is held by the local variable, the other by the collection.
        EXPECT_EQ(module.use_count(), 2);
        c.LoadFromModule(nullptr);  // does nothing
        EXPECT_EQ(c.Count(), 9u);
        // A container without entries is still valid, so unlike null it replaces the module and
        // empties the list.
        c.LoadFromModule(Parse(ResourceWriter().Build()));
        EXPECT_EQ(module.use_count(), 1);  // released on the next load
        EXPECT_EQ(c.Count(), 0u);
        c.LoadFromModule(module);
        c.Clear();
        EXPECT_EQ(c.Count(), 0u);
        EXPECT_EQ(module.use_count(), 2);  // Clear frees the items only
    }
    // The destructor gives up the collection's reference, which Clear had kept.
    EXPECT_EQ(module.use_count(), 1);
    EXPECT_EQ(module->Entries().size(), 9u);  // still usable by its holder
}

TEST(ResourceCollection, MalformedContainersLeaveTheCollectionAsItWas)
{
    kwtest::TempDir dir;
    // A fresh writer with one sound entry for each case, so that a single defect is the reason for
    // the refusal.
    auto good = [] {
        ResourceWriter w;
        w.Add(uint16_t{302}, uint16_t{32001}, 1031, "text");
        return w;
    };
    const std::string valid = good().Build();

    std::vector<std::pair<std::string, std::string>> cases;
    cases.emplace_back("empty", "");
    cases.emplace_back("header cut", valid.substr(0, 10));
    // The 4 bytes of "text" come last, so taking off 4 + 10 cuts into the entry table.
    cases.emplace_back("table cut", valid.substr(0, valid.size() - 4 - 10));
    cases.emplace_back("data cut", valid.substr(0, valid.size() - 1));
    std::string magic = valid;
    magic[3] = 'X';
    cases.emplace_back("magic", magic);
    std::string format = valid;
    format[4] = 2;
    cases.emplace_back("format version", format);
    std::string product = valid;
    // One above the longest product version allowed.
    product[14] = static_cast<char>(kResourceMaxProductVersion + 1);
    cases.emplace_back("product version too long", product);
    {
        ResourceWriter w = good();
        // A new override replaces the one before, so this writer serves three counts: the largest
        // 32-bit value, one above the cap, and 2 where the table has one entry.
        w.SetCountOverride(0xFFFFFFFFu);
        cases.emplace_back("huge count", w.Build());
        w.SetCountOverride(kResourceMaxEntries + 1);
        cases.emplace_back("count over the cap", w.Build());
        w.SetCountOverride(2);
        cases.emplace_back("count beyond the table", w.Build());
    }
    {
        ResourceWriter w = good();
        // Add returns the entry itself, so its offset can be overwritten before the container is
        // built.
        w.Add(uint16_t{300}, uint16_t{1}, 0, "x").offset = 0xFFFFFFF0u;
        cases.emplace_back("offset past the end", w.Build());
    }
    {
        ResourceWriter w = good();
        // Catches a range check that adds in 32 bits: an offset of 100 plus 0xFFFFFFFF would wrap
        // to 99 and seem to lie inside the file.
        w.Add(uint16_t{300}, uint16_t{1}, 0, "x").size = 0xFFFFFFFFu;
        cases.emplace_back("size past the end", w.Build());
    }
    {
        ResourceWriter w = good();
        w.Add(uint16_t{300}, std::string(kResourceMaxNameLength + 1, 'N'), 0, "x");
        cases.emplace_back("overlong name", w.Build());
        // A second writer, as the overlong name in the first would be refused anyway.
        ResourceWriter v = good();
        v.Add(std::string(), uint16_t{1}, 0, "x");
        cases.emplace_back("empty type text", v.Build());
    }
    std::string tag = valid;
    tag[25] = 7;  // the first entry's type tag, behind the 6-byte product version "2700.0"
    cases.emplace_back("unknown id tag", tag);

    for (const auto& [what, bytes] : cases) {
        TResourceCollection c;
        // Loaded beforehand, so that a failed load must keep this very module and its 9 items.
        const TResourceModule before = LookupModule();
        c.LoadFromModule(before);
        const std::string path = dir.file("bad.dll");
        kwtest::WriteFileBytes(path, bytes);
        c.LoadFromFile(path);
        EXPECT_EQ(c.Module(), before) << what;
        EXPECT_EQ(c.Count(), 9u) << what;
        // Parsing the bytes directly shows that the content is refused, not the file access.
        EXPECT_EQ(Parse(bytes), nullptr) << what;
    }
    TResourceCollection c;
    // Neither a missing file nor a folder raises; the collection just stays without a module.
    c.LoadFromFile(dir.file("missing.dll"));
    c.LoadFromFile(dir.path().string());  // a folder
    EXPECT_EQ(c.Module(), nullptr);
    // A sound file from the same folder does load, so the refusals above do not come from the way
    // files are read.
    good().WriteTo(dir.file("good.dll"));
    c.LoadFromFile(dir.file("good.dll"));
    ASSERT_EQ(c.Count(), 1u);
    EXPECT_EQ(c.Items(0)->ResourceData()->Content().size(), 4u);
}

TEST(ResourceCollection, DefaultLanguagesAreTheLowWordsOfTheLocales)
{
    // The low word 0x0407 is 1031; the 1 above it must not reach the result.
    SetSystemDefaultLCID(0x00010407);  // German with a sort id above the language
    SetUserDefaultLCID(1036);
    EXPECT_EQ(TResourceCollection::SystemDefaultLanguage(), 0x0407);
    EXPECT_EQ(TResourceCollection::UserDefaultLanguage(), 1036);
    // The locales are process-wide and would otherwise carry over into later tests.
    SetSystemDefaultLCID(0);
    SetUserDefaultLCID(0);
}

TEST(ResourceContainer, VersionRecordAndMagicProbe)
{
    kwtest::TempDir dir;
    ResourceWriter w;
    w.SetVersion(2700, 1, 2018, 928, "2700.1");
    w.WriteTo(dir.file("v.dll"));
    const auto v = ReadResourceContainerVersion(dir.file("v.dll"));
    ASSERT_TRUE(v.has_value());
    EXPECT_EQ(*v, (TResourceVersion{2700, 1, 2018, 928, "2700.1"}));
    EXPECT_TRUE(IsResourceContainerFile(dir.file("v.dll")));
    // The literal is split because E is a hex digit and would be read as part of the escape.
    kwtest::WriteFileBytes(dir.file("elf.so"), "\x7f" "ELF");
    EXPECT_FALSE(IsResourceContainerFile(dir.file("elf.so")));
    EXPECT_FALSE(IsResourceContainerFile(dir.file("missing")));
    EXPECT_FALSE(ReadResourceContainerVersion(dir.file("elf.so")).has_value());
    // The version comes from the header alone: a damaged table does not hide it.
    w.SetCountOverride(7);
    w.WriteTo(dir.file("damaged.dll"));
    // The count claims 7 entries where there are none, so loading gives null, yet the version can
    // still be read.
    EXPECT_EQ(LoadResourceContainer(dir.file("damaged.dll")), nullptr);
    EXPECT_EQ(ReadResourceContainerVersion(dir.file("damaged.dll"))->build, 928);
    // 20 bytes end before the header does, so there is no version to return.
    kwtest::WriteFileBytes(dir.file("cut.dll"), w.Build().substr(0, 20));
    EXPECT_FALSE(ReadResourceContainerVersion(dir.file("cut.dll")).has_value());
}

}  // namespace
}  // namespace kw
