// The standard headers most files of the libraries include, directly or through the project's
// own headers: precompiled once and reused by every library of a build that asks for it
// (KW_LIBRARY_PCH, see cmake/KwBuild.cmake). Only standard C++ headers go in, none with static
// initialisers of its own (such as <iostream>): nothing of the project, so a change in the tree
// never invalidates it, and every file still includes what it uses (a build without the option
// checks that).
#pragma once

#include <algorithm>
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <exception>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>
