// The fixed write script of the crash tests: the worker runs it on the probe table and answers
// each acknowledged step; the test derives from the same table which record states may be on
// disk after a kill. Header-only, used by the worker and by tests.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace kwtest {

struct TCrashWrite {
    char op;           // 'i' insert, 'u' update (of the record with this id), 'd' delete
    int step;          // writes of one step share a LockDb bracket; a step is acknowledged once
    std::int32_t id;
    std::int32_t grp;
    const char* name;
    std::int32_t payload;
    std::int32_t length;  // record length of the write (80: the probe's own, more: a longer image)
};

// Steps 0..5 single inserts, 6 an update of the same length, 7 a longer update, 8 a delete,
// 9 a bracket of insert, longer update and delete, 10 an insert, 11 an update that moves the
// record in index '2' and shrinks it back.
inline const std::vector<TCrashWrite>& CrashScript()
{
    static const std::vector<TCrashWrite> script = {
        {'i', 0, 1, 1, "a", 101, 80},  {'i', 1, 2, 1, "b", 201, 80},  {'i', 2, 3, 2, "c", 301, 80},
        {'i', 3, 4, 2, "d", 401, 80},  {'i', 4, 5, 3, "e", 501, 80},  {'i', 5, 6, 3, "f", 601, 80},
        {'u', 6, 2, 1, "b", 202, 80},  {'u', 7, 3, 2, "c", 302, 120}, {'d', 8, 4, 0, "", 0, 0},
        {'i', 9, 7, 4, "g", 701, 80},  {'u', 9, 5, 3, "e", 502, 120}, {'d', 9, 6, 0, "", 0, 0},
        {'i', 10, 8, 4, "h", 801, 80}, {'u', 11, 3, 5, "z", 303, 80},
    };
    return script;
}

inline int CrashScriptSteps() { return CrashScript().back().step + 1; }

// A record's content as the canonical listing shows it: "<grp>/<name>/<payload>".
inline std::string CrashRecordText(std::int32_t grp, const std::string& name, std::int32_t payload)
{
    return std::to_string(grp) + "/" + name + "/" + std::to_string(payload);
}

// The content of every record after the first `steps` steps (absent records are missing).
inline std::map<std::int32_t, std::string> CrashStateAfter(int steps)
{
    std::map<std::int32_t, std::string> state;
    for (const TCrashWrite& w : CrashScript()) {
        if (w.step >= steps) break;
        if (w.op == 'd')
            state.erase(w.id);
        else
            state[w.id] = CrashRecordText(w.grp, w.name, w.payload);
    }
    return state;
}

}  // namespace kwtest
