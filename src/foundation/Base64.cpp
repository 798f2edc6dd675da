/*
 * Packs bytes into 24-bit groups written as four 6-bit characters, and unpacks them again. The
 * encoder indexes the alphabet string, while the decoder inverts it by character ranges, so the
 * two must stay in step. Both work on local variables only.
 */
#include "Base64.h"

#include <cstdint>

namespace kw {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Returns 0 to 63, or -1 for a character outside the alphabet, which the decoder takes as its
// signal to skip.
int SextetOf(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

}  // namespace

std::string Base64EncodeBytes(std::string_view Bytes) {
    std::string out;
    out.reserve((Bytes.size() + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 3 <= Bytes.size(); i += 3) {
        // The uint8_t casts keep bytes from 0x80 up from being sign-extended over their
        // neighbours.
        const uint32_t v = static_cast<uint32_t>(static_cast<uint8_t>(Bytes[i])) << 16 |
                           static_cast<uint32_t>(static_cast<uint8_t>(Bytes[i + 1])) << 8 |
                           static_cast<uint8_t>(Bytes[i + 2]);
        out += kAlphabet[v >> 18 & 63];
        out += kAlphabet[v >> 12 & 63];
        out += kAlphabet[v >> 6 & 63];
        out += kAlphabet[v & 63];
    }
    const size_t rest = Bytes.size() - i;
    if (rest > 0) {
        // The missing low bytes count as zero: the single byte 0x4D gives sextets 19 and 16, hence
        // "TQ==".
        uint32_t v = static_cast<uint32_t>(static_cast<uint8_t>(Bytes[i])) << 16;
        if (rest == 2) v |= static_cast<uint32_t>(static_cast<uint8_t>(Bytes[i + 1])) << 8;
        out += kAlphabet[v >> 18 & 63];
        out += kAlphabet[v >> 12 & 63];
        out += rest == 2 ? kAlphabet[v >> 6 & 63] : '=';
        out += '=';
    }
    return out;
}

std::string Base64DecodeBytes(std::string_view Text) {
    std::string out;
    uint32_t acc = 0;
    int count = 0;
    for (char c : Text) {
        if (c == '=') break;
        const int s = SextetOf(c);
        if (s < 0) continue;
        acc = acc << 6 | static_cast<uint32_t>(s);
        if (++count == 4) {
            out += static_cast<char>(acc >> 16 & 0xFF);
            out += static_cast<char>(acc >> 8 & 0xFF);
            out += static_cast<char>(acc & 0xFF);
            acc = 0;
            count = 0;
        }
    }
    // Two sextets hold 12 bits, so the low 4 are dropped: 19 and 16 make 1232, and 1232 >> 4 is
    // 0x4D again. Three hold 18 bits, of which 2 are dropped.
    if (count == 2) {
        out += static_cast<char>(acc >> 4 & 0xFF);
    } else if (count == 3) {
        out += static_cast<char>(acc >> 10 & 0xFF);
        out += static_cast<char>(acc >> 2 & 0xFF);
    }
    return out;
}

}  // namespace kw
