// AnsiString: 8-bit text in Windows-1252, a type of its own so that it never mixes with
// UTF-8 std::string by accident. Record fields, keys, lock and control-file names and
// legacy files use it; sizes, cuts and order count its bytes. A plain value type.
#pragma once

#include <compare>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "TextCodec.h"

namespace kw {

class AnsiString {
public:
    static constexpr std::size_t npos = std::string::npos;

    AnsiString() = default;
    // Takes raw CP1252 bytes as they stand (no conversion).
    explicit AnsiString(std::string bytes) : bytes_(std::move(bytes)) {}
    explicit AnsiString(const char* bytes) : bytes_(bytes ? bytes : "") {}
    AnsiString(const char* bytes, std::size_t n) : bytes_(bytes, n) {}

    static AnsiString FromBytes(std::string_view bytes) { return AnsiString(std::string(bytes)); }
    // Characters outside the code page become '?'.
    static AnsiString FromUtf8(std::string_view utf8) { return AnsiString(Utf8ToCp1252(utf8)); }
    static AnsiString FromUtf16(std::u16string_view utf16) { return AnsiString(Utf16ToCp1252(utf16)); }

    std::string ToUtf8() const { return Cp1252ToUtf8(bytes_); }
    std::u16string ToUtf16() const { return Cp1252ToUtf16(bytes_); }

    const std::string& bytes() const noexcept { return bytes_; }
    std::string& bytes() noexcept { return bytes_; }
    const char* c_str() const noexcept { return bytes_.c_str(); }
    const char* data() const noexcept { return bytes_.data(); }
    std::size_t size() const noexcept { return bytes_.size(); }
    std::size_t length() const noexcept { return bytes_.size(); }
    bool empty() const noexcept { return bytes_.empty(); }
    void clear() noexcept { bytes_.clear(); }
    void resize(std::size_t n, char fill = '\0') { bytes_.resize(n, fill); }
    void push_back(char c) { bytes_.push_back(c); }

    char operator[](std::size_t i) const { return bytes_[i]; }
    char& operator[](std::size_t i) { return bytes_[i]; }

    // Bytes [pos, pos+n) as in std::string::substr (throws std::out_of_range past the end).
    AnsiString substr(std::size_t pos, std::size_t n = npos) const { return AnsiString(bytes_.substr(pos, n)); }
    std::size_t find(char c, std::size_t pos = 0) const noexcept { return bytes_.find(c, pos); }
    std::size_t find(const AnsiString& s, std::size_t pos = 0) const noexcept { return bytes_.find(s.bytes_, pos); }

    AnsiString& operator+=(const AnsiString& o)
    {
        bytes_ += o.bytes_;
        return *this;
    }
    AnsiString& operator+=(char c)
    {
        bytes_ += c;
        return *this;
    }
    friend AnsiString operator+(AnsiString a, const AnsiString& b)
    {
        a += b;
        return a;
    }

    // Byte order, unsigned (as memcmp).
    friend bool operator==(const AnsiString& a, const AnsiString& b) noexcept { return a.bytes_ == b.bytes_; }
    friend std::strong_ordering operator<=>(const AnsiString& a, const AnsiString& b) noexcept
    {
        const int c = a.bytes_.compare(b.bytes_);
        return c < 0 ? std::strong_ordering::less
                     : (c > 0 ? std::strong_ordering::greater : std::strong_ordering::equal);
    }

private:
    std::string bytes_;
};

}  // namespace kw

template <>
struct std::hash<kw::AnsiString> {
    std::size_t operator()(const kw::AnsiString& s) const noexcept { return std::hash<std::string>{}(s.bytes()); }
};
