#include "FuzzScratch.h"

#include <stdlib.h>

#include <stdexcept>

#include "Files.h"
#include "Folders.h"

namespace kwfuzz {

const std::string& ScratchFolder()
{
    static const std::string folder = [] {
        std::string dir = kw::GetTempFolder();
        if (dir.empty()) dir = "/tmp/";
        if (dir.back() != '/') dir += '/';
        std::string pattern = dir + "kwfuzz.XXXXXX";
        if (!::mkdtemp(pattern.data())) throw std::runtime_error("cannot create a scratch folder in " + dir);
        return pattern;
    }();
    return folder;
}

bool WriteScratchFile(const std::string& path, const std::string& bytes)
{
    int32_t fd = -1;
    if (kw::FileOpen(path, kw::FileAccess::ReadWrite, kw::FileShare::ReadWrite, kw::FileDisposition::CreateAlways, fd) != 0)
        return false;
    size_t done = 0;
    const bool ok = kw::FileWriteAt(fd, bytes.data(), bytes.size(), 0, done) == 0 && done == bytes.size();
    return kw::FileClose(fd) == 0 && ok;
}

}  // namespace kwfuzz
