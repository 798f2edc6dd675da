// Reading a member of the GAEB XML toolbox by its slot: the one typed caller that turns the
// member's HRESULT and trailing out value into a result or an exception, and the two shapes
// the brokers rely on, the emptiness member two slots after a value and the list cursor. Runs
// on the thread that loads; the toolbox object is borrowed.
#pragma once

#include <cstdint>
#include <string>

#include "Exception.h"
#include "Interfaces.h"
#include "gaeb/GXMLTBV33_TLB.h"

namespace kw {

// A toolbox member answered with a negative HRESULT; ErrorCode is that HRESULT.
class EGXmlToolboxError : public Exception {
public:
    EGXmlToolboxError(std::string message, HRESULT errorCode) : Exception(std::move(message)), errorCode_(errorCode) {}
    HRESULT ErrorCode() const { return errorCode_; }

private:
    HRESULT errorCode_;
};

// The value types of toolbox members and what their out pointer holds.
template <class T>
struct TGXmlValue;
template <> struct TGXmlValue<std::int32_t> { using Raw = std::int32_t; };
template <> struct TGXmlValue<double> { using Raw = double; };
template <> struct TGXmlValue<std::u16string> { using Raw = BSTR; };             // a text, freed here
template <> struct TGXmlValue<ComPtr<IGXmlDispatch>> { using Raw = IGXmlDispatch*; };  // a sub-object, owned

// The text of a BSTR a member delivered (NULL gives ""), freed here; it enters as the profile
// in force takes wider texts (ProfileText).
std::u16string GXmlTakeText(BSTR Raw);

// Calls the member at Slot of Obj. Raises EGXmlToolboxError with the member's HRESULT when it
// is negative, with E_POINTER for no object and E_INVALIDARG for a slot outside 7 to 127.
void GXmlInvoke(IGXmlDispatch* Obj, int Slot, void* Out);

// The value the member at Slot delivers: std::int32_t, double, std::u16string (a BSTR; NULL
// gives "") or ComPtr<IGXmlDispatch>. Raises as GXmlInvoke.
template <class T>
T GXmlGet(IGXmlDispatch* Obj, int Slot)
{
    typename TGXmlValue<T>::Raw raw{};
    GXmlInvoke(Obj, Slot, &raw);
    if constexpr (std::is_same_v<T, std::u16string>) {
        return GXmlTakeText(raw);
    } else if constexpr (std::is_same_v<T, ComPtr<IGXmlDispatch>>) {
        ComPtr<IGXmlDispatch> object;
        object.Attach(raw);
        return object;
    } else {
        return raw;
    }
}

// The slots of the shapes every toolbox interface shares.
inline constexpr int kGXmlEmptinessDistance = 2;  // emptiness of the value at slot n: slot n + 2
inline constexpr int kGXmlCountSlot = 7;          // number of elements (also of a sub-object)
inline constexpr int kGXmlFirstSlot = 9;          // cursor to the first element
inline constexpr int kGXmlNextSlot = 10;          // cursor to the next element

// The emptiness of the element whose value sits at ValueSlot: 1 when the element is absent
// from the document, 0 when present (brokers read the raw value).
inline std::int32_t GXmlEmptiness(IGXmlDispatch* Obj, int ValueSlot)
{
    return GXmlGet<std::int32_t>(Obj, ValueSlot + kGXmlEmptinessDistance);
}

// The cursor of a list: the element count, and the moves to the first and the next element,
// true while an element is current (the member delivers 1).
inline std::int32_t GXmlCount(IGXmlDispatch* Obj) { return GXmlGet<std::int32_t>(Obj, kGXmlCountSlot); }
inline bool GXmlFirst(IGXmlDispatch* Obj) { return GXmlGet<std::int32_t>(Obj, kGXmlFirstSlot) == 1; }
inline bool GXmlNext(IGXmlDispatch* Obj) { return GXmlGet<std::int32_t>(Obj, kGXmlNextSlot) == 1; }

}  // namespace kw
