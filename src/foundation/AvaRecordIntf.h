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

// The record objects of the small records embedded in table records: an amount with its
// currency, the days rule of a cash discount and a cash discount. Each extends IAvaRecord
// (0-8); their own methods follow in the positions given, which differ per interface.
// RecordByRef is the record buffer itself (nil for an object without one); value
// properties read and write their field in it.

// Amount t_WaeBetrag (10 bytes).
struct IAvaWaeBetragRecord : IAvaRecord {
    static constexpr GUID iid = MakeGuid("{73706932-1873-4B04-B7A9-6356F513C34D}");

    virtual t_WaeBetrag* RecordByRef() = 0;                       // 9
    virtual double Betrag() = 0;                                  // 10
    virtual std::int16_t IdWaehrung() = 0;                        // 11
    virtual void SetBetrag(double Value) = 0;                     // 12
    virtual void SetIdWaehrung(std::int16_t Value) = 0;           // 13

protected:
    ~IAvaWaeBetragRecord() = default;
};

// Days rule TCashDiscDays (5 bytes).
struct IAvaCashDiscDaysRecord : IAvaRecord {
    static constexpr GUID iid = MakeGuid("{293B179F-2090-4D0C-BAA1-F2C0859D8C5E}");

    virtual std::int32_t Days() = 0;                                       // 9
    virtual TCashDiscDays* RecordByRef() = 0;                              // 10
    virtual TCashDiscDaysTypeOfDays TypeOfDays() = 0;                      // 11
    virtual void SetDays(std::int32_t Value) = 0;                          // 12
    virtual void SetTypeOfDays(TCashDiscDaysTypeOfDays Value) = 0;         // 13

protected:
    ~IAvaCashDiscDaysRecord() = default;
};

// Cash discount TCashDiscount (17 bytes); its days rule is a view of bytes 12 to 16.
struct IAvaCashDiscountRecord : IAvaRecord {
    static constexpr GUID iid = MakeGuid("{89D8A4B5-E947-461B-B4E5-EE26A8D76CD5}");

    virtual std::int32_t CashDiscDate() = 0;                               // 9
    // 10: the view of the days rule inside this record (nil without a buffer); valid while
    // this object and its buffer live.
    virtual ComPtr<IAvaCashDiscDaysRecord> CashDiscDays() = 0;
    virtual double DiscountPcnt() = 0;                                     // 11
    virtual TCashDiscount* RecordByRef() = 0;                              // 12
    virtual void SetCashDiscDate(std::int32_t Value) = 0;                  // 13
    // 14: copies Value's days rule into this record (through the view's Assign).
    virtual void SetCashDiscDays(IAvaCashDiscDaysRecord* Value) = 0;
    virtual void SetDiscountPcnt(double Value) = 0;                        // 15

protected:
    ~IAvaCashDiscountRecord() = default;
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
