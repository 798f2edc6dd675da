// A file opened through the platform file layer with access and sharing, held for the
// lifetime of the object: the stream the framework locks byte ranges of. Derived streams (the
// control file's) say so through IsControlStream. One thread at a time per object.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "Files.h"

namespace kw {

// The texts of the stream's read and write failures.
inline constexpr const char* kStreamWriteErrorText = "Stream write error";
inline constexpr const char* kStreamReadErrorText = "Stream read error";

class TKwFileStream {
public:
    // Opens the file; raises Exception (kFileOpenErrorFormat with the file name and the
    // system's error text) when it cannot.
    TKwFileStream(const std::string& FileName, FileAccess Access, FileShare Share, FileDisposition Disposition);
    virtual ~TKwFileStream();
    TKwFileStream(const TKwFileStream&) = delete;
    TKwFileStream& operator=(const TKwFileStream&) = delete;

    int32_t Handle() const { return fd_; }
    // The bytes from the file position to the end; raises EInOutError "Stream read error" with
    // the system's code.
    std::string ReadToEnd();
    // Writes all bytes at the file position; raises EInOutError "Stream write error" with the
    // system's code when not all were written.
    void WriteAll(std::string_view bytes);
    const std::string& FileName() const { return fileName_; }
    // True for the control file's stream, which must not be locked through DoLockingStream.
    virtual bool IsControlStream() const { return false; }

protected:
    // Closes the file before the object goes, for a derived stream that must act on the closed
    // file (delete it) in its destructor. Afterwards Handle() is -1.
    void CloseHandle();

private:
    std::string fileName_;
    int32_t fd_ = -1;
};

}  // namespace kw
