/*
 * Creates a uniquely named folder that lives as long as its object, and moves whole files to and
 * from strings as raw bytes; creating and writing report failure by exception, removing and
 * reading do not.
 */
#include "TempDir.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>
#include <vector>

namespace kwtest {

namespace {

std::string DefaultParent() {
    const char* base = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset, since the pattern would otherwise become "/kwtest.XXXXXX",
    // directly below the root.
    return base && *base ? base : "/tmp";
}

}  // namespace

TempDir::TempDir() : TempDir(DefaultParent()) {}

TempDir::TempDir(const std::string& parent) {
    std::string pattern = parent + "/kwtest.XXXXXX";
    // mkdtemp replaces the six X in place, so it gets a writable, terminated copy.
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    if (!mkdtemp(buf.data()))
        throw std::runtime_error("mkdtemp failed for " + pattern);
    path_ = buf.data();
}

TempDir::~TempDir() {
    std::error_code ec;  // never throw from a destructor
    std::filesystem::remove_all(path_, ec);
}

std::string ReadFileBytes(const std::string& path) {
    // In one read: a lock file with its shared page mapped is a sparse file of 64 MiB.
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) return std::string();
    std::string bytes(static_cast<std::size_t>(in.tellg()), '\0');
    in.seekg(0);
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Should the file shrink from 10 bytes to 6 after tellg, this drops the 4 unread zero bytes.
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    return bytes;
}

void WriteFileBytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out)
        throw std::runtime_error("cannot write " + path);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

}  // namespace kwtest
