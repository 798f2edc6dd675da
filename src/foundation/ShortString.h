// Fixed-capacity 8-bit strings as stored in records and keys: one length byte followed by
// N bytes of CP1252 text. Any thread may use its own values; no shared state.
// Text from outside is converted to CP1252 first (AnsiString) and then cut at N bytes.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "AnsiString.h"

namespace kw {

template <std::size_t N>
struct ShortString {
    static_assert(N >= 1 && N <= 255, "a short string holds 1 to 255 bytes");
    static constexpr std::size_t kCapacity = N;

    // Trivial on purpose: records holding short strings stay trivially copyable and are
    // cleared with value-initialisation ({}), never by a constructor.
    std::uint8_t len_;
    char chars_[N];

    // A short string holding the given bytes, cut silently at N bytes.
    static ShortString FromBytes(std::string_view bytes) {
        // AssignBytes writes every byte (the bytes behind the length zeroed): no clearing first.
        ShortString s;
        s.AssignBytes(bytes);
        return s;
    }

    // Replaces the content by the given bytes, cut at N. The bytes behind the new length are
    // zeroed so that equal content always gives equal record bytes.
    void AssignBytes(std::string_view bytes) {
        const std::size_t n = std::min<std::size_t>(bytes.size(), N);
        // The source may alias our own buffer (s.AssignBytes(s.bytes().substr(1))). An empty
        // view may have no data pointer at all, which memmove must never see.
        if (n != 0) std::memmove(chars_, bytes.data(), n);
        std::memset(chars_ + n, 0, N - n);
        len_ = static_cast<std::uint8_t>(n);
    }

    static ShortString From(const AnsiString& s) { return FromBytes(s.bytes()); }
    void Assign(const AnsiString& s) { AssignBytes(s.bytes()); }
    ShortString& operator=(const AnsiString& s) {
        AssignBytes(s.bytes());
        return *this;
    }
    AnsiString ansi() const { return AnsiString::FromBytes(bytes()); }

    template <std::size_t M>
    void Assign(const ShortString<M>& other) { AssignBytes(other.bytes()); }

    void Clear() { AssignBytes({}); }

    // The stored length, never more than N even when a record from disk claims more.
    std::size_t size() const { return std::min<std::size_t>(len_, N); }
    bool empty() const { return size() == 0; }
    std::string_view bytes() const { return std::string_view(chars_, size()); }
    std::string str() const { return std::string(bytes()); }

    // 0-based byte access inside the capacity; no check against the length.
    char operator[](std::size_t index0) const { return chars_[index0]; }
    char& operator[](std::size_t index0) { return chars_[index0]; }
    const char* data() const { return chars_; }
};

// Equality of content (length and bytes up to the length). Record comparisons that must see
// the bytes behind the length compare whole records instead.
template <std::size_t N, std::size_t M>
bool operator==(const ShortString<N>& a, const ShortString<M>& b) {
    return a.bytes() == b.bytes();
}

using string4 = ShortString<4>;
using string6 = ShortString<6>;
using string8 = ShortString<8>;
using string9 = ShortString<9>;
using string12 = ShortString<12>;
using string15 = ShortString<15>;
using string20 = ShortString<20>;
using string30 = ShortString<30>;
using string40 = ShortString<40>;
using string50 = ShortString<50>;
using string60 = ShortString<60>;
using string80 = ShortString<80>;
using string100 = ShortString<100>;
using string255 = ShortString<255>;
// Name used by the record layouts.
template <std::size_t N>
using ShortStr = ShortString<N>;

static_assert(sizeof(string4) == 5 && alignof(string4) == 1);
static_assert(sizeof(string255) == 256 && alignof(string255) == 1);

}  // namespace kw
