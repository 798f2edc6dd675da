// The record-object interface: a counted object in front of one fixed-length record buffer.
// Declared here because the table registry, the object factory and the database engine pass
// record objects on; the project data implements it. One thread at a time per object.
#pragma once

#include <cstdint>

#include "AvaLvRecordProps.h"
#include "Interfaces.h"
#include "QTypen.h"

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

// The record object of a bill-of-quantities header. Slots 0 to 8 are those of IAvaRecord; the
// typed getters (slots 10 to 145) and setters (146 to 266) come with the record object itself.
struct IAvaLvRecord : IAvaRecord {
    static constexpr GUID iid = MakeGuid("{47F52F01-42FA-4486-AE18-9F27F933B301}");

    // 9: the header record the object holds (not a copy).
    virtual t_Lv_DB_VERSION_201601* RecordByRef() = 0;
    // 10-145: the getters, 146-266: the setters of the property table (AvaLvRecordProps.h).
    // Texts are UTF-8, stored as CP1252 and cut after the conversion; amounts and cash
    // discounts are views into this record, valid while this object and its buffer live;
    // ZKosten takes 1 to 6, CashDiscount 1 to 3 (other indexes fail the assertion
    // "Wrong AIndex" and give nil or write nothing); SetId writes only a different Id.
    KW_AVA_LV_PROPERTIES(KW_LV_GETTER_DECL_)
    KW_AVA_LV_PROPERTIES(KW_LV_SETTER_DECL_)

protected:
    ~IAvaLvRecord() = default;
};

}  // namespace kw
