/*
 * Writes the process's diagnostic log, handles failed assertions and keeps two status texts. A
 * failed assertion is counted, logged through the shared TKwDbg object, passed to the exception
 * hook and, when verbose on the main thread, put to the user, whose Abort turns it into a thrown
 * EAssertionFailed. The first GetDbg makes the log object and writes its START line;
 * KWdebug_Finalize destroys it. The whiteboard and the event buffer build their texts from their
 * own lists and publish them under a separate mutex, so that other threads can fetch finished
 * copies.
 */
#include "KWdebug.h"

#include <cmath>
#include <cstdio>
#include <mutex>
#include <optional>

#include "Clock.h"
#include "CommandLine.h"
#include "DateTime.h"
#include "Files.h"
#include "Folders.h"
#include "Modules.h"
#include "PathInfo.h"
#include "ErrorClasses.h"
#include "FormatSettings.h"
#include "SameText.h"
#include "SystemNames.h"
#include "TextCodec.h"
#include "UiHook.h"
#include "VariantText.h"

namespace kw {

namespace {

// Assertion boxes: caption, buttons and the answer that stops.
constexpr const char* kAssertCaption = "ASSERTION (AUSNAHME) Cancel=Stop; Ignore=Ignore further assertions";
constexpr const char* kAssertFmt = "ASSERTION FAILURE: %s\r\nin \"%s\" at line number %d.";
constexpr int kAssertHandledBelow = 201;       // every failure below this is handled
constexpr int kAssertHandledEvery = 100;       // beyond it only every 100th
constexpr int kAssertExceptionBelow = 6;       // exception objects without the verbose switch
constexpr int kLineWidth = 80;
constexpr std::size_t kTitleWidth = 60;
// Our text for SendVariant of a kind that has no text form.
constexpr const char* kVariantWithoutTextFmt = "Invalid variant type %d for a text";

// The second button, Retry, is the default, so a stray Enter continues without stopping the
// program or switching further questions off.
constexpr uint32_t kAssertBoxFlags =
    MB_ABORTRETRYIGNORE | MB_DEFBUTTON2 | MB_ICONINFORMATION | MB_SYSTEMMODAL | MB_SETFOREGROUND;

std::atomic<int> gAssertCount{0};
std::atomic<std::thread::id> gMainThread{std::this_thread::get_id()};

std::atomic<TOpenDocumentHook> gOpenDocument{nullptr};

// Guards the making and freeing of the object, not the calls made on it. A reference from GetDbg
// is valid only until KWdebug_Finalize.
std::mutex gDbgMutex;
std::unique_ptr<TKwDbg> gDbg;

std::mutex gTextMutex;
std::string gWhiteboardText;
std::string gEventBufferText;

// The caller builds the text before the lock is taken, so the mutex is held only for the move.
void SetProcessText(std::string& target, std::string value) {
    std::lock_guard<std::mutex> lock(gTextMutex);
    target = std::move(value);
}

// Takes both kinds of separator: "C:\src\a.cpp" and "/src/a.cpp" both give "a.cpp". Null gives an
// empty text.
std::string BaseName(const char* file) {
    std::string_view f = file ? file : "";
    const auto slash = f.find_last_of("/\\");
    return std::string(slash == std::string_view::npos ? f : f.substr(slash + 1));
}

std::string JoinLines(const std::vector<std::string>& lines) {
    std::string text;
    for (const auto& l : lines) text += l + "\r\n";
    return text;
}

// --- the log file -------------------------------------------------------------------------
// The log lives in a shared temporary folder: the file layer's private append never follows
// a link, creates it private and refuses a file that is not ours. Each line opens the file
// without sharing, appends and closes, so lines of several processes interleave whole; a
// line whose open fails is lost.

// Deletes the file when it is ours and was last written before today's local midnight.
void DeleteIfFromEarlierDay(const std::string& path) {
    TPathStat st;
    if (LinkStat(path, st) != 0 || !st.isRegularFile || !st.ownedByCurrentUser) return;
    const TLocalDateTime written = LocalFromUnixSeconds(FileTimeToUnix(st.writeTime));
    // The time of day is set to zero so that whole days are compared: a file written at 23:59
    // counts as old two minutes later, one written today does not.
    TDateTimeParts parts{written.year, written.month, written.day, 0, 0, 0, 0};
    TDateTime fileDay = 0;
    if (!TryEncodeDateTime(parts, fileDay)) return;
    if (fileDay < DateOf(Now())) FileDeleteIfUnused(path);
}

// The command line as one text: arguments joined by blanks, those with blanks quoted.
std::string CommandLineText() {
    std::string line;
    for (const std::string& arg : GetCommandLine()) {
        if (!line.empty()) line += ' ';
        line += arg.find(' ') != std::string::npos ? "\"" + arg + "\"" : arg;
    }
    return line;
}

// A variant as log text, by the rule the request bridge reads variants with; a kind without
// text raises.
std::string VariantText(const VARIANT& v) {
    const std::optional<std::u16string> text = VariantToText(v);
    if (!text) throw Exception(Format(kVariantWithoutTextFmt, {static_cast<int>(v.vt)}));
    return Utf16ToUtf8(*text);
}

// --- asking the user ---------------------------------------------------------------------

enum class AssertAnswer { Stop, Continue };

AssertAnswer AskUser(TKwDbg& dbg, const std::string& msg, const std::string& file, int line) {
    // With verbose off, or on any other thread, no box appears and the program carries on.
    if (!dbg.Verbose() || !IsMainThread()) return AssertAnswer::Continue;
    const std::string text = Format(kAssertFmt, {msg.empty() ? std::string("Unspecified Error") : msg, file, line});
    const int answer = MessageBox(GetApplicationHandle(), text, kAssertCaption, kAssertBoxFlags);
    if (answer == IDABORT) return AssertAnswer::Stop;
    // Lasts beyond this failure: with verbose off, KwAssertFailed ends after the log line from the
    // sixth failure on.
    if (answer == IDIGNORE) dbg.SetVerbose(false);
    return AssertAnswer::Continue;
}

}  // namespace

void SetOpenDocumentHook(TOpenDocumentHook hook) noexcept { gOpenDocument.store(hook); }

void OpenDocument(const std::string& path) {
    // Loaded once into a local, so a hook cleared by another thread between the test and the call
    // cannot lead to a null call.
    if (TOpenDocumentHook hook = gOpenDocument.load()) hook(path);
    else std::fprintf(stderr, "open document: %s\n", path.c_str());
}

// --- assertion hook ----------------------------------------------------------------------

void SetMainThreadId(std::thread::id id) { gMainThread.store(id); }
bool IsMainThread() { return gMainThread.load() == std::this_thread::get_id(); }

void KwAssertFailed(std::string_view message, const char* file, int line, const void* address) {
    // Must stay in this function: level 0 is the return address of the function that contains the
    // call, so inside a helper it would name a place in here instead of the failed assertion.
    if (address == nullptr) address = __builtin_extract_return_addr(__builtin_return_address(0));
    const int count = ++gAssertCount;
    // Failures 1 to 200 pass, then 300, 400 and so on. The dropped ones are counted as well but
    // leave no log line.
    if (count >= kAssertHandledBelow && count % kAssertHandledEvery != 0) return;

    const std::string msg(message);
    const std::string fileName = BaseName(file);
    TKwDbg& dbg = GetDbg();
    dbg.SendMsg(Format(kAssertFmt, {msg, fileName, line}));
    // The first five failures go on to the exception hook even without the verbose switch; later
    // ones need it.
    if (count >= kAssertExceptionBelow && !dbg.Verbose()) return;

    EAssertionFailed failure(Format("%s (%s, line %d)", {msg.empty() ? std::string("Assertion failed") : msg, fileName, line}));
    ExceptionReportHook("Assertion", failure, static_cast<std::int64_t>(reinterpret_cast<std::uintptr_t>(address)), 0);
    // Any answer but Stop returns to the caller, so the code after an assertion runs although its
    // condition was false.
    if (AskUser(dbg, msg, fileName, line) == AssertAnswer::Stop) throw failure;
}

int KWdebug_AssertionCount() { return gAssertCount.load(); }

// --- TKwDbg ------------------------------------------------------------------------------

TKwDbg::TKwDbg() {
    defaultPath_ = GetTempFolder();
    if (!defaultPath_.empty() && defaultPath_.back() != '/') defaultPath_ += '/';
    std::string exe = BaseName(ExecutablePath().c_str());
    const auto dot = exe.rfind('.');
    // "tool.bin" gives "tool" and so the log "tool.txt". A name whose only dot comes first, such
    // as ".tool", is kept whole.
    defaultLogName_ = dot == std::string::npos || dot == 0 ? exe : exe.substr(0, dot);
    SetLogFile(defaultPath_ + defaultLogName_ + ".txt");
}

TKwDbg::~TKwDbg() = default;

// An empty value means the default file, a value with a slash is taken as a path, and anything
// else is a file name in the default folder. The constructor therefore has to set the default
// folder and name before its call.
void TKwDbg::SetLogFile(const std::string& value) {
    if (value == logFile_) return;
    std::string path;
    if (value.empty()) path = defaultPath_ + defaultLogName_ + ".txt";
    else if (value.find('/') != std::string::npos) path = value;
    else path = defaultPath_ + value;
    logFile_ = path;
    // The age is checked here and not at each write, so a process that runs past midnight keeps
    // adding to the same file.
    DeleteIfFromEarlierDay(logFile_);
}

void TKwDbg::WriteLogMessage(const std::string& msg) {
    if (msg.empty()) return;
    char pid[16];
    std::snprintf(pid, sizeof pid, "%05d", static_cast<int>(GetCurrentProcessId()));
    std::string line = FormatLogTimeStamp(Now(), GetTimeSeparator()) + "-PID" + pid + ":\t" + msg;
    // A message that brings its own line feed gets no second line end, which would leave an empty
    // line in the log.
    if (line.back() != '\n') line += "\r\n";
    FileAppendPrivate(logFile_, Utf8ToCp1252(line));
}

// The only way to the sendMsg_ receiver: hints, warnings and formatted messages pass through here,
// while values, breaks and headers go to the log file alone.
void TKwDbg::SendMsg(const std::string& msg) {
    WriteLogMessage(msg);
    if (sendMsg_) sendMsg_(msg);
}

void TKwDbg::SendMsgEx(int /*msgType*/, const std::string& msg) { WriteLogMessage(msg); }

void TKwDbg::SendBoolean(const std::string& name, bool value) {
    WriteLogMessage(std::string(value ? "[X]" : "[ ]") + " " + name);
}

void TKwDbg::SendInteger(const std::string& name, std::int64_t value) {
    WriteLogMessage(Format("%s = %d", {name, static_cast<long long>(value)}));
}

void TKwDbg::SendFloat(const std::string& name, double value) { WriteLogMessage(Format("%s = %f", {name, value})); }

void TKwDbg::SendString(const std::string& name, const std::string& value) {
    WriteLogMessage(Format("%s = %s", {name, value}));
}

void TKwDbg::SendVariant(const std::string& msg, const VARIANT& expression) {
    WriteLogMessage(msg + "=" + VariantText(expression));
}

void TKwDbg::SendBreak(char breakChar) { WriteLogMessage(std::string(kLineWidth, breakChar)); }

void TKwDbg::SendHeader(const std::string& name) {
    if (name.empty()) return;
    // Counted in characters, not bytes, so that umlauts do not make the line shorter than 80
    // columns.
    const int n = static_cast<int>(Utf8CharCount(name));
    if (n > kLineWidth - 2) {
        // No room for the '=' frame: the name with its two blanks alone.
        WriteLogMessage(" " + name + " ");
        return;
    }
    // A name of 10 characters starts at 36, with 34 '=' before it and 34 after: 34 + 12 + 34 = 80.
    // At 78 characters both counts are 0; beyond that a count would turn negative and become a
    // huge string length, hence the return above.
    const int start = 41 - n / 2;  // 1-based position of the name
    const int before = start - 2;  // '=' before the blank
    const int after = kLineWidth - (before + n + 2);
    WriteLogMessage(std::string(before, '=') + " " + name + " " + std::string(after, '='));
}

void TKwDbg::SendHint(const std::string& msg) { SendMsg("Hint: " + msg); }
void TKwDbg::SendWarning(const std::string& msg) { SendMsg("Warning: " + msg); }

void TKwDbg::SendFmtMsg(std::string_view fmt, std::initializer_list<FormatArg> args) { SendMsg(Format(fmt, args)); }

void TKwDbg::WarnFmt(std::string_view fmt, std::initializer_list<FormatArg> args) {
    // Keyed by the unformatted text, so one warning with changing values shares a single counter.
    // The first occurrence goes through the assertion handler, where it counts as a failure and
    // may throw if the user stops; repeats are only sent as "Warn(2) ..." and so on.
    const int count = ++strCounter_[std::string(fmt)];
    const std::string text = Format("Warn(%d) ", {count}) + Format(fmt, args);
    if (count == 1) KwAssertFailed(text, __FILE__, __LINE__);
    else SendMsg(text);
}

void TKwDbg::ShowLogFile() {
    if (FileSearch(logFile_) == 0) OpenDocument(logFile_);
}

TKwDbg& GetDbg() {
    std::lock_guard<std::mutex> lock(gDbgMutex);
    if (!gDbg) {
        gDbg = std::make_unique<TKwDbg>();
        // Still under gDbgMutex, which is not recursive: neither the constructor nor this first
        // message may call GetDbg or fail an assertion, as that would lock it again on the same
        // thread.
        gDbg->SendMsg("---------------- START " + CommandLineText());
    }
    return *gDbg;
}

// --- whiteboard and event buffer ---------------------------------------------------------

std::string DbgTitleLine(const std::string& name) {
    // "Event Log Buffer" makes 22 characters with its frame and gets 38 more '='. A title of 60 or
    // more is left uncut.
    std::string title = "==== " + name + " ";
    const std::size_t chars = Utf8CharCount(title);
    if (chars < kTitleWidth) title.append(kTitleWidth - chars, '=');
    return title;
}

// Makes the section the target of later AddLine calls. A known one, compared without regard to
// case, keeps its place but loses its old lines; a new one goes to the end. The target is held as
// an index because push_back may move the sections in memory.
void TKwDbgStatusWhiteboard::SendSection(const std::string& section, const std::string& value) {
    currSection_ = -1;
    for (std::size_t i = 0; i < sections_.size(); ++i)
        if (AnsiSameText(sections_[i].name, section)) {
            currSection_ = static_cast<int>(i);
            break;
        }
    if (currSection_ < 0) {
        sections_.push_back(Section{section, {}});
        currSection_ = static_cast<int>(sections_.size() - 1);
    }
    sections_[currSection_].lines = {value};
    Refresh();
}

void TKwDbgStatusWhiteboard::AddLine(const std::string& comment, const std::string& value) {
    // With no current section the line is dropped.
    if (currSection_ < 0) return;
    constexpr std::size_t kCommentWidth = 21;
    std::string padded = comment;
    // Measured in characters so that UTF-8 comments line up: "User" gets 17 blanks. A comment of
    // 21 or more is kept whole and pushes its value to the right.
    const std::size_t chars = Utf8CharCount(comment);
    if (chars == 0) padded.assign(kCommentWidth - 1, ' ');
    else if (chars < kCommentWidth) padded.append(kCommentWidth - chars, ' ');
    sections_[currSection_].lines.push_back(padded + " " + value);
    Refresh();
}

void TKwDbgStatusWhiteboard::BeginUpdate() {
    // A nested call is reported, yet still counted when the program continues, so it needs its own
    // EndUpdate before Refresh publishes again.
    KW_ASSERT(updateCount_ == 0, "DbgStatusWhiteboard: multiple BeginUpdate not expected");
    ++updateCount_;
}

// Only lowers the count; the published text changes with the next Refresh, such as the one in
// SendSection or AddLine.
void TKwDbgStatusWhiteboard::EndUpdate() { --updateCount_; }

void TKwDbgStatusWhiteboard::Refresh() {
    if (updateCount_ > 0) return;
    std::string text;
    for (const auto& s : sections_) text += "\r\n" + s.name + "\r\n" + JoinLines(s.lines);
    SetProcessText(gWhiteboardText, std::move(text));
}

// Reads the sections themselves and not the published text, so lines added during an update
// already show.
std::string TKwDbgStatusWhiteboard::GetWitheboardSection(const std::string& section) const {
    if (sections_.empty()) return std::string();
    for (const auto& s : sections_)
        if (s.name == section) return DbgTitleLine(section) + "\r\n" + JoinLines(s.lines);
    return DbgTitleLine(section) + "\r\n" + Format("Section \"%s\" does not exist.", {section});
}

void TKwDbgEventLogBuffer::SendMsg(const std::string& msg) {
    msgList_.push_back(Format("%s:\t%s", {FormatLogTimeStamp(Now(), GetTimeSeparator()), msg}));
    // Drops the oldest entries: with a limit of 100, the 101st message pushes out the first. A
    // limit of 0 keeps none, a negative one keeps all.
    if (bufferLimit_ >= 0 && msgList_.size() > static_cast<std::size_t>(bufferLimit_))
        msgList_.erase(msgList_.begin(), msgList_.end() - bufferLimit_);
    SetProcessText(gEventBufferText, JoinLines(msgList_));
}

std::string TKwDbgEventLogBuffer::AsSupportInfo() const {
    return DbgTitleLine("Event Log Buffer") + "\r\n" + JoinLines(msgList_);
}

std::string DbgWhiteboardText() {
    std::lock_guard<std::mutex> lock(gTextMutex);
    return gWhiteboardText;
}

std::string DbgEventLogBufferText() {
    std::lock_guard<std::mutex> lock(gTextMutex);
    return gEventBufferText;
}

// --- start-up and shut-down --------------------------------------------------------------

void KWdebug_Initialize() noexcept { SetMainThreadId(std::this_thread::get_id()); }

void KWdebug_Finalize() noexcept {
    // Taken out under the lock but destroyed after it, so the destructor runs without gDbgMutex
    // held. A later GetDbg makes a new object with another START line.
    std::unique_ptr<TKwDbg> dbg;
    {
        std::lock_guard<std::mutex> lock(gDbgMutex);
        dbg = std::move(gDbg);
    }
    dbg.reset();
    SetProcessText(gWhiteboardText, std::string());
    SetProcessText(gEventBufferText, std::string());
}

void KWdebug_ResetForTests() {
    KWdebug_Finalize();
    // Otherwise the limits of 6 and 201 failures would be used up across tests.
    gAssertCount.store(0);
}

}  // namespace kw
