// File side of the profile service: whole-file reads under a shared content lock, in-place
// read-modify-write under an exclusive one, both through the platform file layer (share modes).
#include "PrivateProfile.h"

#include "Files.h"

namespace kw {

namespace {

// Owns a descriptor of the file layer.
class OpenFile {
public:
    OpenFile() = default;
    ~OpenFile() { Close(); }
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;

    int Open(const std::string& path, FileAccess access, FileShare share, FileDisposition disp,
             uint32_t flags = 0) {
        Close();
        return static_cast<int>(FileOpen(path, access, share, disp, fd_, flags));
    }
    void Close() {
        if (fd_ >= 0) FileClose(fd_);
        fd_ = -1;
    }
    int32_t get() const { return fd_; }
    int32_t release() {
        int32_t fd = fd_;
        fd_ = -1;
        return fd;
    }

private:
    int32_t fd_ = -1;
};

// A lock conflict on the content byte means another process is using the file.
int LockResult(uint32_t code) {
    return code == ERROR_LOCK_VIOLATION ? kProfileErrSharingViolation : static_cast<int>(code);
}

int ReadAll(int32_t fd, std::string& out) {
    out.clear();
    char buf[16384];
    int64_t pos = 0;
    for (;;) {
        size_t done = 0;
        uint32_t code = FileReadAt(fd, buf, sizeof buf, pos, done);
        if (code != 0) return static_cast<int>(code);
        if (done == 0) return 0;
        out.append(buf, done);
        pos += static_cast<int64_t>(done);
    }
}

int ReplaceAll(int32_t fd, std::string_view bytes) {
    size_t written = 0;
    while (written < bytes.size()) {
        size_t done = 0;
        uint32_t code = FileWriteAt(fd, bytes.data() + written, bytes.size() - written,
                                    static_cast<int64_t>(written), done);
        if (code != 0) return static_cast<int>(code);
        if (done == 0) return static_cast<int>(ERROR_DISK_FULL);
        written += done;
    }
    return static_cast<int>(FileTruncate(fd, static_cast<int64_t>(bytes.size())));
}

bool HasLineBreak(const std::optional<std::string>& s) {
    return s && s->find_first_of("\r\n") != std::string::npos;
}

}  // namespace

int ProfileReadFileBytes(const std::string& path, std::string& bytes) {
    OpenFile f;
    if (int code = f.Open(path, FileAccess::Read, FileShare::ReadWrite, FileDisposition::OpenExisting)) {
        return code;
    }
    if (uint32_t code = FileLockRangeWait(f.get(), kProfileContentLockOffset, 1, FileLockMode::Shared,
                                          kProfileReadLockWaitMs)) {
        return LockResult(code);
    }
    std::string read;
    if (int code = ReadAll(f.get(), read)) return code;
    bytes = std::move(read);
    return 0;
}

std::optional<ProfileDocument> ProfileLoad(const std::string& path, int* error) {
    std::string bytes;
    int code = ProfileReadFileBytes(path, bytes);
    if (error) *error = code;
    if (code != 0) return std::nullopt;
    return ProfileDocument::Parse(bytes);
}

std::vector<std::string> ProfileSectionNames(const std::string& path) {
    auto doc = ProfileLoad(path);
    return doc ? doc->SectionNames() : std::vector<std::string>{};
}

std::optional<std::string> ProfileReadString(const std::string& path, const std::string& section,
                                             const std::string& key) {
    auto doc = ProfileLoad(path);
    return doc ? doc->ReadString(section, key) : std::nullopt;
}

std::vector<std::string> ProfileSectionKeys(const std::string& path, const std::string& section) {
    auto doc = ProfileLoad(path);
    return doc ? doc->SectionKeys(section) : std::vector<std::string>{};
}

std::vector<std::string> ProfileSectionValues(const std::string& path, const std::string& section) {
    auto doc = ProfileLoad(path);
    return doc ? doc->SectionValues(section) : std::vector<std::string>{};
}

int ProfileUpdate(const std::string& path, const std::function<bool(ProfileDocument&)>& change,
                  bool createMissing) {
    if (path.empty()) return kProfileErrAccessDenied;
    OpenFile f;
    // Readers and other profile writers may keep the file open meanwhile; the content lock orders
    // the rewrites. An opener that denies writing makes this fail with 32.
    for (;;) {
        int code = f.Open(path, FileAccess::ReadWrite, FileShare::ReadWrite, FileDisposition::OpenExisting);
        if (code == 0) break;
        if (code != static_cast<int>(ERROR_FILE_NOT_FOUND) || !createMissing) return code;
        code = f.Open(path, FileAccess::ReadWrite, FileShare::ReadWrite, FileDisposition::CreateNew);
        if (code == 0) break;
        // Another writer created it in between: open theirs.
        if (code != static_cast<int>(ERROR_FILE_EXISTS)) return code;
    }
    if (uint32_t code = FileLockRange(f.get(), kProfileContentLockOffset, 1, FileLockMode::Exclusive)) {
        return LockResult(code);
    }
    std::string bytes;
    if (int code = ReadAll(f.get(), bytes)) return code;
    ProfileDocument doc = ProfileDocument::Parse(bytes);
    if (!change(doc)) return 0;
    return ReplaceAll(f.get(), doc.Serialize());
}

ProfileFileWriter::~ProfileFileWriter() { Close(); }

void ProfileFileWriter::Close() {
    if (fd_ >= 0) FileClose(fd_);
    fd_ = -1;
}

int ProfileFileWriter::Open(const std::string& path, bool create, bool ownerOnly, bool shareWrite) {
    Close();
    OpenFile f;
    // Other writers are denied for the rewrite unless asked otherwise; readers may keep the file open.
    if (int code = f.Open(path, FileAccess::ReadWrite, shareWrite ? FileShare::ReadWrite : FileShare::Read,
                          create ? FileDisposition::OpenAlways : FileDisposition::OpenExisting,
                          ownerOnly ? kFileCreateOwnerOnly : 0)) {
        return code;
    }
    if (uint32_t code = FileLockRange(f.get(), kProfileContentLockOffset, 1, FileLockMode::Exclusive)) {
        return LockResult(code);
    }
    fd_ = f.release();
    return 0;
}

int ProfileFileWriter::Read(std::string& bytes) {
    if (fd_ < 0) return static_cast<int>(ERROR_INVALID_HANDLE);
    return ReadAll(fd_, bytes);
}

int ProfileFileWriter::Replace(std::string_view bytes) {
    if (fd_ < 0) return static_cast<int>(ERROR_INVALID_HANDLE);
    return ReplaceAll(fd_, bytes);
}

int ProfileWriteString(const std::string& path, const std::optional<std::string>& section,
                       const std::optional<std::string>& key, const std::optional<std::string>& value) {
    // Only the call without section, key and value is the flush.
    if (!section) return key || value ? kProfileErrFileNotFound : 0;
    // A line break would let a value add lines of its own (new keys or sections) to the file.
    if (HasLineBreak(section) || HasLineBreak(key) || HasLineBreak(value)) return kProfileErrInvalidParameter;
    // A delete has nothing to do in a missing file and never creates one: removing a file made
    // for nothing again would race with a writer that opened it meanwhile.
    const bool isDelete = !key || !value;
    const int code = ProfileUpdate(
        path, [&](ProfileDocument& doc) { return doc.Write(*section, key, value); }, !isDelete);
    return isDelete && code == static_cast<int>(ERROR_FILE_NOT_FOUND) ? 0 : code;
}

}  // namespace kw
