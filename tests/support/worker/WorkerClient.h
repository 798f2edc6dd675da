// The test side of the worker: starts the worker program with posix_spawn (never fork,
// which would duplicate the test's open engine files and their locks) and exchanges one
// line per command over two pipes. One thread per Worker object.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace kwtest {

class Worker {
public:
    // Starts the worker; throws std::runtime_error when it cannot be started.
    Worker();
    // Closes the worker's input (which ends it) and reaps it.
    ~Worker();
    Worker(const Worker&) = delete;
    Worker& operator=(const Worker&) = delete;

    // Sends one command line and returns the worker's reply line; "" when the worker has
    // gone (its pipe closed), "timeout" when it has not answered within a minute (the worker
    // is then killed with the object).
    std::string Send(const std::string& line);
    // Sends one command line without waiting for the reply (read it later with ReadLine), so
    // that several workers run their commands at the same time.
    void Post(const std::string& line);
    // The next reply line without sending anything (after "paused" and a "continue").
    std::string ReadLine();
    // Whether a reply (or the worker's end) is there within timeoutMs, without reading it: for a
    // test whose worker may have to wait for another one before it can answer.
    bool HasReplyWithin(int timeoutMs);
    // Ends the worker with SIGKILL and reaps it: its descriptors and locks are gone on return.
    void Kill();
    // Reaps a worker that ended on its own; returns its wait status.
    int Wait();

    pid_t pid() const { return pid_; }
    // The descriptor the replies arrive on, for a test that waits on several workers at once
    // (poll it, then TakeLines).
    int ReplyFd() const { return fromWorker_; }
    // The complete reply lines that have arrived, without waiting; gone is set once the worker's
    // pipe has closed.
    std::vector<std::string> TakeLines(bool& gone);

private:
    bool Write(const std::string& line);

    pid_t pid_ = -1;
    int toWorker_ = -1;
    int fromWorker_ = -1;
    std::string pending_;
    bool hung_ = false;
};

// "ok <n>" -> n; throws std::runtime_error for any other reply.
long long ReplyValue(const std::string& reply);

// Opens the database of the kind at base for writing in the worker and enters its lock table
// as the user: "<handle> <lock id>" as the worker numbers them. Throws std::runtime_error when
// the worker refuses either step.
std::string JoinDatabase(Worker& w, char kind, const std::string& base, int user);

}  // namespace kwtest
