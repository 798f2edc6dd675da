// A record object over its own copy of a record's bytes, for the integrity checks and
// conversions that tests hand a record object: it answers only RecordPointer and RecordSize.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "AvaRecordIntf.h"
#include "Interfaces.h"
#include "LeField.h"

namespace kwtest {

// Bytes as upper-case hexadecimal digits, two per byte (golden record and key bytes).
inline std::string Hex(const std::string& bytes)
{
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// The stored (little-endian) bytes of a number.
template <class T>
std::string Le(T v)
{
    const kw::le<T> x(v);
    return std::string(reinterpret_cast<const char*>(&x), sizeof x);
}

// Byte runs of a record: (offset, bytes).
using TByteRuns = std::vector<std::pair<std::size_t, std::string>>;

// aSize zero bytes but for the runs given.
inline std::string Patched(std::size_t aSize, const TByteRuns& aRuns)
{
    std::string r(aSize, '\0');
    for (const auto& [at, bytes] : aRuns) r.replace(at, bytes.size(), bytes);
    return r;
}

// A record in its legacy form (5-byte header: its length and table letter), zero but for the
// runs given.
inline std::string LegacyRecord(char aLetter, std::int32_t aLength, const TByteRuns& aRuns)
{
    std::string r = Patched(static_cast<std::size_t>(aLength), aRuns);
    r.replace(0, 4, Le<std::int32_t>(aLength));
    r[4] = aLetter;
    return r;
}

class TBytesRecord final : public kw::TInterfacedImpl<kw::IAvaRecord> {
public:
    // aSize zero bytes.
    explicit TBytesRecord(std::int32_t aSize) : bytes_(static_cast<std::size_t>(aSize)) {}
    explicit TBytesRecord(std::vector<std::uint8_t> aBytes) : bytes_(std::move(aBytes)) {}
    explicit TBytesRecord(std::string_view aBytes) : bytes_(aBytes.begin(), aBytes.end()) {}
    explicit TBytesRecord(const std::string& aBytes) : TBytesRecord(std::string_view(aBytes)) {}
    // The bytes of a record declared with KW_RECORD (or any plain record struct).
    template <class TRecord>
        requires(std::is_trivially_copyable_v<TRecord> && std::is_class_v<TRecord>)
    explicit TBytesRecord(const TRecord& r) : bytes_(sizeof r)
    {
        std::memcpy(bytes_.data(), &r, sizeof r);
    }

    void* RecordPointer() override { return bytes_.data(); }
    std::int32_t RecordSize() override { return static_cast<std::int32_t>(bytes_.size()); }
    bool IsEqual(const void*) override { return false; }
    bool IsEqual(kw::IAvaRecord*) override { return false; }
    bool Initialize() override { return false; }
    void Assign(kw::IAvaRecord*) override {}

    // The bytes now (after a check stored its answers into them).
    std::string bytes() const { return std::string(bytes_.begin(), bytes_.end()); }
    const std::uint8_t* Data() const { return bytes_.data(); }
    template <class TRecord>
    TRecord As() const
    {
        TRecord r;
        std::memcpy(static_cast<void*>(&r), bytes_.data(), sizeof r);
        return r;
    }

private:
    std::vector<std::uint8_t> bytes_;
};

}  // namespace kwtest
