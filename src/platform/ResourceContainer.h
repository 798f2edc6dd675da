// Resource containers: the files that carry a library's resources (texts, pictures) and its
// version record, read as data only (never mapped or loaded as code). A loaded container is
// immutable and shared between its holders; any thread may read it.
//
// File layout, all integers little-endian:
//   "KWRS", format version (u16), file version major, minor, release, build (u16 each),
//   product version (length byte, at most kResourceMaxProductVersion bytes), entry count (u32),
//   entries { type id, name id, language (u16), data offset (u32), data size (u32) },
//   then the data. An id is a tag byte: 0 then a numeric id (u16), or 1 then a text
//   (length u16, 1..kResourceMaxNameLength bytes of UTF-8).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace kw {

inline constexpr char kResourceMagic[4] = {'K', 'W', 'R', 'S'};
inline constexpr uint16_t kResourceFormatVersion = 1;
inline constexpr std::size_t kResourceMaxProductVersion = 12;
// Far above any branding library; a count beyond it marks a damaged or hostile file.
inline constexpr uint32_t kResourceMaxEntries = 4096;
inline constexpr std::size_t kResourceMaxNameLength = 255;
// Largest container file read; larger files are refused before they are read.
inline constexpr uint64_t kResourceMaxFileSize = 64ull * 1024 * 1024;

inline constexpr uint8_t kResourceIdNumeric = 0;
inline constexpr uint8_t kResourceIdText = 1;

// A resource type or name: a numeric id or a text.
using TResourceId = std::variant<uint16_t, std::string>;

// The container's version record.
struct TResourceVersion {
    uint16_t major = 0;
    uint16_t minor = 0;
    uint16_t release = 0;
    uint16_t build = 0;
    std::string productVersion;  // at most kResourceMaxProductVersion bytes

    friend bool operator==(const TResourceVersion&, const TResourceVersion&) = default;
};

struct TResourceEntry {
    TResourceId type;
    TResourceId name;
    uint16_t language = 0;
    std::size_t offset = 0;  // into the container's bytes, checked against them
    std::size_t size = 0;
};

class TResourceContainer {
public:
    // The container in bytes, or nullptr when they are not a well-formed container (wrong
    // magic or format version, truncated, an entry or text beyond the caps, data outside the
    // bytes). The bytes are copied.
    static std::shared_ptr<const TResourceContainer> Parse(const uint8_t* data, std::size_t size);

    const TResourceVersion& Version() const noexcept { return version_; }
    // Entries in file order.
    const std::vector<TResourceEntry>& Entries() const noexcept { return entries_; }

    // The first entry with this type, name and exactly this language; nullptr when none.
    // Type and name are given as the system's resource lookup takes them: "#" followed by
    // decimal digits (value at most 65535) names a numeric id, any other text a text id,
    // compared ignoring ASCII case.
    const TResourceEntry* Find(std::string_view type, std::string_view name, uint16_t language) const;

    // The entry's bytes (a view into the container, alive as long as it is).
    const uint8_t* Data(const TResourceEntry& entry) const noexcept { return bytes_.data() + entry.offset; }

private:
    TResourceContainer() = default;

    std::vector<uint8_t> bytes_;
    TResourceVersion version_;
    std::vector<TResourceEntry> entries_;
};

// A loaded container as a module handle: shared, released by dropping the reference.
using TResourceModule = std::shared_ptr<const TResourceContainer>;

// Reads the file at path as a container. nullptr when it cannot be opened, is no regular
// file, is larger than kResourceMaxFileSize or is not a well-formed container.
TResourceModule LoadResourceContainer(std::string_view path);

// True when the file at path starts with the container magic.
bool IsResourceContainerFile(std::string_view path) noexcept;

// The version record of the container file at path, read from its header alone (as a version
// resource is read apart from the others); nullopt when the file cannot be read, is larger than
// kResourceMaxFileSize, or its header is damaged or cut.
std::optional<TResourceVersion> ReadResourceContainerVersion(std::string_view path);

// The decimal text of a numeric id; a text id as it stands.
std::string ResourceIdText(const TResourceId& id);

}  // namespace kw
