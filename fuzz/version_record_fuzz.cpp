#include "version_record_fuzz.h"

#include <string>
#include <sys/mman.h>
#include <unistd.h>

namespace kw {

std::optional<TModuleVersion> FuzzVersionRecord(const uint8_t* data, std::size_t size)
{
    const auto fromMemory = ParseModuleVersion(data, size);
    // The file reader takes a different road (reads at offsets, one range at a time): same answer.
    const int fd = memfd_create("kw_version_fuzz", MFD_CLOEXEC);
    if (fd >= 0) {
        std::size_t done = 0;
        while (done < size) {
            const ssize_t n = ::write(fd, data + done, size - done);
            if (n <= 0) break;
            done += static_cast<std::size_t>(n);
        }
        if (done == size) {
            const auto fromFile = ReadModuleVersion("/proc/self/fd/" + std::to_string(fd));
            if (fromFile != fromMemory) __builtin_trap();
        }
        ::close(fd);
    }
    return fromMemory;
}

}  // namespace kw
