// The record-object interface: a counted object in front of one fixed-length record buffer.
// Declared here because the table registry, the object factory and the database engine pass
// record objects on; the project data implements it. One thread at a time per object.
#pragma once

#include <cstdint>

#include "Interfaces.h"

namespace kw {

// Methods in their fixed method-table positions (IInterface holds 0-2).
struct IAvaRecord : IInterface {
    static constexpr GUID iid = MakeGuid("{1BE434AD-5B53-4656-BB40-EAF510BC45BE}");

    // 3: the record buffer; an object without one fails an assertion.
    virtual void* RecordPointer() = 0;
    // 4: the record size in bytes given at creation (0 when none was given).
    virtual std::int32_t RecordSize() = 0;
    // 5: true when the record equals the raw record at P1.
    virtual bool IsEqual(const void* P1) = 0;
    // 6: true when the record equals AData's record; false when AData is another kind.
    virtual bool IsEqual(IAvaRecord* AData) = 0;
    // 7: fills the buffer with the defaults of the table that stores this kind of record.
    virtual bool Initialize() = 0;
    // 8: copies Value's record; nothing when Value is another kind.
    virtual void Assign(IAvaRecord* Value) = 0;

protected:
    ~IAvaRecord() = default;
};

}  // namespace kw
