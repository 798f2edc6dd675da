// Worker commands over the recording file system, for the power-cut tests: the test drives a
// workload with the other commands and marks each acknowledged step in the log.
//   fsrecord <folder>   -> ok | err recording   (from now on every change below the folder is
//                          logged; once per worker)
//   fsack <step>        -> ok | err not-recording   (the step acknowledged, at the log's end)
//   fssave <file>       -> ok <ops> | err not-recording   (the log so far, written to the file)
//   fsnewstart          -> ok   (from now on the system reads as started anew since the logged
//                          workload ran: what it wrote and never synced may be lost; once per worker)
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Files.h"
#include "FsOpLog.h"
#include "NewSystemStart.h"
#include "RecordingFileSystem.h"
#include "WorkerCommands.h"

namespace kwtest {

namespace {

// Never destroyed: the engine may use the file system until the worker ends.
RecordingFileSystem* g_recorder = nullptr;

}  // namespace

void AddRecordingCommands()
{
    RegisterWorkerCommand("fsrecord", [](const std::vector<std::string>& a) {
        if (g_recorder) return std::string("err recording");
        g_recorder = new RecordingFileSystem(a.at(0));
        return std::string("ok");
    });
    RegisterWorkerCommand("fsack", [](const std::vector<std::string>& a) {
        if (!g_recorder) return std::string("err not-recording");
        g_recorder->NoteAck(WorkerArg<std::int32_t>(a, 0));
        return std::string("ok");
    });
    RegisterWorkerCommand("fsnewstart", [](const std::vector<std::string>&) {
        // Never destroyed before the worker ends.
        static NewSystemStart newStart;
        return std::string("ok");
    });
    RegisterWorkerCommand("fssave", [](const std::vector<std::string>& a) {
        if (!g_recorder) return std::string("err not-recording");
        const FsLog log = g_recorder->Log();
        SaveFsLog(log, a.at(0));
        return "ok " + std::to_string(log.size());
    });
}

}  // namespace kwtest
