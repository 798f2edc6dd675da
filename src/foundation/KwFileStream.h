// A file opened through the platform file layer with access and sharing, held for the
// lifetime of the object: the stream the framework locks byte ranges of. Derived streams (the
// control file's) say so through IsControlStream. One thread at a time per object.
#pragma once

#include <cstdint>
#include <string>

#include "Files.h"

namespace kw {

class TKwFileStream {
public:
    // Opens the file; raises Exception (kFileOpenErrorFormat with the file name and the
    // system's error text) when it cannot.
    TKwFileStream(const std::string& FileName, FileAccess Access, FileShare Share, FileDisposition Disposition);
    virtual ~TKwFileStream();
    TKwFileStream(const TKwFileStream&) = delete;
    TKwFileStream& operator=(const TKwFileStream&) = delete;

    int32_t Handle() const { return fd_; }
    const std::string& FileName() const { return fileName_; }
    // True for the control file's stream, which must not be locked through DoLockingStream.
    virtual bool IsControlStream() const { return false; }

private:
    std::string fileName_;
    int32_t fd_ = -1;
};

}  // namespace kw
