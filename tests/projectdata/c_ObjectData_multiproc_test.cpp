// Several processes on one project folder: counters handed out while another process loads and
// saves the settings, and a counter holder killed between its read and its write.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <sstream>

#include "PrivateProfile.h"
#include "TempDir.h"
#include "WorkerClient.h"

namespace kwtest {
namespace {

std::vector<long long> Values(const std::string& reply)
{
    EXPECT_EQ(reply.rfind("ok ", 0), 0u) << reply;
    std::vector<long long> out;
    std::stringstream in(reply.size() > 3 ? reply.substr(3) : "");
    std::string item;
    while (std::getline(in, item, ',')) out.push_back(std::stoll(item));
    return out;
}

std::string Folder(const TempDir& dir)
{
    const std::string folder = dir.path().string() + "/P/";
    std::filesystem::create_directories(folder);
    WriteFileBytes(folder + "ObjectData.Ini",
                   "[Globals]\r\nFileTyp=ObjectData\r\n[Common]\r\nObject=Projekt\r\n[Foreign]\r\nKeep=1\r\n");
    return folder;
}

TEST(ObjectDataMultiProcess, CountersNeverRepeatWhileAnotherProcessSaves)
{
    TempDir dir;
    const std::string folder = Folder(dir);
    Worker counters[4];
    Worker saver;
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

TEST(ObjectDataMultiProcess, KilledCounterHolderLosesNothingForOthers)
{
    TempDir dir;
    const std::string folder = Folder(dir);
    Worker first;
    ASSERT_EQ(Values(first.Send("odcounter " + folder + " A 1")), std::vector<long long>{1});
    ASSERT_EQ(first.Send("testpoint ObjectData.CounterRead pause"), "ok");
    first.Post("odcounter " + folder + " A 1");
    ASSERT_EQ(first.ReadLine(), "paused ObjectData.CounterRead");
    Worker second;
    second.Post("odcounter " + folder + " A 2");
    // The second waits for the first's locks; the first dies holding them.
    EXPECT_FALSE(second.HasReplyWithin(300));
    first.Kill();
    EXPECT_EQ(Values(second.ReadLine()), (std::vector<long long>{2, 3}));
}

}  // namespace
}  // namespace kwtest
