// The loop behind the file layer's writes: one system call after another until every byte is
// out, kept apart from the call itself so that a test can feed it a writer that stalls. Used by
// Files.cpp from any thread; it keeps no state.
#pragma once

#include <sys/types.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>

#include "WinError.h"

namespace kw {

// Writes count bytes from buffer through step(bytes, length, written so far), one system call
// that returns the bytes it wrote or -1 with errno set, again after a short write and after
// EINTR; done receives the bytes written. Returns 0 once all are written, errorOf(errno) for a
// failed call, and 112 (ERROR_DISK_FULL) for a call that writes nothing of a non-empty rest (a
// FUSE file system may answer so), which asked again would most likely answer the same for ever.
// A file system that takes no byte of a write has no room for it: a zero count from a write to
// a regular file is read as ENOSPC by convention, 112 is what Windows reports for a write to a
// full disk, and the callers already report a short write so.
template <class Step, class ErrorOf>
uint32_t WriteFully(const void* buffer, size_t count, size_t& done, Step step, ErrorOf errorOf)
{
    done = 0;
    const auto* p = static_cast<const char*>(buffer);
    while (done < count) {
        const ssize_t n = step(p + done, count - done, done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errorOf(errno);
        if (n == 0) return ERROR_DISK_FULL;
        done += static_cast<size_t>(n);
    }
    return ERROR_SUCCESS;
}

}  // namespace kw
