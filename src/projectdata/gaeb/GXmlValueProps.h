// The conventions every GAEB exchange value object follows, written once: a value object's
// accessors stand in one table, X(Name, Kind, Type, Arg), listed in the order of the methods of
// its interface (all getters, then all setters, each by the upper-cased name, so '_' sorts
// after the letters). The same table declares the interface, the fields, the companions and the
// standard setters; the order is checked when the table is compiled. Compile-time only.
//
// Kinds (Arg in brackets):
//   TEXT   a UTF-8 text with a companion Name_Empty [capacity in characters]
//   TEXT0  the same without a companion
//   VALUE  a number, flag or code with a companion [-]
//   VALUE0 the same without a companion
//   EMPTY  a companion: "the element is absent", True after Create [-]
//   LIST   a read-only list made on its first read as Type [1: it receives the owner's Data]
//   OWN    a value whose storage and setter the class writes itself [-]
//   RO     a read-only value the class writes itself [-]
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

#include "Format.h"
#include "gaeb/c_AvaCommonDataMapper.h"

namespace kw {

// The parameter type of a setter of a value of type T.
template <class T>
struct TGXmlSetArg {
    using Param = T;
};
template <>
struct TGXmlSetArg<std::string> {
    using Param = const std::string&;
};

// --- interface declarations ---------------------------------------------------------------

#define KW_GXML_DECL_GET_TEXT(Name, Type) virtual std::string Get##Name() = 0;
#define KW_GXML_DECL_GET_TEXT0(Name, Type) virtual std::string Get##Name() = 0;
#define KW_GXML_DECL_GET_VALUE(Name, Type) virtual Type Get##Name() = 0;
#define KW_GXML_DECL_GET_VALUE0(Name, Type) virtual Type Get##Name() = 0;
#define KW_GXML_DECL_GET_EMPTY(Name, Type) virtual bool Get##Name() = 0;
#define KW_GXML_DECL_GET_LIST(Name, Type) virtual ::kw::ComPtr<::kw::IAvaInterfaceList> Get##Name() = 0;
#define KW_GXML_DECL_GET_OWN(Name, Type) virtual Type Get##Name() = 0;
#define KW_GXML_DECL_GET_RO(Name, Type) virtual Type Get##Name() = 0;
#define KW_GXML_DECL_GET(Name, Kind, Type, Arg) KW_GXML_DECL_GET_##Kind(Name, Type)

#define KW_GXML_DECL_SET_TEXT(Name, Type) virtual void Set##Name(const std::string& Value) = 0;
#define KW_GXML_DECL_SET_TEXT0(Name, Type) virtual void Set##Name(const std::string& Value) = 0;
#define KW_GXML_DECL_SET_VALUE(Name, Type) virtual void Set##Name(Type Value) = 0;
#define KW_GXML_DECL_SET_VALUE0(Name, Type) virtual void Set##Name(Type Value) = 0;
#define KW_GXML_DECL_SET_EMPTY(Name, Type) virtual void Set##Name(bool Value) = 0;
#define KW_GXML_DECL_SET_LIST(Name, Type)
#define KW_GXML_DECL_SET_OWN(Name, Type) virtual void Set##Name(typename ::kw::TGXmlSetArg<Type>::Param Value) = 0;
#define KW_GXML_DECL_SET_RO(Name, Type)
#define KW_GXML_DECL_SET(Name, Kind, Type, Arg) KW_GXML_DECL_SET_##Kind(Name, Type)

// The accessor names in slot order, for the order check and for tests.
#define KW_GXML_NAME_GET(Name, Kind, Type, Arg) std::string_view(#Name),
#define KW_GXML_NAME_SET_TEXT(Name) std::string_view(#Name),
#define KW_GXML_NAME_SET_TEXT0(Name) std::string_view(#Name),
#define KW_GXML_NAME_SET_VALUE(Name) std::string_view(#Name),
#define KW_GXML_NAME_SET_VALUE0(Name) std::string_view(#Name),
#define KW_GXML_NAME_SET_EMPTY(Name) std::string_view(#Name),
#define KW_GXML_NAME_SET_LIST(Name)
#define KW_GXML_NAME_SET_OWN(Name) std::string_view(#Name),
#define KW_GXML_NAME_SET_RO(Name)
#define KW_GXML_NAME_SET(Name, Kind, Type, Arg) KW_GXML_NAME_SET_##Kind(Name)

// Declares the interface Intf with identifier Guid over the accessor table Table, and
// Intf##Getters / Intf##Setters, the accessor names in slot order (getters from slot 3).
#define KW_GXML_INTERFACE(Intf, Guid, Table)                                                          \
    struct Intf : ::kw::IInterface {                                                                  \
        static constexpr GUID iid = ::kw::MakeGuid(Guid);                                       \
        Table(KW_GXML_DECL_GET) Table(KW_GXML_DECL_SET) protected : ~Intf() = default;                \
    };                                                                                                \
    inline constexpr std::string_view Intf##Getters[] = {Table(KW_GXML_NAME_GET)};                    \
    /* ends with an empty name, so that a table without setters gives an array too */              \
    inline constexpr std::string_view Intf##Setters[] = {Table(KW_GXML_NAME_SET) std::string_view()}; \
    static_assert(::kw::GXmlAccessorsSorted(Intf##Getters) && ::kw::GXmlAccessorsSorted(Intf##Setters), \
                  "the accessors of " #Intf " must be listed by their upper-cased names")

// True when each name is below the next one compared upper-cased (ASCII); an empty name at the
// end is a terminator and ignored.
template <std::size_t N>
constexpr bool GXmlAccessorsSorted(const std::string_view (&Names)[N])
{
    auto upper = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
    for (std::size_t i = 1; i < N; ++i) {
        const std::string_view a = Names[i - 1];
        const std::string_view b = Names[i];
        if (b.empty()) continue;
        const std::size_t n = std::min(a.size(), b.size());
        std::size_t k = 0;
        while (k < n && upper(a[k]) == upper(b[k])) ++k;
        const bool below = k < n ? upper(a[k]) < upper(b[k]) : a.size() < b.size();
        if (!below) return false;
    }
    return true;
}

// --- class side: fields and accessors -------------------------------------------------------

#define KW_GXML_FIELD_TEXT(Name, Type, Arg) std::string f##Name;
#define KW_GXML_FIELD_TEXT0(Name, Type, Arg) std::string f##Name;
#define KW_GXML_FIELD_VALUE(Name, Type, Arg) Type f##Name{};
#define KW_GXML_FIELD_VALUE0(Name, Type, Arg) Type f##Name{};
#define KW_GXML_FIELD_EMPTY(Name, Type, Arg) bool f##Name = true;
#define KW_GXML_FIELD_LIST(Name, Type, Arg) ::kw::ComPtr<Type> f##Name;
#define KW_GXML_FIELD_OWN(Name, Type, Arg)
#define KW_GXML_FIELD_RO(Name, Type, Arg)
#define KW_GXML_FIELD(Name, Kind, Type, Arg) KW_GXML_FIELD_##Kind(Name, Type, Arg)

// The standard setter: the companion is cleared in every case; the value is stored and the
// object marked changed (Changed(), a member of the class) only when it differs. Texts are
// cut to their capacity before they are compared.
#define KW_GXML_IMPL_TEXT(Name, Type, Arg)                                                      \
    std::string Get##Name() override { return f##Name; }                                        \
    void Set##Name(const std::string& Value) override                                           \
    {                                                                                           \
        f##Name##_Empty = false;                                                                \
        if (::kw::GXmlStoreText(f##Name, Value, Arg)) Changed();                                \
    }
#define KW_GXML_IMPL_TEXT0(Name, Type, Arg)                                                     \
    std::string Get##Name() override { return f##Name; }                                        \
    void Set##Name(const std::string& Value) override                                           \
    {                                                                                           \
        if (::kw::GXmlStoreText(f##Name, Value, Arg)) Changed();                                \
    }
#define KW_GXML_IMPL_VALUE(Name, Type, Arg)                                                     \
    Type Get##Name() override { return f##Name; }                                               \
    void Set##Name(Type Value) override                                                         \
    {                                                                                           \
        f##Name##_Empty = false;                                                                \
        if (::kw::GXmlStoreValue(f##Name, Value)) Changed();                                    \
    }
#define KW_GXML_IMPL_VALUE0(Name, Type, Arg)                                                    \
    Type Get##Name() override { return f##Name; }                                               \
    void Set##Name(Type Value) override                                                         \
    {                                                                                           \
        if (::kw::GXmlStoreValue(f##Name, Value)) Changed();                                    \
    }
#define KW_GXML_IMPL_EMPTY(Name, Type, Arg)                                                     \
    bool Get##Name() override { return f##Name; }                                               \
    void Set##Name(bool Value) override { f##Name = Value; }
#define KW_GXML_IMPL_LIST(Name, Type, Arg)                                                      \
    ::kw::ComPtr<::kw::IAvaInterfaceList> Get##Name() override                                  \
    {                                                                                           \
        return ::kw::GXmlLazyList(f##Name, *this, (Arg) != 0);                                  \
    }
#define KW_GXML_IMPL_OWN(Name, Type, Arg)                                                       \
    Type Get##Name() override;                                                                  \
    void Set##Name(typename ::kw::TGXmlSetArg<Type>::Param Value) override;
#define KW_GXML_IMPL_RO(Name, Type, Arg) Type Get##Name() override;
#define KW_GXML_IMPL(Name, Kind, Type, Arg) KW_GXML_IMPL_##Kind(Name, Type, Arg)

// Stores AValue cut to ACapacity characters; true when that changed AField.
inline bool GXmlStoreText(std::string& AField, std::string_view AValue, std::size_t ACapacity)
{
    const std::string_view cut = AValue.substr(0, Utf8PrefixBytes(AValue, ACapacity));
    if (cut == AField) return false;
    AField.assign(cut);
    return true;
}

template <class T>
bool GXmlStoreValue(T& AField, T AValue)
{
    if (AField == AValue) return false;
    AField = AValue;
    return true;
}

// The list in AField, made as L on the first call; with AWithData it then gets AOwner's Data
// as the owner's virtual getter gives it.
template <class L, class Owner>
ComPtr<IAvaInterfaceList> GXmlLazyList(ComPtr<L>& AField, Owner& AOwner, bool AWithData)
{
    if (!AField) {
        AField.reset(new L);
        if (AWithData) AField->SetData(AOwner.GetData().get());
    }
    return AField.template As<IAvaInterfaceList>();
}

// A value object class over Base (TAvaPersistent or TAvaInterfaceListItem) that also answers
// its interface Intf.
template <class Base, class Intf>
class TGXmlValueObject : public Base, public Intf {
public:
    HRESULT QueryInterface(const GUID& riid, void** obj) override
    {
        if (SameGuid(riid, Intf::iid)) {
            if (obj == nullptr) return E_POINTER;
            *obj = static_cast<Intf*>(this);
            Base::AddRef();
            return S_OK;
        }
        return Base::QueryInterface(riid, obj);
    }
    uint32_t AddRef() override { return Base::AddRef(); }
    uint32_t Release() override { return Base::Release(); }

protected:
    ~TGXmlValueObject() override = default;

    // A value setter stored a new value: the object is modified, and so is the list that
    // holds an element.
    void Changed()
    {
        if constexpr (std::is_base_of_v<TAvaInterfaceListItem, Base>)
            this->MarkModified();
        else
            this->SetModified(true);
    }
};

}  // namespace kw
