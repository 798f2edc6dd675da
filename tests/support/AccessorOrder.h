// Helpers of the tests that check the accessor order of an exchange interface: the names of
// its slot tables and the order the class description sorts them in.
#pragma once

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace kwtest {

// The names sorted by their upper-cased form.
inline std::vector<std::string> SortedUpper(std::vector<std::string> names)
{
    auto upper = [](std::string s) {
        for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return s;
    };
    std::sort(names.begin(), names.end(), [&](const std::string& a, const std::string& b) { return upper(a) < upper(b); });
    return names;
}

// The named slots of a slot table (empty entries left out).
template <std::size_t N>
std::vector<std::string> Names(const std::string_view (&slots)[N])
{
    std::vector<std::string> out;
    for (std::string_view s : slots)
        if (!s.empty()) out.emplace_back(s);
    return out;
}

}  // namespace kwtest
