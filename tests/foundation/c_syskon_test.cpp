// The system folder (switch, product ini, refusal), the product ini's update and its write test,
// the special folders and the portable drive, and the network monitor over a fake network list.
#include "c_syskon.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

#include "CommandLine.h"
#include "DriveProvider.h"
#include "FileAccessCheck.h"
#include "Folders.h"
#include "KWNetworkManager.h"
#include "PrivateProfile.h"
#include "QUtils.h"
#include "QUtils_Guid.h"
#include "QVars.h"
#include "ReferenceEmbedding.h"
#include "TempDir.h"
#include "TestScopes.h"
#include "UiRecorder.h"
#include "c_ModulInformationEnabled.h"
#include "c_AppFolders.h"

using namespace kw;
namespace fs = std::filesystem;

namespace {

// A common application-data folder with the product ini of the reference embedding below it.
class ProductIniTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Gives the write section another name than the read section: values are written to
        // [TorvikW2700.0] but looked up in [Torvik2700.0]. Several tests depend on the two being
        // kept apart.
        embedding.Information().Options().IniSectionPrefix = "TorvikW";
        // Moves the common data folder into the temporary directory, so the tests do not touch the
        // machine's real product ini.
        SetKnownFolder(TKnownFolder::CommonAppData, dir.file("common"));
        ini = dir.file("common/kronwald/torvik/ava.ini");
    }
    void TearDown() override
    {
        // These settings are shared by the whole process and would otherwise reach the next test.
        SetKnownFolder(TKnownFolder::CommonAppData, "");
        SetCommandLine({});
        PortableDriveMode = false;
        DebugOutputEnabled = false;
    }
    void WriteIni(const std::string& text)
    {
        // The folder is made first because writing the file would not create it; a test that never
        // calls this starts without a product ini.
        fs::create_directories(fs::path(ini).parent_path());
        kwtest::WriteFileBytes(ini, text);
    }
    std::string Folder(const std::string& name)
    {
        fs::create_directories(dir.file(name));
        return dir.file(name);
    }

    kwtest::TempDir dir;
    TReferenceEmbedding embedding;
    std::string ini;
};

// Folds both outcomes into one string, so a table can compare a folder or an error in the same
// way. Only the configuration error is turned into text; other exceptions go on and fail the test.
std::string FindOrError()
{
    try {
        // Matches no expected result, so a search that leaves the argument untouched cannot pass.
        std::string folder = "stale";
        FindSystemFolder(folder);
        return folder;
    } catch (const EAvaConfigError& e) {
        return "error: " + e.Message();
    }
}

}  // namespace

TEST_F(ProductIniTest, SystemFolderFromTheSwitchElseTheProductIni)
{
    // Two different existing folders, so the result tells whether the switch or the product ini
    // decided.
    const std::string sys = Folder("Sys"), iniSys = Folder("IniSys");
    const std::string error = std::string("error: ") + kNoSystemEnvironmentText;
    EXPECT_EQ(error, "error: No RUR system environment found!\r\nProgram will be terminated.");
    const std::string goodIni = "[Torvik2700.0]\r\nSystemPath=" + iniSys + "\r\n";
    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::string iniText;  // "" = no product ini
        std::string want;
    };
    // The switch decides alone as soon as it has a value: a missing folder is then an error even
    // with a good product ini. With an empty value the product ini takes over, and a second switch
    // is not looked at. The folders found end with a delimiter, whether or not the source had one.
    const Case cases[] = {
        {"switch in any case, folder in its own", {"prog", "x", "sYsKonPfad=" + sys}, goodIni, sys + "/"},
        {"switch with trailing delimiter", {"prog", "SYSKONPFAD=" + sys + "/"}, "", sys + "/"},
        {"first switch empty: the product ini decides",
         {"prog", "SYSKONPFAD=", "SYSKONPFAD=" + sys}, goodIni, iniSys + "/"},
        {"switch to a missing folder: no fallback", {"prog", "SYSKONPFAD=" + dir.file("none")}, goodIni, error},
        {"no switch: product ini", {"prog"}, goodIni, iniSys + "/"},
        {"no switch, no product ini", {"prog"}, "", error},
        {"version section without SystemPath", {"prog"}, "[Torvik2700.0]\r\nExeName=x\r\n", error},
        {"only the write section", {"prog"}, "[TorvikW2700.0]\r\nSystemPath=" + iniSys + "\r\n", error},
        {"folder of the product ini missing on disk", {"prog"},
         "[Torvik2700.0]\r\nSystemPath=" + dir.file("gone") + "\r\n", error},
    };
    for (const Case& c : cases) {
        // Removed for each case so that an ini from the case before cannot supply a folder;
        // removing a file that is not there is no error.
        fs::remove(ini);
        if (!c.iniText.empty()) WriteIni(c.iniText);
        SetCommandLine(c.args);
        EXPECT_EQ(FindOrError(), c.want) << c.what;
    }

    WriteIni(goodIni);
    SetCommandLine({"prog"});
    // A lookup that fails has to leave the caller's value alone, first with an ini that lacks the
    // entry and then with no ini at all.
    std::string folder = "unchanged";
    EXPECT_FALSE(ProductIniSystemPath(folder, "Missing"));
    EXPECT_EQ(folder, "unchanged");
    fs::remove(ini);
    EXPECT_FALSE(ProductIniSystemPath(folder, ""));
    EXPECT_EQ(folder, "unchanged");
}

namespace {

// Root "<tmp>/mnt/" maps the share //server/share/.
class MappedShare : public IDriveProvider {
public:
    explicit MappedShare(std::string root) : root_(std::move(root)) {}
    std::vector<std::string> LogicalDriveRoots() override { return {"/", root_}; }
    bool IsRemoteDrive(const std::string& root) override { return root == root_ || root.rfind("//", 0) == 0; }
    std::optional<std::string> UniversalName(const std::string& path) override
    {
        // The root ends with a slash, so cutting it off leaves a relative rest: "<tmp>/mnt/sys/"
        // becomes "//server/share/sys/".
        if (path.rfind(root_, 0) == 0) return "//server/share/" + path.substr(root_.size());
        return std::nullopt;
    }

private:
    std::string root_;
};

}  // namespace

TEST_F(ProductIniTest, ASystemFolderOnAShareIsReachedThroughItsDrive)
{
    const std::string root = Folder("mnt") + "/";
    Folder("mnt/sys");
    MappedShare drives(root);
    SetDriveProvider(&drives);
    ASSERT_TRUE(QUtilsGuidInitialization());
    // Upper case here against lower case from the provider, so the share is matched without regard
    // to case and replaced by the local root.
    WriteIni("[Torvik2700.0]\r\nSystemPath=//SERVER/SHARE/sys\r\n");
    SetCommandLine({"/opt/prog/torvik"});
    EXPECT_EQ(FindOrError(), root + "sys/");

    // The way back: a path on the mapped drive is stored under its share name, with the closing
    // delimiter added.
    WriteAvaIni(root + "sys");
    EXPECT_EQ(ProfileReadString(ini, "TorvikW2700.0", "SystemPath"), "//server/share/sys/");
    // The provider is a local object, so it has to be taken out before the test returns.
    SetDriveProvider(nullptr);
    QUtilsGuidFinalization();
}

TEST_F(ProductIniTest, WriteAvaIniUpdatesAnExistingProductIniOnly)
{
    kwtest::UiRecorder ui;
    SetCommandLine({"/opt/prog/torvik", "arg"});
    // The inner block checks the message and throws again, so that the outer macro can still check
    // the type.
    EXPECT_THROW(
        {
            try {
                WriteAvaIni("/data/sys");
            } catch (const EInOutError& e) {
                EXPECT_EQ(e.Message(), "Unable to create directory");
                throw;
            }
        },
        EInOutError);
    // The failed call has not created a product ini on the side.
    EXPECT_FALSE(fs::exists(ini));

    WriteIni("[Torvik2700.0]\r\nSystemPath=/old/\r\nOther=1\r\n[LastUsed]\r\nKeep=2\r\n");
    // With the file in place, the write section and LastUsed receive the folder, each with a
    // delimiter added. Entries that are not written, such as Keep and Other, must survive.
    WriteAvaIni("/data/sys");
    EXPECT_EQ(ProfileReadString(ini, "TorvikW2700.0", "SystemPath"), "/data/sys/");
    EXPECT_EQ(ProfileReadString(ini, "TorvikW2700.0", "ExeName"), "/opt/prog/torvik");
    EXPECT_EQ(ProfileReadString(ini, "LastUsed", "SystemPath"), "/data/sys/");
    EXPECT_EQ(ProfileReadString(ini, "LastUsed", "Keep"), "2");
    EXPECT_EQ(ProfileReadString(ini, "Torvik2700.0", "SystemPath"), "/old/") << "the read section is another";
    EXPECT_EQ(ProfileReadString(ini, "Torvik2700.0", "Other"), "1");
    EXPECT_TRUE(ui.Calls().empty());
    EXPECT_EQ(GetAvaIniPath(), ini);

    // A write that keeps failing (another writer holds the file) is shown with the tag, not raised.
    ManualClock clock;
    kwtest::ScopedClock useClock(clock);
    // Turns the display on and keeps the former setting in one step, so it can be put back after
    // the failing write.
    const bool showing = ShowExceptions.exchange(true);
    {
        // Holds the ini open for the length of this block, which makes the write inside fail. It
        // has to be released before the ini is read again below.
        ProfileFileWriter holder;
        ASSERT_EQ(holder.Open(ini, false), 0);
        EXPECT_NO_THROW(WriteAvaIni("/data/other"));
    }
    ShowExceptions.store(showing);
    const auto calls = ui.Calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].kind, kwtest::UiCall::kException);
    EXPECT_EQ(calls[0].text.rfind(std::string(kWriteAvaIniTag) + " --> ", 0), 0u) << calls[0].text;
    // The failed write changed nothing: the folder is still the one from the earlier successful
    // call.
    EXPECT_EQ(ProfileReadString(ini, "TorvikW2700.0", "SystemPath"), "/data/sys/");
}

namespace {

class RecordingDebugOut : public TReferenceModulFunctions {
public:
    void DebugOut(const std::string& AText) override { lines.push_back(AText); }
    std::vector<std::string> lines;
};

}  // namespace

TEST_F(ProductIniTest, AvaIniPathAndItsDebugTexts)
{
    ComPtr<RecordingDebugOut> out(new RecordingDebugOut);
    // Routes debug texts to the recorder. The embedding's own functions are put back at the end of
    // the test, as is the module information.
    ModulDependentFunctions = out;
    DebugOutputEnabled = true;
    EXPECT_EQ(GetAvaIniPath(), "");
    // A missing file gives two lines, the name tried and the note that it does not exist; an
    // existing one gives the first line only. The returned path is empty just in the missing case.
    EXPECT_EQ(out->lines, (std::vector<std::string>{"sName=" + ini + " in _CheckAvaIni", "sName=" + ini + " not exists"}));
    out->lines.clear();
    WriteIni("[x]\r\n");
    EXPECT_EQ(GetAvaIniPath(), ini);
    EXPECT_EQ(out->lines, std::vector<std::string>{"sName=" + ini + " in _CheckAvaIni"});
    out->lines.clear();
    DebugOutputEnabled = false;
    EXPECT_EQ(GetAvaIniPath(), ini);
    EXPECT_TRUE(out->lines.empty());

    // An exception on the way names the product ini.
    ModulInformation = nullptr;
    try {
        GetAvaIniPath();
        ADD_FAILURE() << "no module information";
    } catch (const Exception& e) {
        EXPECT_NE(e.Message().find(" PathName="), std::string::npos) << e.Message();
    }
    ModulInformation = ComPtr<IModulInformation>(&embedding.Information());
    ModulDependentFunctions = ComPtr<IModulDependentFunctions>(&embedding.Functions());
}

namespace {

class FixedChecker : public TFileAccessChecker {
public:
    bool Check(const std::string&, uint32_t, uint32_t& granted) override
    {
        ++calls;
        granted = answer;
        return ran;
    }
    // False stands for a check that could not be carried out, which is different from one that ran
    // and granted nothing.
    bool ran = true;
    uint32_t answer = FILE_GENERIC_WRITE;
    int calls = 0;
};

class ScopedChecker {
public:
    // Passes on the address only, so the checker has to be declared before this object and thus
    // outlive it.
    explicit ScopedChecker(TFileAccessChecker& c) { SetFileAccessChecker(&c); }
    ~ScopedChecker() { SetFileAccessChecker(nullptr); }
};

}  // namespace

TEST_F(ProductIniTest, ProductIniReadOnlyByAttributeAndAccessCheck)
{
    FixedChecker checker;
    ScopedChecker install(checker);

    // A missing product ini counts as read-only, yet asking creates the folder for it. In portable
    // mode the same missing file is reported as writable, because that mode is decided first.
    EXPECT_TRUE(IsProductIniReadOnly()) << "missing";
    EXPECT_TRUE(fs::is_directory(fs::path(ini).parent_path())) << "its folder is made";
    PortableDriveMode = true;
    EXPECT_FALSE(IsProductIniReadOnly()) << "portable mode first";
    PortableDriveMode = false;

    WriteIni("[x]\r\n");
    struct Case {
        const char* what;
        bool ran;
        uint32_t granted;
        bool want;
    };
    // The granted rights have to equal the requested write mask; a larger mask is not accepted as
    // a match and gives read-only. If the check could not run, the file is taken as writable.
    const Case cases[] = {
        {"write granted", true, FILE_GENERIC_WRITE, false},
        {"nothing granted", true, 0, true},
        {"more than asked", true, FILE_ALL_ACCESS, true},
        {"check inconclusive", false, 0, false},
    };
    for (const Case& c : cases) {
        checker.ran = c.ran;
        checker.answer = c.granted;
        EXPECT_EQ(IsProductIniReadOnly(), c.want) << c.what;
    }

    checker.ran = true;
    checker.answer = FILE_GENERIC_WRITE;
    ::chmod(ini.c_str(), 0444);
    // The count is compared to show that the cleared write permission settles the answer before
    // the checker is asked, although the checker would have granted the write.
    const int callsBefore = checker.calls;
    EXPECT_TRUE(IsProductIniReadOnly()) << "read-only attribute";
    EXPECT_EQ(checker.calls, callsBefore) << "decided before the access check";
    ::chmod(ini.c_str(), 0644);

    // The start value of 7 shows that a failed check sets the result to 0. The installed checker
    // would have answered with success, so the missing file is turned down without relying on it.
    // GrantedFileAccess instead hands back the rights asked for.
    uint32_t granted = 7;
    EXPECT_FALSE(CheckFileAccess(dir.file("none"), FILE_GENERIC_READ, granted));
    EXPECT_EQ(granted, 0u);
    EXPECT_EQ(GrantedFileAccess(dir.file("none"), FILE_GENERIC_READ), FILE_GENERIC_READ);
    EXPECT_TRUE(IsWindowsNT());
}

TEST(FileAccessCheck, SystemCheckerAsksForTheEffectiveRights)
{
    kwtest::TempDir dir;
    const std::string file = dir.file("f");
    kwtest::WriteFileBytes(file, "x");
    uint32_t granted = 0;
    ASSERT_TRUE(FileAccessCheck(file, FILE_GENERIC_READ, granted));
    EXPECT_EQ(granted, FILE_GENERIC_READ);
    ::chmod(file.c_str(), 0400);
    // The check itself succeeds although a normal user gets nothing: the return value says that it
    // ran, and the mask says what is allowed. A missing file makes the check itself fail.
    ASSERT_TRUE(FileAccessCheck(file, FILE_GENERIC_WRITE, granted));
    EXPECT_EQ(granted, ::geteuid() == 0 ? FILE_GENERIC_WRITE : 0u) << "root is granted everything";
    EXPECT_FALSE(FileAccessCheck(dir.file("missing"), FILE_GENERIC_READ, granted));
}

TEST(AppFolders, FoldersSubFolderAndPortableDrive)
{
    kwtest::TempDir dir;
    TReferenceEmbedding embedding;
    // The two variables steer the per-user folders into the temporary directory and are restored
    // at the end of the scope.
    kwtest::ScopedEnv config("XDG_CONFIG_HOME", dir.file("cfg"));
    kwtest::ScopedEnv data("XDG_DATA_HOME", dir.file("data"));
    SetKnownFolder(TKnownFolder::CommonAppData, dir.file("common"));

    std::string path;
    UserSubDirectory(path);
    EXPECT_EQ(path, dir.file("common"));
    EXPECT_EQ(AppDataDirectory(), dir.file("cfg"));
    EXPECT_EQ(LocalAppDataDirectory(), dir.file("data"));

    std::string sub = "x";
    // With the flag off the subfolder is emptied, so the application folder is the plain per-user
    // one; with it on, "/Torvik" is appended to that folder.
    ModulSubFolder(sub);
    EXPECT_EQ(sub, "");
    ModulAppDataDirectory(path);
    EXPECT_EQ(path, dir.file("cfg"));
    EXPECT_TRUE(fs::is_directory(path)) << "made even with the flag off";
    ModulInformationEnabled = true;
    ModulSubFolder(sub);
    EXPECT_EQ(sub, "/Torvik");
    ModulAppDataDirectory(path);
    EXPECT_EQ(path, dir.file("cfg/Torvik"));
    EXPECT_TRUE(fs::is_directory(path));
    ModulInformationEnabled = false;
    SetKnownFolder(TKnownFolder::CommonAppData, "");

    SetCommandLine({"e:\\prog\\torvik.exe"});
    struct Case {
        bool portable;
        const char* in;
        const char* want;
    };
    // Only a path that begins with a drive letter and a colon gets the program's drive, so
    // "c:\data" becomes "e:\data". Share names, rooted paths and a string too short for a drive
    // stay as they are, and the call still reports success.
    const Case cases[] = {
        {true, "c:\\data", "e:\\data"}, {true, "\\\\srv\\share\\x", "\\\\srv\\share\\x"},
        {true, "/data", "/data"},       {true, "c", "c"},
        {false, "c:\\data", "c:\\data"},
    };
    for (const Case& c : cases) {
        PortableDriveMode = c.portable;
        std::string p = c.in;
        EXPECT_TRUE(ApplyExeDrive(p));
        EXPECT_EQ(p, c.want) << c.in;
    }
    PortableDriveMode = false;
    SetCommandLine({});
    EXPECT_EQ(GuidToString(GaebToolboxClassId()), "{33001001-75F1-11D3-A2D7-00500448294A}");
}

namespace {

// What a fake network list answers and what it saw, shared with the test (the manager owns
// the provider).
struct NetState {
    bool internet = true, connected = true;
    uint32_t connectivity = NLM_CONNECTIVITY_IPV4_INTERNET;
    HRESULT queryResult = S_OK, adviseResult = S_OK;
    int internetQueries = 0, advised = 0, unadvised = 0;
    INetworkEvents* sink = nullptr;
};

class FakeNetworkList : public INetworkListProvider {
public:
    explicit FakeNetworkList(NetState& s) : s_(s) {}
    HRESULT IsConnectedToInternet(bool& c) override
    {
        ++s_.internetQueries;
        // The answer is written even when the result is a failure, so a caller has to look at the
        // result first.
        c = s_.internet;
        return s_.queryResult;
    }
    HRESULT IsConnected(bool& c) override
    {
        c = s_.connected;
        return S_OK;
    }
    HRESULT GetConnectivity(uint32_t& c) override
    {
        c = s_.connectivity;
        return S_OK;
    }
    HRESULT Advise(INetworkEvents* sink, int32_t& cookie) override
    {
        // A refused registration leaves the cookie and the stored sink untouched, so the caller's
        // own start value of the cookie shows through.
        if (FAILED(s_.adviseResult)) return s_.adviseResult;
        ++s_.advised;
        s_.sink = sink;
        cookie = 42;
        return S_OK;
    }
    HRESULT Unadvise(int32_t cookie) override
    {
        // Counts a removal only if it comes with the cookie that Advise gave out.
        if (cookie == 42) ++s_.unadvised;
        return S_OK;
    }

private:
    NetState& s_;
};

class FakeNetwork {
public:
    FakeNetwork()
    {
        // The factory keeps a pointer to this object, so the destructor has to remove it, and
        // managers must be gone before this object is.
        SetNetworkListProviderFactory([this] { return std::make_unique<FakeNetworkList>(state); });
    }
    ~FakeNetwork() { SetNetworkListProviderFactory(nullptr); }
    NetState state;
};

}  // namespace

TEST(NetworkManager, NetworkTestOfAConnectivityValue)
{
    struct Case {
        uint32_t value;
        bool want;
    };
    // Only the two lowest bits together mean no network: 0x0003 and 0x0043 fail, while 0x0001
    // alone or 0x0401 pass. The value 0 means disconnected and fails as well.
    const Case cases[] = {
        {0x0000, false},
        {0x0001, true},
        {0x0002, true},
        {0x0003, false},
        {0x0001 | 0x0400, true},  // IPv4 without traffic, IPv6 internet
        {0x0003 | 0x0040, false},  // both no-traffic bits decide, whatever else is set
        {0x0040, true},
    };
    for (const Case& c : cases) EXPECT_EQ(ConnectivityHasNetwork(c.value), c.want) << c.value;
}

TEST(NetworkManager, FlagsFromTheListThenFromItsEvents)
{
    FakeNetwork net;
    {
        TKWNetworkManager m;
        EXPECT_TRUE(m.HasInternetConnection());
        EXPECT_TRUE(m.HasNetworkConnection());
        EXPECT_EQ(m.Cookie(), 42);
        // Compared as the event interface, since that base may lie at another address than the
        // manager itself.
        ASSERT_EQ(net.state.sink, static_cast<INetworkEvents*>(&m));

        // Taken after construction, so the following checks count just the queries caused by
        // events. A change to 0 clears both flags without a query, and a change to another value
        // asks for the internet state once more.
        const int queries = net.state.internetQueries;
        EXPECT_EQ(m.NetworkConnectivityChanged(GUID{}, 0), S_OK);
        EXPECT_FALSE(m.HasInternetConnection());
        EXPECT_FALSE(m.HasNetworkConnection());
        EXPECT_EQ(net.state.internetQueries, queries) << "a change to 0 asks nothing";

        net.state.internet = false;
        m.NetworkConnectivityChanged(GUID{}, NLM_CONNECTIVITY_IPV4_LOCALNETWORK);
        EXPECT_FALSE(m.HasInternetConnection());
        EXPECT_TRUE(m.HasNetworkConnection());
        EXPECT_EQ(net.state.internetQueries, queries + 1);
        m.NetworkConnectivityChanged(GUID{}, NLM_CONNECTIVITY_IPV4_NOTRAFFIC | NLM_CONNECTIVITY_IPV6_NOTRAFFIC);
        EXPECT_FALSE(m.HasNetworkConnection());
        EXPECT_EQ(m.NetworkAdded(GUID{}), S_OK);
        EXPECT_EQ(m.NetworkPropertyChanged(GUID{}, 1), S_OK);
    }
    // The manager's destructor gave back the registration, which is why it lives in a block of its
    // own.
    EXPECT_EQ(net.state.unadvised, 1);

    // The connectivity value still says IPv4 internet, so a false network flag shows that it was
    // not consulted.
    net.state.connected = false;
    net.state.adviseResult = E_FAIL;
    {
        TKWNetworkManager m;
        EXPECT_FALSE(m.HasNetworkConnection()) << "not connected: no connectivity is read";
        EXPECT_EQ(m.Cookie(), 0) << "a refused registration leaves it unregistered";
    }
    EXPECT_EQ(net.state.unadvised, 1) << "nothing to unregister";

    // A failing query is treated differently from a refused registration: it ends the
    // construction, and the message names the query and the result code in hexadecimal, 0x80004005
    // for E_FAIL.
    net.state.queryResult = E_FAIL;
    try {
        TKWNetworkManager m;
        ADD_FAILURE() << "a failing query propagates out of the constructor";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "IsConnectedToInternet: 0x80004005");
    }
}

TEST(NetworkManager, TheSystemSnapshotAnswers)
{
    // Whatever network this machine has, the manager holds what the snapshot answers.
    const std::unique_ptr<INetworkListProvider> snapshot = CreateNetworkListProvider();
    bool internet = false, connected = false;
    uint32_t connectivity = 0;
    ASSERT_EQ(snapshot->IsConnectedToInternet(internet), S_OK);
    ASSERT_EQ(snapshot->IsConnected(connected), S_OK);
    ASSERT_EQ(snapshot->GetConnectivity(connectivity), S_OK);
    // The two answers have to agree: being connected means the same as having a connectivity value
    // other than disconnected.
    EXPECT_EQ(connected, connectivity != NLM_CONNECTIVITY_DISCONNECTED);
    if (internet) {
        EXPECT_TRUE(connected) << "a default route needs an interface";
    }

    TKWNetworkManager m;
    EXPECT_GT(m.Cookie(), 0) << "the snapshot takes the registration";
    EXPECT_EQ(m.HasInternetConnection(), internet);
    // The network flag needs both parts, a connection and a connectivity value that passes the bit
    // test.
    EXPECT_EQ(m.HasNetworkConnection(), connected && ConnectivityHasNetwork(connectivity));
}
