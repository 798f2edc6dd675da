#include "ComLocalServer.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <csignal>
#include <poll.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include "Clock.h"
#include "ComServer.h"
#include "Files.h"
#include "Folders.h"
#include "NewGuid.h"
#include "PathInfo.h"
#include "PathText.h"
#include "PrivateProfile.h"

extern char** environ;

namespace kw {

namespace {

constexpr char kRegistrationSection[] = "Class";
// How long the acceptor rests when the process or the system is out of descriptors.
constexpr int kAcceptBackoffMs = 100;

std::string Why(std::string* why, std::string text)
{
    if (why) *why = text;
    return text;
}

// A registration file or folder is ours to trust: owned by us or root, not writable by
// group or others.
bool Trusted(const struct stat& st)
{
    return (st.st_uid == ::geteuid() || st.st_uid == 0) && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// The longest registration file read; a real one holds four short keys.
constexpr off_t kMaxRegistrationBytes = 64 * 1024;
constexpr char kRegistrationFolder[] = "kwcom";
constexpr char kClassesFolder[] = "classes";

// A descriptor closed with the object.
class TFd {
public:
    explicit TFd(int fd = -1) : fd_(fd) {}
    ~TFd()
    {
        if (fd_ >= 0) ::close(fd_);
    }
    TFd(const TFd&) = delete;
    TFd& operator=(const TFd&) = delete;
    int Get() const { return fd_; }

private:
    int fd_;
};

// Opens the folder name below the folder parent (made 0755 first when make is set), refusing
// a link and a folder we cannot trust; -1 then. Opening by descriptor keeps every later step
// inside the folder that was checked, whatever is renamed meanwhile.
int OpenTrustedFolder(int parent, const char* name, bool make)
{
    if (make && ::mkdirat(parent, name, 0755) != 0 && errno != EEXIST) return -1;
    const int fd = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat st{};
    if (::fstat(fd, &st) != 0 || !S_ISDIR(st.st_mode) || !Trusted(st)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// The classes folder of the registrations below base (kwcom/classes, each level checked),
// -1 when a level is missing (and make is not set) or refused.
int OpenClassesFolder(const std::string& base, bool make)
{
    const TFd baseFd(::open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (baseFd.Get() < 0) return -1;
    const TFd kwcom(OpenTrustedFolder(baseFd.Get(), kRegistrationFolder, make));
    if (kwcom.Get() < 0) return -1;
    return OpenTrustedFolder(kwcom.Get(), kClassesFolder, make);
}

std::string RegistrationFileName(const GUID& clsid)
{
    return GuidToString(clsid) + ".ini";
}

// Reads the registration file name in the folder: one open that follows no link and waits
// for no writer, the checks on that descriptor, and all keys from the bytes it gave. nullopt
// when the file is missing, not a regular file, not trusted or too long.
std::optional<ProfileDocument> ReadRegistration(int folder, const std::string& name)
{
    const TFd fd(::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (fd.Get() < 0) return std::nullopt;
    struct stat st{};
    if (::fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode) || !Trusted(st) || st.st_size > kMaxRegistrationBytes)
        return std::nullopt;
    std::string bytes;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd.Get(), buffer, sizeof buffer);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::nullopt;
        }
        bytes.append(buffer, static_cast<std::size_t>(n));
        if (bytes.size() > static_cast<std::size_t>(kMaxRegistrationBytes)) return std::nullopt;
    }
    return ProfileDocument::Parse(bytes);
}

// Writes all bytes to fd; false on a failed or short write.
bool WriteAllBytes(int fd, const std::string& bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            return false;
        }
    }
    return true;
}

bool PeerIsUs(int fd, int* pid = nullptr)
{
    struct ucred cred{};
    socklen_t len = sizeof cred;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) return false;
    if (pid) *pid = cred.pid;
    return cred.uid == ::geteuid();
}

bool FillAddress(const std::string& path, sockaddr_un& addr)
{
    if (path.size() > kComMaxSocketPath) return false;
    std::memset(&addr, 0, sizeof addr);
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, path.data(), path.size());
    return true;
}

int ConnectPath(const std::string& path)
{
    sockaddr_un addr;
    if (!FillAddress(path, addr)) return -1;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

// --- registration ----------------------------------------------------------------------

std::string ComRegistrationPath(const GUID& clsid, bool perUser)
{
    const std::string base = perUser ? GetUserDataFolder() : GetCommonAppDataFolder();
    return JoinPath(base, "kwcom/classes/" + GuidToString(clsid) + ".ini");
}

int ComRegisterClass(const GUID& clsid, const TComClassRegistration& reg, bool perUser)
{
    const std::string base = perUser ? GetUserDataFolder() : GetCommonAppDataFolder();
    if (const uint32_t e = CreateFolderTree(base); e != 0) return static_cast<int>(e);
    const TFd folder(OpenClassesFolder(base, true));
    if (folder.Get() < 0) return 5;  // ERROR_ACCESS_DENIED: a level is another user's, open to others or a link
    // Keys of an earlier registration of ours that this one does not name survive.
    const std::string name = RegistrationFileName(clsid);
    ProfileDocument doc = ReadRegistration(folder.Get(), name).value_or(ProfileDocument());
    const std::pair<const char*, const std::string*> values[] = {
        {"ProgID", &reg.ProgId}, {"LocalServer32", &reg.LocalServer32}, {"TypeLib", &reg.TypeLib},
        {"Version", &reg.Version}};
    for (const auto& [key, value] : values) doc.Write(kRegistrationSection, std::string(key), *value);

    // A private file of our own, made readable only once it is complete, then renamed over
    // the name: whatever was planted at the name (a link, say) is replaced, never followed.
    const std::string temp = "." + name + "." + std::to_string(::getpid()) + "." + GuidToString(NewGuid());
    const int fd = ::openat(folder.Get(), temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return static_cast<int>(WinErrorFromErrno(errno, temp));
    const bool written = WriteAllBytes(fd, doc.Serialize()) && ::fchmod(fd, 0644) == 0;
    const int error = errno;
    if (::close(fd) != 0 || !written) {
        ::unlinkat(folder.Get(), temp.c_str(), 0);
        return written ? 29 : static_cast<int>(WinErrorFromErrno(error, temp));  // 29: ERROR_WRITE_FAULT
    }
    if (::renameat(folder.Get(), temp.c_str(), folder.Get(), name.c_str()) != 0) {
        const int e = errno;
        ::unlinkat(folder.Get(), temp.c_str(), 0);
        return static_cast<int>(WinErrorFromErrno(e, name));
    }
    return 0;
}

int ComUnregisterClass(const GUID& clsid, bool perUser)
{
    const std::string path = ComRegistrationPath(clsid, perUser);
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) return errno == EACCES || errno == EPERM ? 5 : 31;
    return 0;
}

std::optional<TComClassRegistration> ComFindRegistration(const GUID& clsid)
{
    for (const bool perUser : {true, false}) {
        const TFd folder(OpenClassesFolder(perUser ? GetUserDataFolder() : GetCommonAppDataFolder(), false));
        if (folder.Get() < 0) continue;
        const std::optional<ProfileDocument> doc = ReadRegistration(folder.Get(), RegistrationFileName(clsid));
        if (!doc) continue;
        TComClassRegistration reg;
        reg.LocalServer32 = doc->ReadString(kRegistrationSection, "LocalServer32").value_or("");
        if (reg.LocalServer32.empty() || reg.LocalServer32.front() != '/') continue;
        reg.ProgId = doc->ReadString(kRegistrationSection, "ProgID").value_or("");
        reg.TypeLib = doc->ReadString(kRegistrationSection, "TypeLib").value_or("");
        reg.Version = doc->ReadString(kRegistrationSection, "Version").value_or("");
        return reg;
    }
    return std::nullopt;
}

// --- socket folder ---------------------------------------------------------------------

std::optional<std::string> ComSocketFolder(std::string* why)
{
    std::string folder;
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && runtime[0] == '/')
        folder = JoinPath(runtime, "kwcom");
    else
        folder = JoinPath(GetTempFolder(), "kwcom-" + std::to_string(::geteuid()));
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        Why(why, "cannot make the socket folder " + folder);
        return std::nullopt;
    }
    struct stat st{};
    if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() ||
        (st.st_mode & 0777) != 0700) {
        Why(why, "the socket folder " + folder + " is not a private folder of this user");
        return std::nullopt;
    }
    return folder;
}

std::optional<std::string> ComSocketPath(const GUID& clsid, std::string* why)
{
    const std::optional<std::string> folder = ComSocketFolder(why);
    if (!folder) return std::nullopt;
    std::string path = JoinPath(*folder, GuidToString(clsid) + ".sock");
    if (path.size() > kComMaxSocketPath) {
        Why(why, "socket path too long: " + path);
        return std::nullopt;
    }
    return path;
}

// --- server ----------------------------------------------------------------------------

TComLocalServer::~TComLocalServer()
{
    Stop();
}

bool TComLocalServer::Start(const GUID& clsid, std::string* why)
{
    clsid_ = clsid;
    const std::optional<std::string> path = ComSocketPath(clsid, why);
    if (!path) return false;
    sockaddr_un addr;
    FillAddress(*path, addr);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        Why(why, "socket: " + std::string(std::strerror(errno)));
        return false;
    }
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        // A socket of ours that nobody answers is left from an ended server.
        struct stat st{};
        const int live = ConnectPath(*path);
        if (live >= 0 || errno != ECONNREFUSED || ::lstat(path->c_str(), &st) != 0 || !S_ISSOCK(st.st_mode) ||
            st.st_uid != ::geteuid() || ::unlink(path->c_str()) != 0 ||
            ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
            if (live >= 0) ::close(live);
            ::close(fd);
            Why(why, "cannot listen on " + *path);
            return false;
        }
    }
    if (::listen(fd, 16) != 0 || ::pipe2(wakeFd_, O_CLOEXEC) != 0) {
        ::close(fd);
        Why(why, "cannot listen on " + *path);
        return false;
    }
    path_ = *path;
    listenFd_ = fd;
    acceptor_ = std::thread([this] { AcceptLoop(); });
    return true;
}

void TComLocalServer::AcceptLoop()
{
    for (;;) {
        pollfd fds[2] = {{listenFd_, POLLIN, 0}, {wakeFd_[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (fds[1].revents != 0) return;
        const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            // Out of descriptors the waiting connection stays ready: looking again at once
            // would spin. Wait for a descriptor to come free (or for Stop).
            if (errno == EMFILE || errno == ENFILE) ::poll(&fds[1], 1, kAcceptBackoffMs);
            continue;
        }
        if (!PeerIsUs(fd)) {  // another user: closed before any frame is read
            ::close(fd);
            continue;
        }
        ++accepted_;
        std::lock_guard<std::mutex> guard(lock_);
        // Threads of closed connections are joined here, so that they do not pile up.
        for (auto it = workers_.begin(); it != workers_.end();) {
            if (it->Fd < 0) {
                it->Thread.join();
                it = workers_.erase(it);
            } else {
                ++it;
            }
        }
        TWorker& w = workers_.emplace_back(TWorker{fd, std::thread()});
        w.Thread = std::thread([this, fd] { Serve(fd); });
    }
}

void TComLocalServer::Serve(int fd)
{
    {
        TComConnection connection(clsid_);
        ServeComConnection(fd, connection);
    }
    std::lock_guard<std::mutex> guard(lock_);
    for (TWorker& w : workers_)
        if (w.Fd == fd) w.Fd = -1;
    ::close(fd);
}

int TComLocalServer::OpenConnections()
{
    std::lock_guard<std::mutex> guard(lock_);
    int open = 0;
    for (const TWorker& w : workers_) open += w.Fd >= 0 ? 1 : 0;
    return open;
}

void TComLocalServer::Stop()
{
    if (listenFd_ < 0) return;
    const char stop = 1;
    if (::write(wakeFd_[1], &stop, 1) < 0) {
        // the acceptor is gone already
    }
    acceptor_.join();
    std::list<TWorker> workers;
    {
        std::lock_guard<std::mutex> guard(lock_);
        for (const TWorker& w : workers_)
            if (w.Fd >= 0) ::shutdown(w.Fd, SHUT_RDWR);  // their serving loops end
        workers.swap(workers_);
    }
    for (TWorker& w : workers) w.Thread.join();
    ::close(listenFd_);
    ::unlink(path_.c_str());
    ::close(wakeFd_[0]);
    ::close(wakeFd_[1]);
    listenFd_ = -1;
}

void ComSignalReady()
{
    const char* text = std::getenv(kComReadyFdVariable);
    if (text == nullptr) return;
    char* end = nullptr;
    const long fd = std::strtol(text, &end, 10);
    ::unsetenv(kComReadyFdVariable);
    if (end == text || *end != '\0' || fd < 3 || fd > 65535) return;
    const char ready = 1;
    if (::write(static_cast<int>(fd), &ready, 1) < 0) {
        // the client has gone; serving goes on for others
    }
    ::close(static_cast<int>(fd));
}

// --- client ----------------------------------------------------------------------------

int ComPeerProcessId(int fd)
{
    int pid = -1;
    PeerIsUs(fd, &pid);
    return pid;
}

int ComConnectLocalServer(const GUID& clsid, HRESULT& hr)
{
    const std::optional<std::string> path = ComSocketPath(clsid);
    if (!path) {
        hr = E_ACCESSDENIED;
        return -1;
    }
    const int fd = ConnectPath(*path);
    if (fd < 0) {
        hr = CO_E_SERVER_EXEC_FAILURE;
        return -1;
    }
    if (!PeerIsUs(fd)) {
        ::close(fd);
        hr = E_ACCESSDENIED;
        return -1;
    }
    hr = S_OK;
    return fd;
}

namespace {

std::atomic<int> g_readyWaitMs{0};  // 0: kComServerReadyWaitMs

int ReadyWaitMs()
{
    const int ms = g_readyWaitMs.load();
    return ms > 0 ? ms : kComServerReadyWaitMs;
}

// How long a server we end gets between SIGTERM and SIGKILL.
constexpr int kComServerEndWaitMs = 5000;

std::mutex g_startedMu;
std::vector<pid_t> g_started;  // guarded by g_startedMu: started servers not reaped yet

// Ends a started server that failed or never signalled and reaps it: SIGTERM, then a wait;
// one that outlives the grace is killed.
void EndServer(pid_t pid)
{
    ::kill(pid, SIGTERM);
    const int pidFd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    if (pidFd >= 0) {
        pollfd p{pidFd, POLLIN, 0};
        int n;
        do {
            n = ::poll(&p, 1, kComServerEndWaitMs);
        } while (n < 0 && errno == EINTR);
        ::close(pidFd);
        if (n == 0) ::kill(pid, SIGKILL);
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
}

// Starts program with "-Embedding", detached in a session of its own, and waits for its
// readiness byte. S_OK when it signalled; else the child is ended and reaped. A server that
// signalled is reaped once it ends (ComReapEndedServers).
HRESULT StartServer(const std::string& program)
{
    ComReapEndedServers();
    int ready[2];
    if (::pipe2(ready, O_CLOEXEC) != 0) return CO_E_SERVER_EXEC_FAILURE;
    // The write end is inherited by dup2 onto itself with the close-on-exec flag cleared.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, ready[1], ready[1]);
    // The server outlives this call: it must not hold the client's input or output open
    // (a reader of the client's output would wait for the server's end). Debug output
    // still goes to the inherited stderr.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, kComReadyFdVariable, std::strlen(kComReadyFdVariable)) != 0) env.emplace_back(*e);
    env.push_back(std::string(kComReadyFdVariable) + "=" + std::to_string(ready[1]));
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string arg0 = program, arg1 = "-Embedding";
    char* argv[] = {arg0.data(), arg1.data(), nullptr};
    pid_t pid = -1;
    const int spawned = ::posix_spawn(&pid, program.c_str(), &actions, &attr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    ::close(ready[1]);
    HRESULT hr = CO_E_SERVER_EXEC_FAILURE;
    if (spawned == 0) {
        pollfd p{ready[0], POLLIN, 0};
        int n;
        do {
            n = ::poll(&p, 1, ReadyWaitMs());
        } while (n < 0 && errno == EINTR);
        char byte = 0;
        if (n == 1 && ::read(ready[0], &byte, 1) == 1) hr = S_OK;
        if (SUCCEEDED(hr)) {
            std::lock_guard<std::mutex> guard(g_startedMu);
            g_started.push_back(pid);
        } else {
            EndServer(pid);
        }
    }
    ::close(ready[0]);
    return hr;
}

// How often a client looks again at another client's start lock.
constexpr uint32_t kStartLockPollMs = 20;

// Holds the start-up lock of clsid (an exclusive lock on a file in the socket folder)
// while it lives, so that one client at a time starts a server. Another client's lock is
// waited for at most the readiness wait: a client stopped while holding it blocks no one
// for ever.
class TStartLock {
public:
    explicit TStartLock(const GUID& clsid)
    {
        const std::optional<std::string> folder = ComSocketFolder();
        if (!folder) return;
        const std::string path = JoinPath(*folder, GuidToString(clsid) + ".lock");
        fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd_ < 0) return;
        const uint32_t start = GetTickCount();
        for (;;) {
            struct flock fl{};
            fl.l_type = F_WRLCK;
            fl.l_whence = SEEK_SET;
            if (::fcntl(fd_, F_OFD_SETLK, &fl) == 0) {
                held_ = true;
                return;
            }
            if (errno != EAGAIN && errno != EACCES && errno != EINTR) return;
            if (GetTickCount() - start >= static_cast<uint32_t>(ReadyWaitMs())) return;
            SleepMs(kStartLockPollMs);
        }
    }
    ~TStartLock()
    {
        if (fd_ >= 0) ::close(fd_);
    }
    TStartLock(const TStartLock&) = delete;
    TStartLock& operator=(const TStartLock&) = delete;
    bool Held() const { return held_; }

private:
    int fd_ = -1;
    bool held_ = false;
};

}  // namespace

void SetComServerReadyWaitMs(int ms)
{
    g_readyWaitMs = ms > 0 ? ms : 0;
}

void ComReapEndedServers()
{
    std::lock_guard<std::mutex> guard(g_startedMu);
    std::erase_if(g_started, [](pid_t pid) {
        int status = 0;
        const pid_t r = ::waitpid(pid, &status, WNOHANG);
        return r == pid || (r < 0 && errno == ECHILD);
    });
}

HRESULT CoCreateInstance(const GUID& clsid, const GUID& iid, void** obj)
{
    if (obj == nullptr) return E_POINTER;
    *obj = nullptr;
    ComPtr<IClassFactory> factory;
    if (SUCCEEDED(CoGetClassObject(clsid, factory))) return factory->CreateInstance(nullptr, iid, obj);

    HRESULT hr = S_OK;
    int fd = ComConnectLocalServer(clsid, hr);
    if (fd < 0 && hr == CO_E_SERVER_EXEC_FAILURE) {
        const std::optional<TComClassRegistration> reg = ComFindRegistration(clsid);
        if (!reg) return REGDB_E_CLASSNOTREG;
        TStartLock lock(clsid);
        if (!lock.Held()) return CO_E_SERVER_EXEC_FAILURE;
        fd = ComConnectLocalServer(clsid, hr);  // another client may have started it meanwhile
        if (fd < 0 && hr == CO_E_SERVER_EXEC_FAILURE) {
            hr = StartServer(reg->LocalServer32);
            if (SUCCEEDED(hr)) fd = ComConnectLocalServer(clsid, hr);
        }
    }
    if (fd < 0) return hr;
    return CreateRemoteInstance(std::make_shared<TComChannel>(fd), iid, obj);
}

}  // namespace kw
