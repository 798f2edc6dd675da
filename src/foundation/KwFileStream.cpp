#include "KwFileStream.h"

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

TKwFileStream::~TKwFileStream()
{
    if (fd_ >= 0) FileClose(fd_);
}

}  // namespace kw
