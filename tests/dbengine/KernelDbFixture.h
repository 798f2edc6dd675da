// Fixture of the kernel tests that work on whole databases: a temp folder, the reference
// node cache and kernel settings, a manual clock, and a kernel reset before and after.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "Clock.h"
#include "DefaultKernelSettings.h"
#include "DefaultNodeCache.h"
#include "TempDir.h"
#include "kernel/DbKernelHandles.h"
#include "kernel/DbKernelStartup.h"
#include "kernel/DbKeyFile.h"
#include "kernel/DbSlots.h"

namespace kwtest {

class KernelDbTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        kw::DK_ResetKernelForTests();
        kw::InstallDefaultKernelSettings();
        kw::SetNodeCache(&cache);
        kw::SetClock(&clock);
    }
    void TearDown() override
    {
        kw::DK_ResetKernelForTests();
        kw::SetNodeCache(nullptr);
        kw::SetClock(nullptr);
    }
    // Base name of a database in the temp folder ("<name>.QA" for kind 'A').
    std::string Base(const std::string& name, char kind = 'A') const
    {
        return dir.file(name + ".Q" + std::string(1, kind));
    }

    TempDir dir;
    kw::TDefaultNodeCache cache;
    kw::ManualClock clock{{2025, 3, 1, 10, 0, 0, 0}, 1000};
};

}  // namespace kwtest
