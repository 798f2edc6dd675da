// Builds small ELF images with a given set of sections for the version-record reader's
// tests and seeds: header, section contents, section name table and header table.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kwtest {

struct ElfSection {
    std::string name;
    std::string bytes;
    uint32_t type = 1;  // PROGBITS
};

struct ElfLayout {
    bool is64 = true;
    bool little = true;
};

// Offsets of interest in the built image, for tests that damage it.
struct ElfImage {
    std::string bytes;
    uint64_t shoffAt = 0;     // where e_shoff is stored
    uint64_t shoff = 0;       // the section header table
    uint64_t shentsize = 0;
    uint64_t shstrndxAt = 0;  // where e_shstrndx is stored
};

inline void PutInt(std::string& b, uint64_t at, uint64_t v, int n, bool little)
{
    for (int i = 0; i < n; ++i) {
        b[at + (little ? i : n - 1 - i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
    }
}

// Sections are laid out after the header in order, then ".shstrtab", then the headers.
inline ElfImage BuildElf(const std::vector<ElfSection>& sections, ElfLayout layout = {})
{
    const bool w = layout.is64, le = layout.little;
    const uint64_t ehsize = w ? 64 : 52, shentsize = w ? 64 : 40;
    std::string b(ehsize, '\0');
    b.replace(0, 4, "\x7F" "ELF");
    b[4] = w ? 2 : 1;
    b[5] = le ? 1 : 2;
    b[6] = 1;
    PutInt(b, 16, 3, 2, le);  // shared object

    std::string names(1, '\0');
    std::vector<uint64_t> nameAt, offsets;
    for (const auto& s : sections) {
        nameAt.push_back(names.size());
        names += s.name + '\0';
        offsets.push_back(b.size());
        b += s.bytes;
    }
    const uint64_t namesName = names.size();
    names += std::string(".shstrtab") + '\0';
    const uint64_t namesAt = b.size();
    b += names;

    ElfImage img;
    img.shoff = b.size();
    img.shentsize = shentsize;
    const uint64_t count = sections.size() + 2;
    b.append(count * shentsize, '\0');
    auto header = [&](uint64_t i, uint64_t name, uint32_t type, uint64_t off, uint64_t size) {
        const uint64_t h = img.shoff + i * shentsize;
        PutInt(b, h, name, 4, le);
        PutInt(b, h + 4, type, 4, le);
        PutInt(b, h + (w ? 24 : 16), off, w ? 8 : 4, le);
        PutInt(b, h + (w ? 32 : 20), size, w ? 8 : 4, le);
    };
    for (uint64_t i = 0; i < sections.size(); ++i) {
        header(i + 1, nameAt[i], sections[i].type, offsets[i], sections[i].bytes.size());
    }
    header(count - 1, namesName, 3, namesAt, names.size());

    img.shoffAt = w ? 40 : 32;
    PutInt(b, img.shoffAt, img.shoff, w ? 8 : 4, le);
    PutInt(b, w ? 52 : 40, ehsize, 2, le);
    PutInt(b, w ? 58 : 46, shentsize, 2, le);
    PutInt(b, w ? 60 : 48, count, 2, le);
    img.shstrndxAt = w ? 62 : 50;
    PutInt(b, img.shstrndxAt, count - 1, 2, le);
    img.bytes = std::move(b);
    return img;
}

// The 24 bytes of a version record.
inline std::string VersionRecordBytes(uint32_t ms, uint32_t ls, uint32_t mask, uint32_t flags)
{
    std::string r = "KWVERS01";
    r.append(16, '\0');
    PutInt(r, 8, ms, 4, true);
    PutInt(r, 12, ls, 4, true);
    PutInt(r, 16, mask, 4, true);
    PutInt(r, 20, flags, 4, true);
    return r;
}

}  // namespace kwtest
