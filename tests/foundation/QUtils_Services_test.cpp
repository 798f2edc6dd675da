// QUtils' error report hook, module tests, the two ini-file classes' error reports, the project
// data's forwarders while nothing is registered, and the currency of a project path.
#include <gtest/gtest.h>

#include <stdexcept>

#include "Exception.h"
#include "FakeProjectData.h"
#include "ProjectDataServices.h"
#include "QUtils_IniFiles.h"
#include "QUtils_Process.h"
#include "QVars.h"
#include "ReferenceEmbedding.h"
#include "SystemNames.h"
#include "TempDir.h"
#include "TestScopes.h"
#include "UiRecorder.h"

using namespace kw;

namespace {

// Tests services that depend on process-wide hooks and registries: the error callback, the current
// module, the message display, the machine and user names and the project manager. Each test sets
// the globals or registers fakes, calls the services and checks what came back or what the fakes
// saw. Record is a plain function and cannot capture a local, so it collects its texts in this
// vector, which the test empties first.
std::vector<std::string> g_reported;

void Record(std::exception& e) { g_reported.push_back(e.what()); }
void Raise(std::exception&) { throw std::runtime_error("callback failed"); }

t_WaeBetrag Amount(double value, int16_t currency)
{
    t_WaeBetrag a{};
    a.Betrag = value;
    a.IdWaehrung = currency;
    return a;
}

}  // namespace

TEST(QUtilsServices, ReportErrorHookOnlyWithACallback)
{
    g_reported.clear();
    // Without a callback the call must simply return. The comparison below, which expects a single
    // entry, also shows that nothing was kept from here for later.
    ReportErrorHook("nobody listens");
    ReportErrorCallback = &Record;
    ReportErrorHook("disk full");
    EXPECT_EQ(g_reported, std::vector<std::string>{"disk full"});
    ReportErrorCallback = &Raise;
    // An exception thrown by the callback is not swallowed but reaches the caller of the hook.
    EXPECT_THROW(ReportErrorHook("x"), std::runtime_error);
    ReportErrorCallback = nullptr;
}

TEST(QUtilsServices, ModuleTests)
{
    const t_Modul old = CurrentModul;
    CurrentModul = t_Modul::UMBRELBrowser;
    EXPECT_TRUE(IsUmbrelBrowserModul());
    EXPECT_FALSE(IsDrevikModul());
    CurrentModul = t_Modul::Drevik;
    EXPECT_FALSE(IsUmbrelBrowserModul());
    EXPECT_TRUE(IsDrevikModul());
    CurrentModul = old;
    // This holds only if the module in force before the test is neither of the two.
    EXPECT_FALSE(IsUmbrelBrowserModul() || IsDrevikModul());
}

TEST(QUtilsServices, IniFilesReportThroughTheEmbeddingProgram)
{
    TReferenceEmbedding embedding;
    kwtest::UiRecorder ui;
    kwtest::TempDir dir;
    ManualClock clock;
    kwtest::ScopedClock useClock(clock);
    // The folder does not exist, so opening the file for writing fails.
    const std::string missingFolder = dir.file("no/such/folder/x.ini");

    TKwIniFile ini(missingFolder);
    EXPECT_EQ(ini.GetErrorText(62918), "The settings file %s could not be written.");
    // Without retries the failed write is reported at once and exactly once.
    ini.SetRetryCount(0);
    ini.WriteString("S", "K", "V");
    auto calls = ui.Calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].kind, kwtest::UiCall::kMessageDlg);
    EXPECT_EQ(calls[0].type, TMsgDlgType::mtError);
    EXPECT_EQ(calls[0].text.rfind("The settings file " + missingFolder + " could not be written.", 0), 0u)
        << calls[0].text;

    ui.Clear();
    TKwMemIniFile mem(missingFolder);
    EXPECT_EQ(mem.GetErrorText(1105), "The file could not be opened for writing.");
    mem.WriteString("S", "K", "V");
    // The memory class writes the file only here, so two calls lead to one report. It uses a
    // message box, where TKwIniFile uses the dialog.
    mem.UpdateFile();
    calls = ui.Calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].kind, kwtest::UiCall::kMessageBox);
    EXPECT_EQ(calls[0].caption, kMemIniErrorCaption);
    EXPECT_EQ(calls[0].flags, MB_SYSTEMMODAL | MB_ICONERROR);
}

TEST(QUtilsServices, ProjectDataForwardersAnswerFromThePlatformWhileNothingIsRegistered)
{
    SetComputerName("WS-07");
    SetUserName("anna");
    // The preset texts show that both results are overwritten and not appended to.
    std::string machine, user = "x", result = "y";
    GetMachineName(machine);
    ReadNetUserName(user, result);
    EXPECT_EQ(machine, "WS-07");
    EXPECT_EQ(user, "anna");
    EXPECT_EQ(result, "anna");
    SetComputerName("");
    SetUserName("");

    TProjectManager& manager = ProjectManager();
    EXPECT_EQ(manager.ActiveProject(), nullptr);
    EXPECT_EQ(manager.GetProject("/tmp"), nullptr);
    // Closing a path that nobody has opened must pass without an error.
    manager.CloseProject("/tmp");
    EXPECT_EQ(&ProjectManager(), &manager);
}

TEST(QUtilsServices, CurrencyOfAProjectPath)
{
    kwtest::TFakeConfigValues config;
    config.objekt = "/proj/P1/";
    // The currencies 7, 3, 4 and 9 all differ, so each result tells which source supplied it. 7 is
    // the fallback from the configuration.
    config.idBasisWae = 7;
    kwtest::TFakeProjectManager projects;

    EXPECT_EQ(GetIdWaehrungForPath("/proj/P1"), 7) << "no project opened";
    kwtest::TFakeProject& p1 = projects.Open("/proj/P1/", 3);
    projects.Open("/proj/P2/", 4);
    // The project was opened as "/proj/P1/", so a missing final slash must not prevent the match.
    EXPECT_EQ(GetIdWaehrungForPath("/proj/P1"), 3) << "the project opened for the path";
    EXPECT_EQ(GetIdWaehrungForPath("/proj/P2/"), 7) << "only the current project folder is looked up";
    EXPECT_EQ(GetIdWaehrungForPath("/proj/p1/"), 7) << "a folder that differs in case is another folder";
    kwtest::TFakeProject& active = projects.Open("/proj/A/", 9);
    projects.SetActive(&active);
    // P1 has its own open project with currency 3, yet the active project's 9 is returned, so the
    // active project is asked before the path.
    EXPECT_EQ(GetIdWaehrungForPath("/proj/P1/"), 9) << "the active project wins";
    (void)p1;
}

TEST(QUtilsServices, ConvertWaeBetrag)
{
    kwtest::TFakeProjectManager projects;
    // The odd starting values make it visible if a field of the result is left unset.
    t_WaeBetrag dst = Amount(99, 99);
    ConvertWaeBetrag(Amount(12.5, 2), "/proj/none/", dst);
    EXPECT_EQ(dst.Betrag.get(), 12.5);
    EXPECT_EQ(dst.IdWaehrung.get(), -1) << "no project: currency -1";

    kwtest::TFakeProject& project = projects.Open("/proj/P1/", 3);
    ConvertWaeBetrag(Amount(12.5, 3), "/proj/P1/", dst);
    EXPECT_EQ(dst.Betrag.get(), 12.5);
    EXPECT_EQ(dst.IdWaehrung.get(), 3) << "already in the project's currency";

    // The amount is passed on unconverted, and currency -1 tells the caller that it does not count
    // as project currency.
    ConvertWaeBetrag(Amount(12.5, 2), "/proj/P1/", dst);
    EXPECT_EQ(dst.Betrag.get(), 12.5);
    EXPECT_EQ(dst.IdWaehrung.get(), -1) << "no converter: nothing is called";

    ComPtr<kwtest::TFakeValueConverter> converter(new kwtest::TFakeValueConverter(2.0, 3));
    project.converter = converter;
    // The fake multiplies by 2.0 and answers in currency 3, so 12.5 in currency 2 becomes 25.0 in
    // currency 3.
    ConvertWaeBetrag(Amount(12.5, 2), "/proj/P1/", dst);
    EXPECT_EQ(dst.Betrag.get(), 25.0);
    EXPECT_EQ(dst.IdWaehrung.get(), 3);
    EXPECT_EQ(converter->calls, 1);
}
