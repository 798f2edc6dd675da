// The identifying bytes at the start of data files: the current banner, the nine older
// banners with their identification codes, and the signature of kind-'G' files. Constant
// data; any thread.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "kernel/DbKernel.h"

namespace kw {

namespace banner_detail {

// text, blanks up to N bytes, and `last` (when >= 0) as the final byte.
template <size_t N>
constexpr std::array<uint8_t, N> Padded(std::string_view text, int last)
{
    std::array<uint8_t, N> a{};
    for (size_t i = 0; i < N; ++i) a[i] = i < text.size() ? static_cast<uint8_t>(text[i]) : uint8_t{' '};
    if (last >= 0) a[N - 1] = static_cast<uint8_t>(last);
    return a;
}

}  // namespace banner_detail

constexpr size_t kCurrentBannerSize = 40;
// Only these first five bytes identify the current format ("3DB " and the copyright sign
// 0xA9 of code page 1252).
constexpr size_t kCurrentBannerPrefixSize = 5;
// The banner written into new data files: "3DB © DATENBANK", blanks, 0x1A at byte 39.
constexpr std::array<uint8_t, kCurrentBannerSize> kCurrentBanner =
    banner_detail::Padded<kCurrentBannerSize>("3DB \xA9 DATENBANK", 0x1A);

// An older banner: the byte '3' (the field's length, 51), the text blank-padded to 50
// characters, 0x1A.
constexpr size_t kOldBannerSize = 52;
struct TOldBanner {
    int32_t Code;
    std::array<uint8_t, kOldBannerSize> Bytes;
};

// In the order identification compares them.
constexpr TOldBanner kOldBanners[] = {
    {DKE_OldFormat2016, banner_detail::Padded<kOldBannerSize>("3ALTFORMAT 2016", 0x1A)},
    {DKE_OldFormat2014, banner_detail::Padded<kOldBannerSize>("3ALTFORMAT 2014", 0x1A)},
    {DKE_OldFormat2013, banner_detail::Padded<kOldBannerSize>("3ALTFORMAT 2013", 0x1A)},
    {DKE_OldFormat2011, banner_detail::Padded<kOldBannerSize>("3ALTFORMAT 2011", 0x1A)},
    {DKE_OldFormatK, banner_detail::Padded<kOldBannerSize>("3ALTFORMAT K", 0x1A)},
    {DKE_OldFormat60, banner_detail::Padded<kOldBannerSize>("3ALTFORMAT 6.0", 0x1A)},
    {DKE_OldFormat53, banner_detail::Padded<kOldBannerSize>("3ALTFORMAT 5.3", 0x1A)},
    {DKE_OldFormat52, banner_detail::Padded<kOldBannerSize>("3ALTFORMAT 5.2", 0x1A)},
    {DKE_OldFormat50, banner_detail::Padded<kOldBannerSize>("3ALTFORMAT 5.0", 0x1A)},
};

// Kind-'G' data files begin with this signature; only its first kKindGSignatureCompared
// bytes are compared, and the file must be at least as long as the whole signature.
constexpr size_t kKindGSignatureSize = 60;
constexpr size_t kKindGSignatureCompared = 9;
constexpr std::array<uint8_t, kKindGSignatureSize> kKindGSignature =
    banner_detail::Padded<kKindGSignatureSize>("IODATEI01", -1);

}  // namespace kw
