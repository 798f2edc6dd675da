/*
 * Finds the on-disk spelling of a name whose letter case may differ from the entries below a
 * folder. Both public functions share one walk over the components, which takes an exact entry
 * first and scans the directory only without one; they differ in what a missing component yields.
 */
#include "FixedNames.h"

#include <dirent.h>
#include <sys/stat.h>

#include <memory>

#include "PathText.h"
#include "SameText.h"

namespace kw {

namespace {

bool Exists(const std::string& path)
{
    struct stat st{};
    // lstat does not follow links, so a dangling symbolic link counts as existing.
    return ::lstat(path.c_str(), &st) == 0;
}

// The entry of folder that equals component ignoring case; nullopt when none.
std::optional<std::string> MatchInFolder(const std::string& folder, std::string_view component)
{
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.empty() ? "." : folder.c_str()), ::closedir);
    if (!dir) return std::nullopt;
    std::optional<std::string> best;
    while (dirent* e = ::readdir(dir.get())) {
        const std::string_view entry(e->d_name);
        if (entry == "." || entry == "..") continue;
        // Among entries differing only in case the lowest in byte order wins, whatever order
        // readdir gives: DATA before Data.
        if (AnsiSameText(entry, component) && (!best || entry < *best)) best = std::string(entry);
    }
    return best;
}

// Walks the components; found reports whether every component exists.
std::string Resolve(std::string_view folder, std::string_view name, bool& found)
{
    std::string path(folder);
    found = true;
    std::size_t pos = 0;
    while (pos <= name.size()) {
        std::size_t end = name.find('/', pos);
        if (end == std::string_view::npos) end = name.size();
        const std::string_view component = name.substr(pos, end - pos);
        pos = end + 1;
        if (component.empty()) continue;
        if (found) {
            std::string exact = JoinPath(path, component);
            if (Exists(exact)) {
                path = std::move(exact);
                continue;
            }
            if (auto match = MatchInFolder(path, component)) {
                path = JoinPath(path, *match);
                continue;
            }
            // From here on nothing is looked up: the remaining components are appended as given.
            found = false;
        }
        path = JoinPath(path, component);
    }
    return path;
}

}  // namespace

std::string ResolveFixedName(std::string_view folder, std::string_view name)
{
    bool found = false;
    return Resolve(folder, name, found);
}

// An empty name has no component to miss, so it gives the folder itself, unchecked.
std::optional<std::string> FindFixedName(std::string_view folder, std::string_view name)
{
    bool found = false;
    std::string path = Resolve(folder, name, found);
    if (!found) return std::nullopt;
    return path;
}

}  // namespace kw
