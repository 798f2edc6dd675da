/*
 * Lets record objects read and write the fields of a raw buffer that they either own (CreateSized)
 * or borrow (CreateOnBuffer). FieldBytes locates a field and checks its offset and width against
 * the buffer size when one is known. Objects for nested parts view the same buffer, so
 * SetRecordPointer drops them before it swaps buffers and builds them again afterwards. Initialize
 * asks the registered table provider for the class that writes the defaults. The concrete records
 * for amounts, cash discounts and their days add comparison, copying and accessors.
 */
#include "c_AvaRecordImpl.h"

#include "KWdebug.h"
#include "c_RegisterTableProvider.h"

namespace kw {
namespace {

constexpr const char* kNoRecord = "FRecord is not Assigned";

// Raw bytes of two records of Size bytes; a nil record equals nothing.
bool SameBytes(const void* A, const void* B, std::size_t Size)
{
    return A != nullptr && B != nullptr && std::memcmp(A, B, Size) == 0;
}

}  // namespace

// --- TAvaRecord ----------------------------------------------------------------------------

void* TAvaRecord::RecordPointer()
{
    KW_ASSERT(FRecord != nullptr, kNoRecord);
    return FRecord;
}

void TAvaRecord::SetRecordPointer(void* Value)
{
    // Setting the current pointer again must do nothing: for an owned buffer the reset below would
    // free the very bytes the object goes on using.
    if (Value == FRecord) return;
    // Views of the old buffer would outlive it: they go before it does.
    DetachSubRecords();
    FOwnedRecord.reset();
    // FRecordSize is not touched here: whoever sets a buffer of another length has to set the size
    // first, as CreateOnBuffer does.
    FRecord = Value;
    if (FRecord != nullptr) AttachSubRecords();
}

bool TAvaRecord::Initialize()
{
    void* self = nullptr;
    if (FAILED(QueryInterface(IAvaRecord::iid, &self)) || self == nullptr) return false;
    ComPtr<IAvaRecord> record;
    record.Attach(static_cast<IAvaRecord*>(self));
    // Without a registry the lookup finds nothing: the record keeps its bytes.
    ComPtr<IRegisterTableProviderItem> item;
    FindTableItemByRecordType(record.get(), item);
    if (!item) return false;
    const TStdTBClass tableClass = item->TableClass();
    if (tableClass == nullptr) return false;
    // The assertion comes after the lookup, so a record kind without a table class ends quietly
    // above, with or without a buffer.
    KW_ASSERT(FRecord != nullptr, kNoRecord);
    if (FRecord == nullptr || tableClass->InitRecord == nullptr) return false;
    // The table's record length, cut to the buffer the object was given when it knows one.
    std::int32_t size = item->RecordLength();
    // A known buffer size wins when it is smaller or when the table gives none: table 1792 and
    // buffer 1000 give 1000, table 0 and buffer 16 give 16. With FRecordSize 0 the table's length
    // is taken as it is, so a borrowed buffer must be that long.
    if (FRecordSize > 0 && (size <= 0 || FRecordSize < size)) size = FRecordSize;
    if (size > 0) tableClass->InitRecord(FRecord, size);
    return false;
}

void TAvaRecord::AfterConstruction() { Initialize(); }

void TAvaRecord::BeforeDestruction()
{
    // The nested views go first, while the buffer they point into still exists.
    DetachSubRecords();
    TInterfacedSubjectObject::BeforeDestruction();
}

std::uint8_t* TAvaRecord::FieldBytes(std::size_t AOffset, std::size_t AWidth)
{
    auto* record = static_cast<std::uint8_t*>(RecordPointer());
    if (record == nullptr) return nullptr;
    // Size 0 means unknown and switches the check off. With size 16, offset 8 and width 8 just
    // fit, while offset 12 and width 8 end at 20 and give null.
    if (FRecordSize > 0 && AOffset + AWidth > static_cast<std::size_t>(FRecordSize)) return nullptr;
    return record + AOffset;
}

void TAvaRecord::CreateSized(std::int32_t ASize)
{
    FRecordSize = ASize;
    if (ASize > 0) {
        // The trailing parentheses zero-fill the buffer. FRecord is then set directly, because
        // SetRecordPointer would reset FOwnedRecord and free the new buffer.
        FOwnedRecord.reset(new std::uint8_t[static_cast<std::size_t>(ASize)]());
        FRecord = FOwnedRecord.get();
    }
    AttachSubRecords();
}

void TAvaRecord::CreateOnBuffer(void* ABuffer, std::int32_t ASize)
{
    // The size has to be set before SetRecordPointer, which attaches the nested views; FieldBytes
    // checks their place against it.
    FRecordSize = ASize;
    SetRecordPointer(ABuffer);
}

// --- TAvaWaeBetragRecord -------------------------------------------------------------------

const TAvaRecordClassInfo TAvaWaeBetragRecord::ClassInfo = AvaRecordClassInfo<TAvaWaeBetragRecord>("TAvaWaeBetragRecord");

bool TAvaWaeBetragRecord::IsEqual(const void* P1)
{
    return SameBytes(FieldBytes(0, sizeof(t_WaeBetrag)), P1, sizeof(t_WaeBetrag));
}

bool TAvaWaeBetragRecord::IsEqual(IAvaRecord* AData)
{
    void* other = OtherRecord<IAvaWaeBetragRecord>(AData);
    return other != nullptr && IsEqual(static_cast<const void*>(other));
}

void TAvaWaeBetragRecord::Assign(IAvaRecord* Value)
{
    const void* other = OtherRecord<IAvaWaeBetragRecord>(Value);
    std::uint8_t* own = other ? FieldBytes(0, sizeof(t_WaeBetrag)) : nullptr;
    // Copies in place, so the object keeps its buffer. The copy is skipped when both objects view
    // the same bytes, as memcpy does not allow overlap.
    if (own != nullptr && own != other) std::memcpy(own, other, sizeof(t_WaeBetrag));
}

t_WaeBetrag* TAvaWaeBetragRecord::RecordByRef() { return static_cast<t_WaeBetrag*>(RecordPointer()); }
double TAvaWaeBetragRecord::Betrag() { return ReadAt<double>(offsetof(t_WaeBetrag, Betrag)); }
std::int16_t TAvaWaeBetragRecord::IdWaehrung() { return ReadAt<std::int16_t>(offsetof(t_WaeBetrag, IdWaehrung)); }
void TAvaWaeBetragRecord::SetBetrag(double Value) { WriteAt(offsetof(t_WaeBetrag, Betrag), Value); }
void TAvaWaeBetragRecord::SetIdWaehrung(std::int16_t Value) { WriteAt(offsetof(t_WaeBetrag, IdWaehrung), Value); }

// --- TAvaCashDiscDaysRecord ----------------------------------------------------------------

const TAvaRecordClassInfo TAvaCashDiscDaysRecord::ClassInfo =
    AvaRecordClassInfo<TAvaCashDiscDaysRecord>("TAvaCashDiscDaysRecord");

bool TAvaCashDiscDaysRecord::IsEqual(const void* P1)
{
    // TypeOfDays and Days are the whole record.
    return SameBytes(FieldBytes(0, sizeof(TCashDiscDays)), P1, sizeof(TCashDiscDays));
}

bool TAvaCashDiscDaysRecord::IsEqual(IAvaRecord* AData)
{
    void* other = OtherRecord<IAvaCashDiscDaysRecord>(AData);
    return other != nullptr && IsEqual(static_cast<const void*>(other));
}

void TAvaCashDiscDaysRecord::Assign(IAvaRecord* Value)
{
    const void* other = OtherRecord<IAvaCashDiscDaysRecord>(Value);
    // With a Value of another kind the own buffer is not even asked for, so its assertion stays
    // quiet.
    std::uint8_t* own = other ? FieldBytes(0, sizeof(TCashDiscDays)) : nullptr;
    if (own != nullptr && own != other) std::memcpy(own, other, sizeof(TCashDiscDays));
}

std::int32_t TAvaCashDiscDaysRecord::Days() { return ReadAt<std::int32_t>(offsetof(TCashDiscDays, Days)); }
TCashDiscDays* TAvaCashDiscDaysRecord::RecordByRef() { return static_cast<TCashDiscDays*>(RecordPointer()); }
TCashDiscDaysTypeOfDays TAvaCashDiscDaysRecord::TypeOfDays()
{
    return ReadAt<TCashDiscDaysTypeOfDays>(offsetof(TCashDiscDays, TypeOfDays));
}
void TAvaCashDiscDaysRecord::SetDays(std::int32_t Value) { WriteAt(offsetof(TCashDiscDays, Days), Value); }
void TAvaCashDiscDaysRecord::SetTypeOfDays(TCashDiscDaysTypeOfDays Value)
{
    WriteAt(offsetof(TCashDiscDays, TypeOfDays), Value);
}

// --- TAvaCashDiscountRecord ----------------------------------------------------------------

const TAvaRecordClassInfo TAvaCashDiscountRecord::ClassInfo =
    AvaRecordClassInfo<TAvaCashDiscountRecord>("TAvaCashDiscountRecord");

namespace {

// The percent and date of two cash discounts: the percent compared as numbers.
bool SamePercentAndDate(const std::uint8_t* A, const std::uint8_t* B)
{
    if (A == nullptr || B == nullptr) return false;
    le<double> pa, pb;
    le<std::int32_t> da, db;
    std::memcpy(&pa, A + offsetof(TCashDiscount, DiscountPcnt), sizeof pa);
    std::memcpy(&pb, B + offsetof(TCashDiscount, DiscountPcnt), sizeof pb);
    std::memcpy(&da, A + offsetof(TCashDiscount, CashDiscDate), sizeof da);
    std::memcpy(&db, B + offsetof(TCashDiscount, CashDiscDate), sizeof db);
    // As numbers, 0.0 equals -0.0, and a NaN percent makes a record unequal even to itself.
    return pa.get() == pb.get() && da.get() == db.get();
}

}  // namespace

bool TAvaCashDiscountRecord::IsEqual(const void* P1)
{
    const std::uint8_t* own = FieldBytes(0, sizeof(TCashDiscount));
    const auto* other = static_cast<const std::uint8_t*>(P1);
    // SamePercentAndDate has to come first: it turns null pointers away before offsets are added
    // to them.
    return SamePercentAndDate(own, other) &&
           SameBytes(own + offsetof(TCashDiscount, CashDiscDays), other + offsetof(TCashDiscount, CashDiscDays),
                     sizeof(TCashDiscDays));
}

bool TAvaCashDiscountRecord::IsEqual(IAvaRecord* AData)
{
    const ComPtr<IAvaCashDiscountRecord> other = ComPtr<IAvaRecord>(AData).As<IAvaCashDiscountRecord>();
    if (!other) return false;
    if (!SamePercentAndDate(FieldBytes(0, sizeof(TCashDiscount)), reinterpret_cast<const std::uint8_t*>(other->RecordByRef())))
        return false;
    const ComPtr<IAvaCashDiscDaysRecord> otherDays = other->CashDiscDays();
    // The days are compared through their views, so a record that has no view of its own days
    // equals nothing.
    return FCashDiscDays && FCashDiscDays->IsEqual(otherDays.get());
}

void TAvaCashDiscountRecord::Assign(IAvaRecord* Value)
{
    const void* other = OtherRecord<IAvaCashDiscountRecord>(Value);
    std::uint8_t* own = other ? FieldBytes(0, sizeof(TCashDiscount)) : nullptr;
    // The nested days are part of these bytes; FCashDiscDays views them in place and shows the new
    // values without being rebuilt.
    if (own != nullptr && own != other) std::memcpy(own, other, sizeof(TCashDiscount));
}

std::int32_t TAvaCashDiscountRecord::CashDiscDate()
{
    return ReadAt<std::int32_t>(offsetof(TCashDiscount, CashDiscDate));
}
ComPtr<IAvaCashDiscDaysRecord> TAvaCashDiscountRecord::CashDiscDays() { return FCashDiscDays; }
double TAvaCashDiscountRecord::DiscountPcnt() { return ReadAt<double>(offsetof(TCashDiscount, DiscountPcnt)); }
TCashDiscount* TAvaCashDiscountRecord::RecordByRef() { return static_cast<TCashDiscount*>(RecordPointer()); }
void TAvaCashDiscountRecord::SetCashDiscDate(std::int32_t Value)
{
    WriteAt(offsetof(TCashDiscount, CashDiscDate), Value);
}
void TAvaCashDiscountRecord::SetCashDiscDays(IAvaCashDiscDaysRecord* Value)
{
    // Copies the values into the own view and does not keep Value, since FCashDiscDays must go on
    // pointing into this buffer.
    if (FCashDiscDays) FCashDiscDays->Assign(Value);
}
void TAvaCashDiscountRecord::SetDiscountPcnt(double Value) { WriteAt(offsetof(TCashDiscount, DiscountPcnt), Value); }

void TAvaCashDiscountRecord::AttachSubRecords()
{
    TAvaRecordImpl::AttachSubRecords();
    FCashDiscDays = nullptr;
    // An object without a buffer is a valid state here; FieldBytes would fail the assertion for
    // it.
    if (!HasRecord()) return;
    std::uint8_t* days = FieldBytes(offsetof(TCashDiscount, CashDiscDays), sizeof(TCashDiscDays));
    if (days != nullptr)
        FCashDiscDays = TAvaRecordFactory<TAvaCashDiscDaysRecord>::Create(days, sizeof(TCashDiscDays));
}

void TAvaCashDiscountRecord::DetachSubRecords()
{
    FCashDiscDays = nullptr;
    TAvaRecordImpl::DetachSubRecords();
}

}  // namespace kw
