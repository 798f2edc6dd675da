// The records of the read-write load on the probe table, shared by the test processes and the
// worker commands that read and write them: a stored record's content is a function of its id,
// so that a reader checks the exact bytes it gets without asking anyone. Single-threaded use.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "ProbeTable.h"

namespace kwtest {

// Groups of index '2': every walk stays inside one.
inline constexpr std::int32_t kLoadGroups = 97;

inline std::int32_t StoredGrp(std::int32_t id) { return id % kLoadGroups; }
// Writers name their records the same way, so that their keys fall between the stored ones.
inline std::string LoadName(std::int32_t id) { return "s" + std::to_string(id); }
inline std::int32_t StoredPayload(std::int32_t id) { return id * 7 + 3; }

// The bytes of a probe record after its header: Id, Grp, Name (zero-padded) and Payload.
inline constexpr std::size_t kLoadFieldsOffset = offsetof(TProbeRecord, Id);
inline constexpr std::size_t kLoadFieldsSize = sizeof(TProbeRecord) - kLoadFieldsOffset;

inline std::string LoadFields(std::int32_t id, std::int32_t grp, const std::string& name, std::int32_t payload)
{
    TProbeRecord r{};
    r.Id = id;
    r.Grp = grp;
    std::memcpy(r.Name, name.data(), std::min(name.size(), kProbeNameWidth));
    r.Payload = payload;
    const auto* bytes = reinterpret_cast<const char*>(&r);
    return std::string(bytes + kLoadFieldsOffset, kLoadFieldsSize);
}

inline std::string StoredFields(std::int32_t id)
{
    return LoadFields(id, StoredGrp(id), LoadName(id), StoredPayload(id));
}

// The fields of the record the probe holds now.
inline std::string ProbeFields(TTbProbe& probe)
{
    return std::string(reinterpret_cast<const char*>(probe.GetDbRecord()) + kLoadFieldsOffset, kLoadFieldsSize);
}

}  // namespace kwtest
