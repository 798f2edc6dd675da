// Field types of stored records: little-endian numbers with alignment 1, the one-byte
// Boolean that keeps its raw byte, sets stored as bit masks (bit n = ordinal n) and GUIDs
// in Windows byte order.
// Plain value types; any thread may use its own values.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <type_traits>
#include <utility>

#include "kw_com.h"

namespace kw {

// A number stored as sizeof(T) little-endian bytes. Trivial so that records stay trivially
// copyable; read and written through memcpy, never through a cast of the buffer.
template <class T>
class le {
    static_assert(std::is_arithmetic_v<T>, "le<T> holds numbers only");

public:
    le() = default;
    le(T value) { set(value); }  // NOLINT: implicit like the field type it stands for

    T get() const {
        unsigned char tmp[sizeof(T)];
        std::memcpy(tmp, bytes_, sizeof(T));
        if constexpr (std::endian::native == std::endian::big) Reverse(tmp);
        T value;
        std::memcpy(&value, tmp, sizeof(T));
        return value;
    }
    void set(T value) {
        std::memcpy(bytes_, &value, sizeof(T));
        if constexpr (std::endian::native == std::endian::big) Reverse(bytes_);
    }

    operator T() const { return get(); }  // NOLINT
    le& operator=(T value) {
        set(value);
        return *this;
    }
    le& operator+=(T d) { return *this = static_cast<T>(get() + d); }
    le& operator-=(T d) { return *this = static_cast<T>(get() - d); }

    const unsigned char* raw() const { return bytes_; }

private:
    static void Reverse(unsigned char* b) {
        for (std::size_t i = 0; i < sizeof(T) / 2; ++i) std::swap(b[i], b[sizeof(T) - 1 - i]);
    }
    unsigned char bytes_[sizeof(T)];
};

static_assert(sizeof(le<std::int32_t>) == 4 && alignof(le<std::int32_t>) == 1);
static_assert(sizeof(le<double>) == 8 && alignof(le<double>) == 1);
static_assert(std::is_trivially_copyable_v<le<double>>);

// The one-byte Boolean of stored records. It keeps whatever byte the record holds: print
// options use 0x80 for "not set yet", so reading and writing back must not fold it to 0/1.
struct ByteBool {
    std::uint8_t raw;

    static constexpr ByteBool Of(bool v) { return ByteBool{static_cast<std::uint8_t>(v ? 1 : 0)}; }
    constexpr bool value() const { return raw != 0; }
    constexpr explicit operator bool() const { return raw != 0; }
    ByteBool& operator=(bool v) {
        raw = v ? 1 : 0;
        return *this;
    }
    friend constexpr bool operator==(ByteBool a, ByteBool b) { return a.raw == b.raw; }
};
static_assert(sizeof(ByteBool) == 1);

// A GUID as records store it: 16 bytes in Windows order, Data1, Data2 and Data3 little-endian,
// then the eight bytes of Data4 as they stand. The all-zero GUID is the empty one.
struct LeGuid {
    le<std::uint32_t> Data1;
    le<std::uint16_t> Data2;
    le<std::uint16_t> Data3;
    std::uint8_t Data4[8];

    GUID get() const {
        GUID g{};
        g.Data1 = Data1;
        g.Data2 = Data2;
        g.Data3 = Data3;
        std::memcpy(g.Data4, Data4, sizeof Data4);
        return g;
    }
    void set(const GUID& g) {
        Data1 = g.Data1;
        Data2 = g.Data2;
        Data3 = g.Data3;
        std::memcpy(Data4, g.Data4, sizeof Data4);
    }
    LeGuid& operator=(const GUID& g) {
        set(g);
        return *this;
    }
    bool IsEmpty() const {
        const LeGuid zero{};
        return std::memcmp(this, &zero, sizeof zero) == 0;
    }
};
static_assert(sizeof(LeGuid) == 16 && alignof(LeGuid) == 1);
static_assert(std::is_trivially_copyable_v<LeGuid>);

// Storage size of a set over ordinals 0..MaxOrd as the system lays it out: 1, 2 or 4 bytes,
// beyond 32 elements a whole number of bytes.
constexpr std::size_t SetStorageBytes(std::size_t maxOrd) {
    const std::size_t bytes = maxOrd / 8 + 1;
    return bytes <= 1 ? 1 : bytes <= 2 ? 2 : bytes <= 4 ? 4 : bytes;
}

// A set of an enumeration with ordinals 0..MaxOrd; bit n of the byte string = ordinal n.
template <class E, std::size_t MaxOrd>
class TSet {
public:
    static constexpr std::size_t kBytes = SetStorageBytes(MaxOrd);

    TSet() = default;
    TSet(std::initializer_list<E> items) {
        for (E e : items) Include(e);
    }

    bool Contains(E e) const {
        const auto n = Ord(e);
        return n <= MaxOrd && (bits_[n / 8] >> (n % 8) & 1) != 0;
    }
    TSet& Include(E e) {
        const auto n = Ord(e);
        if (n <= MaxOrd) bits_[n / 8] = static_cast<std::uint8_t>(bits_[n / 8] | 1u << (n % 8));
        return *this;
    }
    TSet& Exclude(E e) {
        const auto n = Ord(e);
        if (n <= MaxOrd) bits_[n / 8] = static_cast<std::uint8_t>(bits_[n / 8] & ~(1u << (n % 8)));
        return *this;
    }
    bool Empty() const {
        for (auto b : bits_)
            if (b != 0) return false;
        return true;
    }
    const std::uint8_t* raw() const { return bits_; }
    std::uint8_t* raw() { return bits_; }

    friend bool operator==(const TSet& a, const TSet& b) {
        return std::memcmp(a.bits_, b.bits_, kBytes) == 0;
    }
    friend TSet operator+(TSet a, const TSet& b) {
        for (std::size_t i = 0; i < kBytes; ++i) a.bits_[i] = static_cast<std::uint8_t>(a.bits_[i] | b.bits_[i]);
        return a;
    }
    friend TSet operator-(TSet a, const TSet& b) {
        for (std::size_t i = 0; i < kBytes; ++i) a.bits_[i] = static_cast<std::uint8_t>(a.bits_[i] & ~b.bits_[i]);
        return a;
    }
    friend TSet operator*(TSet a, const TSet& b) {
        for (std::size_t i = 0; i < kBytes; ++i) a.bits_[i] = static_cast<std::uint8_t>(a.bits_[i] & b.bits_[i]);
        return a;
    }

private:
    static std::size_t Ord(E e) { return static_cast<std::size_t>(static_cast<std::underlying_type_t<E>>(e)); }
    std::uint8_t bits_[kBytes]{};
};

}  // namespace kw
