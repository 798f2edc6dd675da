// Request and response debug files: a request with "Debugmode" "1" leaves its text and the
// answer as two UTF-16LE files in the temporary folder. Used once per request on the host's
// calling thread.
#pragma once

#include <string>

namespace kw {

// The long time format used in the debug file names (hours, minutes, seconds joined by the
// time separator "_").
inline constexpr const char* ProtocollLongTimeFormat = "hh_nn_ss";

class TProtocoll {
public:
    // Writes "[yyyy_MM_dd_hh_nn_ss]_Request.XML" and, only when that worked,
    // "[...]_Response.XML" (a new clock reading) into the temporary folder. Returns whether
    // both were written.
    bool AddProcessParameter(const std::u16string& ARequest, const std::u16string& AResponse);
};

// The debug file name for the given kind ("Request", "Response") at the clock's current time.
std::string ProtocollFileName(const std::string& AFolder, const char* AKind);

// Writes AText as UTF-16LE without byte-order mark, replacing a file of that name. The text
// goes to a new, exclusively created file (mode 0600, never through a link) in the same
// folder, which is then renamed onto the target, so a link planted at the target name is
// replaced, never written through. Returns false on any failure and leaves no temp file.
bool WriteTextFile(const std::string& AFileName, const std::u16string& AText);

}  // namespace kw
