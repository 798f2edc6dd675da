// Names another user may take first in a shared project folder, each through the call that
// uses it: the exclusive-use marker, the control file, a new database's key file and a profile
// file. A link there never lets the call write through it, a FIFO never holds it up.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "DefaultKernelSettings.h"
#include "DefaultNodeCache.h"
#include "PrivateProfile.h"
#include "TempInstallation.h"
#include "c_ControlStream.h"
#include "c_Projekt.h"
#include "kernel/DbKernelHandles.h"
#include "kernel/DbKernelStartup.h"
#include "kernel/DbSlots.h"

namespace kw {
namespace {

class PlantedNamesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        DK_ResetKernelForTests();
        InstallDefaultKernelSettings();
        SetNodeCache(&cache_);
        ControlStreamsResetForTests();
        ASSERT_EQ(0, ::chmod(folder_.c_str(), 0777));
    }
    void TearDown() override
    {
        ControlStreamsResetForTests();
        DK_ResetKernelForTests();
        SetNodeCache(nullptr);
    }

    kwtest::TempInstallation install_;
    std::string folder_ = install_.Root().path().string() + "/";
    TDefaultNodeCache cache_;
};

TEST_F(PlantedNamesTest, EveryCallRefusesALinkOrAFifoAtItsName)
{
    const std::string victim = folder_ + "victim";
    const struct {
        const char* what;
        std::string name;
        // Makes the call; true when it reports the failure it should.
        std::function<bool()> call;
    } calls[] = {
        {"the exclusive-use test", folder_ + kExclusiveFileName,
         [&] {
             TExclusive marker;
             return !marker.PathExclusiv(folder_) && !marker.HoldsMarker();
         }},
        {"the control file", folder_ + kControlFileName,
         [&] {
             TControlList list(folder_ + kControlFileName);
             try {
                 list.Open();
             } catch (const Exception&) {
                 return true;
             }
             return false;
         }},
        {"a new database's key file", folder_ + "NEU.QA1",
         [&] {
             int32_t h = -1;
             const int32_t rc = iDK_DbCreate('A', (folder_ + "NEU.QA").c_str(), 20, 0, h);
             struct stat st {};
             return rc != 0 && h == -1 && ::lstat((folder_ + "NEU.QA0").c_str(), &st) != 0;
         }},
        {"a profile read", folder_ + "Q_SYS.ini",
         [&] { return !ProfileReadString(folder_ + "Q_SYS.ini", "S", "k").has_value(); }},
    };
    for (const auto& c : calls) {
        for (const bool fifo : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (fifo ? ", FIFO" : ", link"));
            kwtest::WriteFileBytes(victim, "[S]\r\nk=precious\r\n");
            ASSERT_EQ(0, ::chmod(victim.c_str(), 0600));
            ASSERT_EQ(0, fifo ? ::mkfifo(c.name.c_str(), 0666) : ::symlink(victim.c_str(), c.name.c_str()));
            EXPECT_TRUE(c.call());
            EXPECT_EQ("[S]\r\nk=precious\r\n", kwtest::ReadFileBytes(victim));
            struct stat st {};
            ASSERT_EQ(0, ::stat(victim.c_str(), &st));
            EXPECT_EQ(0600u, st.st_mode & 07777);
            ASSERT_EQ(0, ::lstat(c.name.c_str(), &st));
            EXPECT_TRUE(fifo ? S_ISFIFO(st.st_mode) : S_ISLNK(st.st_mode)) << "the planted name stays";
            ::unlink(c.name.c_str());
        }
    }
}

}  // namespace
}  // namespace kw
