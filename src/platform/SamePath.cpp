#include "SamePath.h"

#include <string>

namespace kw {

namespace {

std::string Normalised(std::string_view path)
{
    std::string out(path);
    for (char& c : out)
        if (c == '\\') c = '/';
    while (out.size() > 1 && out.back() == '/') out.pop_back();
    return out;
}

}  // namespace

bool SamePath(std::string_view a, std::string_view b)
{
    return Normalised(a) == Normalised(b);
}

}  // namespace kw
