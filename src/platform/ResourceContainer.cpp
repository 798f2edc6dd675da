/*
 * Parses resource container files into immutable objects and looks up entries in them. File access
 * goes through one bounded reader, which either returns the requested head of a regular file whole
 * or nothing. A cursor with a sticky failure flag then walks those bytes in file order: header,
 * entry count, entry table. A full load checks each data range before the container is handed out,
 * so lookups and data views need no checks of their own. The version query stops after the header
 * and therefore says nothing about whether the entries are well formed.
 */
#include "ResourceContainer.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

#include "SameText.h"

namespace kw {

namespace {

// Sequential little-endian reads over the container's bytes; any read past the end sets
// failed and yields zeros, so the parser checks once per step instead of per field.
class Cursor {
public:
    // Only a reference is kept, so the vector must outlive the cursor and must not change under
    // it.
    explicit Cursor(const std::vector<uint8_t>& bytes) : bytes_(bytes) {}

    bool Take(std::size_t count, const uint8_t*& out)
    {
        // pos_ never passes the size, so the subtraction cannot wrap, whereas pos_ + count could
        // for a huge count. A refused read leaves pos_ where it was.
        if (failed_ || count > bytes_.size() - pos_) {
            failed_ = true;
            return false;
        }
        out = bytes_.data() + pos_;
        pos_ += count;
        return true;
    }
    uint64_t Le(int width)
    {
        const uint8_t* p = nullptr;
        if (!Take(static_cast<std::size_t>(width), p)) return 0;
        uint64_t v = 0;
        // The lowest byte comes first whatever the host's byte order: 34 12 gives 0x1234.
        for (int i = 0; i < width; ++i) v |= static_cast<uint64_t>(p[i]) << (8 * i);
        return v;
    }
    uint8_t U8() { return static_cast<uint8_t>(Le(1)); }
    uint16_t U16() { return static_cast<uint16_t>(Le(2)); }
    uint32_t U32() { return static_cast<uint32_t>(Le(4)); }
    bool Text(std::size_t length, std::string& out)
    {
        const uint8_t* p = nullptr;
        if (!Take(length, p)) return false;
        out.assign(reinterpret_cast<const char*>(p), length);
        return true;
    }
    bool Failed() const noexcept { return failed_; }

private:
    const std::vector<uint8_t>& bytes_;
    std::size_t pos_ = 0;
    bool failed_ = false;
};

bool ReadId(Cursor& c, TResourceId& id)
{
    // On exhausted input the tag reads as 0, the numeric tag; the Failed check after the id is
    // what rejects that case.
    const uint8_t tag = c.U8();
    if (tag == kResourceIdNumeric) {
        id = c.U16();
        return !c.Failed();
    }
    if (tag != kResourceIdText) return false;
    const uint16_t length = c.U16();
    if (c.Failed() || length == 0 || length > kResourceMaxNameLength) return false;
    std::string text;
    if (!c.Text(length, text)) return false;
    id = std::move(text);
    return true;
}

// The id named by a lookup text: "#digits" within 16 bits is numeric, else a text.
TResourceId LookupId(std::string_view text)
{
    // Six characters fit the largest id, "#65535". "#70000" passes the digit test but exceeds 16
    // bits, so it stays a text, as do "#" alone and "#12a".
    if (text.size() >= 2 && text.size() <= 6 && text[0] == '#') {
        uint32_t value = 0;
        bool digits = true;
        for (char ch : text.substr(1)) {
            if (ch < '0' || ch > '9') {
                digits = false;
                break;
            }
            value = value * 10 + static_cast<uint32_t>(ch - '0');
        }
        if (digits && value <= 0xFFFF) return static_cast<uint16_t>(value);
    }
    return std::string(text);
}

bool SameId(const TResourceId& stored, const TResourceId& wanted)
{
    // A numeric id never equals a text id, even when the text spells the same digits; the std::get
    // calls below rely on this check.
    if (stored.index() != wanted.index()) return false;
    if (const auto* n = std::get_if<uint16_t>(&stored)) return *n == std::get<uint16_t>(wanted);
    return SameText(std::get<std::string>(stored), std::get<std::string>(wanted));
}

// The first `limit` bytes (all of a shorter file) of the regular file at path, when the file is
// no larger than the cap.
std::optional<std::vector<uint8_t>> ReadFileHead(std::string_view path, uint64_t cap, uint64_t limit)
{
    // The view may lack a terminator, hence the copy. An embedded NUL would make open see a
    // shorter path than the caller gave.
    const std::string p(path);
    if (p.empty() || p.find('\0') != std::string::npos) return std::nullopt;
    // O_NONBLOCK: a pipe under the name must not hold the open.
    const int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return std::nullopt;
    std::optional<std::vector<uint8_t>> result;
    struct stat st{};
    // The checks use the open descriptor, so they hold for the very file being read even if the
    // path is replaced meanwhile. The cap tests the full size, while limit only bounds how much is
    // read.
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && static_cast<uint64_t>(st.st_size) <= cap) {
        std::vector<uint8_t> bytes(static_cast<std::size_t>(std::min<uint64_t>(static_cast<uint64_t>(st.st_size), limit)));
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::pread(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
            if (n <= 0) break;
            done += static_cast<std::size_t>(n);
        }
        // A file that shrank while being read is refused rather than read short.
        if (done == bytes.size()) result = std::move(bytes);
    }
    ::close(fd);
    return result;
}

// Magic, format version and version record; false when they are damaged or cut.
bool ReadHeader(Cursor& c, TResourceVersion& v)
{
    const uint8_t* magic = nullptr;
    // Take must come first: when it fails, magic is still null and memcmp is not reached.
    if (!c.Take(sizeof kResourceMagic, magic) || std::memcmp(magic, kResourceMagic, sizeof kResourceMagic) != 0)
        return false;
    if (c.U16() != kResourceFormatVersion) return false;
    v.major = c.U16();
    v.minor = c.U16();
    v.release = c.U16();
    v.build = c.U16();
    const uint8_t productLength = c.U8();
    // Up to here failed reads merely gave zeros; this one check covers all four version numbers
    // and the length byte.
    if (c.Failed() || productLength > kResourceMaxProductVersion) return false;
    return c.Text(productLength, v.productVersion);
}

// Bytes of the longest header.
constexpr uint64_t kResourceMaxHeader = sizeof kResourceMagic + 2 + 4 * 2 + 1 + kResourceMaxProductVersion;

}  // namespace

std::shared_ptr<const TResourceContainer> TResourceContainer::Parse(const uint8_t* data, std::size_t size)
{
    // Null with size 0 is let through and fails later at the magic, like any empty input.
    if (!data && size) return nullptr;
    // The constructor is private, which rules out make_shared.
    std::shared_ptr<TResourceContainer> container(new TResourceContainer);
    container->bytes_.assign(data, data + size);
    const std::vector<uint8_t>& bytes = container->bytes_;

    Cursor c(bytes);
    if (!ReadHeader(c, container->version_)) return nullptr;

    const uint32_t count = c.U32();
    // Checked before reserve, so a damaged count cannot ask for a huge allocation.
    if (c.Failed() || count > kResourceMaxEntries) return nullptr;
    container->entries_.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        TResourceEntry e;
        if (!ReadId(c, e.type) || !ReadId(c, e.name)) return nullptr;
        e.language = c.U16();
        const uint64_t offset = c.U32();
        const uint64_t length = c.U32();
        // Offsets count from the start of the container, not from the end of the table. Testing
        // the offset first keeps the subtraction from wrapping: with 100 bytes, offset 90 and
        // length 11 is refused because only 10 remain.
        if (c.Failed() || offset > bytes.size() || length > bytes.size() - offset) return nullptr;
        e.offset = static_cast<std::size_t>(offset);
        e.size = static_cast<std::size_t>(length);
        container->entries_.push_back(std::move(e));
    }
    return container;
}

const TResourceEntry* TResourceContainer::Find(std::string_view type, std::string_view name,
                                               uint16_t language) const
{
    const TResourceId wantedType = LookupId(type);
    const TResourceId wantedName = LookupId(name);
    for (const TResourceEntry& e : entries_) {
        if (e.language == language && SameId(e.type, wantedType) && SameId(e.name, wantedName)) return &e;
    }
    return nullptr;
}

TResourceModule LoadResourceContainer(std::string_view path)
{
    try {
        const auto bytes = ReadFileHead(path, kResourceMaxFileSize, kResourceMaxFileSize);
        if (!bytes) return nullptr;
        // Parse makes its own copy, so the file's bytes are briefly held twice. Running out of
        // memory reads as a failed load.
        return TResourceContainer::Parse(bytes->data(), bytes->size());
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

bool IsResourceContainerFile(std::string_view path) noexcept
{
    try {
        // No size cap is needed since at most four bytes are read; a shorter file fails the size
        // test below.
        const auto head = ReadFileHead(path, UINT64_MAX, sizeof kResourceMagic);
        return head && head->size() == sizeof kResourceMagic &&
               std::memcmp(head->data(), kResourceMagic, sizeof kResourceMagic) == 0;
    } catch (...) {
        return false;
    }
}

std::optional<TResourceVersion> ReadResourceContainerVersion(std::string_view path)
{
    // The longest header is 4 + 2 + 8 + 1 + 12 = 27 bytes. With a shorter product version the head
    // also holds some entry bytes, which are ignored.
    const auto head = ReadFileHead(path, kResourceMaxFileSize, kResourceMaxHeader);
    if (!head) return std::nullopt;
    Cursor c(*head);
    TResourceVersion version;
    if (!ReadHeader(c, version)) return std::nullopt;
    return version;
}

std::string ResourceIdText(const TResourceId& id)
{
    // Id 16 gives "16", without the '#' that Find needs to take it as numeric.
    if (const auto* n = std::get_if<uint16_t>(&id)) return std::to_string(*n);
    return std::get<std::string>(id);
}

}  // namespace kw
