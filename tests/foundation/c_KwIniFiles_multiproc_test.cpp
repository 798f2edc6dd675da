// Several processes writing one settings file at once through the profile service, while others
// load it whole.
#include "c_KwIniFiles.h"

#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <string>
#include <vector>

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

// A forked child whose reason for failing comes back through a pipe: an exit status alone
// would not say what went wrong.
struct Child {
    pid_t pid;
    int reason;  // read end
};

// Runs body in a child process; body returns "" on success, else why it failed. False when the
// child could not be started (nothing is left to reap then).
bool StartChild(std::vector<Child>& children, const std::function<std::string()>& body) {
    int p[2];
    if (::pipe(p) != 0) return false;
    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(p[0]);
        ::close(p[1]);
        return false;
    }
    if (pid == 0) {
        ::close(p[0]);
        std::string why;
        try {
            why = body();
        } catch (const std::exception& e) {
            why = std::string("exception: ") + e.what();
        } catch (...) {
            why = "unknown exception";
        }
        for (size_t done = 0; done < why.size();) {
            const ssize_t n = ::write(p[1], why.data() + done, why.size() - done);
            if (n <= 0) break;
            done += static_cast<size_t>(n);
        }
        ::_exit(why.empty() ? 0 : 1);
    }
    ::close(p[1]);
    children.push_back({pid, p[0]});
    return true;
}

// Reaps every started child; returns the failures with their reasons, one line each.
std::string ReapAll(std::vector<Child>& children) {
    std::string failures;
    for (const Child& c : children) {
        std::string why;
        char buf[256];
        for (;;) {
            const ssize_t n = ::read(c.reason, buf, sizeof buf);
            if (n > 0) why.append(buf, static_cast<size_t>(n));
            if (n == 0 || (n < 0 && errno != EINTR)) break;
        }
        ::close(c.reason);
        int status = 0;
        while (::waitpid(c.pid, &status, 0) < 0 && errno == EINTR) {
        }
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
            failures += "child " + std::to_string(c.pid) + ": " + (why.empty() ? "status " + std::to_string(status) : why) + "\n";
    }
    children.clear();
    return failures;
}

// Children write distinct keys through the profile service while others load the file in a
// loop: no key is lost, and no reader sees fewer keys than before or a cut line.
TEST(KwIniFileMultiProcess, ConcurrentWritersLoseNothing) {
    kwtest::TempDir dir;
    const std::string path = dir.file("shared.ini");
    constexpr int kWriters = 4;
    constexpr int kKeys = 25;
    std::vector<Child> children;
    bool started = true;
    for (int w = 0; w < kWriters && started; ++w) {
        started = StartChild(children, [&] {
            YieldingClock clock;
            SetClock(&clock);
            TKwCustomIniFile ini(path);
            ini.SetRetryCount(1000000);
            ini.SetRaiseExceptions(true);
            for (int k = 0; k < kKeys; ++k) {
                ini.WriteString("S", "w" + std::to_string(w) + "k" + std::to_string(k), std::to_string(k));
            }
            return std::string();
        });
    }
    for (int r = 0; r < 2 && started; ++r) {
        // Readers keep the process clock: their bounded wait for a writer's content lock must
        // not run out while the spinning writers take turns.
        started = StartChild(children, [&] {
            size_t seen = 0;
            for (int i = 0; i < 200; ++i) {
                TKwCustomMemIniFile ini(path);
                TStrings lines;
                ini.ReadSectionValues("S", lines);
                if (lines.size() < seen)
                    return "reader saw " + std::to_string(lines.size()) + " keys after " + std::to_string(seen);
                for (const std::string& l : lines) {
                    // "w<w>k<k>=<k>": a cut line loses the value or part of it.
                    const size_t k = l.find('k'), eq = l.find('=');
                    if (k == std::string::npos || eq == std::string::npos || l.substr(eq + 1) != l.substr(k + 1, eq - k - 1))
                        return "reader saw a cut line: " + l;
                }
                seen = lines.size();
            }
            return std::string();
        });
    }
    // Every started child is reaped, also when a later one could not be started.
    EXPECT_TRUE(started) << "a child process could not be started";
    EXPECT_EQ(ReapAll(children), "");
    TKwCustomMemIniFile ini(path);
    TStrings keys;
    ini.ReadSection("S", keys);
    EXPECT_EQ(keys.size(), static_cast<size_t>(kWriters * kKeys));
}

}  // namespace
}  // namespace kw
