// A private temporary folder for one test, removed with everything in it when the
// object goes. Single-threaded test use only.
#pragma once

#include <filesystem>
#include <string>

namespace kwtest {

class TempDir {
public:
    // Creates a new empty folder below $TMPDIR (else /tmp); throws std::runtime_error on failure.
    TempDir();
    // The same below another folder (for a second file system, say).
    explicit TempDir(const std::string& parent);
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    // Path of a file or folder inside the temp folder (not created).
    std::string file(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

// Whole content of a file as bytes; empty when the file cannot be read.
std::string ReadFileBytes(const std::string& path);
// Writes bytes to a file, replacing it; throws std::runtime_error on failure.
void WriteFileBytes(const std::string& path, const std::string& bytes);

}  // namespace kwtest
