/*
 * Finds a named section in an ELF image and returns either its bytes or the version record at its
 * start. Input comes through ByteSource, so one parser serves both a memory block and an open
 * file. FindSection decodes the ELF header, locates the section name table and compares names
 * entry by entry; Parse then checks the magic and decodes the record. For paths, WithFile owns the
 * descriptor around that work and turns exceptions into nullopt. Damaged input ends in nullopt,
 * because ranges are tested before bytes are used.
 */
#include "VersionRecord.h"

#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "kw_version.h"

namespace kw {

namespace {

// Reads count bytes at offset; false when any of them lies outside the source.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    virtual uint64_t Size() const = 0;
    virtual bool Read(uint64_t offset, void* out, std::size_t count) const = 0;

protected:
    // Testing offset first keeps the subtraction from wrapping, and offset + count is never formed
    // because it could overflow. With a size of 100, offset 90 and count 20 fail, since only 10
    // bytes remain.
    bool InRange(uint64_t offset, uint64_t count) const { return offset <= Size() && count <= Size() - offset; }
};

class MemorySource final : public ByteSource {
public:
    MemorySource(const uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    uint64_t Size() const override { return size_; }
    bool Read(uint64_t offset, void* out, std::size_t count) const override
    {
        if (!InRange(offset, count)) return false;
        // An empty source may hold a null pointer, which memcpy must not be given even for zero
        // bytes.
        if (count) std::memcpy(out, data_ + offset, count);
        return true;
    }

private:
    // Borrowed: the caller's buffer must outlive the source.
    const uint8_t* data_;
    std::size_t size_;
};

class FileSource final : public ByteSource {
public:
    FileSource(int fd, uint64_t size) : fd_(fd), size_(size) {}
    uint64_t Size() const override { return size_; }
    bool Read(uint64_t offset, void* out, std::size_t count) const override
    {
        if (!InRange(offset, count)) return false;
        auto* p = static_cast<uint8_t*>(out);
        while (count > 0) {
            // pread may deliver fewer bytes than asked, hence the loop. A result of 0 means the
            // file ended before the size recorded at opening, so the read fails just as it does on
            // an error.
            const ssize_t n = ::pread(fd_, p, count, static_cast<off_t>(offset));
            if (n <= 0) return false;
            p += n;
            offset += static_cast<uint64_t>(n);
            count -= static_cast<std::size_t>(n);
        }
        return true;
    }

private:
    // Borrowed from WithFile, which closes it.
    int fd_;
    uint64_t size_;
};

constexpr uint32_t kShtNobits = 8;
constexpr uint16_t kShnXindex = 0xFFFF;
constexpr std::size_t kMaxSections = 1u << 16;  // far above any real module

struct Reader {
    const ByteSource& src;
    bool is64 = false;
    bool little = true;

    // Assembles an unsigned number of at most 8 bytes in the file's byte order, whatever the
    // host's. The bytes 01 02 give 0x0201 when little is set and 0x0102 otherwise.
    uint64_t Get(const uint8_t* p, int bytes) const
    {
        uint64_t v = 0;
        for (int i = 0; i < bytes; ++i) {
            const uint64_t b = p[little ? i : bytes - 1 - i];
            v |= b << (8 * i);
        }
        return v;
    }
};

// The header fields needed here, widened so that both ELF classes share one form. name is an
// offset into the section name table, not text.
struct Section {
    uint32_t name = 0;
    uint32_t type = 0;
    uint64_t offset = 0;
    uint64_t size = 0;
    uint32_t link = 0;
};

// Decodes header number index of the table at shoff. entsize must not be zero, as it is a divisor
// here; FindSection has already required at least 40 or 64. Entries larger than that are accepted
// and their extra bytes ignored.
bool ReadSection(const Reader& r, uint64_t shoff, uint64_t entsize, uint64_t index, Section& s)
{
    uint8_t h[64];
    const std::size_t need = r.is64 ? 64 : 40;
    // Keeps shoff + index * entsize from wrapping round to a small offset that would pass the
    // range check.
    if (index > (UINT64_MAX - shoff) / entsize) return false;
    if (!r.src.Read(shoff + index * entsize, h, need)) return false;
    s.name = static_cast<uint32_t>(r.Get(h, 4));
    s.type = static_cast<uint32_t>(r.Get(h + 4, 4));
    if (r.is64) {
        s.offset = r.Get(h + 24, 8);
        s.size = r.Get(h + 32, 8);
        s.link = static_cast<uint32_t>(r.Get(h + 40, 4));
    } else {
        s.offset = r.Get(h + 16, 4);
        s.size = r.Get(h + 20, 4);
        s.link = static_cast<uint32_t>(r.Get(h + 24, 4));
    }
    return true;
}

// The data range of the section named wanted (without NUL); nullopt when the image is
// not ELF, is damaged, lacks the section or the section has no bytes in the file.
std::optional<Section> FindSection(const ByteSource& src, std::string_view wanted)
{
    uint8_t ident[64];
    if (!src.Read(0, ident, 16)) return std::nullopt;
    if (std::memcmp(ident, "\x7F" "ELF", 4) != 0) return std::nullopt;
    Reader r{src};
    if (ident[4] == 1) {
        r.is64 = false;
    } else if (ident[4] == 2) {
        r.is64 = true;
    } else {
        return std::nullopt;
    }
    if (ident[5] == 1) {
        r.little = true;
    } else if (ident[5] == 2) {
        r.little = false;
    } else {
        return std::nullopt;
    }
    // The first 16 bytes have the same layout in both classes and tell how long the full header
    // is, so it is read again at its real size.
    const std::size_t ehsize = r.is64 ? 64 : 52;
    if (!src.Read(0, ident, ehsize)) return std::nullopt;
    uint64_t shoff;
    uint64_t shentsize, shnum, shstrndx;
    if (r.is64) {
        shoff = r.Get(ident + 40, 8);
        shentsize = r.Get(ident + 58, 2);
        shnum = r.Get(ident + 60, 2);
        shstrndx = r.Get(ident + 62, 2);
    } else {
        shoff = r.Get(ident + 32, 4);
        shentsize = r.Get(ident + 46, 2);
        shnum = r.Get(ident + 48, 2);
        shstrndx = r.Get(ident + 50, 2);
    }
    if (shoff == 0 || shentsize < (r.is64 ? 64u : 40u)) return std::nullopt;

    // Large counts live in the first section header.
    if (shnum == 0 || shstrndx == kShnXindex) {
        Section first;
        if (!ReadSection(r, shoff, shentsize, 0, first)) return std::nullopt;
        if (shnum == 0) shnum = first.size;
        if (shstrndx == kShnXindex) shstrndx = first.link;
    }
    // The cap also makes the next product harmless: 65536 entries of at most 65535 bytes stay
    // below 2^32.
    if (shnum == 0 || shnum > kMaxSections || shstrndx >= shnum) return std::nullopt;
    if (shnum * shentsize > src.Size() || shoff > src.Size() - shnum * shentsize) return std::nullopt;

    Section names;
    if (!ReadSection(r, shoff, shentsize, shstrndx, names)) return std::nullopt;
    if (names.type == kShtNobits) return std::nullopt;
    if (names.offset > src.Size() || names.size > src.Size() - names.offset) return std::nullopt;

    // Comparing the NUL as well makes the match exact: looking for ".abc" reads five bytes, and
    // ".abcd" differs in the last one.
    const std::size_t wantedLen = wanted.size() + 1;  // with its NUL
    std::string name(wantedLen, '\0');
    const std::string target = std::string(wanted) + '\0';
    // Entry 0 is reserved in ELF and never names a real section.
    for (uint64_t i = 1; i < shnum; ++i) {
        Section s;
        if (!ReadSection(r, shoff, shentsize, i, s)) return std::nullopt;
        // Too little room is left in the name table for the wanted name, so this entry cannot
        // match; the search goes on rather than rejecting the file.
        if (s.name >= names.size || names.size - s.name < wantedLen) continue;
        if (!src.Read(names.offset + s.name, name.data(), wantedLen)) return std::nullopt;
        if (name != target) continue;
        // The first section with the name decides: if it is unusable, later ones of the same name
        // are not tried.
        if (s.type == kShtNobits) return std::nullopt;
        if (s.offset > src.Size() || s.size > src.Size() - s.offset) return std::nullopt;
        return s;
    }
    return std::nullopt;
}

std::optional<TModuleVersion> Parse(const ByteSource& src)
{
    const std::optional<Section> s = FindSection(src, KW_VERSION_SECTION);
    // A longer section is fine; only its first record is read.
    if (!s || s->size < KW_VERSION_RECORD_SIZE) return std::nullopt;
    uint8_t rec[KW_VERSION_RECORD_SIZE];
    if (!src.Read(s->offset, rec, sizeof rec)) return std::nullopt;
    if (std::memcmp(rec, KW_VERSION_MAGIC, 8) != 0) return std::nullopt;
    // The record is little-endian whatever the byte order of the file.
    auto le32 = [&](int at) {
        // Widening before the shift matters: a byte of 0x80 or more shifted by 24 would not fit a
        // signed int. The bytes 02 00 01 00 give 0x00010002.
        return uint32_t{rec[at]} | (uint32_t{rec[at + 1]} << 8) | (uint32_t{rec[at + 2]} << 16) |
               (uint32_t{rec[at + 3]} << 24);
    };
    return TModuleVersion{le32(8), le32(12), le32(16), le32(20)};
}

// Runs use on the regular file at path as a byte source; nullopt when it cannot be opened.
template <class R, class F>
std::optional<R> WithFile(std::string_view path, F use) noexcept
{
    try {
        const std::string p(path);
        // Without O_NONBLOCK a pipe under the name would hold the open until a writer came.
        const int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
        if (fd < 0) return std::nullopt;
        struct stat st{};
        std::optional<R> result;
        // The inner try lets close run even when use throws; the outer one covers building the
        // path string.
        try {
            // Checking the open descriptor rather than the path ties the type and size to the very
            // file being read.
            if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
                FileSource src(fd, static_cast<uint64_t>(st.st_size));
                result = use(src);
            }
        } catch (...) {
            result.reset();
        }
        ::close(fd);
        return result;
    } catch (...) {
        return std::nullopt;
    }
}

}  // namespace

std::optional<TModuleVersion> ParseModuleVersion(const uint8_t* data, std::size_t size) noexcept
{
    // A null pointer with size 0 passes as an empty image, which then fails at the first header
    // read.
    if (!data && size) return std::nullopt;
    MemorySource src(data, size);
    return Parse(src);
}

std::optional<TModuleVersion> ReadModuleVersion(std::string_view path) noexcept
{
    return WithFile<TModuleVersion>(path, [](const ByteSource& src) { return Parse(src); });
}

std::optional<std::vector<uint8_t>> ReadModuleSection(std::string_view path, std::string_view name,
                                                      std::size_t maxBytes) noexcept
{
    return WithFile<std::vector<uint8_t>>(path, [&](const ByteSource& src) -> std::optional<std::vector<uint8_t>> {
        const std::optional<Section> s = FindSection(src, name);
        // The limit is tested before the allocation, so a huge size in the header cannot claim
        // memory. An empty section succeeds with an empty vector, distinct from nullopt.
        if (!s || s->size > maxBytes) return std::nullopt;
        std::vector<uint8_t> bytes(static_cast<std::size_t>(s->size));
        if (!src.Read(s->offset, bytes.data(), bytes.size())) return std::nullopt;
        return bytes;
    });
}

}  // namespace kw
