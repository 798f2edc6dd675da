// The log of every change a process made to the files of one folder, in the order it made them,
// with everything needed to replay it: written by the recording file system in a worker, read by
// the crash-state builder in a test. Names are relative to the folder ('/' between parts).
// Plain values, no locking.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kwtest {

enum class FsOpKind : std::uint8_t {
    Found,       // a file that was there before the log began: name and content durable
    Create,      // Path made as the new empty file File
    Write,       // Bytes written to File at Offset
    Truncate,    // File cut or lengthened to Offset bytes
    SyncData,    // File's data on the device
    SyncFolder,  // the entries of the folder Path ("" for the folder itself) on the device
    Rename,      // Path renamed to To, replacing what To named
    Delete,      // the name Path removed
    Close,       // a descriptor of File closed (changes nothing on the device)
    Ack,         // the workload's step Step acknowledged: the call that made it returned success
};

struct FsOp {
    FsOpKind Kind = FsOpKind::Close;
    std::string Path;         // the file's name when the op was made; the folder of SyncFolder
    std::string To;           // Rename's target
    std::int32_t File = -1;   // the file (one per inode) of Found, Create and the data ops
    std::int64_t Offset = 0;  // Write's offset, Truncate's new length
    std::string Bytes;        // Write's bytes, Found's content
    std::int32_t Step = -1;   // Ack's step
};

using FsLog = std::vector<FsOp>;

// The folder whose entry holds the name ("" for a name directly in the logged folder).
std::string FsFolderOf(const std::string& name);

// A short line naming the op for reports: "#12 write PROBE.QA1 @2048+2048".
std::string DescribeFsOp(const FsLog& log, std::size_t index);

// Writes the log to a file (replacing it); throws std::runtime_error on failure.
void SaveFsLog(const FsLog& log, const std::string& path);
// Reads a log SaveFsLog wrote; throws std::runtime_error for a file that is missing or not one.
FsLog LoadFsLog(const std::string& path);

}  // namespace kwtest
