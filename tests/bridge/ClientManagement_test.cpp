// The client registry inside the process: lookups, the free sequence that keeps going past
// a failing sibling, the application handle around a request, and failures shown in the
// exception dialog.
#include <gtest/gtest.h>

#include <filesystem>

#include "BridgeTestSupport.h"
#include "Folders.h"
#include "UiRecorder.h"
#include "c_ClientManagement.h"

namespace kw {
namespace {

using kwtest::Var;

// The log file lies inside dir, so dir has to be declared, and thus built, before log.
class ClientManagementTest : public ::testing::Test {
protected:
    // Sibling wrappers and the application handle are global to the process, so whatever a test
    // leaves behind would reach the next one.
    void TearDown() override {
        FinalizeSiblingDlls();
        SetApplicationHandle(0);
    }
    kwtest::TempDir dir;
    kwtest::FakeLog log{dir};
    kwtest::UiRecorder ui;
};

// Items are compared by address: an item has to stay where it is while others are added or freed.
// Asking again for process 10 returns the first item and adds none, so the count is 2.
TEST_F(ClientManagementTest, LookupsByProcessAndGuid) {
    TClientCollection clients;
    TClientCollectionItem& a = clients.GetItemForPID(10);
    TClientCollectionItem& b = clients.GetItemForPID(20);
    EXPECT_EQ(&clients.GetItemForPID(10), &a);
    EXPECT_EQ(clients.Count(), 2);
    EXPECT_FALSE(IsEqualGUID(a.UID(), b.UID()));
    EXPECT_EQ(clients.GetItemForUID(b.UID()), &b);
    GUID near = b.UID();
    near.Data4[7] ^= 0x80;  // every byte counts
    EXPECT_EQ(clients.GetItemForUID(near), nullptr);
    EXPECT_TRUE(clients.FreeItem(&a));
    EXPECT_EQ(clients.Count(), 1);
    EXPECT_EQ(clients.GetItemForUID(b.UID()), &b);
}

// Three slots are filled and the first one freed, Fennick, raises. FreeItem then reports false,
// but it still unregisters the other two and removes the item from the collection.
TEST_F(ClientManagementTest, FreeGoesOnPastAFailingSibling) {
    const std::string sib = dir.file("sib");
    kwtest::CopyFake("std", "Garrow.DLL", sib);
    kwtest::CopyFake("std", "Lodmar.DLL", sib);
    TClientCollection clients;
    TClientCollectionItem& item = clients.GetItemForPID(1);
    // A Fennick wrapper whose library never loaded: unregistering it raises.
    item.SetSlot(TSiblingKind::Fennick, new TdmSiblingDll(TSiblingKind::Fennick, dir.file("nothing")));
    // These wrappers are the global ones of their kind, which is why the end of the test can ask
    // SiblingDllGlobal whether freeing the item also cleared them.
    TdmSiblingDll* garrow = GetGarrowDll(sib);
    TdmSiblingDll* lodmar = GetLodmarDll(sib);
    ASSERT_TRUE(garrow && lodmar);
    // Registered by hand, because no request runs here that would do it, and the log should show
    // an unregistration for each.
    garrow->RegisterClient();
    lodmar->RegisterClient();
    item.SetSlot(TSiblingKind::Garrow, garrow);
    item.SetSlot(TSiblingKind::Lodmar, lodmar);

    EXPECT_FALSE(clients.FreeItem(&item));
    EXPECT_EQ(clients.Count(), 0);
    const auto unregistered = log.Calls("UnRegisterClient");
    ASSERT_EQ(unregistered.size(), 2u);
    EXPECT_EQ(unregistered[0].Kind, "Garrow");
    EXPECT_EQ(unregistered[1].Kind, "Lodmar");
    EXPECT_EQ(SiblingDllGlobal(TSiblingKind::Garrow), nullptr);
    EXPECT_EQ(SiblingDllGlobal(TSiblingKind::Lodmar), nullptr);
}

// A request with handle 0 reaches the sibling with the active window, 42, instead; 99 is passed on
// as it is. After each request the application handle is back at 7.
TEST_F(ClientManagementTest, ApplicationHandleDuringARequest) {
    const std::string sib = dir.file("sib");
    kwtest::CopyFake("std", "Garrow.DLL", sib);
    ui.SetActiveWindow(42);
    SetApplicationHandle(7);
    TClientCollection clients;
    TClientCollectionItem& item = clients.GetItemForPID(1);
    Var request("<AVARequest><AVAProcess><F>rfGarrowTree</F></AVAProcess></AVARequest>"), path(sib);
    for (const uint32_t handle : {0u, 99u}) {
        Var response;
        EXPECT_EQ(item.ProcessRequest(handle, request.v, response.v, path.v), 1);
        EXPECT_EQ(GetApplicationHandle(), 7u);
    }
    const auto calls = log.Calls("ProcessRequest");
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].Handle, "42");
    EXPECT_EQ(calls[1].Handle, "99");

    // A failure inside the dispatch goes to the exception dialog and gives 0; the handle
    // is put back all the same.
    Var response, badPath;
    // A floating-point value is not accepted as a path, which makes the dispatch fail after the
    // handle has been switched.
    badPath.v.vt = VT_R8;
    EXPECT_EQ(item.ProcessRequest(5, request.v, response.v, badPath.v), 0);
    EXPECT_EQ(GetApplicationHandle(), 7u);
    const auto shown = ui.Calls();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].kind, kwtest::UiCall::kException);
}

TEST_F(ClientManagementTest, UnknownVersionBoxHasNoOwner) {
    // Points the version lookup at a folder without any ava.ini, so Torvik9.9 cannot be found.
    SetKnownFolder(TKnownFolder::CommonAppData, dir.file("no-installations"));
    TClientCollection clients;
    TClientCollectionItem& item = clients.GetItemForPID(1);
    Var request("<AVARequest><AVAProcess><F>rfSTLKTree</F><A TorvikVersion=\"Torvik9.9\"/></AVAProcess></AVARequest>"),
        path, response;
    EXPECT_EQ(item.ProcessRequest(99, request.v, response.v, path.v), 0);
    SetKnownFolder(TKnownFolder::CommonAppData, "");
    const auto shown = ui.Calls();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].kind, kwtest::UiCall::kMessageBox);
    EXPECT_EQ(shown[0].owner, 0u);  // not the host's window
    EXPECT_EQ(shown[0].flags, static_cast<uint32_t>(MB_OK));
    EXPECT_EQ(shown[0].caption, "Norvane");
    EXPECT_EQ(shown[0].text, "Torvik in Version Torvik9.9 nicht gefunden");
    // The version is resolved before a sibling is touched, so the fakes saw no call at all.
    EXPECT_TRUE(log.Calls().empty());
}

// Once the sibling has answered 1, a failure in the debug step is shown to the user but no longer
// changes the result. Debugmode has to be "1", or that step would not run.
TEST_F(ClientManagementTest, FailureAfterTheForwardKeepsResultOne) {
    const std::string sib = dir.file("sib");
    kwtest::CopyFake("std", "Garrow.DLL", sib);
    TClientCollection clients;
    TClientCollectionItem& item = clients.GetItemForPID(1);
    Var request("<AVARequest><AVAProcess><F>rfGarrowTree</F><A Debugmode=\"1\"/></AVAProcess></AVARequest>"),
        path(sib), response;
    {
        const kwtest::ScopedEnv answer("KW_FAKE_ANSWER", "number");  // the debug step cannot read this answer as text
        EXPECT_EQ(item.ProcessRequest(3, request.v, response.v, path.v), 1);
    }
    ASSERT_EQ(ui.Calls().size(), 1u);
    EXPECT_EQ(ui.Calls()[0].kind, kwtest::UiCall::kException);
}

// The response variant matters only once there is something to store. rfNone carries no request
// data, so the call gives 0 without a dialog; with rfGarrowTree the answer is built, storing it
// fails, and the dialog appears.
TEST_F(ClientManagementTest, AnswerThatCannotBeStoredIsShown) {
    TClientCollection clients;
    TClientCollectionItem& item = clients.GetItemForPID(1);
    Var request("<AVARequest><AVAProcess><F>rfNone</F></AVAProcess></AVARequest>"), path;
    Var response;
    response.v.vt = 0x4000 | VT_BSTR;  // a kind that cannot be cleared
    EXPECT_EQ(item.ProcessInformation(request.v, response.v, path.v), 0);  // no request data
    EXPECT_TRUE(ui.Calls().empty());
    Var withData("<AVARequest><AVAProcess><F>rfGarrowTree</F></AVAProcess></AVARequest>");
    EXPECT_EQ(item.ProcessInformation(withData.v, response.v, path.v), 0);
    ASSERT_EQ(ui.Calls().size(), 1u);
    EXPECT_EQ(ui.Calls()[0].kind, kwtest::UiCall::kException);
    // Back to an empty kind, so that the VariantClear in Var's destructor does not meet the one
    // that cannot be cleared.
    response.v.vt = VT_EMPTY;
}

}  // namespace
}  // namespace kw
