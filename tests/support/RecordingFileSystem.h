// A file system that does the real work and logs, in order, every change the process makes below
// one folder (FsOpLog.h), for the power-cut tests: a worker installs it, runs its workload and
// saves the log. Shared memory maps bypass the seam and are not logged. Thread-safe.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>

#include "Files.h"
#include "FsOpLog.h"

namespace kwtest {

class RecordingFileSystem : public kw::TFileSystem {
public:
    // Logs the files already below folder as found (durable), then installs itself; files and
    // folders outside it pass unlogged.
    explicit RecordingFileSystem(const std::string& folder);
    // Puts the previous file system back.
    ~RecordingFileSystem() override;
    RecordingFileSystem(const RecordingFileSystem&) = delete;
    RecordingFileSystem& operator=(const RecordingFileSystem&) = delete;

    // Marks the log's current end: the workload's step was acknowledged.
    void NoteAck(std::int32_t step);
    // A copy of the log so far.
    FsLog Log() const;

    uint32_t Open(const std::string& path, kw::FileAccess access, kw::FileShare share, kw::FileDisposition disposition,
                  int32_t& fd, uint32_t flags) override;
    uint32_t Close(int32_t fd) override;
    uint32_t DeleteIfUnused(const std::string& path) override;
    uint32_t Move(const std::string& from, const std::string& to) override;
    uint32_t Replace(const std::string& from, const std::string& to) override;
    uint32_t Write(int32_t fd, const void* buffer, size_t count, size_t& done) override;
    uint32_t WriteAt(int32_t fd, const void* buffer, size_t count, int64_t offset, size_t& done) override;
    uint32_t Truncate(int32_t fd, int64_t size) override;
    uint32_t SyncData(int32_t fd) override;
    uint32_t SyncFolder(const std::string& folder) override;

private:
    // The name below the folder, or false for a path outside it.
    bool Inside(const std::string& path, std::string& name) const;
    // The file a name holds now; one found in place (made by someone else) is logged as found.
    std::int32_t FileNamed(const std::string& name, const std::string& path);
    std::int32_t NewFile(const std::string& name);
    void LogData(FsOpKind kind, std::int32_t fd, std::int64_t offset, std::string bytes = {});
    // An operation on a name of the folder (a delete, a sync of the folder itself).
    void LogName(FsOpKind kind, const std::string& name);
    void LogRename(const std::string& from, const std::string& to);

    std::string root_;  // the folder, normalised, with its final '/'
    mutable std::recursive_mutex mutex_;
    FsLog log_;
    std::map<std::string, std::int32_t> names_;  // name -> file, as the folder holds them now
    std::map<std::int32_t, std::string> nameOf_;  // file -> its last name, for the log's lines
    std::map<std::int32_t, std::int32_t> files_;  // descriptor -> file
    std::int32_t nextFile_ = 0;
    kw::TFileSystem* previous_ = nullptr;
};

}  // namespace kwtest
