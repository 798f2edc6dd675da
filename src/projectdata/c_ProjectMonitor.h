// The project monitor: who worked on a project folder and for how long. While a user works in
// a folder, the embedding program starts and stops it; each start and stop appends one
// tab-separated line to the folder's Progress.txt, which several processes share. The monitor
// also reads the file back as it is, condensed per user and day, or summed up. One per process
// (a singleton made by the start-up list); called on the thread that uses the framework.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "DateTime.h"
#include "KwCustomIniFile.h"
#include "KwPtrns.h"
#include "QTypen.h"

namespace kw {

// The file of a project folder and the texts of the embedding program that head it: user,
// workstation, start, end, duration, product, version; the condensed list's user, date and
// duration.
inline constexpr char kProgressFileName[] = "Progress.txt";
inline constexpr int32_t kMonitorUserText = 61601;
inline constexpr int32_t kMonitorStartText = 61602;
inline constexpr int32_t kMonitorEndText = 61603;
inline constexpr int32_t kMonitorDurationText = 61604;
inline constexpr int32_t kMonitorDateText = 61605;
inline constexpr int32_t kMonitorWorkstationText = 61606;
inline constexpr int32_t kMonitorProductText = 61608;
inline constexpr int32_t kMonitorVersionText = 61609;
// The format of one entry: user, workstation, start and end as date and time texts, duration
// as time text, start and end as date-time numbers, product, version.
inline constexpr char kMonitorEntryFormat[] = "%s\t%s\t%s\t%s\t%s\t%.6f\t%.6f\t%s\t%s";

// One user's time on one day.
struct TUserItem {
    std::string User;
    TDateTime Date = 0;
    std::string Machine;
    int64_t Duration = 0;  // ms
};

// The entries of a Progress.txt added up per user and day.
class TUserList {
public:
    // Adds the time of one entry line: to the user's item of the start's day (made when
    // missing); a period across midnight gives the start day the rest of that day and the end
    // day's item (made when missing) the part of the end's day. Fields 6 and 7 are read as
    // numbers, else fields 3 and 4 as date-time texts; what cannot be read counts as 0.
    void AddStringItem(const std::string& Item);
    std::vector<TUserItem> Items;
};

// Orders the condensed list: by user (letter case ignored, then lower case before upper case),
// then by day.
bool UserItemLess(const TUserItem& A, const TUserItem& B);

class TProjectMonitor : public TKwSingleton {
public:
    static constexpr const char* kClassName = "TProjectMonitor";

    bool Active() const { return FActive; }
    const std::string& User() const { return FUser; }
    // A different user (letter case counts) ends a running period under the old user first.
    void SetUser(const std::string& Value);
    const std::string& Machine() const { return FMachine; }
    void SetMachine(const std::string& Value) { FMachine = Value; }
    const std::string& Path() const { return FPath; }
    // A different folder (SamePath) ends a running period with the old values first; empty
    // clears Path and FileName, any other folder is stored with a trailing delimiter and its
    // Progress.txt becomes FileName, created with the header line when the name is new and the
    // file missing (when another process creates it first, its file stays).
    void SetPath(const std::string& Value);
    const std::string& FileName() const { return FFileName; }
    const std::string& Product() const { return FProduct; }
    void SetProduct(const std::string& Value) { FProduct = Value; }
    const std::string& Version() const { return FVersion; }
    void SetVersion(const std::string& Value) { FVersion = Value; }

    // Start: nothing without a file; else a period begins now and an entry of length 0 is
    // appended. Stop: nothing unless a period runs and there is a file; else the period ends
    // with an entry from its start to now.
    void Start();
    void Stop();
    // Appends the entry and CR LF to FileName in one shared append; nothing when the file is
    // missing or cannot be written.
    void AppendLogEntry(const std::string& Entry);
    // The folder's (empty: Path's) Progress.txt when the folder exists, else "".
    std::string GetFileName(const std::string& APath) const;
    // Items := the lines of the file (BOM-aware, else CP1252), condensed per user and day when
    // Combined; nothing when Items is null. CheckCurrent has no effect.
    void LoadFromFile(const std::string& aName, TStrings* Items, bool Combined, bool CheckCurrent);
    void GetItems(TStrings* Items, bool Combined);
    // The first and last user of the folder's file with their times, and the total. False (AInfo
    // untouched) with fewer than two user items or on a failure.
    bool GetInfo(const std::string& APath, TProjectMonitorInfo& AInfo);

    // The header line of a new Progress.txt.
    static std::string HeaderLine();

protected:
    void AllocResources() override;
    void FreeResources() override;

private:
    std::string Entry(TDateTime AStart, TDateTime AEnd) const;

    TDateTime FStart = 0;
    bool FActive = false;
    std::string FMachine, FUser, FPath, FFileName, FProduct, FVersion;
};

// The process's monitor while the start-up step has made it, else nullptr.
TProjectMonitor* ProjectMonitor();

// Start-up step: makes the monitor. Shut-down step: frees it (a running period is stopped).
// Both never throw.
bool ProjectMonitorInitialization() noexcept;
void ProjectMonitorFinalization() noexcept;

}  // namespace kw
