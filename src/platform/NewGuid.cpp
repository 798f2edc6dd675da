#include "NewGuid.h"

#include <uuid/uuid.h>

namespace kw {

GUID NewGuid()
{
    uuid_t raw;
    uuid_generate_random(raw);
    // uuid bytes are in text order: the first three fields big-endian.
    GUID g{};
    g.Data1 = (uint32_t{raw[0]} << 24) | (uint32_t{raw[1]} << 16) | (uint32_t{raw[2]} << 8) | raw[3];
    g.Data2 = static_cast<uint16_t>((raw[4] << 8) | raw[5]);
    g.Data3 = static_cast<uint16_t>((raw[6] << 8) | raw[7]);
    for (int i = 0; i < 8; ++i) g.Data4[i] = raw[8 + i];
    return g;
}

}  // namespace kw
