/*
 * Wraps one platform file handle and turns the file layer's error codes into exceptions. The
 * handle stays open from the constructor until CloseHandle, which runs in the destructor or
 * earlier from a derived class.
 */
#include "KwFileStream.h"

#include "ErrorClasses.h"
#include "Exception.h"
#include "Format.h"
#include "SysErrorMessage.h"
#include "c_KwIniFiles.h"

namespace kw {

TKwFileStream::TKwFileStream(const std::string& FileName, FileAccess Access, FileShare Share,
                             FileDisposition Disposition)
    : fileName_(FileName)
{
    if (uint32_t err = FileOpen(FileName, Access, Share, Disposition, fd_)) {
        throw Exception(Format(kFileOpenErrorFormat, {FileName, SysErrorMessage(err)}));
    }
}

TKwFileStream::~TKwFileStream() { CloseHandle(); }

std::string TKwFileStream::ReadToEnd()
{
    std::string bytes;
    char chunk[4096];
    for (;;) {
        size_t done = 0;
        if (const uint32_t error = FileRead(fd_, chunk, sizeof chunk, done))
            throw EInOutError(kStreamReadErrorText, static_cast<int32_t>(error));
        // No bytes and no error means the end of the file.
        if (done == 0) return bytes;
        bytes.append(chunk, done);
    }
}

void TKwFileStream::WriteAll(std::string_view bytes)
{
    size_t done = 0;
    const uint32_t error = FileWrite(fd_, bytes.data(), bytes.size(), done);
    // A short write fails too, even when the system reports no error.
    if (error != 0 || done != bytes.size()) throw EInOutError(kStreamWriteErrorText, static_cast<int32_t>(error));
}

void TKwFileStream::CloseHandle()
{
    if (fd_ >= 0) FileClose(fd_);
    // Makes a second call harmless, as when the destructor follows a derived class's early close.
    fd_ = -1;
}

}  // namespace kw
