// The switches that tell the two deliverables apart. The framework is compiled once; each library
// target selects its profile first thing at load (one thread), and the code reads the switch at the
// place where the behaviour differs. Tests switch profiles inside one process with
// `ScopedBuildProfile`. The platform layer never reads a profile.
#pragma once

#include <string>
#include <string_view>

namespace kw {

struct BuildProfile {
    const char* Name;                   // "Norvane_X" or "Norvane"
    bool ansiTexts;                     // texts entering from wider sources pass through the 8-bit code page
    bool ctlgTypeNames;                 // the English catalogue-type names include the ninth, DIN 276 2018-12
    bool chromiumSettings;              // "ChromiumUse", "ChromiumEnableGPU" are read with the directory settings
    bool dbdOffline;                    // "UseDBDOffline" and the offline client user and password exist
    bool qofficeGuidConvertInRunOnce;   // "QOfficeGUIDConvert" lives in [RunOnce], not in [Flags]
    bool projektCounter;                // "ProjektCounter" in [Numerics] is read and written
    bool sqlAdminOnly;                  // [SQL] is handled only for an administrator
    bool legacyUserRecord523;           // the 523-byte user record is accepted beside the 524-byte one
    bool userFolderTilde;               // the per-user folder part is "<user>~<client>/" or "<user>~RUR/"
    bool projectMirtelEmail;            // project settings carry "MirtelEmail" in [Values]
    bool assertAbsoluteProjectPath;     // the project manager asserts on a relative project path
    bool assertStopWatchAtUnload;       // unload asserts when started stop-watch items remain
    bool traceObjectDirChange;          // a change of the object directory is traced
    bool tableDump;                     // the test registry owns a table dump
};

inline constexpr BuildProfile kProfileNorvaneX{
    "Norvane_X",
    /*ansiTexts*/ false,
    /*ctlgTypeNames*/ false,
    /*chromiumSettings*/ false,
    /*dbdOffline*/ false,
    /*qofficeGuidConvertInRunOnce*/ false,
    /*projektCounter*/ true,
    /*sqlAdminOnly*/ false,
    /*legacyUserRecord523*/ false,
    /*userFolderTilde*/ false,
    /*projectMirtelEmail*/ true,
    /*assertAbsoluteProjectPath*/ false,
    /*assertStopWatchAtUnload*/ false,
    /*traceObjectDirChange*/ true,
    /*tableDump*/ false,
};

inline constexpr BuildProfile kProfileNorvane{
    "Norvane",
    /*ansiTexts*/ true,
    /*ctlgTypeNames*/ true,
    /*chromiumSettings*/ true,
    /*dbdOffline*/ true,
    /*qofficeGuidConvertInRunOnce*/ true,
    /*projektCounter*/ false,
    /*sqlAdminOnly*/ true,
    /*legacyUserRecord523*/ true,
    /*userFolderTilde*/ true,
    /*projectMirtelEmail*/ false,
    /*assertAbsoluteProjectPath*/ true,
    /*assertStopWatchAtUnload*/ true,
    /*traceObjectDirChange*/ false,
    /*tableDump*/ true,
};

// The profile in force; Norvane_X until a library selects another. Safe from any thread.
const BuildProfile& CurrentBuildProfile() noexcept;

// Selects the profile in force. Called by a library's first start-up step, before any framework
// step, and by tests. The profile must outlive its selection (the two constants above do).
void SelectBuildProfile(const BuildProfile& profile) noexcept;

// Selects a profile for a scope and restores the previous one at its end (tests).
class ScopedBuildProfile {
public:
    explicit ScopedBuildProfile(const BuildProfile& profile) noexcept
        : previous_(CurrentBuildProfile()) { SelectBuildProfile(profile); }
    ~ScopedBuildProfile() { SelectBuildProfile(previous_); }
    ScopedBuildProfile(const ScopedBuildProfile&) = delete;
    ScopedBuildProfile& operator=(const ScopedBuildProfile&) = delete;

private:
    const BuildProfile& previous_;
};

// A text (UTF-8) that enters from a wider source: as it is while the profile keeps wide texts;
// else through the 8-bit system code page and back, '?' for every character the page lacks.
std::string ProfileText(std::string_view Text);
std::u16string ProfileText(std::u16string_view Text);

}  // namespace kw
