// Several processes writing one settings file at once through the profile service, while others
// load it whole.
#include "c_KwIniFiles.h"

#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "Clock.h"
#include "TempDir.h"

namespace kw {
namespace {

// Lets the other processes run instead of waiting: retry loops spin without real time passing.
class YieldingClock : public ManualClock {
public:
    void Sleep(uint32_t ms) override {
        sched_yield();
        ManualClock::Sleep(ms);
    }
};

// Children write distinct keys through the profile service while others load the file in a
// loop: no key is lost, and no reader sees fewer keys than before or a cut line.
TEST(KwIniFileMultiProcess, ConcurrentWritersLoseNothing) {
    kwtest::TempDir dir;
    const std::string path = dir.file("shared.ini");
    constexpr int kWriters = 4;
    constexpr int kKeys = 25;
    std::vector<pid_t> pids;
    for (int w = 0; w < kWriters; ++w) {
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            int rc = 0;
            YieldingClock clock;
            SetClock(&clock);
            try {
                TKwCustomIniFile ini(path);
                ini.SetRetryCount(1000000);
                ini.SetRaiseExceptions(true);
                for (int k = 0; k < kKeys; ++k) {
                    ini.WriteString("S", "w" + std::to_string(w) + "k" + std::to_string(k), std::to_string(k));
                }
            } catch (...) {
                rc = 1;
            }
            _exit(rc);
        }
        pids.push_back(pid);
    }
    for (int r = 0; r < 2; ++r) {
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // Readers keep the process clock: their bounded wait for a writer's content lock must
            // not run out while the spinning writers take turns.
            int rc = 0;
            try {
                size_t seen = 0;
                for (int i = 0; i < 200 && rc == 0; ++i) {
                    TKwCustomMemIniFile ini(path);
                    TStrings lines;
                    ini.ReadSectionValues("S", lines);
                    if (lines.size() < seen) rc = 2;
                    for (const std::string& l : lines) {
                        // "w<w>k<k>=<k>": a cut line loses the value or part of it.
                        size_t k = l.find('k'), eq = l.find('=');
                        if (k == std::string::npos || eq == std::string::npos || l.substr(eq + 1) != l.substr(k + 1, eq - k - 1)) {
                            rc = 3;
                        }
                    }
                    seen = lines.size();
                }
            } catch (...) {
                rc = 4;
            }
            _exit(rc);
        }
        pids.push_back(pid);
    }
    for (pid_t pid : pids) {
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child " << pid << " status " << status;
    }
    TKwCustomMemIniFile ini(path);
    TStrings keys;
    ini.ReadSection("S", keys);
    EXPECT_EQ(keys.size(), static_cast<size_t>(kWriters * kKeys));
}

}  // namespace
}  // namespace kw
