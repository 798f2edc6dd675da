// Record objects: a counted interface in front of one fixed-length record buffer, which the
// object owns or views, with the defaults of the table that stores that kind of record. The
// base TAvaRecord, the way every record class is built, and the small records embedded in
// table records (an amount, a cash discount and its days rule). An object and the buffer it
// views belong to one thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <type_traits>

#include "AvaRecordIntf.h"
#include "StdTbServices.h"
#include "c_KwAvaClasses.h"

namespace kw {

template <class T>
struct TAvaRecordFactory;

// The base of every record object. It implements the record side of IAvaRecord; the
// interface itself comes with TAvaRecordImpl below, so that a record class names its own
// record interface once. Objects are made only through TAvaRecordFactory.
class TAvaRecord : public TInterfacedSubjectObject {
public:
    // The record buffer. Without one the assertion "FRecord is not Assigned" fails and nil
    // comes back.
    void* RecordPointer();
    // Takes Value as the record buffer. Nothing happens when it is the current one; otherwise
    // the sub-record views of the old buffer go, an owned buffer is freed (the object stops
    // owning), Value is taken (it stays the caller's) and, unless it is nil, the sub-record
    // views are attached over it. The record size stays as it was.
    void SetRecordPointer(void* Value);
    // The size given at creation (0 when none was given).
    std::int32_t RecordSize() const { return FRecordSize; }
    // True when the object has a buffer (no assertion).
    bool HasRecord() const { return FRecord != nullptr; }
    // True while the object frees its buffer itself.
    bool OwnsRecord() const { return FOwnedRecord != nullptr; }

    // Comparing and copying belong to the record class: each asks the other object for its
    // own record interface first; another kind compares unequal and assigns nothing.
    virtual bool IsEqual(const void* P1) = 0;
    virtual bool IsEqual(IAvaRecord* AData) = 0;
    virtual void Assign(IAvaRecord* Value) = 0;
    // Fills the buffer with the initial values of the table that stores this kind of record
    // (the registry's entry for the object; its table class's InitRecord). Nothing without a
    // registry, an entry or a table class; with a table class but no buffer the assertion
    // "FRecord is not Assigned" fails and nothing is written. Always false.
    virtual bool Initialize();

protected:
    TAvaRecord() = default;
    ~TAvaRecord() override = default;

    // A descendant makes the views of its sub-records here, over the current buffer (which may
    // be nil), and lets them go in DetachSubRecords.
    virtual void AttachSubRecords() {}
    virtual void DetachSubRecords() {}
    // Ends every construction: Initialize.
    virtual void AfterConstruction();
    // Lets go of the sub-record views, then the observers hear of the end.
    void BeforeDestruction() override;

    // The bytes of the field at AOffset of AWidth bytes: nil when the buffer is shorter than
    // the field (a record size of 0, as a view made without one has, counts as long enough);
    // without a buffer the assertion "FRecord is not Assigned" fails and nil comes back.
    std::uint8_t* FieldBytes(std::size_t AOffset, std::size_t AWidth);
    // Reads and writes of a number (or a one-byte enumeration) stored little-endian at AOffset;
    // a field that FieldBytes does not give reads as 0 and is not written.
    template <class T>
    T ReadAt(std::size_t AOffset);
    template <class T>
    void WriteAt(std::size_t AOffset, T AValue);
    // The record of another object when it offers interface Intf and has a buffer; nil otherwise.
    template <class Intf>
    static void* OtherRecord(IAvaRecord* AData);

private:
    template <class T>
    friend struct TAvaRecordFactory;

    // The creation modes, run on the complete object.
    void CreateSized(std::int32_t ASize);
    void CreateOnBuffer(void* ABuffer, std::int32_t ASize);

    std::int32_t FRecordSize = 0;
    void* FRecord = nullptr;
    std::unique_ptr<std::uint8_t[]> FOwnedRecord;  // set while the object owns FRecord
};

// The interface side of a record class: Intf (an extension of IAvaRecord) answered from the
// object, its IAvaRecord slots served by Base (TAvaRecord or a record class built on it). A
// record class derives from TAvaRecordImpl<its interface> and implements IsEqual, Assign and
// its own slots.
template <class Intf, class Base = TAvaRecord>
class TAvaRecordImpl : public Base, public Intf {
    static_assert(std::is_base_of_v<IAvaRecord, Intf> && std::is_base_of_v<TAvaRecord, Base>);

public:
    HRESULT QueryInterface(const GUID& riid, void** obj) override
    {
        if (obj != nullptr && (SameGuid(riid, Intf::iid) || SameGuid(riid, IAvaRecord::iid))) {
            Intf* self = this;
            *obj = SameGuid(riid, Intf::iid) ? static_cast<void*>(self) : static_cast<IAvaRecord*>(self);
            AddRef();
            return S_OK;
        }
        return Base::QueryInterface(riid, obj);
    }
    uint32_t AddRef() override { return Base::AddRef(); }
    uint32_t Release() override { return Base::Release(); }
    void* RecordPointer() override { return Base::RecordPointer(); }
    std::int32_t RecordSize() override { return Base::RecordSize(); }
    bool Initialize() override { return Base::Initialize(); }

protected:
    TAvaRecordImpl() = default;
};

// Making record objects. A constructor cannot reach a descendant's virtual steps, so every
// record object is built in two phases: the class's constructor only sets up its members;
// then, on the complete object, the creation mode takes or allocates the buffer and attaches
// the sub-record views (AttachSubRecords), and AfterConstruction runs Initialize. The object
// is held by a reference throughout, so the registry lookup of Initialize may take and drop
// references to it.
//
// A record class T states what its parameterless Create makes with
//     static constexpr std::int32_t kDefaultRecordSize = <bytes>;  // 0: no buffer
// and has one class record, defined in its source:
//     const TAvaRecordClassInfo T::ClassInfo = AvaRecordClassInfo<T>("T");
// &T::ClassInfo is the class's TAvaRecordClass for the registries and CoCreateAvaRecord.
template <class T>
struct TAvaRecordFactory {
    // Create: T's own buffer of kDefaultRecordSize zero bytes, or none for 0.
    static ComPtr<T> Create() { return Create(T::kDefaultRecordSize); }
    // Create(ASize): a zero-filled buffer of its own when ASize > 0, none otherwise; the
    // sub-record views are attached in both cases.
    static ComPtr<T> Create(std::int32_t ASize)
    {
        return Build([ASize](TAvaRecord& r) { r.CreateSized(ASize); });
    }
    // Create(ABuffer, ASize): a view of the caller's buffer, which the object neither copies
    // nor frees; the views are attached unless ABuffer is nil. Initialize writes the table's
    // defaults into that buffer: build the object first, then copy data in.
    static ComPtr<T> Create(void* ABuffer, std::int32_t ASize)
    {
        return Build([ABuffer, ASize](TAvaRecord& r) { r.CreateOnBuffer(ABuffer, ASize); });
    }

private:
    template <class Mode>
    static ComPtr<T> Build(Mode AMode)
    {
        ComPtr<T> object(new T());
        TAvaRecord& record = *object;
        AMode(record);
        record.AfterConstruction();
        return object;
    }
};

// The class record of record class T (see TAvaRecordFactory).
template <class T>
constexpr TAvaRecordClassInfo AvaRecordClassInfo(const char* AClassName)
{
    return TAvaRecordClassInfo{
        AClassName,
        [](void* ABuffer, std::int32_t ASize) -> ComPtr<IAvaRecord> { return TAvaRecordFactory<T>::Create(ABuffer, ASize); },
        [](std::int32_t ASize) -> ComPtr<IAvaRecord> { return TAvaRecordFactory<T>::Create(ASize); },
        []() -> ComPtr<IAvaRecord> { return TAvaRecordFactory<T>::Create(); },
    };
}

// --- the embedded records ----------------------------------------------------------------

// An amount with its currency (t_WaeBetrag). Equal means all 10 bytes equal, so -0.0 and 0.0
// differ. Assign copies the 10 bytes and tells no observer.
class TAvaWaeBetragRecord final : public TAvaRecordImpl<IAvaWaeBetragRecord> {
public:
    static const TAvaRecordClassInfo ClassInfo;
    static constexpr std::int32_t kDefaultRecordSize = sizeof(t_WaeBetrag);

    bool IsEqual(const void* P1) override;
    bool IsEqual(IAvaRecord* AData) override;
    void Assign(IAvaRecord* Value) override;

    t_WaeBetrag* RecordByRef() override;
    double Betrag() override;
    std::int16_t IdWaehrung() override;
    void SetBetrag(double Value) override;
    void SetIdWaehrung(std::int16_t Value) override;
};

// The days rule of a cash discount (TCashDiscDays). Equal means TypeOfDays and Days equal.
// Assign copies the 5 bytes and tells no observer.
class TAvaCashDiscDaysRecord final : public TAvaRecordImpl<IAvaCashDiscDaysRecord> {
public:
    static const TAvaRecordClassInfo ClassInfo;
    static constexpr std::int32_t kDefaultRecordSize = sizeof(TCashDiscDays);

    bool IsEqual(const void* P1) override;
    bool IsEqual(IAvaRecord* AData) override;
    void Assign(IAvaRecord* Value) override;

    std::int32_t Days() override;
    TCashDiscDays* RecordByRef() override;
    TCashDiscDaysTypeOfDays TypeOfDays() override;
    void SetDays(std::int32_t Value) override;
    void SetTypeOfDays(TCashDiscDaysTypeOfDays Value) override;
};

// A cash discount (TCashDiscount) with a view of its days rule (bytes 12 to 16), made
// whenever the buffer is set. Equal means DiscountPcnt equal as numbers, CashDiscDate equal and
// the days rules equal. Assign copies the 17 bytes and tells no observer.
class TAvaCashDiscountRecord final : public TAvaRecordImpl<IAvaCashDiscountRecord> {
public:
    static const TAvaRecordClassInfo ClassInfo;
    static constexpr std::int32_t kDefaultRecordSize = sizeof(TCashDiscount);

    bool IsEqual(const void* P1) override;
    bool IsEqual(IAvaRecord* AData) override;
    void Assign(IAvaRecord* Value) override;

    std::int32_t CashDiscDate() override;
    ComPtr<IAvaCashDiscDaysRecord> CashDiscDays() override;
    double DiscountPcnt() override;
    TCashDiscount* RecordByRef() override;
    void SetCashDiscDate(std::int32_t Value) override;
    void SetCashDiscDays(IAvaCashDiscDaysRecord* Value) override;
    void SetDiscountPcnt(double Value) override;

protected:
    // The days view over bytes 12 to 16; none without a buffer.
    void AttachSubRecords() override;
    void DetachSubRecords() override;

private:
    ComPtr<IAvaCashDiscDaysRecord> FCashDiscDays;
};

// --- template members --------------------------------------------------------------------

template <class T>
T TAvaRecord::ReadAt(std::size_t AOffset)
{
    const std::uint8_t* p = FieldBytes(AOffset, sizeof(T));
    if (p == nullptr) return T{};
    if constexpr (std::is_enum_v<T>) {
        static_assert(sizeof(T) == 1, "enumerations are stored in one byte");
        return static_cast<T>(*p);
    } else {
        le<T> v;
        std::memcpy(&v, p, sizeof v);
        return v.get();
    }
}

template <class T>
void TAvaRecord::WriteAt(std::size_t AOffset, T AValue)
{
    std::uint8_t* p = FieldBytes(AOffset, sizeof(T));
    if (p == nullptr) return;
    if constexpr (std::is_enum_v<T>) {
        static_assert(sizeof(T) == 1, "enumerations are stored in one byte");
        *p = static_cast<std::uint8_t>(AValue);
    } else {
        const le<T> v(AValue);
        std::memcpy(p, &v, sizeof v);
    }
}

template <class Intf>
void* TAvaRecord::OtherRecord(IAvaRecord* AData)
{
    const ComPtr<Intf> other = ComPtr<IAvaRecord>(AData).As<Intf>();
    return other ? static_cast<void*>(other->RecordByRef()) : nullptr;
}

}  // namespace kw
