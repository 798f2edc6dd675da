// Worker commands over OpSys and the test-point hook.
//   open <path> <mode>        -> ok <handle> | err <system error>   (mode: OpSys mode word)
//   close <h>                 -> ok | err <code>
//   lock|unlock <h> <off> <len> -> ok | err <code>
//   slock <h> <off> <len>     -> ok | err <code>                 (shared byte-range lock)
//   move <from> <to>          -> ok | err <code>
//   testpoint <name> pause|pauseonce|kill|off -> ok
//   testpoint <name> kill <n> -> ok   (SIGKILL at the n-th hit from now; the hits before go on)
//   hit <name>                -> ok (after the point's action)
//   pid                       -> ok <pid>
// A paused point writes "paused <name>" and waits for the line "continue" (other lines get
// "err paused"); "pauseonce" switches itself off when reached.
#include <signal.h>
#include <unistd.h>

#include <iostream>
#include <map>
#include <string>

#include "Files.h"
#include "TestPoint.h"
#include "WorkerCommands.h"
#include "kernel/OpSys.h"

namespace kwtest {

namespace {

std::map<std::string, std::string>& PointActions()
{
    static std::map<std::string, std::string> actions;
    return actions;
}

// Hits a "kill" point lets pass before it ends the worker.
std::map<std::string, long long>& PointPasses()
{
    static std::map<std::string, long long> passes;
    return passes;
}

void OnTestPoint(const char* name)
{
    const auto it = PointActions().find(name);
    if (it == PointActions().end()) return;
    const std::string action = it->second;
    if (action == "pauseonce") PointActions().erase(it);
    if (action == "kill") {
        long long& passes = PointPasses()[name];
        if (passes > 0) {
            --passes;
            return;
        }
        ::raise(SIGKILL);
    } else if (action == "pause" || action == "pauseonce") {
        std::cout << "paused " << name << '\n' << std::flush;
        // Only "continue" goes on; any other line is answered at once so that no client
        // waits for a reply that cannot come.
        for (std::string line; std::getline(std::cin, line);) {
            if (line == "continue") break;
            std::cout << "err paused" << '\n' << std::flush;
        }
    }
}

}  // namespace

void AddFileCommands()
{
    kw::SetTestPointHook(&OnTestPoint);

    RegisterWorkerCommand("open", [](const std::vector<std::string>& a) {
        uint16_t error = 0;
        const int32_t h = kw::iOS_FileOpen(a.at(0).c_str(), error, static_cast<uint16_t>(WorkerNumber(a.at(1))));
        return h >= 0 ? "ok " + std::to_string(h) : "err " + std::to_string(error);
    });
    RegisterWorkerCommand("close", [](const std::vector<std::string>& a) {
        return WorkerCodeReply(kw::iOS_FileClose(WorkerArg<int32_t>(a, 0)));
    });
    RegisterWorkerCommand("lock", [](const std::vector<std::string>& a) {
        return WorkerCodeReply(kw::iOS_FileLock(WorkerArg<int32_t>(a, 0), WorkerArg<uint32_t>(a, 1), WorkerArg<uint32_t>(a, 2)));
    });
    RegisterWorkerCommand("unlock", [](const std::vector<std::string>& a) {
        return WorkerCodeReply(kw::iOS_FileUnlock(WorkerArg<int32_t>(a, 0), WorkerArg<uint32_t>(a, 1), WorkerArg<uint32_t>(a, 2)));
    });
    RegisterWorkerCommand("slock", [](const std::vector<std::string>& a) {
        return WorkerCodeReply(static_cast<int32_t>(kw::FileLockRange(
            WorkerArg<int32_t>(a, 0), WorkerArg<int64_t>(a, 1), WorkerArg<int64_t>(a, 2), kw::FileLockMode::Shared)));
    });
    RegisterWorkerCommand("move", [](const std::vector<std::string>& a) {
        return WorkerCodeReply(kw::iOS_FileMove(a.at(0).c_str(), a.at(1).c_str()));
    });
    RegisterWorkerCommand("testpoint", [](const std::vector<std::string>& a) {
        const long long nth = a.size() > 2 ? WorkerArg<long long>(a, 2) : 1;
        if (nth < 1) return std::string("err hit-count");
        if (a.at(1) == "off")
            PointActions().erase(a.at(0));
        else
            PointActions()[a.at(0)] = a.at(1);
        PointPasses()[a.at(0)] = nth - 1;
        return std::string("ok");
    });
    RegisterWorkerCommand("hit", [](const std::vector<std::string>& a) {
        kw::TestPoint(a.at(0).c_str());
        return std::string("ok");
    });
    RegisterWorkerCommand("pid", [](const std::vector<std::string>&) {
        return "ok " + std::to_string(::getpid());
    });
}

}  // namespace kwtest
