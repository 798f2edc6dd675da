/*
 * Follows log items from their creation to the written text: a handler collects them, and a flush
 * appends them as UTF-16 to a file in a temporary folder or, for the user trace, hands them to a
 * device if one is running. The fixture pins the clock and switches application tracing on, so
 * expected texts can be built from a fresh handler's header. A file flush needs a path first, and
 * the rebuild handler keeps its items queued until a flush succeeds. The last test covers the
 * global handlers, made at start-up and flushed at shut-down.
 */
#include "c_LogHandler.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "Files.h"
#include "QUtils.h"
#include "QVars.h"
#include "TempInstallation.h"
#include "TextCodec.h"
#include "UiRecorder.h"
#include "c_MachineConfig.h"
#include "c_SysConfig.h"
#include "c_SystemInfo.h"

namespace kw {
namespace {

// Decodes the whole file as UTF-16LE. The optional bom tells whether the first two bytes are FF
// FE; a file that cannot be opened yields no bytes and so reports false.
std::string ReadUtf16File(const std::string& name, bool* bom = nullptr)
{
    std::ifstream in(name, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (bom) *bom = bytes.size() >= 2 && static_cast<uint8_t>(bytes[0]) == 0xFF && static_cast<uint8_t>(bytes[1]) == 0xFE;
    return Utf16LeBytesToUtf8(bytes);
}

VARIANT IntVar(int32_t v)
{
    VARIANT r;
    VariantInit(&r);
    r.vt = VT_I4;
    r.u.lVal = v;
    return r;
}

// VARIANT_TRUE is -1, not 1, so the bool has to be mapped rather than assigned.
VARIANT BoolVar(bool v)
{
    VARIANT r;
    VariantInit(&r);
    r.vt = VT_BOOL;
    r.u.boolVal = v ? VARIANT_TRUE : VARIANT_FALSE;
    return r;
}

class LogHandlerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Times in file names and item texts come out the same on each run. Tracing must be on as
        // well, or the user trace refuses to create items.
        installation_.Clock().Set({2024, 3, 5, 14, 7, 9, 0});
        SystemInfo()->FSyskonSystem()->TraceApplication = true;
    }
    std::string Header() { return NewTraceHandler()->GetHeader(); }

    kwtest::TempInstallation installation_;
    kwtest::UiRecorder ui_;
    kwtest::TempDir dir_;
};

TEST_F(LogHandlerTest, RebuildReportLayoutAndASecondFlushAppends)
{
    auto log = NewRebuildLogHandler();
    log->SetPath(dir_.path().string());
    EXPECT_EQ(log->FileName(), dir_.file("Rebuild.log"));

    // The mask KS stands for two folders. The report resolves its letters in order, K to the
    // catalogue directory and S to the system directory.
    auto item = log->GetRebuildLogItem("KS");
    item->SetRebuilded(true);
    item->SetFlags(3);
    auto db = log->CreateRebuildDbLogItem();
    db->SetName("PROJ.DB");
    auto a = db->GetRebuildTbLogItem("A");
    a->SetInsertCount(2);
    a->SetUpdateCount(1);
    a->Updates().emplace_back("K1", 1);
    auto b = db->GetRebuildTbLogItem("B");
    // Asking again for table A returns the existing entry, so counts for one table collect in one
    // place.
    EXPECT_EQ(db->GetRebuildTbLogItem("A").get(), a.get());
    // GetDbItems returns a reference to the list kept inside the item, so the push_back attaches
    // the database to the report. The folder is found regardless of case or a trailing slash.
    item->GetDbItems("/data/p").push_back(db.As<IInterface>());
    EXPECT_EQ(&item->GetDbItems("/DATA/P/"), &item->GetDbItems("/data/p")) << "same folder in other case";

    TMachineConfig* machine = SystemInfo()->FSyskonMachine();
    // The second mask folder goes on its own line, indented by eight spaces. The database folder
    // is printed as first given, with a slash added: /data/p becomes /data/p/. Table A gets a key
    // line for its one recorded update, table B has none.
    const std::string report = Header() + "\r\n" +
                               "  rebuilded: 1\r\n  flags: 3\r\n"
                               "  path: " + machine->KatalogDirectory() + "\r\n        " + machine->SystemDirectory() +
                               "\r\n"
                               "  path: /data/p/\r\n"
                               "  DB: PROJ.DB\r\n"
                               "  TB: A \tInserts: 2\tUpdates: 1\r\n"
                               "    Key: K1\tUpdates: 1\r\n"
                               "  TB: B \tInserts: 0\tUpdates: 0\r\n"
                               "\r\n"
                               "\r\n\r\n";
    log->FlushItems();
    EXPECT_TRUE(log->Flushed());
    EXPECT_TRUE(log->Items().empty());
    // Starts as true so that the check below proves the helper really cleared it.
    bool bom = true;
    EXPECT_EQ(ReadUtf16File(log->FileName(), &bom), report);
    EXPECT_FALSE(bom);

    machine->SetObjektDirectory(dir_.file("obj"));
    log->AddItem2("OX", false, 0);
    // Replaces the values of the call before: one item remains, with rebuilded 1 and flags 7
    // instead of 0 and 0.
    log->AddItem2("OX", true, 7);
    ASSERT_EQ(log->Items().size(), 1u) << "the same mask updates its item";
    log->FlushItems();
    // The file now holds the first report unchanged, followed by a second one with its own header.
    // O resolves to the object directory set above.
    EXPECT_EQ(ReadUtf16File(log->FileName()), report + Header() + "\r\n  rebuilded: 1\r\n  flags: 7\r\n  path: " +
                                                  machine->ObjektDirectory() + "\r\n        \r\n\r\n\r\n")
        << "an unknown letter is an empty folder that keeps its separator";
}

TEST_F(LogHandlerTest, FlushWithoutPathOrWhileTheFileIsHeldKeepsTheItemsForLater)
{
    auto log = NewRebuildLogHandler();
    // An empty mask produces no path line, which keeps the expected report short.
    log->AddItem2("", true, 1);
    log->FlushItems();
    EXPECT_FALSE(log->Flushed());
    EXPECT_EQ(log->Items().size(), 1u);

    log->SetPath(dir_.path().string());
    // With this switch on, the failed flush reports its error to the UI recorder. The former value
    // is put back afterwards because the switch is global.
    const bool showing = ShowExceptions.exchange(true);
    int32_t fd = -1;
    // The holder shares both reading and writing, yet the flush still fails while this descriptor
    // is open. OpenAlways also creates the file, empty, before the handler gets to it.
    ASSERT_EQ(FileOpen(log->FileName(), FileAccess::ReadWrite, FileShare::ReadWrite, FileDisposition::OpenAlways, fd), 0u);
    log->FlushItems();
    EXPECT_FALSE(log->Flushed());
    EXPECT_EQ(log->Items().size(), 1u);
    ASSERT_EQ(ui_.Texts().size(), 1u);
    EXPECT_NE(ui_.Texts()[0].find("c_loghandler(606)"), std::string::npos) << ui_.Texts()[0];
    FileClose(fd);
    ShowExceptions = showing;

    log->FlushItems();
    EXPECT_TRUE(log->Flushed());
    // One header and one item: the two failed flushes left no partial text behind and queued
    // nothing twice.
    const std::string text = ReadUtf16File(log->FileName());
    EXPECT_EQ(text, Header() + "\r\n  rebuilded: 1\r\n  flags: 1\r\n\r\n\r\n");
}

TEST_F(LogHandlerTest, IntegrityNameCarriesTheTimeAtWhichThePathWasSet)
{
    auto log = NewIntegrityLogHandler();
    // Set after the handler is made but before SetPath, to show which moment counts. Second 9 and
    // the last clock field 45 end up as 0945 in the name.
    installation_.Clock().Set({2024, 3, 5, 14, 7, 9, 45});
    log->SetPath(dir_.path().string());
    EXPECT_EQ(log->FileName(), dir_.file("Integrity_2024-03-05_14_07_0945.log"));
    // A later clock must not change the name, or the flushes of one run would be spread over
    // several files.
    installation_.Clock().Set({2024, 3, 5, 14, 8, 0, 0});
    EXPECT_EQ(log->FileName(), dir_.file("Integrity_2024-03-05_14_07_0945.log"));
}

TEST_F(LogHandlerTest, UserTraceFilter)
{
    using K = TUserTraceKind;
    using C = TTraceCategory;
    struct Case {
        const char* name;
        TUserTraceKinds kinds;
        TTraceCategories categories;
        bool action, msg, output, methodeLock;
    };
    // Kind and category must both allow an item: toAction with tcDBRead alone gives none, while
    // toAction with tcAll gives one.
    const Case cases[] = {
        {"nothing chosen", {}, {}, false, false, false, false},
        {"action kind, read category only", {K::toAction}, {C::tcDBRead}, false, false, false, false},
        {"action kind, all categories", {K::toAction}, {C::tcAll}, true, false, false, false},
        {"messages", {K::toMsg}, {C::tcWinMsg}, false, true, false, false},
        {"screen", {K::toOutput}, {C::tcScreen}, false, false, true, false},
        {"lock methods", {K::toMethode}, {C::tcDBLock}, false, false, false, true},
        {"everything", {K::toAction, K::toMsg, K::toOutput, K::toMethode}, {C::tcAll}, true, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto trace = NewUserTrace();
        trace->SetTraceKinds(c.kinds);
        trace->SetTraceCategories(c.categories);
        EXPECT_EQ(trace->CreateActionItem() != nullptr, c.action);
        EXPECT_EQ(trace->CreateMsgItem() != nullptr, c.msg);
        EXPECT_EQ(trace->CreateOutputItem() != nullptr, c.output);
        EXPECT_EQ(trace->CreateMethodeItem(C::tcDBLock) != nullptr, c.methodeLock);
        // A created item is queued at once, so the trace counts as unflushed as soon as one Create
        // call succeeds. A trace without items counts as flushed.
        EXPECT_EQ(trace->Flushed(), !(c.action || c.msg || c.output || c.methodeLock));
    }

    auto trace = NewUserTrace();
    trace->SetTraceKinds({K::toAction, K::toMsg, K::toOutput, K::toMethode});
    trace->SetTraceCategories({C::tcAll});
    // The system-wide switch overrides the widest settings: nothing is created, and an item made
    // elsewhere is refused too.
    SystemInfo()->FSyskonSystem()->TraceApplication = false;
    EXPECT_EQ(trace->CreateActionItem(), nullptr);
    EXPECT_EQ(trace->CreateMethodeItem(C::tcAll), nullptr);
    EXPECT_FALSE(trace->AddItem(NewTraceOutputItem().As<IInterface>()));
    EXPECT_FALSE(trace->AddItem(nullptr));
}

TEST_F(LogHandlerTest, ItemTexts)
{
    const std::string stamp = NewTraceOutputItem()->AsString();
    // The stamp is the header without its first and last character, then a space and the user. An
    // output item consists of this alone, without a line break.
    EXPECT_EQ(stamp, Header().substr(1, Header().size() - 2) + " " + SystemInfo()->TivonCurrentUser());

    // The caption loses its ampersand and everything from the tab on, which leaves Speichern. The
    // numbers are padded to five digits, so 12 becomes 00012.
    TTraceAction action{"&Speichern\tStrg+S", 12, true, 3};
    EXPECT_EQ(NewTraceActionItem(&action)->AsString(),
              stamp + " --Action-- Modul: 00003 Tag: 00012 Caption: \"Speichern\"\r\n");
    // The minus sign is not counted in the five digits: -5 becomes -00005.
    TTraceMessage msg{-5, 16, 0};
    EXPECT_EQ(NewTraceMsgItem(&msg)->AsString(), stamp + " --WinMessage-- Msg: -00005 WParam: 00016 LParam: 00000\r\n");

    VARIANT text;
    VariantInit(&text);
    text.vt = VT_BSTR;
    // The cases below copy this VARIANT and thereby share its string, so it may be cleared only
    // after the loop has built its last item.
    text.u.bstrVal = SysAllocStringLen(u"a \"b\"", 5);
    VARIANT null;
    VariantInit(&null);
    null.vt = VT_NULL;
    VARIANT empty;
    VariantInit(&empty);
    struct Case {
        const char* name;
        std::vector<VARIANT> params;
        VARIANT result;
        const char* expected;
    };
    // A null or empty result leaves out the Result part. Parameters show booleans in lower case
    // and numbers bare, whereas a result is put in quotes, as in "True" or "-1". Quotes inside a
    // text are doubled.
    const Case cases[] = {
        {"null result", {IntVar(-4), BoolVar(true)}, null, R"(Name: "TDb.Open" Parameter: -4,true)"},
        {"empty result", {}, empty, R"(Name: "TDb.Open" Parameter: )"},
        {"boolean result", {BoolVar(false)}, BoolVar(true), R"(Name: "TDb.Open" Parameter: false Result: "True")"},
        {"quoted text", {text}, IntVar(-1), R"(Name: "TDb.Open" Parameter: "a ""b""" Result: "-1")"},
    };
    for (const Case& c : cases) {
        auto item = NewTraceMethodeItem("TDb", "Open", c.params, c.result, TTraceCategory::tcDBRead);
        EXPECT_EQ(item->AsString(), stamp + " --Methode-- " + c.expected + "\r\n") << c.name;
    }
    VariantClear(&text);
    // Without a class name the method stands alone, as Run and not with a dot in front.
    auto bare = NewTraceMethodeItem(TTraceCategory::tcAll);
    bare->SetTraceMethode("Run");
    EXPECT_EQ(bare->AsString(), stamp + " --Methode-- Name: \"Run\" Parameter: \r\n");
}

// Takes every text, as a running monitoring tool would.
class AcceptingDevice : public TDeviceIo {
public:
    uint32_t Open(const std::string&, DeviceHandle& handle) override
    {
        // A handle together with a return of 0 makes the trace treat the device as running, so it
        // does not fall back to the file.
        handle = 1;
        return 0;
    }
    uint32_t Control(DeviceHandle, uint32_t, const void*, size_t count) override
    {
        // Only the size is kept; the test compares it with the length of the expected text.
        bytes += count;
        return 0;
    }
    size_t bytes = 0;
};

TEST_F(LogHandlerTest, UserTraceGoesToTheDeviceWhenOneRunsElseItAppendsToItsFile)
{
    auto trace = NewUserTrace();
    trace->SetTraceKinds({TUserTraceKind::toOutput});
    trace->SetTraceCategories({TTraceCategory::tcScreen});
    trace->SetPath(dir_.path().string());
    auto first = trace->CreateOutputItem();
    ASSERT_NE(first, nullptr);
    first->SetTraceString("ignored by the text");
    trace->FlushItems();
    EXPECT_TRUE(trace->Flushed());
    const std::string line = first->AsString();
    EXPECT_EQ(ReadUtf16File(trace->FileName()), line) << "no header";

    // The clock has not moved, so this item has the same text as the first. The file must then
    // hold it exactly twice, which also shows that flushed items are not written again.
    trace->CreateOutputItem();
    trace->FlushItems();
    EXPECT_EQ(ReadUtf16File(trace->FileName()), line + line);

    AcceptingDevice device;
    // The device is a local object, so the previous one has to be back in place before this test
    // ends.
    TDeviceIo* previous = SetDeviceIo(&device);
    auto traced = NewUserTrace();
    traced->SetTraceKinds({TUserTraceKind::toOutput});
    traced->SetTraceCategories({TTraceCategory::tcAll});
    // Points at the file used above, so a wrong fallback would show up there as a third line.
    traced->SetPath(dir_.path().string());
    traced->CreateOutputItem();
    traced->FlushItems();
    SetDeviceIo(previous);
    EXPECT_TRUE(traced->Flushed());
    // The text is plain ASCII, so each character takes two bytes in UTF-16.
    EXPECT_EQ(device.bytes, line.size() * 2);
    EXPECT_EQ(ReadUtf16File(trace->FileName()), line + line) << "the file is left alone";
}

TEST_F(LogHandlerTest, StartUpMakesTheThreeHandlersAndShutDownFlushesThem)
{
    // Clears handlers that may already exist, so that the next call has to make them anew.
    LogHandlerFinalization();
    ASSERT_TRUE(LogHandlerInitialization());
    ASSERT_NE(UserTrace, nullptr);
    ASSERT_NE(IntegrityLog, nullptr);
    auto kept = RebuildLog;
    ASSERT_TRUE(LogHandlerInitialization());
    EXPECT_EQ(RebuildLog.get(), kept.get()) << "only missing handlers are made";
    // Gives up the test's own reference, so it does not keep the handler alive through shut-down.
    kept = nullptr;
    RebuildLog->SetPath(dir_.path().string());
    RebuildLog->AddItem2("", false, 2);
    // No FlushItems call comes before this: shut-down itself has to write the waiting item.
    LogHandlerFinalization();
    EXPECT_EQ(RebuildLog, nullptr);
    EXPECT_EQ(ReadUtf16File(dir_.file("Rebuild.log")), Header() + "\r\n  rebuilded: 0\r\n  flags: 2\r\n\r\n\r\n");
}

}  // namespace
}  // namespace kw
