/*
 * Builds a resource file in memory from the entries added: a header with version and entry count,
 * a table with one row per entry, then the data blocks in the same order. Add collects the
 * entries, Build lays them out without changing them, and WriteTo saves the result.
 */
#include "ResourceWriter.h"

#include "TempDir.h"
#include "c_CRYPT.h"

namespace kwtest {

namespace {

// Lowest byte first: 0x0102 with width 2 gives 02 01. Higher bytes that do not fit the width are
// dropped.
void PutLe(std::string& out, uint64_t value, int width)
{
    for (int i = 0; i < width; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

void PutId(std::string& out, const kw::TResourceId& id)
{
    if (const auto* n = std::get_if<uint16_t>(&id)) {
        out += static_cast<char>(kw::kResourceIdNumeric);
        PutLe(out, *n, 2);
        return;
    }
    const std::string& text = std::get<std::string>(id);
    out += static_cast<char>(kw::kResourceIdText);
    PutLe(out, text.size(), 2);
    out += text;
}

// Must match what PutId writes, a kind byte and two bytes of number or length, plus the text;
// otherwise every data offset shifts.
std::size_t IdSize(const kw::TResourceId& id)
{
    return std::holds_alternative<uint16_t>(id) ? 3 : 3 + std::get<std::string>(id).size();
}

}  // namespace

void ResourceWriter::SetVersion(uint16_t major, uint16_t minor, uint16_t release, uint16_t build, std::string product)
{
    version_ = {major, minor, release, build, std::move(product)};
}

ResourceWriter::Entry& ResourceWriter::Add(kw::TResourceId type, kw::TResourceId name, uint16_t language,
                                           std::string bytes, bool scramble)
{
    if (scramble) kw::CryptBuffer(reinterpret_cast<uint8_t*>(bytes.data()), bytes.size());
    entries_.push_back(Entry{std::move(type), std::move(name), language, std::move(bytes), {}, {}});
    return entries_.back();
}

std::string ResourceWriter::Build() const
{
    std::string out(kw::kResourceMagic, sizeof kw::kResourceMagic);
    PutLe(out, kw::kResourceFormatVersion, 2);
    for (uint16_t part : {version_.major, version_.minor, version_.release, version_.build}) PutLe(out, part, 2);
    // The length has one byte, so the product text may have at most 255.
    out += static_cast<char>(version_.productVersion.size());
    out += version_.productVersion;
    PutLe(out, countOverride_.value_or(static_cast<uint32_t>(entries_.size())), 4);

    std::size_t dataAt = out.size();
    // Offsets count from the start of the file, so the whole table is measured first. An entry
    // with two numeric ids takes 3 + 3 + 10 = 16 bytes.
    for (const Entry& e : entries_) dataAt += IdSize(e.type) + IdSize(e.name) + 2 + 4 + 4;
    std::string data;
    for (const Entry& e : entries_) {
        PutId(out, e.type);
        PutId(out, e.name);
        PutLe(out, e.language, 2);
        // An override changes only the written field; the data stays where it would be.
        PutLe(out, e.offset.value_or(static_cast<uint32_t>(dataAt + data.size())), 4);
        PutLe(out, e.size.value_or(static_cast<uint32_t>(e.bytes.size())), 4);
        data += e.bytes;
    }
    return out + data;
}

void ResourceWriter::WriteTo(const std::string& path) const { WriteFileBytes(path, Build()); }

}  // namespace kwtest
