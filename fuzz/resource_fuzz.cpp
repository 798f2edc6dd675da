/*
 * Tries the raw bytes as pictures and as a container, then decodes each readable resource of a
 * parsed container as a picture after running CryptBuffer over it.
 */
#include "resource_fuzz.h"

#include <vector>

#include "KWResources.h"
#include "PictureDecoders.h"
#include "c_CRYPT.h"

namespace kw {

namespace {

void DecodeBoth(const uint8_t* data, std::size_t size)
{
    // Both decoders share one picture, so the second starts with whatever the first left in it.
    TKwPicture picture;
    DecodeBitmap(data, size, picture);
    DecodeJpeg(data, size, picture);
}

}  // namespace

std::size_t FuzzResources(const uint8_t* data, std::size_t size)
{
    DecodeBoth(data, size);
    TResourceModule module = TResourceContainer::Parse(data, size);
    if (!module) return 0;
    TResourceCollection collection;
    collection.LoadFromModule(module);
    for (std::size_t i = 0; i < collection.Count(); ++i) {
        TResourceItem* item = collection.Items(i);
        if (!collection.FindResource(item->ResourceType(), item->ResourceName(), item->Language())) __builtin_trap();
        TResourceData* bytes = item->ResourceData();
        if (!bytes) continue;
        // CryptBuffer changes its buffer in place, so it works on a separate vector.
        std::vector<uint8_t> clear = bytes->Content();
        CryptBuffer(clear.data(), clear.size());
        DecodeBoth(clear.data(), clear.size());
        item->ReleaseData();
    }
    return collection.Count();
}

}  // namespace kw
