// The project monitor and the lists it reads Progress.txt into.
#include "c_ProjectMonitor.h"

#include <algorithm>
#include <cmath>

#include "Files.h"
#include "FixedNames.h"
#include "Format.h"
#include "KwTextConvert.h"
#include "PathInfo.h"
#include "PrivateProfile.h"
#include "QUtils_Files.h"
#include "QUtils_Modul.h"
#include "QUtils_Text.h"
#include "SamePath.h"
#include "SameText.h"
#include "TextCodec.h"
#include "c_KwIniFiles.h"

namespace kw {

namespace {

// The version a new monitor writes until the embedding program sets its own.
constexpr int kInitialVersion[] = {2700, 0, 2018, 928};
// Ends the header as well as each entry, so both are written in the same form.
constexpr char kLineEnd[] = "\r\n";

// Set by AllocResources and cleared by FreeResources; ProjectMonitor merely hands it out.
TProjectMonitor* g_monitor = nullptr;

// A missing field reads as empty, so lines with fewer columns can still be added up.
std::string Field(const std::vector<std::string>& Fields, size_t Index)
{
    return Index < Fields.size() ? Fields[Index] : std::string();
}

// Keeps empty fields, because the columns are found by position: "a", tab, tab, "b" gives three
// fields. An empty line gives one empty field.
std::vector<std::string> SplitTabs(const std::string& Line)
{
    std::vector<std::string> out;
    size_t from = 0;
    for (;;) {
        const size_t tab = Line.find('\t', from);
        out.push_back(Line.substr(from, tab == std::string::npos ? std::string::npos : tab - from));
        if (tab == std::string::npos) return out;
        from = tab + 1;
    }
}

// A time field: the number when there is one, else the date-time text; 0 when neither reads.
TDateTime TimeField(const std::string& Number, const std::string& Text)
{
    TDateTime v = 0;
    if (!Number.empty()) {
        v = StrToFloatDot(Number);
    } else if (!TryStrToDateTime(Text, v, CurrentTextFormat())) {
        v = 0;
    }
    // Infinity or NaN would later reach llround, whose result is then unspecified, so such values
    // count as 0.
    return std::isfinite(v) ? v : 0;
}

// The fraction of a date-time is the part of the day that has passed: 0.25 is 06:00 and gives
// 21600000 ms.
int64_t MsSinceMidnight(TDateTime Value) { return std::llround((Value - DateOf(Value)) * MSecsPerDay); }

int64_t Ms(TDateTime Span) { return std::llround(Span * MSecsPerDay); }

bool FileExists(const std::string& Name)
{
    TPathStat st;
    return !Name.empty() && PathStat(Name, st) == 0 && st.isRegularFile;
}

bool FolderExists(const std::string& Name)
{
    TPathStat st;
    return !Name.empty() && PathStat(Name, st) == 0 && st.isFolder;
}

}  // namespace

// ---- TUserList ----------------------------------------------------------------------------

void TUserList::AddStringItem(const std::string& Item)
{
    // The indexes count from 0, so 5 and 6 are the numeric times and 2 and 3 their texts. The
    // duration column is not read but worked out again. The line written by Start has equal times
    // and adds 0, so a Start and Stop pair is not counted twice.
    const std::vector<std::string> f = SplitTabs(Item);
    const std::string user = Field(f, 0);
    const std::string machine = Field(f, 1);
    const TDateTime start = TimeField(Field(f, 5), Field(f, 2));
    const TDateTime end = TimeField(Field(f, 6), Field(f, 3));
    // Returns an index and not a reference, since appending an item can move the vector's storage.
    // Users are compared exactly here, letter case included. An item keeps the time and machine of
    // the entry that created it.
    auto find = [&](TDateTime Day) -> size_t {
        for (size_t i = 0; i < Items.size(); ++i)
            if (Items[i].User == user && DateOf(Items[i].Date) == DateOf(Day)) return i;
        Items.push_back(TUserItem{user, Day, machine, 0});
        return Items.size() - 1;
    };
    const size_t first = find(start);
    if (DateOf(end) == DateOf(start)) {
        Items[first].Duration += Ms(end - start);
        return;
    }
    // A period from 22:00 to 01:30 gives the first day 7200000 ms and the next day 5400000 ms.
    Items[first].Duration += static_cast<int64_t>(MSecsPerDay) - MsSinceMidnight(start);
    const size_t last = find(end);
    Items[last].Duration += MsSinceMidnight(end);
}

bool UserItemLess(const TUserItem& A, const TUserItem& B)
{
    if (const int c = AnsiCompareText(A.User, B.User); c != 0) return c < 0;
    // Equal but for letter case: at the first difference the lower-case letter goes first.
    const AnsiString a = AnsiString::FromUtf8(A.User), b = AnsiString::FromUtf8(B.User);
    // These are views into a and b, which therefore have to be named variables that outlive the
    // loop.
    const std::string_view ab = a.bytes(), bb = b.bytes();
    for (size_t i = 0; i < ab.size() && i < bb.size(); ++i) {
        if (ab[i] == bb[i]) continue;
        const AnsiString ca = AnsiString::FromBytes(ab.substr(i, 1));
        // True when the letter of A is already lower case: "anna" comes before "Anna", and with
        // the arguments swapped the answer is false, as sorting requires.
        return AnsiLowerCase(ca).bytes() == ca.bytes();
    }
    if (ab.size() != bb.size()) return ab.size() < bb.size();
    return DateOf(A.Date) < DateOf(B.Date);
}

// ---- TProjectMonitor ----------------------------------------------------------------------

void TProjectMonitor::AllocResources()
{
    FStart = 0;
    FActive = false;
    FMachine.clear();
    FUser.clear();
    FPath.clear();
    FFileName.clear();
    FVersion = Format("%d.%d.%d.%d", {kInitialVersion[0], kInitialVersion[1], kInitialVersion[2], kInitialVersion[3]});
    g_monitor = this;
}

// Stopping first writes the closing entry of a running period. A failure there must not keep the
// global pointer from being cleared.
void TProjectMonitor::FreeResources()
{
    try {
        Stop();
    } catch (...) {
    }
    if (g_monitor == this) g_monitor = nullptr;
}

std::string TProjectMonitor::HeaderLine()
{
    // The order must match kMonitorEntryFormat. Start and end appear twice because each entry
    // holds them as text and again as numbers.
    const int32_t ids[] = {kMonitorUserText,     kMonitorWorkstationText, kMonitorStartText,
                           kMonitorEndText,      kMonitorDurationText,    kMonitorStartText,
                           kMonitorEndText,      kMonitorProductText,     kMonitorVersionText};
    std::string line;
    for (int32_t id : ids) {
        if (!line.empty()) line += '\t';
        line += cLoadStr(id);
    }
    return line;
}

void TProjectMonitor::SetUser(const std::string& Value)
{
    if (Value == FUser) return;
    // Must come before the assignment, because the closing entry takes the user from FUser. No new
    // period begins by itself; call Start again for the new user.
    Stop();
    FUser = Value;
}

void TProjectMonitor::SetPath(const std::string& Value)
{
    if (SamePath(Value, FPath)) return;
    // The closing entry still has to go to the old file, so this runs before FFileName changes.
    Stop();
    if (Value.empty()) {
        FPath.clear();
        FFileName.clear();
        return;
    }
    FPath = AddBackslash(Value);
    const std::string name = ResolveFixedName(FPath, kProgressFileName);
    const bool isNew = name != FFileName;
    FFileName = name;
    if (!isNew || FileExists(name)) return;
    // Made exclusively: when another process made it first, its file and header stay.
    int32_t fd = -1;
    if (FileOpen(name, FileAccess::ReadWrite, FileShare::ReadWrite, FileDisposition::CreateNew, fd) != 0) return;
    const std::string bytes = Utf8ToCp1252(HeaderLine() + kLineEnd);
    size_t done = 0;
    FileWrite(fd, bytes.data(), bytes.size(), done);
    FileClose(fd);
}

// The arguments follow the column order of kMonitorEntryFormat. Six decimals of a day resolve
// about 86 ms, finer than date-time texts in whole seconds.
std::string TProjectMonitor::Entry(TDateTime AStart, TDateTime AEnd) const
{
    const TTextFormat fmt = CurrentTextFormat();
    return Format(kMonitorEntryFormat, {FUser, FMachine, DateTimeToStr(AStart, fmt), DateTimeToStr(AEnd, fmt),
                                        TimeToStr(AEnd - AStart, fmt), AStart, AEnd, FProduct, FVersion});
}

// End a running period with Stop before calling this again, because FStart is overwritten.
void TProjectMonitor::Start()
{
    if (FFileName.empty()) return;
    FActive = true;
    FStart = Now();
    AppendLogEntry(Entry(FStart, FStart));
}

void TProjectMonitor::Stop()
{
    if (!FActive || FFileName.empty()) return;
    // Cleared before writing, so a failing append cannot lead to a second closing entry. Repeated
    // calls do nothing, which SetUser, SetPath and FreeResources rely on.
    FActive = false;
    AppendLogEntry(Entry(FStart, Now()));
}

void TProjectMonitor::AppendLogEntry(const std::string& Entry)
{
    if (FFileName.empty()) return;
    // The whole line in one append: lines of other processes never cut into it.
    FileAppendShared(FFileName, Utf8ToCp1252(Entry + kLineEnd));
}

std::string TProjectMonitor::GetFileName(const std::string& APath) const
{
    const std::string folder = APath.empty() ? FPath : APath;
    if (!FolderExists(folder)) return {};
    return ResolveFixedName(AddBackslash(folder), kProgressFileName);
}

void TProjectMonitor::LoadFromFile(const std::string& aName, TStrings* Items, bool Combined, bool)
{
    if (!Items) return;
    // Cleared before the file is looked at, so a missing or unreadable file gives an empty list
    // and not the previous lines.
    Items->clear();
    if (!FileExists(aName)) return;
    std::string bytes;
    if (ProfileReadFileBytes(aName, bytes) != 0) return;
    *Items = SplitTextLines(ProfileDecodeText(bytes));
    if (!Combined) return;
    TUserList list;
    for (size_t i = 1; i < Items->size(); ++i) list.AddStringItem((*Items)[i]);
    std::stable_sort(list.Items.begin(), list.Items.end(), UserItemLess);
    const TTextFormat fmt = CurrentTextFormat();
    Items->clear();
    Items->push_back(cLoadStr(kMonitorUserText) + "\t" + cLoadStr(kMonitorDateText) + "\t" +
                     cLoadStr(kMonitorDurationText));
    for (const TUserItem& item : list.Items)
        Items->push_back(item.User + "\t" + DateToStr(item.Date, fmt) + "\t" +
                         TimeToStr(static_cast<double>(item.Duration) / MSecsPerDay, fmt));
}

void TProjectMonitor::GetItems(TStrings* Items, bool Combined) { LoadFromFile(FFileName, Items, Combined, false); }

// Condenses the raw lines itself and leaves the items unsorted, so first and last follow the order
// in which they appear in the file.
bool TProjectMonitor::GetInfo(const std::string& APath, TProjectMonitorInfo& AInfo)
{
    try {
        TStrings lines;
        LoadFromFile(GetFileName(APath), &lines, false, false);
        TUserList list;
        for (size_t i = 1; i < lines.size(); ++i) list.AddStringItem(lines[i]);
        if (list.Items.size() <= 1) return false;
        AInfo = TProjectMonitorInfo{};
        const TUserItem& first = list.Items.front();
        const TUserItem& last = list.Items.back();
        AInfo.FirstUser = first.User;
        AInfo.FirstStart = first.Date;
        AInfo.FirstMachine = first.Machine;
        AInfo.LastUser = last.User;
        AInfo.LastStart = last.Date;
        AInfo.LastMachine = last.Machine;
        for (const TUserItem& item : list.Items) {
            // The two tests are independent, as the first and last user may be the same. Items of
            // anna 2 h, ben 1 h and anna 3 h give 5 h for both users and a total of 6 h.
            if (item.User == AInfo.FirstUser) AInfo.FirstDuration += item.Duration;
            if (item.User == AInfo.LastUser) AInfo.LastDuration += item.Duration;
            AInfo.Duration += item.Duration;
        }
        return true;
    } catch (...) {
        return false;
    }
}

TProjectMonitor* ProjectMonitor() { return g_monitor; }

bool ProjectMonitorInitialization() noexcept
{
    try {
        // The pointer is set by AllocResources, not here. The test makes a second call harmless.
        if (!g_monitor) TKwSingleton::Create<TProjectMonitor>();
        return true;
    } catch (...) {
        return false;
    }
}

void ProjectMonitorFinalization() noexcept
{
    try {
        if (g_monitor) g_monitor->Free();
    } catch (...) {
    }
}

}  // namespace kw
