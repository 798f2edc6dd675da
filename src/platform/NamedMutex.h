// Named mutexes between the processes of one user, as the module single-instance test uses
// them: creating one tells whether the name was already held, and the holder keeps it until it
// frees the object or ends. Thread-safe; the runtime folder is shared by the user's processes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace kw {

// The folder below which the lock files lie: a value set in the process, else $XDG_RUNTIME_DIR
// (when absolute), else the temporary folder; the mutexes live in its sub-folder
// kNamedMutexFolderPrefix + user id, made with mode 0700. When that one is not a private folder
// of ours (another user's, a link, not a folder, any rights for group or others), the mutexes
// live in the same name below $XDG_RUNTIME_DIR, else in "." + that name below the user's home;
// 5 when none of them serves.
inline constexpr char kNamedMutexFolderPrefix[] = "kw-mutex-";
// Longest wait for the short gate lock that makes probing and claiming one step.
inline constexpr uint32_t kNamedMutexGateWaitMs = 5000;

// Sets the in-process base folder; empty returns to the environment and the default.
void SetNamedMutexBaseFolder(std::string_view folder);

class TNamedMutex {
public:
    // Creates (or opens) the mutex Name. On success returns the object and sets AlreadyExists
    // when another holder (in this or another process) held the name; this holder keeps it from
    // now on. An empty name gives an unnamed mutex: an object, AlreadyExists false, nothing
    // shared. Returns nullptr and sets Error (a Windows error number) when the folder or the lock
    // file cannot be used.
    static std::unique_ptr<TNamedMutex> Create(std::string_view Name, bool& AlreadyExists, uint32_t& Error);

    // Gives the name up.
    ~TNamedMutex();
    TNamedMutex(const TNamedMutex&) = delete;
    TNamedMutex& operator=(const TNamedMutex&) = delete;

private:
    explicit TNamedMutex(int32_t fd) : fd_(fd) {}
    int32_t fd_;
};

}  // namespace kw
