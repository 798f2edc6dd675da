// Process-wide settings a test changes for one scope and puts back on every path, also when
// an assertion ends the test early: environment variables, the injectable clock, the working
// folder and the file layer's mode of a folder.
// Header-only (tests include it beside the platform layer's headers); one test thread.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "Clock.h"
#include "NetworkFolders.h"

namespace kwtest {

// Sets (value non-null) or removes (null) an environment variable for the object's lifetime.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name_(name)
    {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    ScopedEnv(const char* name, const std::string& value) : ScopedEnv(name, value.c_str()) {}
    ~ScopedEnv()
    {
        if (old_)
            ::setenv(name_, old_->c_str(), 1);
        else
            ::unsetenv(name_);
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* name_;
    std::optional<std::string> old_;
};

// Installs a clock (borrowed) for the object's lifetime; the system clock afterwards.
// Treats a folder as lying on a file system that machines share (network) or on a local one, in
// this process and in the workers started in the scope (they read the environment), so that the
// network mode of the file layer runs on the local disk.
class ScopedFolderSharing {
public:
    ScopedFolderSharing(const std::string& folder, bool network)
        : folder_(folder), env_(network ? kw::kNetworkFoldersVariable : kw::kLocalFoldersVariable, folder)
    {
        kw::SetFolderSharing(folder_, network ? kw::FolderSharing::Network : kw::FolderSharing::Local);
    }
    ~ScopedFolderSharing() { kw::SetFolderSharing(folder_, kw::FolderSharing::Detect); }
    ScopedFolderSharing(const ScopedFolderSharing&) = delete;
    ScopedFolderSharing& operator=(const ScopedFolderSharing&) = delete;

private:
    std::string folder_;
    ScopedEnv env_;
};

class ScopedClock {
public:
    explicit ScopedClock(kw::IClock& clock) { kw::SetClock(&clock); }
    ~ScopedClock() { kw::SetClock(nullptr); }
    ScopedClock(const ScopedClock&) = delete;
    ScopedClock& operator=(const ScopedClock&) = delete;
};

// A clock whose tick moves on every read, so that a wait for another process's lock reaches
// its time-out without real time passing. The step is large on purpose: a waiter sleeps (in
// real time, briefly) until the next report is due on this clock, so each step saves sleeps.
class TickingClock : public kw::ManualClock {
public:
    explicit TickingClock(uint32_t stepMs = 2000) : stepMs_(stepMs) {}
    uint32_t TickCount() override
    {
        Advance(stepMs_);
        return ManualClock::TickCount();
    }

private:
    uint32_t stepMs_;
};

// Makes a folder the working folder for the object's lifetime; the previous one afterwards.
// Throws std::filesystem::filesystem_error when the folder cannot be entered.
class ScopedCurrentFolder {
public:
    explicit ScopedCurrentFolder(const std::filesystem::path& folder) : old_(std::filesystem::current_path())
    {
        std::filesystem::current_path(folder);
    }
    ~ScopedCurrentFolder()
    {
        std::error_code ec;  // never throw from a destructor
        std::filesystem::current_path(old_, ec);
    }
    ScopedCurrentFolder(const ScopedCurrentFolder&) = delete;
    ScopedCurrentFolder& operator=(const ScopedCurrentFolder&) = delete;

private:
    std::filesystem::path old_;
};

}  // namespace kwtest
