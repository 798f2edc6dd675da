/*
 * Reduces each path to a normalised copy and compares the two copies, so the arguments themselves
 * are never altered.
 */
#include "SamePath.h"

#include <string>

#include "PathText.h"

namespace kw {

namespace {

std::string Normalised(std::string_view path)
{
    std::string out(path);
    for (char& c : out)
        if (c == '\\') c = '/';
    return StripTrailingSlashes(out);
}

}  // namespace

bool SamePath(std::string_view a, std::string_view b)
{
    return Normalised(a) == Normalised(b);
}

}  // namespace kw
