// Finds the system's fixed file names (ava.ini, DATA.QDC, sibling modules...) inside
// their folder whatever the case of the name on disk, as the original file system did.
// Any thread; reads the folders at each call.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kw {

// Full path of folder + name, where name may have several '/'-separated components
// ("kronwald/torvik/ava.ini"). Each component is taken in the given spelling when that
// exists, else the entry of the folder that equals it ignoring case (the lowest in byte
// order when several do). From the first component that exists in no spelling on, the
// given spelling is kept, so the result names where the file would be.
std::string ResolveFixedName(std::string_view folder, std::string_view name);

// The same, but nullopt when the whole path does not exist.
std::optional<std::string> FindFixedName(std::string_view folder, std::string_view name);

}  // namespace kw
