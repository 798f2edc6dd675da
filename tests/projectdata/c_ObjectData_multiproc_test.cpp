// Several processes on one project folder: counters handed out while another process loads and
// saves the settings, a counter holder killed between its read and its write, and the project
// monitor's file appended to and created by several processes at once.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>

#include "PrivateProfile.h"
#include "TempDir.h"
#include "WorkerClient.h"

namespace kwtest {
namespace {

// Turns a reply such as "ok 1,2,3" into its numbers. The length is checked before the cut because
// substr throws when it starts behind the end; a bare "ok " gives an empty list.
std::vector<long long> Values(const std::string& reply)
{
    EXPECT_EQ(reply.rfind("ok ", 0), 0u) << reply;
    std::vector<long long> out;
    std::stringstream in(reply.size() > 3 ? reply.substr(3) : "");
    std::string item;
    while (std::getline(in, item, ',')) out.push_back(std::stoll(item));
    return out;
}

// The Foreign section and the Object value are not touched by the counters, so a test can see
// whether a rewrite lost them. The closing slash is needed because file names are appended
// directly.
std::string Folder(const TempDir& dir)
{
    const std::string folder = dir.path().string() + "/P/";
    std::filesystem::create_directories(folder);
    WriteFileBytes(folder + "ObjectData.Ini",
                   "[Globals]\r\nFileTyp=ObjectData\r\n[Common]\r\nObject=Projekt\r\n[Foreign]\r\nKeep=1\r\n");
    return folder;
}

// Four workers draw 50 numbers each. 200 different positive values and a stored counter of 200
// together mean that no number was repeated and no step was undone by a save with an older state.
TEST(ObjectDataMultiProcess, CountersNeverRepeatWhileAnotherProcessSaves)
{
    TempDir dir;
    const std::string folder = Folder(dir);
    Worker counters[4];
    Worker saver;
    // Post does not wait for the answer. All five workers have their orders before the first reply
    // is read, so that they really overlap.
    for (Worker& w : counters) w.Post("odcounter " + folder + " A 50");
    saver.Post("odsave " + folder + " 40");
    std::set<long long> seen;
    for (Worker& w : counters) {
        for (long long v : Values(w.ReadLine())) {
            EXPECT_GT(v, 0);
            EXPECT_TRUE(seen.insert(v).second) << "counter value " << v << " handed out twice";
        }
    }
    const std::string saved = saver.ReadLine();
    EXPECT_EQ(saved.rfind("ok ", 0), 0u) << saved;
    EXPECT_EQ(seen.size(), 200u);
    const auto text = kw::ProfileReadString(folder + "ObjectData.Ini", "Counter", "A");
    EXPECT_EQ(text.value_or(""), "200");
    EXPECT_EQ(kw::ProfileReadString(folder + "ObjectData.Ini", "Foreign", "Keep").value_or(""), "1");
    EXPECT_EQ(kw::ProfileReadString(folder + "ObjectData.Ini", "Common", "Object").value_or(""), "Projekt");
}

// The first worker stops after reading the counter and is killed before it writes. Its locks must
// go with it, or the second would wait forever.
TEST(ObjectDataMultiProcess, KilledCounterHolderLosesNothingForOthers)
{
    TempDir dir;
    const std::string folder = Folder(dir);
    Worker first;
    ASSERT_EQ(Values(first.Send("odcounter " + folder + " A 1")), std::vector<long long>{1});
    // The pause is armed only after the first number has been drawn, so that call runs through and
    // the counter stands at 1.
    ASSERT_EQ(first.Send("testpoint ObjectData.CounterRead pause"), "ok");
    first.Post("odcounter " + folder + " A 1");
    ASSERT_EQ(first.ReadLine(), "paused ObjectData.CounterRead");
    Worker second;
    second.Post("odcounter " + folder + " A 2");
    // The second waits for the first's locks; the first dies holding them.
    EXPECT_FALSE(second.HasReplyWithin(300));
    first.Kill();
    // The killed worker never stored its 2, so that number is still free and is handed out here,
    // followed by 3.
    EXPECT_EQ(Values(second.ReadLine()), (std::vector<long long>{2, 3}));
}

// Splits at each line end and leaves the end marks out. Whatever remains after the last one is a
// torn line, which the final check reports.
std::vector<std::string> Lines(const std::string& bytes)
{
    std::vector<std::string> out;
    size_t from = 0;
    for (size_t end; (end = bytes.find("\r\n", from)) != std::string::npos; from = end + 2)
        out.push_back(bytes.substr(from, end - from));
    EXPECT_EQ(from, bytes.size()) << "the file ends with a whole line";
    return out;
}

TEST(ProjectMonitorMultiProcess, ConcurrentEntriesStayWholeLines)
{
    TempDir dir;
    const std::string folder = dir.path().string() + "/M/";
    std::filesystem::create_directories(folder);
    Worker workers[4];
    // Send waits for each answer, so the folder is set in every worker before the first entry is
    // appended.
    for (Worker& w : workers) ASSERT_EQ(w.Send("monpath " + folder), "ok");
    for (int i = 0; i < 4; ++i) workers[i].Post("monappend user" + std::to_string(i) + " 200");
    for (Worker& w : workers) EXPECT_EQ(w.ReadLine(), "ok");
    const std::vector<std::string> lines = Lines(ReadFileBytes(folder + "Progress.txt"));
    // One header and 4 * 200 entries.
    ASSERT_EQ(lines.size(), 801u);
    EXPECT_EQ(lines[0].rfind("User\t", 0), 0u);
    std::map<std::string, int> perUser;
    for (size_t i = 1; i < lines.size(); ++i) {
        std::vector<std::string> fields;
        std::stringstream in(lines[i]);
        for (std::string f; std::getline(in, f, '\t');) fields.push_back(f);
        // Two entries written into each other would change the number of columns. getline drops an
        // empty last field, so the version has to be filled as well.
        ASSERT_EQ(fields.size(), 9u) << lines[i];
        // Columns 5 and 6, the second Start and End, have to be numbers to their last character.
        for (int f : {5, 6}) {
            char* end = nullptr;
            std::strtod(fields[static_cast<size_t>(f)].c_str(), &end);
            EXPECT_EQ(*end, '\0') << lines[i];
        }
        ++perUser[fields[0]];
    }
    EXPECT_EQ(perUser, (std::map<std::string, int>{{"user0", 200}, {"user1", 200}, {"user2", 200}, {"user3", 200}}));
}

// Both workers may find the folder without a file at the same moment. Whoever comes second must
// not add another header or replace the first.
TEST(ProjectMonitorMultiProcess, OneHeaderWhenTwoProcessesOpenANewFolder)
{
    TempDir dir;
    const std::string folder = dir.path().string() + "/N/";
    std::filesystem::create_directories(folder);
    Worker a, b;
    a.Post("monpath " + folder);
    b.Post("monpath " + folder);
    EXPECT_EQ(a.ReadLine(), "ok");
    EXPECT_EQ(b.ReadLine(), "ok");
    EXPECT_EQ(ReadFileBytes(folder + "Progress.txt"),
              "User\tWorkstation\tStart\tEnd\tDuration\tStart\tEnd\tProduct\tVersion\r\n");
}

}  // namespace
}  // namespace kwtest
