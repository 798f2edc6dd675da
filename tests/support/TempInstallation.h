// A complete temporary installation for tests of the settings and the process-wide state: a
// system folder S with SYS, MACHINE/<workstation>, USER/<user>, USER/Standard User (the user a
// process starts with) and USER/Vorgabe, the product ini
// naming S, the reference embedding's hooks, fixed machine and user names, a fixed clock and
// private folders for every per-user and common folder, the runtime folder included: the named
// mutexes (the module's instance guard every database open asks) are the installation's own,
// never met by tests running beside it. Everything process-wide is put back (and
// the framework's process-wide state reset) when the object goes. One test thread.
#pragma once

#include <memory>
#include <string>

#include "Clock.h"
#include "ReferenceEmbedding.h"
#include "TempDir.h"
#include "TestScopes.h"

namespace kwtest {

// Frees the process-wide state, the settings objects and their file cache and every singleton,
// and starts QVars afresh, as a new process would find them; the embedding program's hooks are
// installed again.
void ResetProcessState();

struct TempInstallationOptions {
    std::string Workstation = "WS1";
    std::string User = "tester";
    // Whether the system folder exists (a missing one makes the first SystemInfo() fail).
    bool CreateSystemFolder = true;
    // The administrator password the embedding program provides.
    std::string DefaultAdminPassword = "fixture";
};

class TempInstallation {
public:
    explicit TempInstallation(TempInstallationOptions Options = {});
    ~TempInstallation();
    TempInstallation(const TempInstallation&) = delete;
    TempInstallation& operator=(const TempInstallation&) = delete;

    // The system folder with a trailing '/'.
    const std::string& SystemFolder() const { return system_; }
    // A path below the system folder ("SYS/Q_System.ini").
    std::string Path(const std::string& relative) const { return system_ + relative; }
    // The product ini's full name.
    const std::string& ProductIni() const { return productIni_; }
    const TempDir& Root() const { return root_; }
    kw::ManualClock& Clock() { return clock_; }
    kw::TReferenceEmbedding& Embedding() { return *embedding_; }

private:
    TempDir root_;
    std::string system_;
    std::string productIni_;
    kw::ManualClock clock_;
    ScopedClock scopedClock_;
    ScopedEnv commonAppData_;
    ScopedEnv configHome_;
    ScopedEnv dataHome_;
    ScopedEnv runtime_;
    std::unique_ptr<kw::TReferenceEmbedding> embedding_;
};

}  // namespace kwtest
