// The headers nearly every test file includes: the test framework and the standard library.
// Compiled once into a precompiled header that every test executable reuses (see
// tests/CMakeLists.txt); nothing of the project goes here, so a change in the tree never
// invalidates it.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <variant>
#include <vector>
