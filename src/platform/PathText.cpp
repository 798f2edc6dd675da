/*
 * Builds and splits paths purely as text, without asking the file system. Only '/' separates parts
 * here; a backslash matters just to SanitizePathComponent, which replaces it.
 */
#include "PathText.h"

namespace kw {

std::string SanitizePathComponent(std::string_view name)
{
    if (name.empty() || name == "." || name == "..") return "_";
    std::string out(name);
    for (char& c : out) {
        // Unsigned, because bytes from 0x80 up may be negative as char and would then pass for
        // control characters.
        const auto u = static_cast<unsigned char>(c);
        if (c == '/' || c == '\\' || u < 0x20 || u == 0x7F) c = '_';
    }
    return out;
}

// Leading slashes of name are dropped, so an absolute name still lands below the folder: "/a" and
// "//b" give "/a/b".
std::string JoinPath(std::string_view folder, std::string_view name)
{
    if (folder.empty()) return std::string(name);
    std::string out(folder);
    if (out.back() != '/') out += '/';
    while (!name.empty() && name.front() == '/') name.remove_prefix(1);
    out += name;
    return out;
}

std::string IncludeTrailingSlash(std::string_view path)
{
    std::string out(path);
    if (out.empty() || out.back() != '/') out += '/';
    return out;
}

std::string StripTrailingSlashes(std::string_view path)
{
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    return std::string(path);
}

// "/a/b.txt" gives "/a/"; ExtractFileName gives the rest, "b.txt".
std::string ExtractFilePath(std::string_view fileName)
{
    const std::size_t slash = fileName.rfind('/');
    return slash == std::string_view::npos ? std::string() : std::string(fileName.substr(0, slash + 1));
}

std::string ExtractFileName(std::string_view fileName)
{
    const std::size_t slash = fileName.rfind('/');
    return std::string(slash == std::string_view::npos ? fileName : fileName.substr(slash + 1));
}

}  // namespace kw
