// The share-mode table of the file layer's opens, creates, deletes and moves against a file that
// another open (of this process, of another process, or through another mount of a shared file
// system) holds in a given mode: Windows' two-way rule.
#pragma once

#include <cstdint>
#include <sstream>
#include <string>

#include "TempDir.h"
#include "kernel/OpSys.h"

namespace {

using namespace kw;

constexpr uint16_t kNone = 0xFFFF;  // no existing open

struct SharingRow {
    uint16_t existing;
    // open 0x22, open 0x42, open 0x40, open 0x10, create, delete, move
    const char* expected;
};

// Windows' two-way rule: a new open fails when it wants what an existing open denies, or
// denies what an existing open has; create, delete and move need the file unused.
const SharingRow kSharingTable[] = {
    {kNone, "ok ok ok ok ok ok ok"},
    {0x22, "32 32 ok 32 32 32 32"},
    {0x42, "32 ok ok 32 32 32 32"},
    {0x40, "ok ok ok 32 32 32 32"},
    {0x10, "32 32 32 32 32 32 32"},
    {OS_CREATE, "32 32 32 32 32 32 32"},
};

// Runs the seven new actions against `path`, returning their results as a line like the
// table's. The file is made again after a delete or move succeeded.
std::string NewActions(const std::string& path)
{
    std::ostringstream out;
    auto result = [&](int32_t handle, uint16_t error) {
        out << (out.tellp() > 0 ? " " : "");
        if (handle >= 0)
            out << "ok";
        else
            out << error;
    };
    for (uint16_t mode : {uint16_t{0x22}, uint16_t{0x42}, uint16_t{0x40}, uint16_t{0x10}, OS_CREATE}) {
        uint16_t error = 0;
        const int32_t h = iOS_FileOpen(path.c_str(), error, mode);
        result(h, error);
        if (h > 0) iOS_FileClose(h);
    }
    uint16_t error = 0;
    const int32_t del = iOS_FileOpen(path.c_str(), error, OS_DELETE);
    result(del, error);
    if (del == 0) kwtest::WriteFileBytes(path, "data");
    const std::string moved = path + ".moved";
    const int32_t mv = iOS_FileMove(path.c_str(), moved.c_str());
    result(mv == 0 ? 0 : -1, static_cast<uint16_t>(mv));
    if (mv == 0) iOS_FileMove(moved.c_str(), path.c_str());
    return out.str();
}

}  // namespace
