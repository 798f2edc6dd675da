// The worker's canonical listing of the probe database (the reply of "sdblist"), read back by the
// crash tests: the records by id and the tally of records against keys per record letter.
// Header-only, no state.
#pragma once

#include <cstdint>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>

namespace kwtest {

struct ProbeListing {
    bool Ok = false;                                     // the reply was "ok ..."
    std::multimap<std::int32_t, std::string> Records;  // id -> content, in key order
    std::string Tally;                                   // " <letter>:<records>:<keys '1'>:<keys '2'>" ...
};

inline ProbeListing ParseProbeListing(const std::string& reply)
{
    ProbeListing l;
    l.Ok = reply.rfind("ok", 0) == 0;
    const std::size_t hash = reply.find(" #");
    if (!l.Ok || hash == std::string::npos) return l;
    std::istringstream in(reply.substr(2, hash - 2));
    for (std::string item; in >> item;) {
        const std::size_t eq = item.find('=');
        l.Records.emplace(std::stoi(item.substr(0, eq)), item.substr(eq + 1));
    }
    l.Tally = reply.substr(hash + 2);
    return l;
}

// "" when every letter's records equal its index-'1' keys and the probe's also its index-'2'
// keys; else the first item of the tally that disagrees (or cannot be read).
inline std::string ProbeTallyDisagreement(const std::string& tally)
{
    std::istringstream in(tally);
    for (std::string item; in >> item;) {
        char letter = 0;
        int records = 0, keys1 = 0, keys2 = 0;
        if (std::sscanf(item.c_str(), "%c:%d:%d:%d", &letter, &records, &keys1, &keys2) != 4) return item;
        if (records != keys1 || (letter == 'P' && records != keys2)) return item;
    }
    return std::string();
}

}  // namespace kwtest
