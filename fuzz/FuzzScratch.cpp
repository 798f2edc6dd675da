/*
 * Keeps one private folder for the process, made on first use and removed by a static object's
 * destructor at normal exit, and writes whole files for the fuzz entries.
 */
#include "FuzzScratch.h"

#include <stdlib.h>

#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "Files.h"
#include "Folders.h"

namespace kwfuzz {

namespace {

// The folder goes with everything in it when the run ends.
struct Scratch {
    std::string folder;
    Scratch()
    {
        std::string dir = kw::GetTempFolder();
        if (dir.empty()) dir = "/tmp/";
        if (dir.back() != '/') dir += '/';
        folder = dir + "kwfuzz.XXXXXX";
        // mkdtemp replaces the six X in place, so folder holds the real name afterwards.
        if (!::mkdtemp(folder.data())) throw std::runtime_error("cannot create a scratch folder in " + dir);
    }
    ~Scratch()
    {
        std::error_code ec;  // never throw from a destructor
        std::filesystem::remove_all(folder, ec);
    }
};

}  // namespace

const std::string& ScratchFolder()
{
    static const Scratch scratch;
    return scratch.folder;
}

bool WriteScratchFile(const std::string& path, const std::string& bytes)
{
    int32_t fd = -1;
    if (kw::FileOpen(path, kw::FileAccess::ReadWrite, kw::FileShare::ReadWrite, kw::FileDisposition::CreateAlways, fd) != 0)
        return false;
    size_t done = 0;
    const bool ok = kw::FileWriteAt(fd, bytes.data(), bytes.size(), 0, done) == 0 && done == bytes.size();
    // The close stands first in the condition, so the descriptor is given back even when the write
    // failed.
    return kw::FileClose(fd) == 0 && ok;
}

}  // namespace kwfuzz
