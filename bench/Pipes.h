// Whole reads and writes of a pipe between a benchmark and the processes it forks; a short read
// (the other side ended) or write raises. One thread per descriptor.
#pragma once

#include <unistd.h>

#include <cstddef>
#include <stdexcept>

namespace kwbench {

inline void ReadAll(int fd, void* buffer, std::size_t size)
{
    auto* p = static_cast<char*>(buffer);
    while (size > 0) {
        const ssize_t n = ::read(fd, p, size);
        if (n <= 0) throw std::runtime_error("pipe read");
        p += n;
        size -= static_cast<std::size_t>(n);
    }
}

inline void WriteAll(int fd, const void* buffer, std::size_t size)
{
    if (::write(fd, buffer, size) != static_cast<ssize_t>(size)) throw std::runtime_error("pipe write");
}

}  // namespace kwbench
