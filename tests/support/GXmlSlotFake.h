// A GAEB XML toolbox object for tests: every member slot answers from a table, an HRESULT
// (any, S_FALSE included) with a value of the member's type per slot (any 32-bit emptiness).
// A slot given several answers hands them out in order and then repeats the last (a cursor's
// 1, 1, 0). A cursor list answers the count (7), first (9) and next (10) itself and the other
// members from the current element's table first. Calls are recorded by slot, and in a call
// log that several fakes may share as "<name>.<slot>". Header only, for tests that link the
// project data; one thread.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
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

// Answers of the common kinds.
inline GXmlAnswer Int(std::int32_t v, HRESULT hr = S_OK) { return {hr, v}; }
inline GXmlAnswer Text(std::u16string v) { return {S_OK, std::move(v)}; }
inline GXmlAnswer Object(kw::IGXmlDispatch* v) { return {S_OK, kw::ComPtr<kw::IGXmlDispatch>(v)}; }
inline GXmlAnswer Fail(HRESULT hr) { return {hr, {}}; }

// The calls of several fakes in one order.
using GXmlCallLog = std::shared_ptr<std::vector<std::string>>;

template <class... Interfaces>
class GXmlSlotFake : public kw::TInterfacedImpl<Interfaces...> {
public:
    GXmlSlotFake() = default;
    GXmlSlotFake(std::string name, GXmlCallLog log) : name_(std::move(name)), log_(std::move(log)) {}

    // The element tables of a cursor list; the cursor stands before the first element.
    using Element = std::map<int, GXmlAnswer>;
    GXmlSlotFake& Cursor(std::vector<Element> elements)
    {
        elements_ = std::move(elements);
        cursor_ = true;
        current_ = -1;
        return *this;
    }

    // Replaces the answers of a slot by one answer, or by a sequence.
    GXmlSlotFake& On(int Slot, GXmlAnswer Answer) { return OnSequence(Slot, {std::move(Answer)}); }
    GXmlSlotFake& OnSequence(int Slot, std::vector<GXmlAnswer> Answers)
    {
        answers_[Slot] = std::deque<GXmlAnswer>(Answers.begin(), Answers.end());
        return *this;
    }

    // The slots called, in order.
    std::vector<int> Calls;

    KW_GXML_IMPLEMENT_NO_DISPATCH

    KW_GXML_IMPLEMENT_MEMBERS

private:
    // A slot without answers is no member of the fake.
    HRESULT Answer(int Slot, void* Out)
    {
        Calls.push_back(Slot);
        if (log_) log_->push_back(name_ + "." + std::to_string(Slot));
        GXmlAnswer a;
        if (!Find(Slot, a)) return DISP_E_MEMBERNOTFOUND;
        if (FAILED(a.Result)) return a.Result;
        if (auto* i = std::get_if<std::int32_t>(&a.Value)) *static_cast<std::int32_t*>(Out) = *i;
        if (auto* d = std::get_if<double>(&a.Value)) *static_cast<double*>(Out) = *d;
        if (auto* t = std::get_if<std::u16string>(&a.Value))
            *static_cast<BSTR*>(Out) = SysAllocStringLen(t->data(), static_cast<uint32_t>(t->size()));
        if (auto* o = std::get_if<kw::ComPtr<kw::IGXmlDispatch>>(&a.Value))
            *static_cast<kw::IGXmlDispatch**>(Out) = kw::ComPtr<kw::IGXmlDispatch>(*o).Detach();
        return a.Result;
    }

    bool Find(int Slot, GXmlAnswer& a)
    {
        auto it = answers_.find(Slot);
        if (it != answers_.end() && !it->second.empty()) {
            a = it->second.front();
            if (it->second.size() > 1) it->second.pop_front();
            return true;
        }
        if (!cursor_) return false;
        const auto size = static_cast<std::int32_t>(elements_.size());
        switch (Slot) {
            case 7: a = Int(size); return true;
            case 9: current_ = 0; a = Int(current_ < size ? 1 : 0); return true;
            case 10: current_ = current_ < size ? current_ + 1 : size; a = Int(current_ < size ? 1 : 0); return true;
            default: break;
        }
        if (current_ < 0 || current_ >= size) return false;
        auto e = elements_[static_cast<std::size_t>(current_)].find(Slot);
        if (e == elements_[static_cast<std::size_t>(current_)].end()) return false;
        a = e->second;
        return true;
    }

    std::map<int, std::deque<GXmlAnswer>> answers_;
    std::string name_;
    GXmlCallLog log_;
    bool cursor_ = false;
    std::int32_t current_ = -1;
    std::vector<Element> elements_;
};

// A fake of interface I named aName, recording into aLog.
template <class I>
kw::ComPtr<GXmlSlotFake<I>> MakeFake(const char* aName, const GXmlCallLog& aLog)
{
    return kw::ComPtr<GXmlSlotFake<I>>(new GXmlSlotFake<I>(aName, aLog));
}

}  // namespace kwtest
