// Test fixture of the table layer's companions: a temporary installation with the database
// provider, and databases of kinds 'A' and 'B' in its data folder whose tables come from the
// reference embedding's registry.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "DefaultKindRegistrations.h"
#include "ProbeTable.h"
#include "TempInstallation.h"
#include "c_StdDBProvider.h"
#include "c_undo.h"
#include "io_Q32.h"
#include "std_db.h"

namespace kw {

class TablesDbTest : public ::testing::Test {
protected:
    TablesDbTest()
    {
        StdDBProviderInitialization();
        std::filesystem::create_directories(folder_);
    }
    ~TablesDbTest() override
    {
        for (auto it = dbs_.rbegin(); it != dbs_.rend(); ++it) (*it)->ReleaseObject();
        StdDBProviderFinalization();
        StdDbFinalization();
        UndoFinalization();
    }

    // A database of the kind in the data folder, freed with the fixture (after the tables the
    // test made on it).
    TStdDb* Database(char aKind, const std::string& aName = "PROBE")
    {
        auto* db = new TStdDb(aName, nullptr, aKind, '3', kEmbKindKeyLength);
        db->SetDbPath(folder_);
        dbs_.push_back(db);
        return db;
    }

    // The table interface of a table object.
    static ComPtr<IStdTB> Tb(TStdTB* aTable)
    {
        return ComPtr<IInterface>(static_cast<IInterface*>(aTable)).As<IStdTB>();
    }

    // The number of records of a probe table.
    static std::int32_t Count(kwtest::TTbProbe* aTable)
    {
        std::vector<std::uint8_t> rec(static_cast<std::size_t>(aTable->TbRecLen()));
        return aTable->GetRecCount(rec.data(), '1', {});
    }

    static bool Alive(const void* aObject) { return IsValidObject(aObject); }

    kwtest::TempInstallation install_;
    std::string folder_ = install_.Root().path().string() + "/data/";
    std::vector<TStdDb*> dbs_;
};

}  // namespace kw
