// The two libraries' start-up lists run in the test process as their load and unload
// functions run them: each selects its profile before the framework units start, the second
// build fills and empties its catalogue-type name tables.
#include <gtest/gtest.h>

#include <filesystem>
#include <span>
#include <string>

#include "BuildProfile.h"
#include "CtlgTypeNameTables.h"
#include "FrameworkStartup.h"
#include "NorvaneStartup.h"
#include "NorvaneXStartup.h"
#include "TempDir.h"
#include "TestScopes.h"
#include "c_Tests.h"

namespace kw {
namespace {

const char* const kEnglish[] = {
    "", "cost group DIN 276-81", "cost group DIN 276-93", "cost group DIN 276-06", "locality", "work category",
    "cost unit", "miscellaneous", "miscellaneous", "miscellaneous", "cost group DIN 276-1 2008-12", "miscellaneous",
};
const char* const kGerman[] = {
    "", "DIN 276-81", "DIN 276-93", "DIN 276-06", "Lokalit\xE4t", "Leistungsbereich", "Kostenstelle",
    "Freie Nummer", "Unit", "Vergabeeinheit", "DIN 276-1 2008-12", "",
};

bool TablesEmpty() {
    for (std::size_t i = 0; i < kCtlgTypeNameTableSize; ++i)
        if (!CtlgTypeNamesEnglish()[i].empty() || !CtlgTypeNamesGerman()[i].empty()) return false;
    return true;
}

TEST(LibraryStartup, EachListSelectsItsProfileBeforeTheFrameworkUnits) {
    kwtest::TempDir dir;
    std::filesystem::create_directories(dir.file("tmp"));
    kwtest::ScopedEnv common("KW_COMMON_APPDATA", dir.file("common"));
    kwtest::ScopedEnv temp("TMPDIR", dir.file("tmp"));
    const struct {
        const char* name;
        std::span<const TStartupTable> (*tables)() noexcept;
        void (*initialize)() noexcept;
        void (*finalize)() noexcept;
        const BuildProfile* profile;
        const BuildProfile* other;
        std::size_t ownSteps;
    } libraries[] = {
        {"Norvane_X", NorvaneXStartupTables, NorvaneXInitialize, NorvaneXFinalize, &kProfileNorvaneX,
         &kProfileNorvane, 0},
        {"Norvane", NorvaneStartupTables, NorvaneInitialize, NorvaneFinalize, &kProfileNorvane, &kProfileNorvaneX,
         1},
    };
    for (const auto& library : libraries) {
        SCOPED_TRACE(library.name);
        // The profile selection alone, then the shared framework table, then the library's own.
        const std::span<const TStartupTable> tables = library.tables();
        ASSERT_EQ(tables.size(), library.ownSteps ? 3u : 2u);
        ASSERT_EQ(tables[0].size(), 1u);
        EXPECT_EQ(tables[1].data(), FrameworkSteps().data());
        EXPECT_EQ(tables[1].size(), FrameworkSteps().size());
        if (library.ownSteps) {
            EXPECT_EQ(tables[2].size(), library.ownSteps);
        }

        ScopedBuildProfile before(*library.other);
        library.initialize();
        EXPECT_EQ(&CurrentBuildProfile(), library.profile);
        // The test registry, made by a framework unit, already saw the library's profile.
        ASSERT_NE(TKWAppTests::Global(), nullptr);
        EXPECT_EQ(TKWAppTests::Global()->TableDump() != nullptr, library.profile->tableDump);
        if (library.profile == &kProfileNorvane) {
            for (std::size_t i = 0; i < kCtlgTypeNameTableSize; ++i) {
                EXPECT_EQ(CtlgTypeNamesEnglish()[i].bytes(), kEnglish[i]) << i;
                EXPECT_EQ(CtlgTypeNamesGerman()[i].bytes(), kGerman[i]) << i;
            }
        } else {
            EXPECT_TRUE(TablesEmpty());
        }
        library.finalize();
        EXPECT_EQ(TKWAppTests::Global(), nullptr);
        EXPECT_TRUE(TablesEmpty());
    }
}

}  // namespace
}  // namespace kw
