// Worker commands around settings files: reading a file over and over as another process does
// while this one writes it.
#include <string>

#include "PrivateProfile.h"
#include "WorkerCommands.h"

namespace kwtest {

namespace {

// A whole settings file as the counter test writes it: "[Numerics]", one "ProjektCounter=<digits>"
// line and the last line "Tail=end", every line ended by CR LF.
bool IsWholeCounterFile(const std::string& bytes) {
    const std::string key = "ProjektCounter=";
    const size_t at = bytes.find(key);
    if (at == std::string::npos || bytes.find(key, at + 1) != std::string::npos) return false;
    size_t end = at + key.size();
    while (end < bytes.size() && bytes[end] >= '0' && bytes[end] <= '9') ++end;
    if (end == at + key.size() || bytes.compare(end, 2, "\r\n") != 0) return false;
    const std::string tail = "Tail=end\r\n";
    return bytes.size() >= tail.size() && bytes.compare(bytes.size() - tail.size(), tail.size(), tail) == 0 &&
           bytes.find("[Numerics]\r\n") != std::string::npos;
}

}  // namespace

void AddProfileCommands() {
    // readcounter <path> <n>: reads the file n times under the readers' content lock; "ok <reads>"
    // when every read saw a whole file, "err torn <i>" at the first that did not.
    RegisterWorkerCommand("readcounter", [](const std::vector<std::string>& args) {
        const std::string& path = args.at(0);
        const long long n = WorkerNumber(args.at(1));
        long long reads = 0;
        for (long long i = 0; i < n; ++i) {
            std::string bytes;
            if (kw::ProfileReadFileBytes(path, bytes) != 0) continue;  // a writer held it too long
            if (!IsWholeCounterFile(bytes)) return "err torn " + std::to_string(i);
            ++reads;
        }
        return "ok " + std::to_string(reads);
    });
}

}  // namespace kwtest
