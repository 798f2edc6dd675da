// The sibling wrappers: loading by folder, load failures, reloads, release rules and the
// two folder forms handed to the siblings.
#include <gtest/gtest.h>

#include <filesystem>

#include "BridgeTestSupport.h"
#include "Modules.h"
#include "TestScopes.h"
#include "TextCodec.h"
#include "UiRecorder.h"
#include "c_Norvane_Utils.h"
#include "dm_SiblingDll.h"

namespace kw {
namespace {

// Runs the sibling wrapper factories on fake modules copied into temporary folders, then compares
// the wrapper, the dialogs caught by ui and the calls the fakes wrote to log. A factory keeps its
// wrapper in one global slot per kind, which SiblingDllGlobal reads; a second call with the slot
// filled returns the same wrapper, reloaded if the folder text differs. Deleting a wrapper, or
// failing to load one, empties the slot. Tests that leave a wrapper behind rely on TearDown to
// release it.
class SiblingDllTest : public ::testing::Test {
protected:
    // Runs before the fixture's members are destroyed, so wrappers still in the global slots are
    // released while the temporary folder and the log exist. The own-module path is process-wide
    // too and would otherwise leak into the next test.
    void TearDown() override {
        FinalizeSiblingDlls();
        SetOwnModulePath("");
    }
    std::string Folder(const std::string& name) const { return dir.file(name); }

    // Must stay declared before log, whose initialiser takes dir: members are built in declaration
    // order and destroyed in reverse.
    kwtest::TempDir dir;
    kwtest::FakeLog log{dir};
    kwtest::UiRecorder ui;
};

TEST_F(SiblingDllTest, LoadFailuresAreShownAndLeaveNoWrapper) {
    const std::string missing = Folder("missing");
    // The folder itself exists, so the failure is about the file alone.
    std::filesystem::create_directories(missing);
    const std::string junk = Folder("junk");
    std::filesystem::create_directories(junk);
    kwtest::WriteFileBytes(junk + "/Garrow.DLL", "not a module");
    const std::string folderNamed = Folder("foldernamed");
    // A directory bearing the module's name has to count as "not exists", the same as no entry at
    // all.
    std::filesystem::create_directories(folderNamed + "/Garrow.DLL");
    const std::string noUnreg = Folder("nounreg");
    kwtest::CopyFake("nounreg", "Garrow.DLL", noUnreg);
    const std::string noFuncs = Folder("nofuncs");
    kwtest::CopyFake("nofuncs", "Garrow.DLL", noFuncs);

    struct Case {
        std::string Folder;
        std::string Text;  // expected dialog text; empty = any loader text naming the file
        size_t Hooks;      // dxInitializeGDIPlus and dxFinalizeGDIPlus calls each
    } cases[] = {
        {missing, "file " + missing + "/Garrow.DLL not exists", 0},
        {folderNamed, "file " + folderNamed + "/Garrow.DLL not exists", 0},
        {junk, "", 0},
        // Its hooks run before binding finds the gap, and the freed wrapper finalises them.
        {noUnreg, "function UnRegisterClient not exists in " + noUnreg + "/Garrow.DLL", 1},
        {noFuncs, "function ProcessRequest not exists in " + noFuncs + "/Garrow.DLL", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Folder);
        // Both recorders are emptied because the counts below are per case: the nounreg case
        // leaves one initialise and one finalise call, and the nofuncs case after it expects none.
        ui.Clear();
        log.Clear();
        EXPECT_EQ(GetGarrowDll(c.Folder), nullptr);
        EXPECT_EQ(SiblingDllGlobal(TSiblingKind::Garrow), nullptr);
        const std::vector<kwtest::UiCall> calls = ui.Calls();
        // Exactly one dialog per failure. ASSERT is needed because calls[0] is read next; it also
        // ends the whole test, so later cases are not run.
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].kind, kwtest::UiCall::kMessageDlg);
        EXPECT_EQ(calls[0].flags, mbOK);
        if (c.Text.empty()) {
            // The loader's wording is the platform's own, so just the path is looked for. Using
            // junk directly works because it is the one case with an empty Text.
            EXPECT_NE(calls[0].text.find(junk + "/Garrow.DLL"), std::string::npos) << calls[0].text;
        } else {
            EXPECT_EQ(calls[0].text, c.Text);
        }
        EXPECT_EQ(log.Calls("dxInitializeGDIPlus").size(), c.Hooks);
        // The same number as for initialising: a load that fails halfway must still pair the two
        // hooks.
        EXPECT_EQ(log.Calls("dxFinalizeGDIPlus").size(), c.Hooks);
    }
}

TEST_F(SiblingDllTest, FolderFormsAndLookupNameTheSameFile) {
    const std::string folder = Folder("sib");
    // On disk in other letter case: found by the fixed-name lookup.
    const std::string file = kwtest::CopyFake("std", "Garrow.DLL", folder, "garrow.dll");
    for (const std::string& form : {folder, folder + "/"}) {
        SCOPED_TRACE(form);
        TdmSiblingDll* w = GetGarrowDll(form);
        ASSERT_NE(w, nullptr);
        EXPECT_TRUE(w->LastError().empty());
        // Emptying the slot makes the second form a load from scratch; with the wrapper kept, it
        // would be a reload, because the folder text differs.
        delete w;
        EXPECT_EQ(SiblingDllGlobal(TSiblingKind::Garrow), nullptr);
    }
    const auto inits = log.Calls("dxInitializeGDIPlus");
    ASSERT_EQ(inits.size(), 2u);
    EXPECT_EQ(inits[0].Module, file);
    // The trailing slash of the second form must leave no trace, such as a doubled separator, in
    // the module path.
    EXPECT_EQ(inits[1].Module, inits[0].Module);
}

TEST_F(SiblingDllTest, ARelativeFolderIsTakenFromTheCurrentFolder) {
    const std::string file = kwtest::CopyFake("std", "Jandor.DLL", Folder("sib"));
    // Set before the factory call, because "sib" can be found only from this folder.
    kwtest::ScopedCurrentFolder here(dir.path());
    TdmSiblingDll* w = GetJandorDll("sib");
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->LastError().empty()) << w->LastError();
    ASSERT_EQ(w->RegisterClient(), 1);
    kwtest::Var request("<AVARequest/>"), response;
    w->ProcessRequest(0, request.v, response.v);
    const auto calls = log.Calls("ProcessRequest", "Jandor");
    ASSERT_EQ(calls.size(), 1u);
    // The module is found under its full path, while the text passed on stays "sib": resolving the
    // folder must not rewrite what the wrapper stores.
    EXPECT_EQ(calls[0].Module, file);
    EXPECT_EQ(calls[0].Path, "sib") << "the sibling is told the folder as it was given";
}

TEST_F(SiblingDllTest, EmptyFolderMeansTheLibrarysOwnFolder) {
    const std::string own = Folder("own");
    kwtest::CopyFake("std", "Jandor.DLL", own);
    // No file of this name is created. The folder part of the path is what leads to Jandor.DLL.
    SetOwnModulePath(own + "/libNorvane_X.so");
    TdmSiblingDll* w = GetJandorDll("");
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(w->RegisterClient(), 1);
    kwtest::Var request("<AVARequest/>"), response;
    w->ProcessRequest(77, request.v, response.v);
    // The sibling is told the folder as the wrapper has it: empty, so no text at all.
    const auto calls = log.Calls("ProcessRequest", "Jandor");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].PathForm, "text");
    EXPECT_EQ(calls[0].Path, "<null>");
    EXPECT_EQ(calls[0].Handle, "77");
    EXPECT_EQ(calls[0].Request, "<AVARequest/>");
    EXPECT_EQ(VariantAsText(response.v), u"<AVAResponse Sibling=\"Jandor\"/>");
    // The request variant belongs to the caller and must come back unchanged.
    EXPECT_EQ(VariantAsText(request.v), u"<AVARequest/>");
}

TEST_F(SiblingDllTest, ReloadKeepsWrapperAndGuid) {
    const std::string a = Folder("a"), b = Folder("b");
    const std::string fileA = kwtest::CopyFake("std", "Mornik.DLL", a);
    kwtest::CopyFake("std", "Mornik.DLL", b);
    TdmSiblingDll* w = GetMornikDll(a);
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(w->RegisterClient(), 1);
    // A copy taken before the reload, so the later comparison is with the old value and not with
    // the wrapper's current one.
    const GUID uid = w->UID();
    EXPECT_EQ(GetMornikDll(a), w);  // same folder: nothing reloaded
    EXPECT_TRUE(IsModuleLoaded(fileA));

    // The wrapper's address survives a change of folder, so pointers callers already hold stay
    // valid as long as the reload succeeds.
    EXPECT_EQ(GetMornikDll(b + "/"), w);
    EXPECT_EQ(w->Path(), b + "/");
    EXPECT_TRUE(IsEqualGUID(w->UID(), uid));
    // The old module must be gone after the switch, not merely unused.
    EXPECT_FALSE(IsModuleLoaded(fileA));

    kwtest::Var request, response;
    w->ProcessRequest(1, request.v, response.v);
    const auto calls = log.Calls("ProcessRequest", "Mornik");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_NE(calls[0].Module.find("/b/Mornik.DLL"), std::string::npos);
    EXPECT_EQ(calls[0].Path, b + "/");
    EXPECT_EQ(calls[0].PathForm, "text");
    // The log was never cleared, so this covers both modules: the reload does not register the
    // client a second time.
    EXPECT_EQ(log.Calls("RegisterClient").size(), 1u);
}

TEST_F(SiblingDllTest, OnlyAnotherFolderTextReloads) {
    const std::string a = Folder("a");
    kwtest::CopyFake("std", "Garrow.DLL", a);
    // Garrow is one of the kinds with GDI+ hooks, which makes a reload visible in the log as one
    // finalise and one more initialise call.
    TdmSiblingDll* w = GetGarrowDll(a);
    ASSERT_NE(w, nullptr);
    // The same text: nothing is finalised or loaded again.
    EXPECT_EQ(GetGarrowDll(a), w);
    EXPECT_EQ(log.Calls("dxInitializeGDIPlus").size(), 1u);
    EXPECT_TRUE(log.Calls("dxFinalizeGDIPlus").empty());
    // The same folder in another text is another folder to the wrapper.
    EXPECT_EQ(GetGarrowDll(a + "/"), w);
    EXPECT_EQ(log.Calls("dxInitializeGDIPlus").size(), 2u);
    // Two initialised and one finalised: the module loaded last is still in use.
    EXPECT_EQ(log.Calls("dxFinalizeGDIPlus").size(), 1u);
}

TEST_F(SiblingDllTest, FailedReloadFreesTheWrapper) {
    const std::string a = Folder("a");
    kwtest::CopyFake("std", "Lodmar.DLL", a);
    ASSERT_NE(GetLodmarDll(a), nullptr);
    // This folder is never created, so the load fails. The wrapper is not kept on its former
    // module but freed, and the pointer from the call before is dangling from here on.
    EXPECT_EQ(GetLodmarDll(Folder("empty")), nullptr);
    EXPECT_EQ(SiblingDllGlobal(TSiblingKind::Lodmar), nullptr);
    TdmSiblingDll* again = GetLodmarDll(a);
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(again->Loaded());
}

TEST_F(SiblingDllTest, EachKindHooksReleaseAndPathForm) {
    // What differs between kinds: Hooks tells whether the GDI+ pair is called, Released whether
    // deleting the wrapper unloads the module, PathForm in which form ProcessRequest receives the
    // folder. Fennick is the one kind whose module stays loaded.
    struct Expect {
        TSiblingKind Kind;
        const char* File;
        const char* LogKind;
        bool Hooks;
        bool Released;
        const char* PathForm;
    } kinds[] = {
        {TSiblingKind::Fennick, "Fennick_X.DLL", "Fennick_X", true, false, "variant"},
        {TSiblingKind::Jandor, "Jandor.DLL", "Jandor", false, true, "text"},
        {TSiblingKind::Garrow, "Garrow.DLL", "Garrow", true, true, "variant"},
        {TSiblingKind::Holbeck, "Holbeck.DLL", "Holbeck", false, true, "text"},
        {TSiblingKind::Mornik, "Mornik.DLL", "Mornik", false, true, "text"},
        {TSiblingKind::Kelbrin, "Kelbrin.DLL", "Kelbrin", false, true, "text"},
        {TSiblingKind::Lodmar, "Lodmar.DLL", "Lodmar", false, true, "text"},
    };
    for (const Expect& k : kinds) {
        SCOPED_TRACE(k.File);
        const std::string folder = Folder(std::string("kind-") + k.LogKind);
        const std::string file = kwtest::CopyFake("std", k.File, folder);
        TdmSiblingDll* w = GetSiblingDll(k.Kind, folder);
        ASSERT_NE(w, nullptr);
        {
            // The inner block destroys the variants before the wrapper is deleted, so nothing the
            // module returned outlives the module.
            kwtest::Var request, response;
            w->ProcessRequest(5, request.v, response.v);
        }
        delete w;
        EXPECT_EQ(SiblingDllGlobal(k.Kind), nullptr);
        // For Fennick Released is false and the module must still be loaded; for the other six it
        // must be gone.
        EXPECT_EQ(IsModuleLoaded(file), !k.Released);
        // Filtered by kind because the log runs on through the loop, and read before the fresh
        // wrapper below, which would raise the count to 2 for kinds with hooks.
        EXPECT_EQ(log.Calls("dxInitializeGDIPlus", k.LogKind).size(), k.Hooks ? 1u : 0u);
        EXPECT_EQ(log.Calls("dxFinalizeGDIPlus", k.LogKind).size(), k.Hooks ? 1u : 0u);
        const auto calls = log.Calls("ProcessRequest", k.LogKind);
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].PathForm, k.PathForm);
        EXPECT_EQ(calls[0].Path, folder);
        // A later factory call makes a fresh wrapper.
        TdmSiblingDll* fresh = GetSiblingDll(k.Kind, folder);
        ASSERT_NE(fresh, nullptr);
        EXPECT_EQ(SiblingDllGlobal(k.Kind), fresh);
        delete fresh;
    }
}

}  // namespace
}  // namespace kw
