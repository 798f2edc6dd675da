/*
 * The overrides call the base class for the real work and then append an FsOp to log_, holding one
 * mutex throughout so that the log keeps the order in which the operations took effect. Files go
 * by number, not by name: names_ leads from a name to its number and files_ from an open
 * descriptor to it, so a write after a rename still belongs to the same file. Open fills files_,
 * the descriptor operations look it up through LogData, and Close removes the entry. Paths are
 * reduced to names below root_ by Inside, and what lies outside is carried out but not logged.
 */
#include "RecordingFileSystem.h"

#include <filesystem>

#include "TempDir.h"

namespace kwtest {

namespace {

// The path without "." and ".." parts and without a final '/'.
std::string Normal(const std::string& path)
{
    // This works on the text alone and does not touch the disk, so links stay unresolved and a
    // relative path stays relative. "/t/a/../b/" becomes "/t/b/" and then "/t/b"; the size test in
    // the loop keeps a bare "/" from becoming empty.
    std::string normal = std::filesystem::path(path).lexically_normal().string();
    while (normal.size() > 1 && normal.back() == '/') normal.pop_back();
    return normal;
}

}  // namespace

RecordingFileSystem::RecordingFileSystem(const std::string& folder) : root_(Normal(folder) + "/")
{
    std::error_code ec;
    // With ec, a folder that cannot be opened gives an empty walk instead of an exception. The
    // walk comes before the installation, so the files found on disk head the log and take the
    // first numbers.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root_, ec)) {
        std::string name;
        if (entry.is_regular_file() && Inside(entry.path().string(), name)) FileNamed(name, entry.path().string());
    }
    // The destructor puts back what this call returns, so nested recorders must end in the reverse
    // order of their construction.
    previous_ = kw::SetFileSystem(this);
}

RecordingFileSystem::~RecordingFileSystem() { kw::SetFileSystem(previous_); }

void RecordingFileSystem::NoteAck(std::int32_t step)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    FsOp op;
    op.Kind = FsOpKind::Ack;
    op.Step = step;
    log_.push_back(std::move(op));
}

FsLog RecordingFileSystem::Log() const
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return log_;
}

bool RecordingFileSystem::Inside(const std::string& path, std::string& name) const
{
    // The added '/' makes the prefix test stop at whole folder names. With root_ "/t/db/", the
    // path "/t/db2/x" fails, "/t/db/a/b" gives "a/b", and the folder "/t/db" itself passes with an
    // empty name.
    const std::string normal = Normal(path) + "/";
    if (normal.compare(0, root_.size(), root_) != 0) return false;
    name = normal.substr(root_.size());
    if (!name.empty()) name.pop_back();
    return true;
}

// Takes a fresh number even when the name was used before. Descriptors still open on the earlier
// file keep its number, so their writes are not mixed with those of the new one.
std::int32_t RecordingFileSystem::NewFile(const std::string& name)
{
    const std::int32_t file = nextFile_++;
    names_[name] = file;
    nameOf_[file] = name;
    FsOp op;
    op.Kind = FsOpKind::Create;
    op.Path = name;
    op.File = file;
    log_.push_back(std::move(op));
    return file;
}

// A known name returns its number without a log entry. The path is separate from the name because
// after a rename the content already lies elsewhere than under the name being logged.
std::int32_t RecordingFileSystem::FileNamed(const std::string& name, const std::string& path)
{
    const auto known = names_.find(name);
    if (known != names_.end()) return known->second;
    const std::int32_t file = nextFile_++;
    names_[name] = file;
    nameOf_[file] = name;
    FsOp op;
    op.Kind = FsOpKind::Found;
    op.Path = name;
    op.File = file;
    op.Bytes = ReadFileBytes(path);
    log_.push_back(std::move(op));
    return file;
}

void RecordingFileSystem::LogData(FsOpKind kind, std::int32_t fd, std::int64_t offset, std::string bytes)
{
    // A descriptor that Open did not enter, for example one of a file outside the folder, ends
    // here without an entry.
    const auto it = files_.find(fd);
    if (it == files_.end()) return;
    FsOp op;
    op.Kind = kind;
    op.File = it->second;
    op.Path = nameOf_[it->second];
    op.Offset = offset;
    op.Bytes = std::move(bytes);
    log_.push_back(std::move(op));
}

void RecordingFileSystem::LogName(FsOpKind kind, const std::string& name)
{
    FsOp op;
    op.Kind = kind;
    op.Path = name;
    log_.push_back(std::move(op));
}

// Must run after the move has succeeded, since the content is read from the new place.
void RecordingFileSystem::LogRename(const std::string& from, const std::string& to)
{
    std::string fromName, toName;
    const bool fromInside = Inside(from, fromName);
    const bool toInside = Inside(to, toName);
    if (fromInside && toInside) {
        // If the old name was not met before, this first logs the file as found under that name,
        // so the rename that follows refers to a file the log knows.
        const std::int32_t file = FileNamed(fromName, to);
        FsOp op;
        op.Kind = FsOpKind::Rename;
        op.Path = fromName;
        op.To = toName;
        op.File = file;
        log_.push_back(std::move(op));
        names_.erase(fromName);
        // A file that held the target name loses it here without a Delete entry; the Rename entry
        // alone stands for the replacement.
        names_[toName] = file;
        nameOf_[file] = toName;
    } else if (fromInside && names_.count(fromName) != 0) {
        // Moved out of the folder: gone from it.
        FsOp op;
        op.Kind = FsOpKind::Delete;
        op.Path = fromName;
        log_.push_back(std::move(op));
        names_.erase(fromName);
    } else if (toInside) {
        // Moved in from outside: a new file with the content it brings, none of it durable yet.
        const std::int32_t file = NewFile(toName);
        FsOp op;
        op.Kind = FsOpKind::Write;
        op.Path = toName;
        op.File = file;
        op.Bytes = ReadFileBytes(to);
        log_.push_back(std::move(op));
    }
}

uint32_t RecordingFileSystem::Open(const std::string& path, kw::FileAccess access, kw::FileShare share,
                                   kw::FileDisposition disposition, int32_t& fd, uint32_t flags)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    std::string name;
    const bool inside = Inside(path, name);
    // Only this process changes the folder, so the name's absence before the open tells
    // whether the open made the file.
    const bool creates = disposition != kw::FileDisposition::OpenExisting;
    // Has to be worked out before the open, which would make the name exist in either case. Search
    // is skipped where the answer cannot matter: outside the folder, or when the open may not
    // create.
    const bool existed = !inside || !creates || kw::TFileSystem::Search(path) == kw::ERROR_SUCCESS;
    const uint32_t rc = kw::TFileSystem::Open(path, access, share, disposition, fd, flags);
    if (rc != kw::ERROR_SUCCESS || !inside) return rc;
    const std::int32_t file = existed ? FileNamed(name, path) : NewFile(name);
    // Must precede the Truncate entry below, because LogData finds the file through files_.
    files_[fd] = file;
    // CreateAlways on an existing file is logged as a cut to size 0; on a missing one NewFile has
    // already logged a Create and no cut is needed.
    if (existed && disposition == kw::FileDisposition::CreateAlways) LogData(FsOpKind::Truncate, fd, 0);
    return rc;
}

uint32_t RecordingFileSystem::Close(int32_t fd)
{
    // The lock spans the real close and the erase. Otherwise another thread could open a file, be
    // given the same descriptor number, and have its new entry erased here.
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    const uint32_t rc = kw::TFileSystem::Close(fd);
    // The descriptor is gone even when the close reports an error.
    LogData(FsOpKind::Close, fd, 0);
    files_.erase(fd);
    return rc;
}

uint32_t RecordingFileSystem::DeleteIfUnused(const std::string& path)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    const uint32_t rc = kw::TFileSystem::DeleteIfUnused(path);
    std::string name;
    if (rc == kw::ERROR_SUCCESS && Inside(path, name)) {
        LogName(FsOpKind::Delete, name);
        // Only the name goes; nameOf_ keeps it, so descriptors still open on the deleted file can
        // be logged.
        names_.erase(name);
    }
    return rc;
}

uint32_t RecordingFileSystem::Move(const std::string& from, const std::string& to)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    const uint32_t rc = kw::TFileSystem::Move(from, to);
    if (rc == kw::ERROR_SUCCESS) LogRename(from, to);
    return rc;
}

uint32_t RecordingFileSystem::Replace(const std::string& from, const std::string& to)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    const uint32_t rc = kw::TFileSystem::Replace(from, to);
    if (rc == kw::ERROR_SUCCESS) LogRename(from, to);
    return rc;
}

uint32_t RecordingFileSystem::Write(int32_t fd, const void* buffer, size_t count, size_t& done)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    const uint32_t rc = kw::TFileSystem::Write(fd, buffer, count, done);
    // The position after the write places it, also in append mode.
    int64_t end = 0;
    // The test is on done, not rc, so the part of a failed write that reached the file is logged
    // too. A position of 150 after 50 bytes gives offset 100.
    if (done > 0 && files_.count(fd) != 0 && kw::TFileSystem::Seek(fd, 0, 1, end) == kw::ERROR_SUCCESS)
        LogData(FsOpKind::Write, fd, end - static_cast<int64_t>(done),
                std::string(static_cast<const char*>(buffer), done));
    return rc;
}

uint32_t RecordingFileSystem::WriteAt(int32_t fd, const void* buffer, size_t count, int64_t offset, size_t& done)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    const uint32_t rc = kw::TFileSystem::WriteAt(fd, buffer, count, offset, done);
    if (done > 0) LogData(FsOpKind::Write, fd, offset, std::string(static_cast<const char*>(buffer), done));
    return rc;
}

uint32_t RecordingFileSystem::Truncate(int32_t fd, int64_t size)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    const uint32_t rc = kw::TFileSystem::Truncate(fd, size);
    // The new size travels in the entry's Offset.
    if (rc == kw::ERROR_SUCCESS) LogData(FsOpKind::Truncate, fd, size);
    return rc;
}

uint32_t RecordingFileSystem::SyncData(int32_t fd)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    const uint32_t rc = kw::TFileSystem::SyncData(fd);
    // A failed sync leaves no entry, so the log does not claim durability that was not reported.
    if (rc == kw::ERROR_SUCCESS) LogData(FsOpKind::SyncData, fd, 0);
    return rc;
}

uint32_t RecordingFileSystem::SyncFolder(const std::string& folder)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    const uint32_t rc = kw::TFileSystem::SyncFolder(folder);
    std::string name;
    if (rc == kw::ERROR_SUCCESS && Inside(folder, name)) LogName(FsOpKind::SyncFolder, name);
    return rc;
}

}  // namespace kwtest
