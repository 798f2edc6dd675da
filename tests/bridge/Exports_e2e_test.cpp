// The library as a host sees it: a copy of libNorvane_X.so loaded by full path beside
// copies of the fake siblings, ava.ini in a private common folder, debug files in a
// private temporary folder.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <algorithm>
#include <filesystem>
#include <memory>

#include "BridgeTestSupport.h"
#include "TextCodec.h"
#include "kw_exports.h"

namespace {

namespace fs = std::filesystem;
using kwtest::FakeCall;
using kwtest::ScopedEnv;
using kwtest::Var;

// Owns one loaded library and its four entry points. The function pointers are valid only while
// the handle is open, so nothing may call them after the object is gone. Copying is off because a
// second destructor would close the same handle again.
class Library {
public:
    // RTLD_NOW resolves the library's undefined functions at once, so a missing one fails here and
    // not in the middle of a test. RTLD_LOCAL keeps its symbols out of the lookup for libraries
    // loaded later, which matters when two of them share the process.
    explicit Library(const std::string& path) : handle_(dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)) {
        if (!handle_) throw std::runtime_error(dlerror());
        Register = Bind<TRegisterClientProc>("RegisterClient");
        UnRegister = Bind<TUnRegisterClientProc>("UnRegisterClient");
        Request = Bind<TProcessRequestProc>("ProcessRequest");
        Information = Bind<TProcessInformationProc>("ProcessInformation");
    }
    // Closing the last handle runs the library's own clean-up code; the unload tests depend on
    // that.
    ~Library() { dlclose(handle_); }
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;

    TRegisterClientProc Register;
    TUnRegisterClientProc UnRegister;
    TProcessRequestProc Request;
    TProcessInformationProc Information;

private:
    template <class F>
    F Bind(const char* name) {
        void* p = dlsym(handle_, name);
        if (!p) throw std::runtime_error(name);
        return reinterpret_cast<F>(p);
    }
    void* handle_;
};

// Debugmode defaults to "1", so a test that wants no debug files has to say so. The values go into
// the XML unescaped and must not contain markup characters or quotes.
std::string RequestText(const std::string& function, const std::string& version = "Torvik2700.0",
                        const std::string& debugmode = "1") {
    return "<AVARequest><AVAProcess><F>" + function + "</F><A Debugmode=\"" + debugmode + "\" TorvikVersion=\"" +
           version + "\"/></AVAProcess></AVARequest>";
}

// Members are destroyed in reverse order: lib is unloaded first, while the environment settings,
// the log and the folders are still in place for the calls that unloading makes. Keep lib last and
// dir first when adding members.
class ExportsTest : public ::testing::Test {
protected:
    // The paths are derived from dir and the environment is set in the initialiser list, so both
    // are ready before the body loads the library as its last step.
    ExportsTest()
        : common(dir.file("common")),
          temp(dir.file("tmp")),
          prodA(dir.file("prodA/bin")),
          prodB(dir.file("prodB/bin")),
          sib(dir.file("sib")),
          envCommon("KW_COMMON_APPDATA", common),
          envTemp("TMPDIR", temp),
          envUi("KW_UI_LOG", dir.file("ui.log")) {
        fs::create_directories(temp);
        fs::create_directories(common + "/kronwald/torvik");
        // Two installations with the same two siblings let a test tell by the module path which
        // version was picked. The other five siblings lie in sib, which tests pass as the
        // request's path.
        for (const std::string& prod : {prodA, prodB}) {
            kwtest::CopyFake("std", "Fennick_X.DLL", prod);
            kwtest::CopyFake("std", "Jandor.DLL", prod);
            kwtest::WriteFileBytes(prod + "/Torvik.exe", "");
        }
        for (const char* f : {"Garrow.DLL", "Holbeck.DLL", "Mornik.DLL", "Kelbrin.DLL", "Lodmar.DLL"})
            kwtest::CopyFake("std", f, sib);
        kwtest::WriteFileBytes(common + "/kronwald/torvik/ava.ini",
                               "[Torvik2700.0]\r\nExeName=" + prodA + "/Torvik.exe\r\n"
                               "[Torvik2800.0]\r\nExeName=" + prodB + "/Torvik.exe\r\n");
        fs::create_directories(dir.file("lib"));
        libPath = dir.file("lib/libNorvane_X.so");
        // A private copy gives the library a path the test knows, and lets a second library be
        // placed beside it.
        fs::copy_file(KW_NORVANE_X_PATH, libPath);
        lib = std::make_unique<Library>(libPath);
    }

    // The expectation inside does not stop the test: after a failed registration the caller goes
    // on with whatever GUID it got, all zero if none was written.
    GUID Register() {
        GUID uid{};
        EXPECT_EQ(lib->Register(&uid), 1);
        return uid;
    }
    // The request and path variants live just for this call, while the response belongs to the
    // caller and can be examined afterwards.
    int32_t Send(const GUID& uid, const std::string& request, Var& response, const std::string& path,
                 uint32_t handle = 1234) {
        Var req(request), p(path);
        return lib->Request(uid, handle, req.v, &response.v, p.v);
    }
    std::vector<std::string> DebugFiles() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(temp)) names.push_back(e.path().filename().string());
        // Directory iteration has no defined order. Where the bracketed part of two names is the
        // same, sorting puts Request before Response, since q comes before s.
        std::sort(names.begin(), names.end());
        return names;
    }
    void ClearDebugFiles() const {
        for (const auto& e : fs::directory_iterator(temp)) fs::remove(e.path());
    }

    kwtest::TempDir dir;
    std::string common, temp, prodA, prodB, sib;
    ScopedEnv envCommon, envTemp, envUi;
    kwtest::FakeLog log{dir};
    std::string libPath;
    std::unique_ptr<Library> lib;
};

// A client is known by its process, so registering twice gives one GUID. That GUID stops working
// when it is unregistered, and the next registration gets a new one.
TEST_F(ExportsTest, RegistryLifecycle) {
    EXPECT_EQ(lib->Register(nullptr), 0);
    const GUID first = Register();
    const GUID again = Register();
    EXPECT_TRUE(IsEqualGUID(first, again));
    EXPECT_FALSE(IsEqualGUID(first, GUID{}));

    Var response;
    // The siblings are used in the order Garrow, Mornik, Fennick but are expected to be freed as
    // Fennick_X, Garrow, Mornik, so the check below cannot pass by merely following the order of
    // use.
    ASSERT_EQ(Send(first, RequestText("rfGarrowTree"), response, sib), 1);
    ASSERT_EQ(Send(first, RequestText("rfSQLHalderData"), response, sib), 1);
    ASSERT_EQ(Send(first, RequestText("rfPositionen"), response, sib), 1);

    GUID other = first;
    // A single flipped bit makes the GUID unknown: the call gives 0 and the real client keeps its
    // siblings.
    other.Data4[7] ^= 1;
    EXPECT_EQ(lib->UnRegister(other), 0);
    EXPECT_TRUE(log.Calls("UnRegisterClient").empty());

    EXPECT_EQ(lib->UnRegister(first), 1);
    // Every sibling client goes, in the item's free order, each with its own GUID.
    const std::vector<FakeCall> unregistered = log.Calls("UnRegisterClient");
    ASSERT_EQ(unregistered.size(), 3u);
    EXPECT_EQ(unregistered[0].Kind, "Fennick_X");
    EXPECT_EQ(unregistered[1].Kind, "Garrow");
    EXPECT_EQ(unregistered[2].Kind, "Mornik");
    for (const FakeCall& u : unregistered)
        EXPECT_EQ(u.Uid, log.Calls("RegisterClient", u.Kind).at(0).Uid) << u.Kind;

    EXPECT_EQ(Send(first, RequestText("rfGarrowTree"), response, sib), 0);
    EXPECT_EQ(lib->UnRegister(first), 0);
    const GUID next = Register();
    EXPECT_FALSE(IsEqualGUID(first, next));
}

// The host may drop the library while a client is still registered. Two siblings are in use at
// that point, and unloading has to unregister and finalise both without a call from outside.
TEST_F(ExportsTest, UnloadUnregistersAndFreesWhatIsStillHeld) {
    const GUID uid = Register();
    Var response;
    ASSERT_EQ(Send(uid, RequestText("rfPositionen", "Torvik2700.0", "0"), response, sib), 1);
    ASSERT_EQ(Send(uid, RequestText("rfGarrowTree", "", "0"), response, sib), 1);
    // Drops the registrations and requests so far, so the list below holds what the unload alone
    // causes.
    log.Clear();
    lib.reset();  // the host unloads the library without unregistering
    const std::vector<FakeCall> calls = log.Calls();
    std::vector<std::string> seen;
    for (const FakeCall& c : calls) seen.push_back(c.Kind + " " + c.Function);
    // The item goes first (in its free order), each wrapper finalising its sibling as it goes.
    EXPECT_EQ(seen, (std::vector<std::string>{"Fennick_X UnRegisterClient", "Fennick_X dxFinalizeGDIPlus",
                                              "Garrow UnRegisterClient", "Garrow dxFinalizeGDIPlus"}));
}

// Sends every function name in the table once through the same client and checks which fake was
// reached, from which folder, with what result, and whether debug files were written.
TEST_F(ExportsTest, DispatchTable) {
    struct Case {
        const char* Function;
        const char* Kind;  // fake reached; nullptr = none
        bool Installed;    // folder from the installed version (else the request's path)
        int Result;
        bool DebugFiles;
    } cases[] = {
        {"rfNone", nullptr, false, 0, false},
        {"rfUnknownThing", nullptr, false, 0, false},
        {"rfDLLInformation", nullptr, false, 0, true},
        {"rfPositionen", "Fennick_X", true, 1, true},
        {"rfKataloge", "Fennick_X", true, 1, true},
        {"rfBauteile", nullptr, false, 0, true},
        {"rfLokalitaeten", nullptr, false, 0, true},
        {"rfKatAktualisieren", "Fennick_X", true, 1, true},
        {"rfGarrowKatalogdaten", "Garrow", false, 1, true},
        {"rfGarrowTree", "Garrow", false, 1, true},
        {"rfSQLHalderData", "Mornik", false, 1, true},
        {"rfSQLHalderReport", "Mornik", false, 1, true},
        {"rfSQLHalderCom", "Mornik", false, 1, true},
        {"rfExportLv", "Kelbrin", false, 1, true},
        {"rfExportProject", "Kelbrin", false, 1, true},
        {"rfExportStamm", "Kelbrin", false, 1, true},
        {"rfExportResourcen", "Lodmar", false, 1, true},
        {"rfSTLKTree", "Jandor", true, 1, true},
        {"rfSTLKImport", "Jandor", true, 1, true},
        {"rfSTLKUpdate", "Jandor", true, 1, true},
        {"rfSQLExportCreate", "Holbeck", false, 1, true},
        {"rfSQLExportStamm", "Holbeck", false, 1, true},
        {"rfSQLExportProject", "Holbeck", false, 1, true},
        {"rfSQLExportSettings", "Holbeck", false, 1, true},
    };
    // One client serves all rows, so a sibling may already be registered from an earlier row. That
    // is why only ProcessRequest calls are counted.
    const GUID uid = Register();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Function);
        log.Clear();
        // The files of the row before have to go, because exactly two are expected for each row
        // that writes any.
        ClearDebugFiles();
        // The starting text shows whether the library wrote to the response: rows that reach no
        // sibling must leave it standing.
        Var response("untouched");
        const std::string request = RequestText(c.Function);
        EXPECT_EQ(Send(uid, request, response, sib), c.Result);
        const std::vector<FakeCall> calls = log.Calls("ProcessRequest");
        if (c.Kind) {
            ASSERT_EQ(calls.size(), 1u);
            EXPECT_EQ(calls[0].Kind, c.Kind);
            // The two sources differ in form. An installed folder arrives at the sibling with a
            // closing slash, while the request's path is handed on as it was sent, without one.
            const std::string folder = c.Installed ? prodA + "/" : sib;
            EXPECT_EQ(calls[0].Module, (c.Installed ? prodA : sib) + "/" + c.Kind + ".DLL");
            EXPECT_EQ(calls[0].Path, folder);
            EXPECT_EQ(calls[0].Handle, "1234");
            EXPECT_EQ(calls[0].Request, request);
            EXPECT_EQ(response.Text(), std::string("<AVAResponse Sibling=\"") + c.Kind + "\"/>");
        } else {
            EXPECT_TRUE(calls.empty());
            EXPECT_EQ(response.Text(), "untouched");
        }
        const std::vector<std::string> files = DebugFiles();
        // Reaching no sibling does not mean writing no files: rfBauteile gives 0 but still leaves
        // a request and a response file, whereas rfNone and an unknown name leave none.
        if (!c.DebugFiles) {
            EXPECT_TRUE(files.empty());
            continue;
        }
        ASSERT_EQ(files.size(), 2u);
        EXPECT_TRUE(files[0].ends_with("]_Request.XML") && files[0].starts_with("["));
        EXPECT_TRUE(files[1].ends_with("]_Response.XML"));
        const std::u16string req16 = kw::Utf8ToUtf16(request);
        const std::u16string resp16 = kw::Utf8ToUtf16(response.Text());
        // The files are raw UTF-16 without a byte order mark, so the size is two bytes per code
        // unit. For a row without a sibling, the response file holds "untouched", 9 units or 18
        // bytes.
        EXPECT_EQ(kwtest::ReadFileBytes(temp + "/" + files[0]),
                  std::string(reinterpret_cast<const char*>(req16.data()), req16.size() * 2));
        EXPECT_EQ(kwtest::ReadFileBytes(temp + "/" + files[1]),
                  std::string(reinterpret_cast<const char*>(resp16.data()), resp16.size() * 2));
    }
}

// Only the exact text "1" switches the files on. "1 " with a space and "true" count as off, and
// the requests themselves succeed all the same.
TEST_F(ExportsTest, DebugFilesOnlyForDebugmodeOne) {
    const GUID uid = Register();
    for (const char* mode : {"0", "", "1 ", "true"}) {
        Var response;
        EXPECT_EQ(Send(uid, RequestText("rfGarrowTree", "", mode), response, sib), 1);
    }
    EXPECT_TRUE(DebugFiles().empty());
}

TEST_F(ExportsTest, FennickStartsOverOnAnotherFolderOthersMoveAlong) {
    const GUID uid = Register();
    Var response;
    // The request's path can stay empty because Fennick's folder comes from the installed version.
    ASSERT_EQ(Send(uid, RequestText("rfPositionen", "Torvik2700.0"), response, ""), 1);
    // The version differs in case only and leads to the same folder, so the wrapper is kept and no
    // second registration appears.
    ASSERT_EQ(Send(uid, RequestText("rfKataloge", "torvik2700.0"), response, ""), 1);
    EXPECT_EQ(log.Calls("RegisterClient", "Fennick_X").size(), 1u);
    EXPECT_TRUE(log.Calls("UnRegisterClient").empty());

    // The other version lies in prodB. The client in prodA is unregistered under the GUID it was
    // given, and a new one is registered with the library in prodB.
    ASSERT_EQ(Send(uid, RequestText("rfPositionen", "Torvik2800.0"), response, ""), 1);
    const std::vector<FakeCall> registered = log.Calls("RegisterClient", "Fennick_X");
    ASSERT_EQ(registered.size(), 2u);
    EXPECT_EQ(registered[1].Module, prodB + "/Fennick_X.DLL");
    const std::vector<FakeCall> unregistered = log.Calls("UnRegisterClient", "Fennick_X");
    ASSERT_EQ(unregistered.size(), 1u);
    EXPECT_EQ(unregistered[0].Module, prodA + "/Fennick_X.DLL");
    EXPECT_EQ(unregistered[0].Uid, registered[0].Uid);
    EXPECT_EQ(log.Calls("ProcessRequest", "Fennick_X").back().Module, prodB + "/Fennick_X.DLL");

    // Garrow moves to another folder within its wrapper: no new client, same GUID.
    const std::string sib2 = dir.file("sib2");
    kwtest::CopyFake("std", "Garrow.DLL", sib2);
    ASSERT_EQ(Send(uid, RequestText("rfGarrowTree"), response, sib), 1);
    ASSERT_EQ(Send(uid, RequestText("rfGarrowTree"), response, sib2), 1);
    // Two different Garrow files were used, yet only the first saw a registration; the second is
    // called with the GUID that the first one knows.
    EXPECT_EQ(log.Calls("RegisterClient", "Garrow").size(), 1u);
    const std::vector<FakeCall> garrow = log.Calls("ProcessRequest", "Garrow");
    ASSERT_EQ(garrow.size(), 2u);
    EXPECT_EQ(garrow[1].Module, sib2 + "/Garrow.DLL");
    EXPECT_EQ(garrow[1].Uid, garrow[0].Uid);
}

// A request that ends early gives 0, leaves the response alone, writes no debug file and
// forwards nothing; what the user is shown and what the same request does next differ by cause.
TEST_F(ExportsTest, RequestsThatEndEarly) {
    // This folder exists but holds no libraries, so the sibling's file is what is missing, not the
    // folder.
    const std::string empty = dir.file("empty");
    fs::create_directories(empty);
    const struct {
        const char* what;
        std::string request, folder;
        const char* registerResult;  // the fake siblings' RegisterClient answer; nullptr: their own
        std::string shown;           // part of the UI log; empty: not checked
        size_t registrations;        // sibling RegisterClient calls
        int32_t next;                // the same request again, siblings answering as usual
    } cases[] = {
        {"unknown version", RequestText("rfSTLKTree", "Torvik9.9"), sib, nullptr,
         "Norvane: Torvik in Version Torvik9.9 nicht gefunden", 0, 0},
        // The wrapper stays in its slot: the next request goes through without registering.
        {"sibling refuses the registration", RequestText("rfGarrowTree"), sib, "0", "", 1, 1},
        {"sibling missing", RequestText("rfExportLv"), empty, nullptr, "file " + empty + "/Kelbrin.DLL not exists", 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The old library has to be gone before the same path is opened again. While it is loaded,
        // dlopen would return that very library with its clients and wrappers, so a plain
        // assignment, which builds the new object first, would not start afresh.
        lib.reset();  // a fresh library for each case
        lib = std::make_unique<Library>(libPath);
        // Cleared after the reload, since unloading the previous library can write calls of its
        // own.
        log.Clear();
        ClearDebugFiles();
        fs::remove(dir.file("ui.log"));
        const GUID uid = Register();
        Var response("untouched");
        {
            // The override ends with this block, so the repeated request further down meets
            // siblings that answer as usual.
            std::unique_ptr<ScopedEnv> answer;
            if (c.registerResult) answer = std::make_unique<ScopedEnv>("KW_FAKE_REGISTER_RESULT", c.registerResult);
            EXPECT_EQ(Send(uid, c.request, response, c.folder), 0);
        }
        EXPECT_EQ(response.Text(), "untouched");
        EXPECT_TRUE(DebugFiles().empty());
        EXPECT_TRUE(log.Calls("ProcessRequest").empty());
        EXPECT_EQ(log.Calls("RegisterClient").size(), c.registrations);
        if (c.registrations == 0) {
            EXPECT_TRUE(log.Calls().empty()) << "no sibling is loaded";
        }
        const std::string ui = kwtest::ReadFileBytes(dir.file("ui.log"));
        if (!c.shown.empty()) {
            EXPECT_NE(ui.find(c.shown), std::string::npos) << ui;
        }

        EXPECT_EQ(Send(uid, c.request, response, c.folder), c.next);
        // The log was not cleared in between, so an unchanged count means the second attempt
        // registered nothing. For the refused sibling it stays at 1 although the request now
        // succeeds.
        EXPECT_EQ(log.Calls("RegisterClient").size(), c.registrations);
        EXPECT_EQ(log.Calls("ProcessRequest").size(), c.next == 1 ? 1u : 0u);
    }
}

// The function named in the request does not shape the answer, it only has to be one that carries
// data. rfPositionen gets the full capability list, while rfNone gives 0 and leaves the response
// alone.
TEST_F(ExportsTest, ProcessInformationAnswersAnyRequestWithData) {
    const GUID uid = Register();
    Var response("untouched");
    Var request(RequestText("rfPositionen")), path(sib), empty;
    EXPECT_EQ(lib->Information(uid, request.v, &response.v, path.v), 1);
    const std::string answer = response.Text();
    EXPECT_EQ(answer.rfind("<?xml version=\"1.0\"?>\r\n<Norvane>", 0), 0u);
    // Compared with the canonical path, because the library reports its location with symbolic
    // links resolved.
    EXPECT_NE(answer.find("<Filename>" + fs::canonical(libPath).string() + "</Filename>"), std::string::npos);
    EXPECT_NE(answer.find("<Version>2700.0.2018.928</Version>"), std::string::npos);
    // The installation holds Fennick_X.DLL but no Fennick.DLL, so this entry is named without the
    // file having to exist.
    EXPECT_NE(answer.find("<Filename>" + prodA + "/Fennick.DLL</Filename>"), std::string::npos);
    EXPECT_TRUE(log.Calls().empty());  // no sibling is loaded for the answer

    Var untouched("untouched"), noData(RequestText("rfNone"));
    EXPECT_EQ(lib->Information(uid, noData.v, &untouched.v, path.v), 0);
    EXPECT_EQ(untouched.Text(), "untouched");
    GUID other = uid;
    // An unknown client and a null response pointer are both turned down with 0, even though the
    // request itself is fine.
    other.Data1 ^= 1;
    EXPECT_EQ(lib->Information(other, request.v, &untouched.v, path.v), 0);
    EXPECT_EQ(lib->Information(uid, request.v, nullptr, path.v), 0);
}

TEST_F(ExportsTest, OddVariantsAreReadOrRefused) {
    const GUID uid = Register();
    Var response("untouched");
    Var request(RequestText("rfGarrowTree")), number, path(sib);
    // The kind and value are set by hand; an integer owns no memory, so Var's destructor has
    // nothing to free.
    number.v.vt = VT_I4;
    number.v.u.lVal = 42;
    // A number as request text is no request document: nothing happens.
    EXPECT_EQ(lib->Request(uid, 0, number.v, &response.v, path.v), 0);
    // A plain VARIANT instead of a Var, because Var's destructor would call VariantClear on this
    // made-up kind.
    VARIANT odd;
    VariantInit(&odd);
    odd.vt = 0x4000 | VT_BSTR;  // a by-reference kind the bridge does not read
    EXPECT_EQ(lib->Request(uid, 0, request.v, &response.v, odd), 0);
    EXPECT_EQ(lib->Request(uid, 0, request.v, nullptr, path.v), 0);
    EXPECT_EQ(response.Text(), "untouched");
    // None of the three calls came far enough to load or register a sibling.
    EXPECT_TRUE(log.Calls().empty());
}

// The second library beside the first in one host: each carries its own copy of the framework
// (hidden symbols, bound to itself), so each answers from its own file, keeps its own clients
// and its own sibling wrappers, and unloading one leaves the other serving.
TEST_F(ExportsTest, BothLibrariesSideBySideShareNoState) {
    // Both copies lie in the same folder, so their answers can differ only through each library's
    // own file name.
    const std::string secondPath = dir.file("lib/libNorvane.so");
    fs::copy_file(KW_NORVANE_PATH, secondPath);
    auto second = std::make_unique<Library>(secondPath);
    const struct {
        Library* library;
        std::string path;
    } libraries[] = {{lib.get(), libPath}, {second.get(), secondPath}};

    GUID uids[2]{};
    for (int i = 0; i < 2; ++i) ASSERT_EQ(libraries[i].library->Register(&uids[i]), 1);
    Var request(RequestText("rfPositionen")), path(sib);
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(libraries[i].path);
        Library& library = *libraries[i].library;
        Var answer;
        ASSERT_EQ(library.Information(uids[i], request.v, &answer.v, path.v), 1);
        EXPECT_NE(answer.Text().find("<Filename>" + fs::canonical(libraries[i].path).string() + "</Filename>"),
                  std::string::npos);
        // A client registered with the other library is unknown here.
        Var untouched("untouched");
        // 1 - i picks the other library's client: index 1 for the first library, index 0 for the
        // second.
        EXPECT_EQ(library.Information(uids[1 - i], request.v, &untouched.v, path.v), 0);
        EXPECT_EQ(untouched.Text(), "untouched");

        Var response;
        Var forward(RequestText("rfGarrowTree"));
        ASSERT_EQ(library.Request(uids[i], 1234, forward.v, &response.v, path.v), 1);
        EXPECT_EQ(response.Text(), "<AVAResponse Sibling=\"Garrow\"/>");
    }
    // Each library registered its own client with the sibling and forwarded under it.
    const std::vector<FakeCall> registered = log.Calls("RegisterClient", "Garrow");
    const std::vector<FakeCall> forwarded = log.Calls("ProcessRequest", "Garrow");
    ASSERT_EQ(registered.size(), 2u);
    ASSERT_EQ(forwarded.size(), 2u);
    // The first library runs first in the loop, so entry 0 of each list belongs to it and entry 1
    // to the second. Different GUIDs show that the two do not share one sibling client.
    EXPECT_NE(registered[0].Uid, registered[1].Uid);
    EXPECT_EQ(forwarded[0].Uid, registered[0].Uid);
    EXPECT_EQ(forwarded[1].Uid, registered[1].Uid);

    log.Clear();
    // Unloading the second library must give up its own Garrow client alone. The first then
    // forwards once more, and as the log was cleared just before, exactly one request is left in
    // it.
    second.reset();
    const std::vector<FakeCall> unregistered = log.Calls("UnRegisterClient");
    ASSERT_EQ(unregistered.size(), 1u);
    EXPECT_EQ(unregistered[0].Uid, registered[1].Uid);
    Var response;
    Var forward(RequestText("rfGarrowTree"));
    EXPECT_EQ(lib->Request(uids[0], 1234, forward.v, &response.v, path.v), 1);
    EXPECT_EQ(log.Calls("ProcessRequest", "Garrow").size(), 1u);
}

}  // namespace
