/*
 * XORs a buffer with the low bytes of an additive generator, the first being 0xAC from 0x1234 +
 * 0x5678 = 0x68AC.
 */
#include "c_CRYPT.h"

namespace kw {

static_assert(kCryptSeed1 < kCryptModulus && kCryptSeed2 < kCryptModulus && kCryptSeed3 < kCryptModulus,
              "the generator stays below the modulus only from seeds below it");

void TCryptGenerator::Reset() noexcept
{
    s1_ = kCryptSeed1;
    s2_ = kCryptSeed2;
    s3_ = kCryptSeed3;
}

uint16_t TCryptGenerator::Next() noexcept
{
    uint32_t t = static_cast<uint32_t>(s1_) + s2_;
    // Both terms are below the modulus, so one subtraction suffices: step three gives 66408 -
    // 65521 = 887.
    if (t >= kCryptModulus) t -= kCryptModulus;
    s1_ = s2_;
    s2_ = s3_;
    s3_ = static_cast<uint16_t>(t);
    return s3_;
}

void CryptBuffer(uint8_t* data, std::size_t size) noexcept
{
    TCryptGenerator generator;
    for (std::size_t i = 0; i < size; ++i) data[i] ^= static_cast<uint8_t>(generator.Next() & 0xFF);
}

}  // namespace kw
