/*
 * Turns a slot number into a call through the member table and a failed call into an
 * EGXmlToolboxError, so that readers built on GXmlGet handle values only.
 */
#include "gaeb/GXmlSlotCall.h"

#include "BuildProfile.h"
#include "Format.h"

namespace kw {
namespace {

// Stand-in texts; the toolbox's own error information is not read.
constexpr const char* kNoToolboxObject = "GAEB XML toolbox: no object for the member at slot %d";
constexpr const char* kNoMemberAtSlot = "GAEB XML toolbox: no member at slot %d";
constexpr const char* kMemberFailed = "GAEB XML toolbox: the member at slot %d failed (%s)";

std::string HexCode(HRESULT hr)
{
    static const char digits[] = "0123456789ABCDEF";
    const auto v = static_cast<std::uint32_t>(hr);
    std::string s = "0x";
    for (int shift = 28; shift >= 0; shift -= 4) s += digits[(v >> shift) & 15];
    return s;
}

}  // namespace

std::u16string GXmlTakeText(BSTR Raw)
{
    // The length comes from SysStringLen, so a text with embedded zero characters is copied whole;
    // NULL takes the empty literal with length 0.
    const std::u16string text(Raw ? Raw : u"", Raw ? SysStringLen(Raw) : 0);
    SysFreeString(Raw);
    return ProfileText(text);
}

void GXmlInvoke(IGXmlDispatch* Obj, int Slot, void* Out)
{
    if (!Obj) throw EGXmlToolboxError(Format(kNoToolboxObject, {Slot}), E_POINTER);
    if (Slot < kGXmlFirstMemberSlot || Slot > kGXmlLastMemberSlot)
        throw EGXmlToolboxError(Format(kNoMemberAtSlot, {Slot}), E_INVALIDARG);
    // Slot 7 is entry 0 and slot 127 entry 120; the range check above keeps the index inside the
    // table.
    const HRESULT hr = (Obj->*kGXmlMembers[Slot - kGXmlFirstMemberSlot])(Out);
    if (FAILED(hr)) throw EGXmlToolboxError(Format(kMemberFailed, {Slot, HexCode(hr)}), hr);
}

}  // namespace kw
