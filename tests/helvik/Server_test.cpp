#include "HelvikServerFixture.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <sstream>

#include "Clock.h"
#include "ForeignUser.h"
#include "HelvikMarshal.h"
#include "TestScopes.h"

namespace kw {
namespace {

using kwtest::ScopedEnv;
using kwtest::Worker;

TEST_F(HelvikServerTest, PerUserRegistrationAndUnregistration)
{
    ASSERT_EQ(RunHelvik("/RegServerPerUser"), 0);
    const std::string file = ComRegistrationPath(CLASS_KwW32Wrapper, true);
    EXPECT_EQ(ProfileReadString(file, "Class", "LocalServer32"), std::optional<std::string>(KW_HELVIK_PATH));
    EXPECT_EQ(ProfileReadString(file, "Class", "ProgID"), std::optional<std::string>("Helvik.KwW32Wrapper"));
    const std::optional<TComClassRegistration> reg = ComFindRegistration(CLASS_KwW32Wrapper);
    ASSERT_TRUE(reg);
    EXPECT_EQ(reg->Version, "1.0");
    EXPECT_EQ(reg->TypeLib, "{BE80802E-03BC-4967-9288-1E7A32EF7073}");
    EXPECT_FALSE(std::filesystem::exists(ComRegistrationPath(CLASS_KwW32Wrapper, false)));

    ASSERT_EQ(RunHelvik("-unregserverperuser"), 0);
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_FALSE(ComFindRegistration(CLASS_KwW32Wrapper));
}

TEST_F(HelvikServerTest, RefusedFoldersAndFiles)
{
    // A group-writable registration file does not count; neither does a relative program.
    ASSERT_EQ(RunHelvik("-RegServerPerUser"), 0);
    const std::string file = ComRegistrationPath(CLASS_KwW32Wrapper, true);
    ::chmod(file.c_str(), 0664);
    EXPECT_FALSE(ComFindRegistration(CLASS_KwW32Wrapper));
    ::chmod(file.c_str(), 0644);
    ASSERT_TRUE(ComFindRegistration(CLASS_KwW32Wrapper));
    ProfileWriteString(file, "Class", "LocalServer32", "bin/Helvik");
    EXPECT_FALSE(ComFindRegistration(CLASS_KwW32Wrapper));

    // A socket folder that is a link, or group-writable, is refused.
    const std::string elsewhere = MakeFolder("elsewhere");
    std::filesystem::create_directory_symlink(elsewhere, dir_.file("run/kwcom"));
    std::string why;
    EXPECT_FALSE(ComSocketFolder(&why)) << why;
    std::filesystem::remove(dir_.file("run/kwcom"));
    ASSERT_TRUE(ComSocketFolder());
    ::chmod(dir_.file("run/kwcom").c_str(), 0770);
    EXPECT_FALSE(ComSocketFolder());
    ::chmod(dir_.file("run/kwcom").c_str(), 0700);
    EXPECT_TRUE(ComSocketPath(CLASS_KwW32Wrapper));

    // Without a registration that counts the class is not registered.
    void* obj = nullptr;
    EXPECT_EQ(CoCreateInstance(CLASS_KwW32Wrapper, IKwW32Wrapper::iid, &obj), REGDB_E_CLASSNOTREG);

    {  // without XDG_RUNTIME_DIR: a folder of this user's id below the temp folder, made 0700
        ScopedEnv noRuntime("XDG_RUNTIME_DIR", nullptr);
        ScopedEnv temp("TMPDIR", MakeFolder("tmp"));
        const std::optional<std::string> folder = ComSocketFolder();
        ASSERT_TRUE(folder);
        EXPECT_EQ(*folder, dir_.file("tmp/kwcom-" + std::to_string(::geteuid())));
        struct stat st{};
        ASSERT_EQ(::lstat(folder->c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u);
    }

    // A socket path longer than sun_path holds is refused, not cut.
    ScopedEnv deep("XDG_RUNTIME_DIR", MakeFolder(std::string(80, 'x')));
    EXPECT_FALSE(ComSocketPath(CLASS_KwW32Wrapper, &why));
    EXPECT_NE(why.find("too long"), std::string::npos);
}

// A class of the tests' own, registered per user.
constexpr GUID kProbeClass = MakeGuid("{5B0C9A2E-61D4-4F0B-9E3A-7C2D18A4B6F1}");

TComClassRegistration ProbeRegistration(const std::string& program)
{
    return TComClassRegistration{"Kw.Probe", program, "{BE80802E-03BC-4967-9288-1E7A32EF7073}", "1.0"};
}

// A registration counts only when kwcom, kwcom/classes and the file are each ours (or
// root's), closed to writes of others and no link: whatever another user or a swap puts in
// its place is not registered, and registering again refuses a folder it cannot trust.
TEST_F(HelvikServerTest, ARegistrationOthersCouldChangeDoesNotCount)
{
    const std::string kwcom = dir_.file("data/kwcom"), classes = kwcom + "/classes";
    const std::string file = ComRegistrationPath(kProbeClass, true);
    const std::string other = dir_.file("other");
    const std::string foreignWhy = kwtest::ForeignUserUnavailable();
    // The other user's file holds a registration of a program of theirs.
    const std::string planted = "[Class]\r\nLocalServer32=/planted/program\r\n";
    const auto plantAsForeignUser = [&](const std::string& folder, const std::string& name) {
        ASSERT_TRUE(kwtest::ShareWithForeignUser(dir_.path().string(), folder));
        ::chmod(dir_.file("data").c_str(), 0711);
        if (folder != kwcom) ::chmod(kwcom.c_str(), 0711);
        const bool planted_ok = kwtest::AsForeignUser([&] {
            const std::string path = folder + "/" + name;
            ::mkdir(path.substr(0, path.rfind('/')).c_str(), 0755);
            const int fd = ::open((path + ".new").c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
            const bool ok = fd >= 0 && ::write(fd, planted.data(), planted.size()) == ssize_t(planted.size());
            if (fd >= 0) ::close(fd);
            return ok && ::rename((path + ".new").c_str(), path.c_str()) == 0;
        });
        ::chmod(folder.c_str(), 0755);
        if (!planted_ok) GTEST_SKIP() << "the temp folder's parents are closed to other users";
    };
    const struct {
        const char* what;
        bool foreign;
        std::function<void()> change;
        int registerAgain;  // what a new registration gives afterwards
    } cases[] = {
        {"a group-writable kwcom", false, [&] { ::chmod(kwcom.c_str(), 0775); }, 5},
        {"a group-writable classes folder", false, [&] { ::chmod(classes.c_str(), 0775); }, 5},
        {"kwcom a link to a folder of ours", false,
         [&] {
             std::filesystem::rename(kwcom, other);
             std::filesystem::create_directory_symlink(other, kwcom);
         },
         5},
        {"the file swapped for a link to a file of ours", false,
         [&] {
             std::filesystem::rename(file, other);
             std::filesystem::create_symlink(other, file);
         },
         0},
        {"the file another user's", true,
         [&] {
             ::chmod(classes.c_str(), 0777);
             plantAsForeignUser(classes, GuidToString(kProbeClass) + ".ini");
         },
         0},
        {"the classes folder another user's", true,
         [&] {
             std::filesystem::remove_all(classes);
             ::chmod(kwcom.c_str(), 0777);
             plantAsForeignUser(kwcom, "classes/" + GuidToString(kProbeClass) + ".ini");
         },
         5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.foreign && !foreignWhy.empty()) GTEST_SKIP() << foreignWhy;
        std::filesystem::remove_all(kwcom);
        std::filesystem::remove_all(other);
        ASSERT_EQ(ComRegisterClass(kProbeClass, ProbeRegistration(KW_HELVIK_PATH), true), 0);
        ASSERT_TRUE(ComFindRegistration(kProbeClass));
        c.change();
        if (::testing::Test::IsSkipped()) return;
        EXPECT_FALSE(ComFindRegistration(kProbeClass));
        void* obj = nullptr;
        EXPECT_EQ(CoCreateInstance(kProbeClass, IKwW32Wrapper::iid, &obj), REGDB_E_CLASSNOTREG);
        EXPECT_EQ(ComRegisterClass(kProbeClass, ProbeRegistration(KW_HELVIK_PATH), true), c.registerAgain);
        if (c.registerAgain == 0) {  // the new registration replaced the name, not what it pointed to
            const std::optional<TComClassRegistration> reg = ComFindRegistration(kProbeClass);
            ASSERT_TRUE(reg);
            EXPECT_EQ(reg->LocalServer32, KW_HELVIK_PATH);
        }
    }
}

// A link planted at the registration name is replaced by the new file; its target keeps its
// bytes and its mode.
TEST_F(HelvikServerTest, RegisteringReplacesALinkAtTheName)
{
    ASSERT_EQ(ComRegisterClass(kProbeClass, ProbeRegistration(KW_HELVIK_PATH), true), 0);
    const std::string file = ComRegistrationPath(kProbeClass, true), victim = dir_.file("victim");
    kwtest::WriteFileBytes(victim, "private\n");
    ::chmod(victim.c_str(), 0600);
    std::filesystem::remove(file);
    std::filesystem::create_symlink(victim, file);

    ASSERT_EQ(ComRegisterClass(kProbeClass, ProbeRegistration(KW_HELVIK_PATH), true), 0);
    EXPECT_EQ(kwtest::ReadFileBytes(victim), "private\n");
    struct stat st{};
    ASSERT_EQ(::lstat(victim.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    ASSERT_EQ(::lstat(file.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 07777, 0644u);
    const std::optional<TComClassRegistration> reg = ComFindRegistration(kProbeClass);
    ASSERT_TRUE(reg);
    EXPECT_EQ(reg->ProgId, "Kw.Probe");
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(std::filesystem::path(file).parent_path()))
        names.push_back(e.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{GuidToString(kProbeClass) + ".ini"}) << "no temporary file left";
}

// Started programs that end without signalling, and one that never signals, are ended and
// reaped: none is left running, none as a zombie.
TEST_F(HelvikServerTest, StartsThatFailLeaveNoChildBehind)
{
    const std::string pids = dir_.file("pids");
    ScopedEnv pidFile("KW_STUCK_SERVER_PIDS", pids);
    ASSERT_EQ(ComRegisterClass(kProbeClass, ProbeRegistration(KW_STUCK_SERVER_PATH), true), 0);
    void* obj = nullptr;
    {
        ScopedEnv mode("KW_STUCK_SERVER_MODE", "end");
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(CoCreateInstance(kProbeClass, IKwW32Wrapper::iid, &obj), CO_E_SERVER_EXEC_FAILURE);
    }
    struct ShortWait {
        ShortWait() { SetComServerReadyWaitMs(200); }
        ~ShortWait() { SetComServerReadyWaitMs(0); }
    } shortWait;
    EXPECT_EQ(CoCreateInstance(kProbeClass, IKwW32Wrapper::iid, &obj), CO_E_SERVER_EXEC_FAILURE);

    std::istringstream lines(kwtest::ReadFileBytes(pids));
    std::vector<long> started;
    for (long pid = 0; lines >> pid;) started.push_back(pid);
    ASSERT_EQ(started.size(), 6u);
    for (const long pid : started) {
        errno = 0;
        EXPECT_NE(::kill(static_cast<pid_t>(pid), 0), 0) << pid << " still there (running or a zombie)";
        EXPECT_EQ(errno, ESRCH) << pid;
    }
}

// A started server that signalled is reaped once it ends (at the next start or channel
// close, both through ComReapEndedServers): no zombie stays behind it.
TEST_F(HelvikServerTest, AStartedServerIsReapedOnceItEnds)
{
    ASSERT_EQ(RunHelvik("-RegServerPerUser"), 0);
    RegisterHelvikMarshalling();
    ComPtr<IKwW32Wrapper> wrapper;
    ASSERT_EQ(CoCreateInstance(CLASS_KwW32Wrapper, IKwW32Wrapper::iid, wrapper.put_void()), S_OK);
    HRESULT hr = S_OK;
    const int fd = ComConnectLocalServer(CLASS_KwW32Wrapper, hr);
    ASSERT_GE(fd, 0);
    const int pid = ComPeerProcessId(fd);
    ::close(fd);
    wrapper = nullptr;  // the last release ends the server
    ASSERT_TRUE(Ends(pid));
    ComReapEndedServers();
    errno = 0;
    EXPECT_NE(::kill(pid, 0), 0) << "the ended server is still a zombie";
    EXPECT_EQ(errno, ESRCH);
}

// Another client's start lock is waited for only as long as a start: a client stopped while
// holding it blocks no one for ever, and nothing is started meanwhile.
TEST_F(HelvikServerTest, AHeldStartLockIsWaitedForAtMostTheStartWait)
{
    const std::string pids = dir_.file("pids");
    ScopedEnv pidFile("KW_STUCK_SERVER_PIDS", pids);
    ASSERT_EQ(ComRegisterClass(kProbeClass, ProbeRegistration(KW_STUCK_SERVER_PATH), true), 0);
    const std::optional<std::string> folder = ComSocketFolder();
    ASSERT_TRUE(folder);
    const int held = ::open((*folder + "/" + GuidToString(kProbeClass) + ".lock").c_str(),
                            O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(held, 0);
    struct flock fl{};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    ASSERT_EQ(::fcntl(held, F_OFD_SETLK, &fl), 0);
    ManualClock clock;
    {
        kwtest::ScopedClock scoped(clock);
        void* obj = nullptr;
        EXPECT_EQ(CoCreateInstance(kProbeClass, IKwW32Wrapper::iid, &obj), CO_E_SERVER_EXEC_FAILURE);
    }
    ::close(held);
    EXPECT_GE(clock.SleptMs(), static_cast<uint64_t>(kComServerReadyWaitMs));
    EXPECT_EQ(kwtest::ReadFileBytes(pids), "") << "no server started without the lock";
}

TEST_F(HelvikServerTest, TwoClientsShareOneStartedServer)
{
    ASSERT_EQ(RunHelvik("-RegServerPerUser"), 0);
    Worker a, b;
    ASSERT_EQ(a.Send("helvik-create"), "ok");
    ASSERT_EQ(b.Send("helvik-create"), "ok");
    const long long pid = kwtest::ReplyValue(a.Send("helvik-serverpid"));
    EXPECT_EQ(kwtest::ReplyValue(b.Send("helvik-serverpid")), pid);  // one server

    EXPECT_EQ(a.Send("helvik-load " + kwtest::FakeFolder("pdf_a") + "/PdfA.dll"), "ok -1");
    EXPECT_EQ(b.Send("helvik-loaded"), "ok -1");  // A's load seen by B
    EXPECT_EQ(b.Send("helvik-free"), "ok");
    EXPECT_EQ(a.Send("helvik-loaded"), "ok 0");  // B's free seen by A

    // A value method that raises: server fault with the text; the server serves on.
    EXPECT_EQ(a.Send("helvik-tamblin"),
              "err 80010105 File \"\"Tamblin.dll\"\" not found or not loadable. Error: 126");
    EXPECT_EQ(a.Send("helvik-version"), "ok 20200914");

    EXPECT_EQ(a.Send("helvik-release"), "ok");
    EXPECT_EQ(b.Send("helvik-version"), "ok 20200914");
    EXPECT_EQ(b.Send("helvik-release"), "ok");
    EXPECT_TRUE(Ends(static_cast<int>(pid)));  // the last release ends the server
}

TEST_F(HelvikServerTest, RoofRunThroughTheServer)
{
    // The server takes the roof library from its own folder: a copy of the program beside
    // the stand-in.
    const std::string folder = MakeFolder("prog");
    std::filesystem::copy_file(KW_HELVIK_PATH, folder + "/Helvik");
    std::filesystem::copy_file(kwtest::FakeFolder("pellar") + "/Pellar.dll", folder + "/Pellar.dll");
    ASSERT_EQ(RunHelvik("-RegServerPerUser", folder + "/Helvik"), 0);
    kwtest::FakeJournal journal;
    Worker a, b;
    ASSERT_EQ(a.Send("helvik-create"), "ok");
    ASSERT_EQ(b.Send("helvik-create"), "ok");
    const long long pid = kwtest::ReplyValue(a.Send("helvik-serverpid"));
    ASSERT_EQ(a.Send("roof-create"), "ok");
    ASSERT_EQ(a.Send("roof-open"), "ok -1");
    EXPECT_EQ(a.Send("roof-new"), "ok 100 500");
    EXPECT_EQ(a.Send("roof-setallg 100"), "ok");
    EXPECT_EQ(a.Send("roof-compute 100"), "ok");
    const std::string beam = a.Send("roof-beam 100 0");
    ASSERT_EQ(beam.rfind("ok -1 2 10 ", 0), 0u) << beam;
    const std::string token = beam.substr(std::string("ok -1 2 10 ").size());

    // Tokens belong to the object that issued them: another client's is refused.
    ASSERT_EQ(b.Send("roof-create"), "ok");
    ASSERT_EQ(b.Send("roof-open"), "ok -1");
    ASSERT_EQ(b.Send("roof-beam 100 1"), "ok -1 0 0 0");
    EXPECT_EQ(b.Send("roof-freeslaps " + token), "err 80070057");
    EXPECT_EQ(a.Send("roof-freeslaps"), "ok");
    EXPECT_EQ(a.Send("roof-freeslaps"), "err 80070057");  // only once

    EXPECT_EQ(a.Send("helvik-release"), "ok");
    EXPECT_EQ(b.Send("helvik-release"), "ok");
    EXPECT_TRUE(Ends(static_cast<int>(pid)));
    std::vector<std::string> names;
    for (const std::string& line : journal.Lines()) names.push_back(line.substr(0, line.find('\t', 7)));
    EXPECT_EQ(names, (std::vector<std::string>{"Pellar\tDachOcxNeu", "Pellar\tDachOcxSetzeDatenAllg",
                                               "Pellar\tDachOcxBerechneHolzkonstruktion", "Pellar\tDachOcxGetBalken",
                                               "Pellar\tDachOcxGetBalken", "Pellar\tDachOcxFreeSlaps"}));
}

TEST_F(HelvikServerTest, ClientOfAnotherUserIsRefused)
{
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to switch the worker's user";
    ASSERT_EQ(RunHelvik("-RegServerPerUser"), 0);
    Worker a, other;
    ASSERT_EQ(a.Send("helvik-create"), "ok");
    ASSERT_EQ(other.Send("helvik-setuid 65534"), "ok");
    EXPECT_NE(other.Send("helvik-create"), "ok");  // the client refuses the folder

    // Opened up, the socket lets the other user connect: the server closes before reading.
    const std::string socket = *ComSocketPath(CLASS_KwW32Wrapper);
    struct OpenUp {
        std::vector<std::string> folders;
        ~OpenUp()
        {
            for (const std::string& f : folders) ::chmod(f.c_str(), 0700);
        }
    } open{{dir_.path().string(), dir_.file("run"), dir_.file("run/kwcom")}};
    for (const std::string& f : open.folders) ::chmod(f.c_str(), 0711);
    ::chmod(socket.c_str(), 0777);
    const std::string raw = other.Send("helvik-rawcreate " + socket);
    if (raw == "err connect") GTEST_SKIP() << "the temp folder's parents are closed to other users";
    EXPECT_EQ(raw, "closed");
    EXPECT_EQ(a.Send("helvik-rawcreate " + socket), "reply 00000000");  // our own user is served
    EXPECT_EQ(a.Send("helvik-version"), "ok 20200914");  // the server serves on
    EXPECT_EQ(a.Send("helvik-release"), "ok");
}

}  // namespace
}  // namespace kw
