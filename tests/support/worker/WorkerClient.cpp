#include "WorkerClient.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

namespace kwtest {

namespace {

constexpr int kReplyTimeoutMs = 60000;

void CloseFd(int& fd)
{
    if (fd >= 0) ::close(fd);
    fd = -1;
}

// The folder below which the workers of this test process make their temporary folders: a
// worker that is killed cannot remove its own, so they all go with this one when the test
// process ends.
class WorkerTempRoot {
public:
    WorkerTempRoot()
    {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/kwworkers.XXXXXX";
        if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
    }
    ~WorkerTempRoot()
    {
        std::error_code ignored;
        if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
    }
    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

// The environment of a worker: this process's, with TMPDIR naming the workers' folder.
std::vector<std::string> WorkerEnvironment()
{
    static WorkerTempRoot root;
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "TMPDIR=", 7) != 0) env.emplace_back(*e);
    if (!root.Path().empty()) env.push_back("TMPDIR=" + root.Path());
    return env;
}

}  // namespace

Worker::Worker()
{
    int in[2], out[2];
    if (::pipe2(in, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    if (::pipe2(out, O_CLOEXEC) != 0) {
        ::close(in[0]);
        ::close(in[1]);
        throw std::runtime_error("pipe failed");
    }
    // A worker that has gone must answer "" rather than end the test run: writes to its
    // closed pipe fail with EPIPE instead of raising SIGPIPE here. The worker itself starts
    // with the default action.
    ::signal(SIGPIPE, SIG_IGN);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // dup2 clears close-on-exec on the copies, so only stdin/stdout reach the worker.
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    char path[] = KW_WORKER_PATH;
    char* argv[] = {path, nullptr};
    std::vector<std::string> env = WorkerEnvironment();
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    const int rc = ::posix_spawn(&pid_, path, &actions, &attr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    ::close(in[0]);
    ::close(out[1]);
    toWorker_ = in[1];
    fromWorker_ = out[0];
    if (rc != 0) {
        CloseFd(toWorker_);
        CloseFd(fromWorker_);
        pid_ = -1;
        throw std::runtime_error("cannot start the worker " KW_WORKER_PATH);
    }
}

Worker::~Worker()
{
    // The end of its input ends the worker, also one waiting at a paused test point.
    CloseFd(toWorker_);
    if (hung_ && pid_ > 0) ::kill(pid_, SIGKILL);
    Wait();
    CloseFd(fromWorker_);
}

std::string Worker::Send(const std::string& line)
{
    if (!Write(line)) return std::string();
    return ReadLine();
}

void Worker::Post(const std::string& line)
{
    Write(line);
}

bool Worker::Write(const std::string& line)
{
    const std::string msg = line + '\n';
    size_t done = 0;
    while (done < msg.size()) {
        const ssize_t n = ::write(toWorker_, msg.data() + done, msg.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

std::string Worker::ReadLine()
{
    for (;;) {
        const size_t nl = pending_.find('\n');
        if (nl != std::string::npos) {
            std::string line = pending_.substr(0, nl);
            pending_.erase(0, nl + 1);
            return line;
        }
        // A worker that never answers (a test bug, a deadlock) must fail the test, not hang
        // the whole run: the wait is bounded generously, far beyond any real reply.
        pollfd p{fromWorker_, POLLIN, 0};
        const int ready = ::poll(&p, 1, kReplyTimeoutMs);
        if (ready < 0 && errno == EINTR) continue;
        if (ready == 0) {
            hung_ = true;
            return "timeout";
        }
        char buf[512];
        const ssize_t n = ::read(fromWorker_, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return std::string();
        pending_.append(buf, static_cast<size_t>(n));
    }
}

bool Worker::HasReplyWithin(int timeoutMs)
{
    if (pending_.find('\n') != std::string::npos) return true;
    pollfd p{fromWorker_, POLLIN, 0};
    int ready = 0;
    do {
        ready = ::poll(&p, 1, timeoutMs);
    } while (ready < 0 && errno == EINTR);
    return ready > 0;
}

std::vector<std::string> Worker::TakeLines(bool& gone)
{
    gone = false;
    for (;;) {
        pollfd p{fromWorker_, POLLIN, 0};
        const int ready = ::poll(&p, 1, 0);
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) break;
        char buf[4096];
        const ssize_t n = ::read(fromWorker_, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            gone = true;
            break;
        }
        pending_.append(buf, static_cast<size_t>(n));
    }
    std::vector<std::string> lines;
    for (size_t nl; (nl = pending_.find('\n')) != std::string::npos;) {
        lines.push_back(pending_.substr(0, nl));
        pending_.erase(0, nl + 1);
    }
    return lines;
}

void Worker::Kill()
{
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    Wait();
}

int Worker::Wait()
{
    int status = 0;
    if (pid_ > 0) {
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
        pid_ = -1;
    }
    return status;
}

long long ReplyValue(const std::string& reply)
{
    if (reply.rfind("ok ", 0) != 0) throw std::runtime_error("worker replied: " + reply);
    return std::stoll(reply.substr(3));
}

std::string JoinDatabase(Worker& w, char kind, const std::string& base, int user)
{
    const long long wh = ReplyValue(w.Send(std::string("dbopen ") + kind + " " + base + " 1"));
    const long long wid = ReplyValue(w.Send("lockenter " + std::to_string(wh) + " " + std::to_string(user) + " 0"));
    return std::to_string(wh) + " " + std::to_string(wid);
}

}  // namespace kwtest
