/*
 * A worker process holds one undo stack file open while a second manager starts in the same
 * folder; its start-up must delete the file nobody holds, keep the worker's, and give its own
 * stack a different name.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "TempDir.h"
#include "WorkerClient.h"
#include "c_undo.h"

namespace kw {
namespace {

TEST(UndoMultiProcTest, StartUpKeepsTheStackFilesAnotherProcessHoldsOpen)
{
    kwtest::TempDir dir;
    kwtest::Worker worker;
    const std::string reply = worker.Send("undostack " + dir.path().string());
    ASSERT_EQ(reply.rfind("ok ", 0), 0u) << reply;
    const std::string live = reply.substr(3);
    std::ofstream(dir.file("~dead.tmp")) << "left over";

    TUndoRedo undo(dir.path().string());
    EXPECT_TRUE(std::filesystem::exists(live)) << "held open by the worker";
    EXPECT_FALSE(std::filesystem::exists(dir.file("~dead.tmp")));
    EXPECT_NE(undo.UndoStack().FileName(), live);
}

}  // namespace
}  // namespace kw
