// Builds resource container files for tests: a version record and entries whose bytes are
// scrambled as the branding library stores them (or left as they are). The writer checks
// nothing, so a test can also make malformed containers. Single-threaded test use.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ResourceContainer.h"

namespace kwtest {

class ResourceWriter {
public:
    struct Entry {
        kw::TResourceId type;
        kw::TResourceId name;
        uint16_t language = 0;
        std::string bytes;                     // as stored
        std::optional<uint32_t> offset;        // written instead of the real data offset
        std::optional<uint32_t> size;          // written instead of the real size
    };

    void SetVersion(uint16_t major, uint16_t minor, uint16_t release, uint16_t build, std::string product = "");
    // Adds an entry; scramble: store the bytes scrambled by the branding descrambler.
    Entry& Add(kw::TResourceId type, kw::TResourceId name, uint16_t language, std::string bytes, bool scramble = true);
    // The entry count written instead of the real one.
    void SetCountOverride(uint32_t count) { countOverride_ = count; }

    std::string Build() const;
    void WriteTo(const std::string& path) const;

private:
    kw::TResourceVersion version_{2700, 0, 0, 0, "2700.0"};
    std::vector<Entry> entries_;
    std::optional<uint32_t> countOverride_;
};

}  // namespace kwtest
