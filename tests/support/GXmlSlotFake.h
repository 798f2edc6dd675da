// A GAEB XML toolbox object for tests: every member slot answers from a table, an HRESULT
// with a value of the member's type per slot. A slot given several answers hands them out in
// order and then repeats the last (a cursor's 1, 1, 0). Calls are recorded by slot. Header
// only, for tests that link the project data; one thread.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "Interfaces.h"
#include "gaeb/GXMLTBV33_TLB.h"

namespace kwtest {

struct GXmlAnswer {
    HRESULT Result = S_OK;
    std::variant<std::monostate, std::int32_t, double, std::u16string, kw::ComPtr<kw::IGXmlDispatch>> Value;
};

template <class... Interfaces>
class GXmlSlotFake : public kw::TInterfacedImpl<Interfaces...> {
public:
    // Replaces the answers of a slot by one answer, or by a sequence.
    GXmlSlotFake& On(int Slot, GXmlAnswer Answer) { return OnSequence(Slot, {std::move(Answer)}); }
    GXmlSlotFake& OnSequence(int Slot, std::vector<GXmlAnswer> Answers)
    {
        answers_[Slot] = std::deque<GXmlAnswer>(Answers.begin(), Answers.end());
        return *this;
    }

    // The slots called, in order.
    std::vector<int> Calls;

    HRESULT GetTypeInfoCount(uint32_t*) override { return E_NOTIMPL; }
    HRESULT GetTypeInfo(uint32_t, uint32_t, void**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(const GUID&, OLECHAR**, uint32_t, uint32_t, int32_t*) override { return E_NOTIMPL; }
    HRESULT Invoke(int32_t, const GUID&, uint32_t, uint16_t, void*, VARIANT*, void*, uint32_t*) override
    {
        return E_NOTIMPL;
    }

    KW_GXML_IMPLEMENT_MEMBERS

private:
    // A slot without answers is no member of the fake.
    HRESULT Answer(int Slot, void* Out)
    {
        Calls.push_back(Slot);
        auto it = answers_.find(Slot);
        if (it == answers_.end() || it->second.empty()) return DISP_E_MEMBERNOTFOUND;
        GXmlAnswer a = it->second.front();
        if (it->second.size() > 1) it->second.pop_front();
        if (FAILED(a.Result)) return a.Result;
        if (auto* i = std::get_if<std::int32_t>(&a.Value)) *static_cast<std::int32_t*>(Out) = *i;
        if (auto* d = std::get_if<double>(&a.Value)) *static_cast<double*>(Out) = *d;
        if (auto* t = std::get_if<std::u16string>(&a.Value))
            *static_cast<BSTR*>(Out) = SysAllocStringLen(t->data(), static_cast<uint32_t>(t->size()));
        if (auto* o = std::get_if<kw::ComPtr<kw::IGXmlDispatch>>(&a.Value))
            *static_cast<kw::IGXmlDispatch**>(Out) = kw::ComPtr<kw::IGXmlDispatch>(*o).Detach();
        return a.Result;
    }

    std::map<int, std::deque<GXmlAnswer>> answers_;
};

}  // namespace kwtest
