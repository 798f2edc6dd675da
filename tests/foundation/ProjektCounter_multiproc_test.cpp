// The project counter lives in Q_System.ini itself: read afresh each time, written at once and
// only when it changes, and never seen half-written by another process.
#include <gtest/gtest.h>

#include "ConfigTestSupport.h"
#include "FixedNames.h"
#include "WorkerClient.h"

using namespace kw;
using namespace kwtest;

namespace {

class ProjektCounter : public ConfigTest {
protected:
    std::string File() { return ResolveFixedName(inst.Path("SYS"), "Q_System.INI"); }
};

TEST_F(ProjektCounter, AbsentIsZeroAndTheStoredValueChangesNoByte) {
    EXPECT_EQ(Sys().ProjektCounter(), 0);
    Sys().SetProjektCounter(0);  // what the missing key stands for: nothing to write
    EXPECT_FALSE(std::filesystem::exists(File()));

    WriteIni(inst.Path("SYS/Q_System.ini"), "; kept as written\r\n[Numerics]\r\nProjektCounter=41\r\n[Tail]\r\nTail=end");
    const std::string before = ReadFileBytes(File());
    EXPECT_EQ(Sys().ProjektCounter(), 41);
    Sys().SetProjektCounter(41);
    EXPECT_EQ(ReadFileBytes(File()), before);
    Sys().SetProjektCounter(42);
    EXPECT_EQ(Sys().ProjektCounter(), 42);
    EXPECT_NE(ReadIni(File()).find("; kept as written"), std::string::npos);
    // Not part of loading or saving.
    Sys().Save(TDirectoryKind::dkSys);
    EXPECT_EQ(Sys().ProjektCounter(), 42);
}

TEST_F(ProjektCounter, AReaderInAnotherProcessNeverSeesAHalfWrittenFile) {
    WriteIni(inst.Path("SYS/Q_System.INI"), "[Numerics]\r\nProjektCounter=1\r\n[Tail]\r\nTail=end\r\n");
    Worker reader;
    reader.Post("readcounter " + File() + " 3000");
    int written = 0;
    int busy = 0;
    for (int value = 2; value < 400; ++value) {
        try {
            Sys().SetProjektCounter(value);
            ++written;
        } catch (const EAvaConfigError&) {
            ++busy;  // the reader held the file through every try: reported, not lost silently
        }
    }
    const std::string reply = reader.ReadLine();
    EXPECT_EQ(reply.rfind("ok ", 0), 0u) << reply;
    EXPECT_GT(written, 0);
    EXPECT_EQ(written + busy, 398);
    // The counter holds the last value written.
    EXPECT_GE(Sys().ProjektCounter(), 2);
}

}  // namespace
