// The record objects of the reference embedding's table registry: one generic record class
// over the stored record of a table, its buffer as long as the table's registry row says. It
// answers IAvaRecord and, where the table's record has one, the table's own record interface
// (RecordIid); the tables' integrity rules read the layout's fields from its bytes. Compares and
// copies whole records of the same interface and length. One thread at a time per object.
#pragma once

#include <cstdint>
#include <cstring>

#include "c_AvaRecordImpl.h"

namespace kw {

// The interface a table record object answers besides IAvaRecord: the table's record GUID.
template <const GUID& RecordIid>
struct IAvaTableRecordOf : IAvaRecord {
    static constexpr GUID iid = RecordIid;

protected:
    ~IAvaTableRecordOf() = default;
};

// Intf: IAvaTableRecordOf<the table's GUID>, or IAvaRecord alone for a table whose record has
// no interface of its own.
template <class Intf>
class TAvaTableRecord final : public TAvaRecordImpl<Intf> {
public:
    static inline const TAvaRecordClassInfo ClassInfo = AvaRecordClassInfo<TAvaTableRecord>("TAvaTableRecord");
    static constexpr std::int32_t kDefaultRecordSize = 0;

    bool IsEqual(const void* P1) override
    {
        return P1 && this->HasRecord() && std::memcmp(this->RecordPointer(), P1, Size()) == 0;
    }
    bool IsEqual(IAvaRecord* AData) override
    {
        const void* other = Other(AData);
        return other && IsEqual(other);
    }
    void Assign(IAvaRecord* Value) override
    {
        const void* other = Other(Value);
        if (other && other != this->RecordPointer()) std::memmove(this->RecordPointer(), other, Size());
    }

private:
    std::size_t Size() { return static_cast<std::size_t>(this->RecordSize() > 0 ? this->RecordSize() : 0); }
    // The buffer of a record object of the same interface and length; nil otherwise.
    const void* Other(IAvaRecord* AData)
    {
        if (!AData || !this->HasRecord()) return nullptr;
        const ComPtr<Intf> other = ComPtr<IAvaRecord>(AData).As<Intf>();
        if (!other || other->RecordSize() != this->RecordSize()) return nullptr;
        return other->RecordPointer();
    }
};

// The record class of a table whose record interface is RecordIid.
template <const GUID& RecordIid>
TAvaRecordClass TableRecordClass()
{
    return &TAvaTableRecord<IAvaTableRecordOf<RecordIid>>::ClassInfo;
}
// The record class of a table whose record has no interface of its own.
inline TAvaRecordClass PlainTableRecordClass() { return &TAvaTableRecord<IAvaRecord>::ClassInfo; }

}  // namespace kw
