// Test fixture: the database "PROBE" of kind 'A' in the data folder of a temporary installation,
// with one probe table and the database provider made; rows go in through InsertRec.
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
#include "kernel/DbKernelKeys.h"
#include "std_db.h"

namespace kw {

struct ProbeRow {
    std::int32_t id, grp;
    const char* name;
    std::int32_t payload;
};

class ProbeDbTest : public ::testing::Test {
protected:
    ProbeDbTest()
    {
        StdDBProviderInitialization();
        std::filesystem::create_directories(folder_);
        db_ = new TStdDb("PROBE", nullptr, 'A', '3', kEmbKindKeyLength);
        db_->SetDbPath(folder_);
        probe_ = new kwtest::TTbProbe(db_);
    }
    ~ProbeDbTest() override
    {
        probe_->ReleaseObject();
        db_->ReleaseObject();
        StdDBProviderFinalization();
        StdDbFinalization();
        UndoFinalization();
    }

    void Put(const std::vector<ProbeRow>& rows, kwtest::TTbProbe* table = nullptr)
    {
        kwtest::TTbProbe* t = table ? table : probe_;
        for (const ProbeRow& r : rows) {
            t->SetFields(r.id, r.grp, r.name, r.payload);
            ASSERT_TRUE(db_->InsertRec(t)) << r.id << ": " << db_->GetError();
        }
    }

    // The number of keys of an index of the table letter.
    std::int32_t KeyCount(char index, char letter = kwtest::kProbeLetter)
    {
        DbTachKey prefix{};
        prefix[0] = static_cast<std::uint8_t>(letter);
        prefix[1] = static_cast<std::uint8_t>(index);
        std::int32_t count = 0;
        EXPECT_EQ(iDK_KeyMatchCount(db_->GetDbHandle(), prefix, 2, count, false), 0);
        return count;
    }

    kwtest::TempInstallation install_;
    std::string folder_ = install_.Root().path().string() + "/data/";
    TStdDb* db_ = nullptr;
    kwtest::TTbProbe* probe_ = nullptr;
};

}  // namespace kw
