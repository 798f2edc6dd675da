// Small text helpers for building paths from parts; pure functions, any thread.
#pragma once

#include <string>
#include <string_view>

namespace kw {

// Makes a text from outside (environment, user, request) safe as one component of a
// path: '/', '\\', NUL and other control characters become '_', and "", "." and ".."
// become "_".
std::string SanitizePathComponent(std::string_view name);

// folder + "/" + name, without doubling a '/' at the joint; name alone for an empty folder.
std::string JoinPath(std::string_view folder, std::string_view name);

// The path without trailing '/' (the root "/" stays).
std::string StripTrailingSlashes(std::string_view path);
// The path with one trailing '/' added when it has none; "" gives "/".
std::string IncludeTrailingSlash(std::string_view path);

// The folder part of a file name including its last '/'; "" without one.
std::string ExtractFilePath(std::string_view fileName);
// The part after the last '/' (the whole text without one).
std::string ExtractFileName(std::string_view fileName);

}  // namespace kw
