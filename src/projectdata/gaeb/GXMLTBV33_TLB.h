// The interfaces of the outside GAEB XML toolbox (GAEB DA XML 3.2) that the XML brokers read.
// The embedding program hands a toolbox object in as the data of a value object; nothing in
// the framework creates one. All are dual interfaces: IUnknown (0-2), IDispatch (3-6), then
// the members from slot 7 on. Each member returns an HRESULT and delivers its value through a
// trailing out pointer (a BSTR, a 32-bit integer, a Double or an interface); which member sits
// at which slot stands with the broker that reads it. The toolbox's threading is its own; the
// brokers call it on the thread that loads.
#pragma once

#include <cstdint>
#include <iterator>

#include "DispatchIntf.h"
#include "Interfaces.h"

namespace kw {

// The member slots the interfaces declare.
inline constexpr int kGXmlFirstMemberSlot = 7;
inline constexpr int kGXmlLastMemberSlot = 127;

// X(slot) for every member slot, in slot order.
#define KW_GXML_MEMBER_SLOTS(X) \
    X(7) X(8) X(9) X(10) X(11) X(12) X(13) X(14) X(15) X(16) X(17) X(18) \
    X(19) X(20) X(21) X(22) X(23) X(24) X(25) X(26) X(27) X(28) X(29) X(30) \
    X(31) X(32) X(33) X(34) X(35) X(36) X(37) X(38) X(39) X(40) X(41) X(42) \
    X(43) X(44) X(45) X(46) X(47) X(48) X(49) X(50) X(51) X(52) X(53) X(54) \
    X(55) X(56) X(57) X(58) X(59) X(60) X(61) X(62) X(63) X(64) X(65) X(66) \
    X(67) X(68) X(69) X(70) X(71) X(72) X(73) X(74) X(75) X(76) X(77) X(78) \
    X(79) X(80) X(81) X(82) X(83) X(84) X(85) X(86) X(87) X(88) X(89) X(90) \
    X(91) X(92) X(93) X(94) X(95) X(96) X(97) X(98) X(99) X(100) X(101) X(102) \
    X(103) X(104) X(105) X(106) X(107) X(108) X(109) X(110) X(111) X(112) X(113) X(114) \
    X(115) X(116) X(117) X(118) X(119) X(120) X(121) X(122) X(123) X(124) X(125) X(126) \
    X(127)

// The members of every toolbox interface: slot n is MemberN. The out pointer points at the
// caller's variable of the member's type; an interface or a BSTR delivered through it belongs
// to the caller.
struct IGXmlDispatch : IDispatch {
#define KW_GXML_DECLARE_MEMBER_(n) virtual HRESULT Member##n(void* Out) = 0;
    KW_GXML_MEMBER_SLOTS(KW_GXML_DECLARE_MEMBER_)
#undef KW_GXML_DECLARE_MEMBER_

protected:
    ~IGXmlDispatch() = default;
};

// The members by slot: entry slot - kGXmlFirstMemberSlot calls the member at that slot.
using TGXmlMember = HRESULT (IGXmlDispatch::*)(void*);
#define KW_GXML_MEMBER_POINTER_(n) &IGXmlDispatch::Member##n,
inline constexpr TGXmlMember kGXmlMembers[] = {KW_GXML_MEMBER_SLOTS(KW_GXML_MEMBER_POINTER_)};
#undef KW_GXML_MEMBER_POINTER_
static_assert(std::size(kGXmlMembers) == kGXmlLastMemberSlot - kGXmlFirstMemberSlot + 1);

// For an implementation of the toolbox (the reference toolbox, test fakes): the IDispatch
// members, which no caller uses, answer E_NOTIMPL.
#define KW_GXML_IMPLEMENT_NO_DISPATCH \
    HRESULT GetTypeInfoCount(uint32_t*) override { return E_NOTIMPL; } \
    HRESULT GetTypeInfo(uint32_t, uint32_t, void**) override { return E_NOTIMPL; } \
    HRESULT GetIDsOfNames(const GUID&, OLECHAR**, uint32_t, uint32_t, int32_t*) override { return E_NOTIMPL; } \
    HRESULT Invoke(int32_t, const GUID&, uint32_t, uint16_t, void*, VARIANT*, void*, uint32_t*) override \
    { \
        return E_NOTIMPL; \
    }

// For an implementation of the toolbox (the reference toolbox, test fakes): declares every
// member slot as a call of Answer(slot, Out), a member of the implementing class.
#define KW_GXML_IMPLEMENT_MEMBER_(n) \
    HRESULT Member##n(void* Out) override { return Answer(n, Out); }
#define KW_GXML_IMPLEMENT_MEMBERS KW_GXML_MEMBER_SLOTS(KW_GXML_IMPLEMENT_MEMBER_)

// The interfaces, IID {330000xx-75F1-11D3-A2D7-00500448294A} with xx as in the toolbox.
struct IPrjInfo : IGXmlDispatch {
    static constexpr GUID iid = MakeGuid("{33000003-75F1-11D3-A2D7-00500448294A}");

protected:
    ~IPrjInfo() = default;
};

struct IAwardInfo : IGXmlDispatch {
    static constexpr GUID iid = MakeGuid("{33000006-75F1-11D3-A2D7-00500448294A}");

protected:
    ~IAwardInfo() = default;
};

struct ICOInfo : IGXmlDispatch {
    static constexpr GUID iid = MakeGuid("{33000007-75F1-11D3-A2D7-00500448294A}");

protected:
    ~ICOInfo() = default;
};

struct IMaintInfo : IGXmlDispatch {
    static constexpr GUID iid = MakeGuid("{33000008-75F1-11D3-A2D7-00500448294A}");

protected:
    ~IMaintInfo() = default;
};

struct IMastAgrInfo : IGXmlDispatch {
    static constexpr GUID iid = MakeGuid("{33000009-75F1-11D3-A2D7-00500448294A}");

protected:
    ~IMastAgrInfo() = default;
};

struct IAddText : IGXmlDispatch {
    static constexpr GUID iid = MakeGuid("{33000013-75F1-11D3-A2D7-00500448294A}");

protected:
    ~IAddText() = default;
};

struct IOWN : IGXmlDispatch {
    static constexpr GUID iid = MakeGuid("{33000014-75F1-11D3-A2D7-00500448294A}");

protected:
    ~IOWN() = default;
};

struct IAddress : IGXmlDispatch {
    static constexpr GUID iid = MakeGuid("{33000015-75F1-11D3-A2D7-00500448294A}");

protected:
    ~IAddress() = default;
};

struct IBank : IGXmlDispatch {
    static constexpr GUID iid = MakeGuid("{33000016-75F1-11D3-A2D7-00500448294A}");

protected:
    ~IBank() = default;
};

struct ICtlgAssign : IGXmlDispatch {
    static constexpr GUID iid = MakeGuid("{33000017-75F1-11D3-A2D7-00500448294A}");

protected:
    ~ICtlgAssign() = default;
};

struct ICTR : IGXmlDispatch {
    static constexpr GUID iid = MakeGuid("{33000020-75F1-11D3-A2D7-00500448294A}");

protected:
    ~ICTR() = default;
};

struct IInsAs : IGXmlDispatch {
    static constexpr GUID iid = MakeGuid("{33000021-75F1-11D3-A2D7-00500448294A}");

protected:
    ~IInsAs() = default;
};

struct ITotals : IGXmlDispatch {
    static constexpr GUID iid = MakeGuid("{33000024-75F1-11D3-A2D7-00500448294A}");

protected:
    ~ITotals() = default;
};

struct IBoQInfo : IGXmlDispatch {
    static constexpr GUID iid = MakeGuid("{33000030-75F1-11D3-A2D7-00500448294A}");

protected:
    ~IBoQInfo() = default;
};

struct IBoQBkdn : IGXmlDispatch {
    static constexpr GUID iid = MakeGuid("{33000031-75F1-11D3-A2D7-00500448294A}");

protected:
    ~IBoQBkdn() = default;
};

struct ICostType : IGXmlDispatch {
    static constexpr GUID iid = MakeGuid("{33000033-75F1-11D3-A2D7-00500448294A}");

protected:
    ~ICostType() = default;
};

struct ILblUPComp : IGXmlDispatch {
    static constexpr GUID iid = MakeGuid("{33000034-75F1-11D3-A2D7-00500448294A}");

protected:
    ~ILblUPComp() = default;
};

struct ICtlg : IGXmlDispatch {
    static constexpr GUID iid = MakeGuid("{33000088-75F1-11D3-A2D7-00500448294A}");

protected:
    ~ICtlg() = default;
};

struct ICashDiscDays : IGXmlDispatch {
    static constexpr GUID iid = MakeGuid("{33000089-75F1-11D3-A2D7-00500448294A}");

protected:
    ~ICashDiscDays() = default;
};

struct ICashDiscount : IGXmlDispatch {
    static constexpr GUID iid = MakeGuid("{33000090-75F1-11D3-A2D7-00500448294A}");

protected:
    ~ICashDiscount() = default;
};

struct IQtyDetermInfo : IGXmlDispatch {
    static constexpr GUID iid = MakeGuid("{33000117-75F1-11D3-A2D7-00500448294A}");

protected:
    ~IQtyDetermInfo() = default;
};

struct IBoQQD : IGXmlDispatch {
    static constexpr GUID iid = MakeGuid("{33000118-75F1-11D3-A2D7-00500448294A}");

protected:
    ~IBoQQD() = default;
};

}  // namespace kw
