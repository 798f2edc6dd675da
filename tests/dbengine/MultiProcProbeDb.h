// Test fixture of the multi-process tests on the probe database: this process opens the probe
// database "PROBE" (kind 'A') in the data folder of a temporary installation, which worker
// processes open as well; the control file's table stamps are on, as in the workers.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "ProbeTable.h"
#include "QVars.h"
#include "TempInstallation.h"
#include "c_StdDBProvider.h"
#include "c_SystemInfo.h"
#include "std_db.h"

namespace kw {

class MultiProcProbeDbTest : public ::testing::Test {
protected:
    // folder: the data folder (with its final separator); empty for one in the installation.
    explicit MultiProcProbeDbTest(const std::string& folder = {})
        : folder_(folder.empty() ? install_.Root().path().string() + "/data/" : folder)
    {
        std::filesystem::create_directories(folder_);
        kwtest::RegisterProbeTable(install_.Embedding());
        StdDBProviderInitialization();
        // The end of an update switches the control file's table stamps on: readers notice
        // other processes' writes.
        StdDbProvider()->BeginUpdate();
        StdDbProvider()->EndUpdate();
        SystemInfo()->SetIdTivonCurrentUser(1);
        db_ = new TStdDb("PROBE", nullptr, 'A', '3', 89);
        db_->SetDbPath(folder_);
        probe_ = new kwtest::TTbProbe(db_);
        probe_->SetFilterIndex('1');
    }
    ~MultiProcProbeDbTest() override
    {
        probe_->ReleaseObject();
        db_->ReleaseObject();
        StdDBProviderFinalization();
        StdDbFinalization();
    }

    kwtest::TempInstallation install_;
    std::string folder_;
    TStdDb* db_ = nullptr;
    kwtest::TTbProbe* probe_ = nullptr;
};

}  // namespace kw
