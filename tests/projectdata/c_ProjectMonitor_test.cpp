// The project monitor: its lines byte for byte under German and English settings, periods across
// midnight, the condensed list and its order, the summary, and what ends a running period.
#include <gtest/gtest.h>

#include <filesystem>

#include "FormatSettings.h"
#include "ObjectDataFixture.h"
#include "c_ProjectMonitor.h"

using namespace kw;

namespace kwtest {
namespace {

constexpr char kHeader[] = "User\tWorkstation\tStart\tEnd\tDuration\tStart\tEnd\tProduct\tVersion\r\n";

class ProjectMonitorTest : public ObjectDataTest {
protected:
    ProjectMonitorTest() : monitor(*TKwSingleton::Create<TProjectMonitor>()) {}
    ~ProjectMonitorTest() override
    {
        monitor.Free();
        ResetFormatSettings();
    }
    void At(int month, int day, int hour, int minute, int second = 0)
    {
        installation.Clock().Set({2024, month, day, hour, minute, second, 0});
    }
    void German()
    {
        SetDecimalSeparator(kGermanDecimalSeparator);
        SetDateSeparator(kGermanDateSeparator);
        SetShortDateFormat(kGermanShortDateFormat);
    }
    std::string Progress() const { return ReadFileBytes(folder + "Progress.txt"); }
    // A period of the user from..to.
    void Period(const std::string& user, TLocalDateTime from, TLocalDateTime to)
    {
        monitor.SetUser(user);
        installation.Clock().Set(from);
        monitor.Start();
        installation.Clock().Set(to);
        monitor.Stop();
    }
    TProjectMonitor& monitor;
};

TEST_F(ProjectMonitorTest, StartAndStopLinesByteForByte)
{
    struct Case {
        bool german;
        std::string text;
    };
    const Case cases[] = {
        {true,
         "anna\tWS1\t05.03.2024 09:30:00\t05.03.2024 09:30:00\t00:00:00\t45356,395833\t45356,395833\tProd\t2700.0.2018.928\r\n"
         "anna\tWS1\t05.03.2024 09:30:00\t05.03.2024 10:32:03\t01:02:03\t45356,395833\t45356,438924\tProd\t2700.0.2018.928\r\n"},
        {false,
         "anna\tWS1\t3/5/2024 09:30:00\t3/5/2024 09:30:00\t00:00:00\t45356.395833\t45356.395833\tProd\t2700.0.2018.928\r\n"
         "anna\tWS1\t3/5/2024 09:30:00\t3/5/2024 10:32:03\t01:02:03\t45356.395833\t45356.438924\tProd\t2700.0.2018.928\r\n"},
    };
    for (const Case& c : cases) {
        if (c.german) German();
        std::filesystem::remove(folder + "Progress.txt");
        monitor.SetPath("");
        monitor.SetPath(folder.substr(0, folder.size() - 1));  // the delimiter is added
        EXPECT_EQ(monitor.FileName(), folder + "Progress.txt");
        monitor.SetUser("anna");
        monitor.SetMachine("WS1");
        monitor.SetProduct("Prod");
        At(3, 5, 9, 30);
        monitor.Start();
        EXPECT_TRUE(monitor.Active());
        At(3, 5, 10, 32, 3);
        monitor.Stop();
        EXPECT_FALSE(monitor.Active());
        monitor.Stop();  // nothing runs: no line
        EXPECT_EQ(Progress(), kHeader + c.text) << (c.german ? "German" : "English");
        ResetFormatSettings();
    }
    // At exactly midnight the time is left out.
    German();
    std::filesystem::remove(folder + "Progress.txt");
    monitor.SetPath("");
    monitor.SetPath(folder);
    At(3, 5, 0, 0);
    monitor.Start();
    EXPECT_EQ(Progress(), std::string(kHeader) + "anna\tWS1\t05.03.2024\t05.03.2024\t00:00:00\t45356,000000\t45356,000000\t"
                                                   "Prod\t2700.0.2018.928\r\n");
}

TEST_F(ProjectMonitorTest, CondensedPerUserAndDayAndTheSummary)
{
    German();
    monitor.SetPath(folder);
    monitor.SetMachine("WS1");
    Period("bob", {2024, 3, 5, 10, 0, 0, 0}, {2024, 3, 5, 10, 30, 0, 0});
    Period("anna", {2024, 3, 5, 23, 0, 0, 0}, {2024, 3, 6, 1, 0, 0, 0});
    Period("Anna", {2024, 3, 5, 8, 0, 0, 0}, {2024, 3, 5, 8, 10, 0, 0});
    Period("bob", {2024, 3, 5, 14, 0, 0, 0}, {2024, 3, 5, 15, 0, 0, 0});
    // Across several midnights only the start day's rest and the end day's part count.
    Period("carl", {2024, 3, 1, 21, 0, 0, 0}, {2024, 3, 4, 3, 0, 0, 0});
    TStrings items;
    monitor.GetItems(&items, true);
    EXPECT_EQ(items, (TStrings{"User\tDate\tDuration", "anna\t05.03.2024\t01:00:00", "anna\t06.03.2024\t01:00:00",
                               "Anna\t05.03.2024\t00:10:00", "bob\t05.03.2024\t01:30:00", "carl\t01.03.2024\t03:00:00",
                               "carl\t04.03.2024\t03:00:00"}));
    monitor.GetItems(&items, false);
    EXPECT_EQ(items.size(), 11u);
    monitor.GetItems(nullptr, true);

    TProjectMonitorInfo info;
    ASSERT_TRUE(monitor.GetInfo("", info));
    EXPECT_EQ(info.FirstUser, "bob");
    EXPECT_EQ(info.FirstMachine, "WS1");
    EXPECT_EQ(info.FirstDuration, 90 * 60000);
    EXPECT_EQ(info.LastUser, "carl");
    EXPECT_EQ(info.LastDuration, 6 * 3600000);
    // The file keeps a day to six decimals: each of the eight times not on that grid reads back
    // within 43 ms.
    EXPECT_NEAR(static_cast<double>(info.Duration), (90 + 120 + 10 + 360) * 60000.0, 8 * 44);
    TDateTime carlStart = 0;
    ASSERT_TRUE(TryEncodeDateTime({2024, 3, 4, 0, 0, 0, 0}, carlStart));
    EXPECT_EQ(DateOf(info.LastStart), carlStart);

    // Header and one entry: no summary; a folder that does not exist neither.
    WriteFileBytes(folder + "Progress.txt", std::string(kHeader) + "anna\tWS1\t\t\t\t45356.5\t45356.6\tP\tV\r\n");
    TProjectMonitorInfo untouched;
    untouched.FirstUser = "kept";
    EXPECT_FALSE(monitor.GetInfo(folder, untouched));
    EXPECT_EQ(untouched.FirstUser, "kept");
    EXPECT_FALSE(monitor.GetInfo(root + "missing/", untouched));
    // The date-time texts count when the numbers are missing; what cannot be read counts as 0.
    TUserList list;
    list.AddStringItem("anna\tWS1\t05.03.2024 10:00:00\t05.03.2024 10:15:00");
    list.AddStringItem("anna\tWS1\tkaputt\t");
    list.AddStringItem("");
    ASSERT_EQ(list.Items.size(), 3u);
    EXPECT_EQ(list.Items[0].Duration, 15 * 60000);
    EXPECT_EQ(list.Items[1].Duration, 0);
}

TEST_F(ProjectMonitorTest, WhatEndsAPeriodAndWhereNothingIsWritten)
{
    monitor.SetPath(folder);
    monitor.SetUser("anna");
    At(3, 5, 9, 0);
    monitor.Start();
    At(3, 5, 9, 10);
    monitor.SetUser("anna");  // the same user: nothing ends
    monitor.SetMachine("WS2");  // a machine never ends a period
    EXPECT_TRUE(monitor.Active());
    monitor.SetUser("bob");
    EXPECT_FALSE(monitor.Active());
    TStrings items;
    monitor.GetItems(&items, false);
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[2].rfind("anna\tWS2\t", 0), 0u);
    EXPECT_NE(items[2].find("\t00:10:00\t"), std::string::npos);

    // Another folder ends the period in the old folder's file.
    const std::string other = root + "P2/";
    std::filesystem::create_directories(other);
    monitor.Start();
    monitor.SetPath(other);
    monitor.GetItems(&items, false);
    EXPECT_EQ(items.size(), 1u) << "the new file holds only its header";
    TStrings old;
    monitor.LoadFromFile(folder + "Progress.txt", &old, false, false);
    ASSERT_EQ(old.size(), 5u);
    EXPECT_EQ(old[3].rfind("bob\t", 0), 0u);
    EXPECT_EQ(old[4].rfind("bob\t", 0), 0u);
    EXPECT_EQ(monitor.GetFileName(folder), folder + "Progress.txt");

    // The same folder spelt with another delimiter is no change.
    const std::string withBackslash = other.substr(0, other.size() - 1) + "\\";
    monitor.Start();
    monitor.SetPath(withBackslash);
    EXPECT_TRUE(monitor.Active());
    monitor.Stop();

    // A missing file gets nothing appended and is not made.
    std::filesystem::remove(other + "Progress.txt");
    monitor.Start();
    monitor.Stop();
    EXPECT_FALSE(std::filesystem::exists(other + "Progress.txt"));
    // A missing folder gives no file name; the monitor writes nothing.
    EXPECT_EQ(monitor.GetFileName(root + "missing"), "");
    monitor.SetPath(root + "missing");
    monitor.Start();
    EXPECT_FALSE(std::filesystem::exists(root + "missing"));
}

}  // namespace
}  // namespace kwtest
