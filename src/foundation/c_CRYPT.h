// The descrambler of the branding library's resources: a small additive generator whose
// output is XORed onto the bytes, so the same call scrambles and descrambles. Pure
// computation; any thread (each call has its own generator).
#pragma once

#include <cstddef>
#include <cstdint>

namespace kw {

// The fixed values of the branding format; the seeds lie below the modulus.
inline constexpr uint16_t kCryptModulus = 65521;
inline constexpr uint16_t kCryptSeed1 = 0x1234;
inline constexpr uint16_t kCryptSeed2 = 0x5678;
inline constexpr uint16_t kCryptSeed3 = 0x9ABC;

// Three 16-bit values; each step yields s1 + s2 (reduced once by the modulus) and shifts.
class TCryptGenerator {
public:
    TCryptGenerator() noexcept { Reset(); }
    void Reset() noexcept;
    uint16_t Next() noexcept;

private:
    uint16_t s1_ = 0;
    uint16_t s2_ = 0;
    uint16_t s3_ = 0;
};

// XORs every byte with the low 8 bits of the next generator value, from a fresh generator.
// Nothing happens for size 0 (data may then be null).
void CryptBuffer(uint8_t* data, std::size_t size) noexcept;

}  // namespace kw
