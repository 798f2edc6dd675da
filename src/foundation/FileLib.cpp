/*
 * Wraps a lower file layer whose calls return unsigned error codes, and passes those codes on as
 * signed numbers with 0 for success. Access and share indices are turned into the layer's enums on
 * the way down, and an opened handle comes back through a reference parameter. fileCopy ties these
 * wrappers together: it opens, creates, copies and closes, and keeps the first error. The path
 * functions work on text alone; fileDirDepth builds on the normalised path, and its result guards
 * fileRemoveFilesInDir against emptying a top-level folder. Nothing here keeps state between
 * calls.
 */
#include "FileLib.h"

#include <cstddef>
#include <vector>

#include "Clock.h"
#include "Files.h"
#include "Folders.h"
#include "Format.h"
#include "KWdebug.h"
#include "PathInfo.h"
#include "PathText.h"

namespace kw {

namespace {

// The layer has read or read-write opens: write-only access opens read-write.
FileAccess AccessOf(uint8_t access) { return access >= 2 ? FileAccess::ReadWrite : FileAccess::Read; }

// Sharing write without read is not a mode of the layer: it shares both. Delete sharing is not
// needed: a delete waits until every open is gone anyway.
FileShare ShareOf(uint8_t share) {
    switch (share) {
    case 0: return FileShare::None;
    case 1: return FileShare::Read;
    default: return FileShare::ReadWrite;
    }
}

int32_t Code(uint32_t c) { return static_cast<int32_t>(c); }

// The attribute bits, one table for all callers.
struct AttributeRule {
    uint32_t bit;
    bool (*applies)(const TPathStat&);
};
// Rows are independent and their bits are combined, so a folder its owner cannot write gives 0x11.
// A row added here reaches GetFileInfo without further change.
constexpr AttributeRule kAttributeRules[] = {
    {FILE_ATTRIBUTE_DIRECTORY, [](const TPathStat& s) { return s.isFolder; }},
    {FILE_ATTRIBUTE_READONLY, [](const TPathStat& s) { return !s.ownerCanWrite; }},
};

// The folder of a path ("/" stays the root's folder).
std::string ParentOf(const std::string& path) {
    // "/tmp/a" gives "/tmp" and "/tmp" gives "/". A name without a slash gives an empty text,
    // which ends the loop in fileDirDepth.
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return std::string();
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

}  // namespace

std::string ExtractFileDrive(const std::string& path) {
    if (path.rfind("//", 0) == 0) {
        size_t server = path.find('/', 2);
        // "//server" without a share, or an empty server name as in "///x", has no drive part, so
        // the path is handled as not absolute.
        if (server == std::string::npos || server == 2) return std::string();
        size_t share = path.find('/', server + 1);
        return share == std::string::npos ? path : path.substr(0, share);
    }
    return !path.empty() && path[0] == '/' ? "/" : std::string();
}

std::string LexicallyNormalPath(const std::string& path) {
    const std::string drive = ExtractFileDrive(path);
    if (drive.empty()) return path;
    // Works as a stack of folder names: "/a/./b/../c" pushes a and b, drops b at "..", then pushes
    // c and gives "/a/c". The disk is not consulted, so symbolic links are not resolved.
    std::vector<std::string> parts;
    size_t pos = drive.size();
    while (pos < path.size()) {
        size_t next = path.find('/', pos);
        if (next == std::string::npos) next = path.size();
        std::string part = path.substr(pos, next - pos);
        if (part == "..") {
            // With the stack empty the ".." is simply dropped, which keeps the result at or below
            // the drive part.
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(std::move(part));
        }
        pos = next + 1;
    }
    std::string out = drive;
    for (const std::string& part : parts) {
        // The drive "/" already ends in a slash while "//server/share" does not, so the separator
        // is added only where it is lacking.
        if (out.back() != '/') out += '/';
        out += part;
    }
    return out;
}

int32_t fileCreate(const std::string& Name, uint8_t Access, uint8_t Share, int32_t& Handle, bool Overwrite,
                   uint32_t OpenFlags) {
    int32_t fd = -1;
    uint32_t c = FileOpen(Name, AccessOf(Access), ShareOf(Share),
                          Overwrite ? FileDisposition::CreateAlways : FileDisposition::CreateNew, fd, OpenFlags);
    // Handle is set on failure too, so callers such as fileCopy can tell from the handle alone
    // whether there is something to close.
    Handle = c == 0 ? fd : INVALID_HANDLE_VALUE;
    return Code(c);
}

int32_t fileOpen(const std::string& Name, uint8_t Access, uint8_t Share, int32_t& Handle) {
    int32_t fd = -1;
    uint32_t c = FileOpen(Name, AccessOf(Access), ShareOf(Share), FileDisposition::OpenExisting, fd);
    Handle = c == 0 ? fd : INVALID_HANDLE_VALUE;
    return Code(c);
}

int32_t fileClose(int32_t& Handle) {
    if (Handle == INVALID_HANDLE_VALUE) return Code(ERROR_INVALID_HANDLE);
    uint32_t c = FileClose(Handle);
    // A failed close leaves the caller's handle number as it was.
    if (c == 0) Handle = INVALID_HANDLE_VALUE;
    return Code(c);
}

int32_t fileSeekStart(int32_t Handle) {
    int64_t pos = 0;
    return Code(FileSeek(Handle, 0, 0, pos));
}

int32_t fileDelete(const std::string& Name) { return Code(FileDeleteIfUnused(Name)); }

int32_t fileCopyContents(int32_t Src, int32_t Dst, const TFileCopyProgress& Progress) {
    // Taken before the first read, because reading may itself move the source's access time. If
    // the times cannot be had, the copy still goes on without them.
    TPathStat times;
    const bool haveTimes = DescriptorStat(Src, times) == 0;
    if (int32_t c = fileSeekStart(Src)) return c;
    if (int32_t c = fileSeekStart(Dst)) return c;

    std::vector<char> buffer(kFileCopyBufferSize);
    int64_t total = 0;
    int32_t error = 0;
    bool stopped = false;
    size_t got = 0;
    do {
        // A file of 70000 bytes is read as 32768, 32768 and 4464, and the short read ends the
        // loop. One of exactly 65536 bytes needs a third read that returns 0; Progress is then
        // called once more with an unchanged total.
        if (uint32_t c = FileRead(Src, buffer.data(), buffer.size(), got)) {
            error = Code(c);
            break;
        }
        size_t put = 0;
        if (got > 0) {
            if (uint32_t c = FileWrite(Dst, buffer.data(), got, put)) {
                error = Code(c);
                break;
            }
            // A write that reports success but takes fewer bytes than given is treated as a full
            // disk.
            if (put < got) {
                error = Code(ERROR_DISK_FULL);
                break;
            }
        }
        total += static_cast<int64_t>(put);
        if (Progress) stopped = Progress(total);
    } while (!stopped && got == buffer.size());

    if (error != 0) return error;
    // A stopped copy skips the flush but still gets the source's times and returns 0. A caller
    // that must tell it from a complete copy has to remember what its Progress returned.
    if (!stopped) {
        if (uint32_t c = FileSyncData(Dst)) error = Code(c);
    }
    // Linux moves the write time with every write: the source's times go on after the data.
    if (haveTimes && error == 0) DescriptorSetTimes(Dst, times.accessTime, times.writeTime);
    return error;
}

int32_t fileCopy(const std::string& Src, const std::string& Dst, bool Overwrite, uint32_t OpenFlags) {
    // Both start invalid, so the clean-up below closes exactly what was opened, whichever step
    // failed.
    int32_t src = INVALID_HANDLE_VALUE, dst = INVALID_HANDLE_VALUE;
    int32_t result = fileOpen(Src, 1, 3, src);
    if (result == 0) result = fileCreate(Dst, 2, 1, dst, Overwrite, OpenFlags);
    if (result == 0) result = fileCopyContents(src, dst, nullptr);
    if (dst != INVALID_HANDLE_VALUE) {
        int32_t c = fileClose(dst);
        // An error from closing counts only when nothing failed earlier; otherwise it would hide
        // the cause.
        if (result == 0) result = c;
    }
    if (src != INVALID_HANDLE_VALUE) {
        int32_t c = fileClose(src);
        if (result == 0) result = c;
    }
    return result;
}

int32_t fileTempFileName(const std::string& Dir, const std::string& Prefix, bool KeepFile, std::string& FileName) {
    std::string dir = Dir;
    if (dir.empty()) dir = GetTempFolder();
    // The last resort also ensures that dir is not empty when dir.back() is read below.
    if (dir.empty()) dir = ".";
    const std::string given = Prefix.empty() ? std::string(kDefaultTempPrefix) : Prefix;
    const std::string prefix = given.substr(0, Utf8PrefixBytes(given, 3));
    static const char kHex[] = "0123456789ABCDEF";
    // Like the system service: a 16-bit number from the tick counter, counted up past names in use.
    uint32_t start = (GetTickCount() & 0xFFFF) | 1;
    uint32_t code = 0;
    for (uint32_t i = 0; i < 0xFFFF; ++i) {
        // Keeps n within 1 to 0xFFFF: from a start of 0xFFFF the next number is 1. Zero must not
        // occur, as it would give no hex digits. The loop tries each of the 65535 numbers once.
        uint32_t n = ((start + i - 1) % 0xFFFF) + 1;
        std::string hex;
        // Takes the lowest four bits first and inserts at the front, so 0x1A3 grows as "3", "A3",
        // "1A3", without leading zeros.
        for (uint32_t v = n; v != 0; v >>= 4) hex.insert(hex.begin(), kHex[v & 15]);
        std::string name = dir + (dir.back() == '/' ? "" : "/") + prefix + hex + ".tmp";
        int32_t fd = -1;
        code = FileOpen(name, FileAccess::ReadWrite, FileShare::None, FileDisposition::CreateNew, fd, kFilePrivate);
        // Only a name already taken leads to another try; any other error would probably repeat,
        // so it is returned at once. When all numbers are taken, this code is the result.
        if (code == ERROR_FILE_EXISTS) continue;
        if (code != 0) return Code(code);
        FileClose(fd);
        if (!KeepFile) FileDeleteIfUnused(name);
        FileName = name;
        return 0;
    }
    return Code(code);
}

int32_t fileDirDepth(const std::string& Path) {
    std::string p = StripTrailingSlashes(LexicallyNormalPath(Path));
    const std::string drive = ExtractFileDrive(p);
    int32_t depth = 0;
    while (!p.empty() && p != drive) {
        std::string parent = ParentOf(p);
        // "/" is its own parent. "//server", which has no drive part, shrinks to "/" and would
        // loop forever without this test.
        if (parent == p) break;
        p = parent;
        ++depth;
    }
    return depth;
}

bool fileIsAbsoluteNonTopLevel(const std::string& Path) {
    // Both tests are needed: "a/b" has depth 2 but no drive part, and "/tmp/.." has a drive part
    // but depth 0.
    return !ExtractFileDrive(Path).empty() && fileDirDepth(Path) > 0;
}

bool fileDirectoryExists(const std::string& Dir) { return PathIsFolder(Dir); }

bool fileForceDirectories(const std::string& Dir) {
    return CreateFolderTree(StripTrailingSlashes(Dir)) == 0 && PathIsFolder(Dir);
}

bool fileRemoveFilesInDir(const std::string& Dir) {
    if (!fileIsAbsoluteNonTopLevel(Dir)) {
        KwAssertFailed("fileRemoveFilesInDir: Dir must be an absolute non toplevel path : " + Dir, __FILE__,
                       __LINE__);
        return false;
    }
    // The whole listing is read before the first delete, so deleting does not disturb the
    // enumeration.
    std::vector<TFolderEntry> entries;
    if (!PathIsFolder(Dir) || ListFolder(Dir, entries) != 0) return false;
    const std::string base = StripTrailingSlashes(Dir);
    for (const TFolderEntry& e : entries) {
        if (e.isFolder) continue;
        // Files deleted before a failure stay deleted.
        if (FileDeleteIfUnused(JoinPath(base, e.name)) != 0) return false;
    }
    return true;
}

bool GetFileInfo(const std::string& FileName, TWin32FileAttributeData& Info) {
    TPathStat st;
    if (PathStat(FileName, st) != 0) return false;
    uint32_t attributes = 0;
    for (const AttributeRule& r : kAttributeRules) {
        if (r.applies(st)) attributes |= r.bit;
    }
    // The normal bit stands only alone, when no other attribute applies.
    if (attributes == 0) attributes = FILE_ATTRIBUTE_NORMAL;
    Info.dwFileAttributes = attributes;
    Info.ftCreationTime = st.hasBirthTime ? st.birthTime : st.writeTime;
    Info.ftLastAccessTime = st.accessTime;
    Info.ftLastWriteTime = st.writeTime;
    // The size is split into 32-bit halves: 5368709120 bytes (0x140000000) give high 1 and low
    // 0x40000000.
    Info.nFileSizeHigh = static_cast<uint32_t>(st.size >> 32);
    Info.nFileSizeLow = static_cast<uint32_t>(st.size);
    return true;
}

}  // namespace kw
