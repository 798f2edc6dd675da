// The fixed write scripts of the crash tests: the worker runs them on the probe table and answers
// each acknowledged step; the test derives from the same table which record states may be on
// disk after a kill or a power cut. Header-only, used by the worker and by tests.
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

// The power-cut workload's writes. Step 0 makes the database (no write) and the step after the
// last write closes it cleanly; in between: single inserts, an update of the same length, a
// longer one, a delete, and two brackets of inserts, updates and deletes (8 and 10).
inline const std::vector<TCrashWrite>& PowerCutScript()
{
    static const std::vector<TCrashWrite> script = {
        {'i', 1, 1, 1, "a", 101, 80},  {'i', 2, 2, 1, "b", 201, 80},  {'i', 3, 3, 2, "c", 301, 80},
        {'i', 4, 4, 2, "d", 401, 80},  {'u', 5, 2, 1, "b", 202, 80},  {'u', 6, 3, 2, "c", 302, 120},
        {'d', 7, 4, 0, "", 0, 0},      {'i', 8, 5, 3, "e", 501, 80},  {'u', 8, 1, 1, "a", 102, 120},
        {'d', 8, 2, 0, "", 0, 0},      {'i', 9, 6, 3, "f", 601, 80},  {'i', 10, 7, 4, "g", 701, 80},
        {'i', 10, 8, 4, "h", 801, 80}, {'u', 10, 3, 5, "z", 303, 80}, {'d', 10, 5, 0, "", 0, 0},
        {'u', 11, 6, 3, "f", 602, 80}, {'d', 12, 1, 0, "", 0, 0},
    };
    return script;
}

// A script by the name the worker's commands take ("crash", "powercut"); nullptr for another.
inline const std::vector<TCrashWrite>* CrashScriptNamed(const std::string& name)
{
    if (name == "crash") return &CrashScript();
    if (name == "powercut") return &PowerCutScript();
    return nullptr;
}

inline int CrashScriptSteps(const std::vector<TCrashWrite>& script) { return script.back().step + 1; }
inline int CrashScriptSteps() { return CrashScriptSteps(CrashScript()); }

// A record's content as the canonical listing shows it: "<grp>/<name>/<payload>".
inline std::string CrashRecordText(std::int32_t grp, const std::string& name, std::int32_t payload)
{
    return std::to_string(grp) + "/" + name + "/" + std::to_string(payload);
}

// The content of every record after the script's first `steps` steps (absent records are missing).
inline std::map<std::int32_t, std::string> CrashStateAfter(const std::vector<TCrashWrite>& script, int steps)
{
    std::map<std::int32_t, std::string> state;
    for (const TCrashWrite& w : script) {
        if (w.step >= steps) break;
        if (w.op == 'd')
            state.erase(w.id);
        else
            state[w.id] = CrashRecordText(w.grp, w.name, w.payload);
    }
    return state;
}

inline std::map<std::int32_t, std::string> CrashStateAfter(int steps) { return CrashStateAfter(CrashScript(), steps); }

}  // namespace kwtest
