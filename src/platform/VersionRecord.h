// Reads the version record (see kw_version.h) of a module file by walking the ELF
// section headers, without loading the module: the file may be from anywhere, so every
// offset and size is checked against the file. Any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace kw {

struct TModuleVersion {
    uint32_t fileVersionMS = 0;
    uint32_t fileVersionLS = 0;
    uint32_t flagsMask = 0;
    uint32_t flags = 0;

    friend bool operator==(const TModuleVersion&, const TModuleVersion&) = default;
};

// The first record in the ".kw_version" section of the ELF image in bytes (32- or 64-bit,
// either byte order); nullopt when the image is not ELF, is damaged or has no record.
std::optional<TModuleVersion> ParseModuleVersion(const uint8_t* data, std::size_t size) noexcept;

// The same for the file at path (read a range at a time, never mapped or loaded); nullopt also
// when the file cannot be read or is not a regular file.
std::optional<TModuleVersion> ReadModuleVersion(std::string_view path) noexcept;

// The bytes of the section named name (e.g. ".kw_verinfo") of the module file at path;
// nullopt when the file is no readable ELF image, lacks the section, or the section is
// larger than maxBytes.
std::optional<std::vector<uint8_t>> ReadModuleSection(std::string_view path, std::string_view name,
                                                      std::size_t maxBytes) noexcept;

}  // namespace kw
