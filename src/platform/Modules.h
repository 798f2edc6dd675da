// Loading of shared modules by full path (never by search), binding of their functions
// and the path of our own module. Any thread; the error text is kept per thread.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kw {

// A loaded module; nullptr means not loaded.
using HMODULE = void*;

// Loads the module file at path with all symbols bound now and kept local to it. Only an
// absolute path is taken: a name without '/' (it would make the loader search), a relative
// path (it would depend on the working folder), an empty one and one holding a NUL are
// refused, and so is anything at path that is not a regular file (a pipe would hold the
// load). Returns nullptr on failure; LastModuleError() then tells why (the loader's text).
HMODULE LoadModule(std::string_view path);

// Loads the module file name (a bare file name) of folder only when the folder and the file
// each belong to us or root and are writable by neither group nor others, and the file is a
// regular file, not a link. The file is opened once, checked on that descriptor, and the
// loader is given the descriptor (/proc/self/fd/N), so the file checked is the file loaded,
// whatever is renamed meanwhile. The descriptor stays open while the module is loaded
// through it. nullptr on refusal or failure; LastModuleError() then tells why.
HMODULE LoadTrustedModule(std::string_view folder, std::string_view name);

// Address of the exported name, nullptr when the module lacks it (or module is nullptr).
void* BindFunction(HMODULE module, const char* name);

// Drops one load of the module (of LoadModule or LoadTrustedModule); false (with
// LastModuleError) on failure. nullptr is a no-op.
bool ReleaseModule(HMODULE module);

// True when the module file at path is already in the process (nothing is loaded); false
// for every path LoadModule refuses.
bool IsModuleLoaded(std::string_view path);

// The reason of the last failed LoadModule/ReleaseModule of this thread.
std::string LastModuleError();

// Canonical full path of the module file that contains the given code or data address;
// empty when the loader does not know it.
std::string ModulePathOf(const void* address);

// Full path of the module this code is linked into (the library, or the test program);
// a path set by SetOwnModulePath comes first. Empty when it cannot be told.
std::string OwnModulePath();
// Full path of the running program's file; empty when it cannot be told.
std::string ExecutablePath();
// The absolute folders of the library search path KW_DLL_PATH (':' between folders) in
// order; relative entries are skipped (they would depend on the working folder).
std::vector<std::string> LibrarySearchFolders();
// Overrides OwnModulePath (tests); an empty text removes the override.
void SetOwnModulePath(std::string_view path);

}  // namespace kw
