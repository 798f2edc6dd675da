// The record object of the bill-of-quantities header (t_Lv_DB_VERSION_201601): every field as a
// typed property of IAvaLvRecord, driven by the one property table of AvaLvRecordProps.h; the
// amounts and cash discounts as views into the header's own buffer. Part of the record objects
// of c_AvaRecordImpl. One thread at a time per object.
#pragma once

#include <array>
#include <cstdint>

#include "AvaLvRecordProps.h"
#include "LvRecordLayout.h"
#include "c_AvaRecordImpl.h"

namespace kw {

// The amounts of the header that have a view: all but the four deductions.
inline constexpr std::size_t kAvaLvAmountViews = 54;

// The assertion of CashDiscount and ZKosten with an index out of range.
inline constexpr char kAvaLvWrongIndex[] = "Wrong AIndex";

// The bill header. Create() owns a zero-filled buffer of 1792 bytes that Initialize fills with
// the bill table's defaults; CreateView(ABuffer) views the caller's header (no size recorded) and
// writes those defaults into it, so build the view first and copy data in afterwards. The views
// that the amount and cash-discount getters hand out stay valid while this object and its
// buffer live.
class TAvaLvRecord final : public TAvaRecordImpl<IAvaLvRecord> {
public:
    static const TAvaRecordClassInfo ClassInfo;
    static constexpr std::int32_t kDefaultRecordSize = static_cast<std::int32_t>(kLvRecordSize);

    static ComPtr<TAvaLvRecord> Create() { return TAvaRecordFactory<TAvaLvRecord>::Create(); }
    static ComPtr<TAvaLvRecord> CreateView(t_Lv_DB_VERSION_201601* ABuffer)
    {
        return TAvaRecordFactory<TAvaLvRecord>::Create(ABuffer, 0);
    }

    // Equal when the 1744 bytes after the 48-byte record headers are equal.
    bool IsEqual(const void* P1) override;
    bool IsEqual(IAvaRecord* AData) override;
    // Copies the 1792 bytes of another bill header and tells the observers (change 2); nothing
    // for another kind of record.
    void Assign(IAvaRecord* Value) override;

    t_Lv_DB_VERSION_201601* RecordByRef() override;

    // One getter and one setter per row of the property table, defined beside Read and Write
    // in the unit: an inline body here would call those member templates from every unit that
    // includes this header, where an optimized build has no copy of them to link against.
#define KW_LV_GETTER_OVERRIDE_(Name, Field, Offset, Access, Arity, ...) \
    typename TLvProp<__VA_ARGS__>::Get Get##Name(KW_LV_GET_PARAMS_##Arity()) override;
#define KW_LV_SETTER_OVERRIDE_RO_(Name, Arity, ...)
#define KW_LV_SETTER_OVERRIDE_RW_(Name, Arity, ...) \
    void Set##Name(KW_LV_SET_PARAMS_##Arity(typename TLvProp<__VA_ARGS__>::Set)) override;
#define KW_LV_SETTER_OVERRIDE_(Name, Field, Offset, Access, Arity, ...) \
    KW_LV_SETTER_OVERRIDE_##Access##_(Name, Arity, __VA_ARGS__)
    KW_AVA_LV_PROPERTIES(KW_LV_GETTER_OVERRIDE_)
    KW_AVA_LV_PROPERTIES(KW_LV_SETTER_OVERRIDE_)
#undef KW_LV_GETTER_OVERRIDE_
#undef KW_LV_SETTER_OVERRIDE_RO_
#undef KW_LV_SETTER_OVERRIDE_RW_
#undef KW_LV_SETTER_OVERRIDE_

protected:
    // One amount view per amount field (the deductions have none) and one view per cash
    // discount, over the current buffer; none without a buffer.
    void AttachSubRecords() override;
    void DetachSubRecords() override;

private:
    // The typed field access behind every property; defined in the unit and used only there.
    template <class K>
    typename TLvProp<K>::Get Read(std::size_t AOffset, std::int32_t AIndex = 1);
    template <class K>
    void Write(std::size_t AOffset, std::int32_t AIndex, typename TLvProp<K>::Set Value);
    template <class K>
    void Write(std::size_t AOffset, typename TLvProp<K>::Set Value)
    {
        Write<K>(AOffset, 1, Value);
    }
    // The amount view of the field at AOffset; nil without a buffer.
    ComPtr<IAvaWaeBetragRecord> AmountView(std::size_t AOffset);

    std::array<ComPtr<IAvaWaeBetragRecord>, kAvaLvAmountViews> FAmounts;
    std::array<ComPtr<IAvaCashDiscountRecord>, 3> FCashDiscounts;
};

}  // namespace kw
