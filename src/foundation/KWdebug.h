// The assertion hook and the process-wide debug log (a day's worth of time-stamped lines in
// the temporary folder), with its status whiteboard and in-memory event buffer.
// KW_ASSERT may be used from any thread; TKwDbg, its whiteboard and buffer from one thread
// at a time, apart from the line writes, which open, append and close per line.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "Format.h"
#include "kw_com.h"

namespace kw {

// The assertion hook: called for every failed check with the message, the source file (its
// base name is used), the line and the address of the check. Returns normally unless the
// user answers the assertion box with Abort: then EAssertionFailed is thrown to the caller
// of the check. Never uses <cassert>; active in every build.
void KwAssertFailed(std::string_view message, const char* file, int line, const void* address = nullptr);

}  // namespace kw

// Checks cond and reports a failure through the assertion hook; execution continues after
// the check unless the user chose Abort (then EAssertionFailed propagates).
#define KW_ASSERT(cond, msg)                                      \
    do {                                                          \
        if (!(cond)) ::kw::KwAssertFailed((msg), __FILE__, __LINE__); \
    } while (0)

namespace kw {

// Named sections of status lines, rendered into one process-wide text on every change.
class TKwDbgStatusWhiteboard {
public:
    TKwDbgStatusWhiteboard() = default;
    TKwDbgStatusWhiteboard(const TKwDbgStatusWhiteboard&) = delete;
    TKwDbgStatusWhiteboard& operator=(const TKwDbgStatusWhiteboard&) = delete;

    // Selects (or appends) the section, names compared case-insensitively; its lines
    // become the single line value.
    void SendSection(const std::string& section, const std::string& value);
    // Appends "comment padded + ' ' + value" to the selected section; nothing without one.
    void AddLine(const std::string& comment, const std::string& value);
    void BeginUpdate();
    void EndUpdate();
    // Title line and lines of the section of exactly that name; empty without sections.
    std::string GetWitheboardSection(const std::string& section) const;

private:
    struct Section {
        std::string name;
        std::vector<std::string> lines;
    };
    void Refresh();
    std::vector<Section> sections_;
    int currSection_ = -1;
    int updateCount_ = 0;
};

// The last BufferLimit messages in memory, for support information.
class TKwDbgEventLogBuffer {
public:
    static constexpr int kDefaultBufferLimit = 400;
    void SendMsg(const std::string& msg);
    std::string AsSupportInfo() const;
    void SetBufferLimit(int limit) { bufferLimit_ = limit; }

private:
    std::vector<std::string> msgList_;
    int bufferLimit_ = kDefaultBufferLimit;
};

// The process-wide debug log. Obtain it with GetDbg().
class TKwDbg {
public:
    using TSendMsg = std::function<void(const std::string& txt)>;

    TKwDbg();
    virtual ~TKwDbg();
    TKwDbg(const TKwDbg&) = delete;
    TKwDbg& operator=(const TKwDbg&) = delete;

    // Appends one time-stamped, process-tagged line to the log file (CP1252). An empty
    // message writes nothing; a file that cannot be opened loses the line silently.
    virtual void WriteLogMessage(const std::string& msg);

    // Empty: the default name; with a folder: as is; a bare name: in the default folder. A
    // file last written before today's local midnight is deleted.
    void SetLogFile(const std::string& value);
    const std::string& LogFile() const { return logFile_; }
    const std::string& DefaultPath() const { return defaultPath_; }

    bool Verbose() const { return verbose_.load(); }
    void SetVerbose(bool v) { verbose_.store(v); }
    void SetSendMsg(TSendMsg sink) { sendMsg_ = std::move(sink); }

    void SendMsg(const std::string& msg);
    void SendMsgEx(int msgType, const std::string& msg);
    void SendBoolean(const std::string& name, bool value);
    void SendInteger(const std::string& name, std::int64_t value);
    void SendFloat(const std::string& name, double value);
    void SendString(const std::string& name, const std::string& value);
    void SendVariant(const std::string& msg, const VARIANT& expression);
    void SendBreak(char breakChar);
    void SendHeader(const std::string& name);
    void SendHint(const std::string& msg);
    void SendWarning(const std::string& msg);
    void SendFmtMsg(std::string_view fmt, std::initializer_list<FormatArg> args);
    // Counts the format text; its first use goes through the assertion hook (and may throw
    // on Abort), later uses are only logged, each as "Warn(n) " + the formatted text.
    void WarnFmt(std::string_view fmt, std::initializer_list<FormatArg> args);
    // Opens the log file in the default viewer through the UI hook; headless: logged only.
    void ShowLogFile();

    TKwDbgStatusWhiteboard& WhiteBoard() { return whiteBoard_; }
    TKwDbgEventLogBuffer& EventLogBuffer() { return eventLogBuffer_; }

private:
    std::atomic<bool> verbose_{true};
    std::string defaultPath_;
    std::string defaultLogName_;
    std::string logFile_;
    TKwDbgStatusWhiteboard whiteBoard_;
    TKwDbgEventLogBuffer eventLogBuffer_;
    std::map<std::string, int> strCounter_;
    TSendMsg sendMsg_;
};

// The process-wide debug log, created (thread-safely) on first use; its first line is
// "---------------- START " and the command line.
TKwDbg& GetDbg();

// The two process-wide texts: the last rendered whiteboard and the last event buffer.
std::string DbgWhiteboardText();
std::string DbgEventLogBufferText();

// Title line for support texts: "==== name " filled with '=' to 60 characters.
std::string DbgTitleLine(const std::string& name);

// Opening a document in the user's default viewer ("open" verb). The embedding program or a
// test installs a handler; the headless default only logs the request to stderr.
using TOpenDocumentHook = void (*)(const std::string& path);
void SetOpenDocumentHook(TOpenDocumentHook hook) noexcept;
void OpenDocument(const std::string& path);

// The thread that shows assertion boxes: the one that ran the start-up list.
void SetMainThreadId(std::thread::id id);
bool IsMainThread();

// Start-up and shut-down steps of the unit. Shut-down frees the debug log and empties the
// two texts; the hook stays usable.
void KWdebug_Initialize() noexcept;
void KWdebug_Finalize() noexcept;

// Test support: assertion counter back to 0, debug log freed (FVerbose on again with it).
void KWdebug_ResetForTests();
int KWdebug_AssertionCount();

}  // namespace kw
