/*
 * Resolves toolkit functions by name and converts select values between the client's flat record
 * and the toolkit's block. The module handle and a map of addresses live in one static binding,
 * which is read and changed only under its lock. The two conversions mirror each other: the
 * value-type code picks the field to copy, with reals and texts handled apart from the 32-bit
 * fields.
 */
#include "edmiInterface.h"

#include <map>
#include <mutex>
#include <string>

#include "DllCase.h"

namespace kw {

namespace {

struct TEdmiBinding {
    std::mutex Lock;
    HMODULE Handle = nullptr;
    std::map<std::string, void*> Functions;
};

TEdmiBinding& Edmi()
{
    static TEdmiBinding binding;
    return binding;
}

// The 32-bit field of the record that holds the value of code, or nullptr.
template <class R>
auto* IntField(R& record, int code)
{
    using F = decltype(&record.IntValue);
    // Code 1 and the text codes fall to the default, so the callers can try this after their own
    // cases without overwriting anything.
    switch (code) {
    case 0: return F(&record.IntValue);
    case 2: return F(&record.BoolValue);
    case 3: return F(&record.LogicalValue);
    case 6: return F(&record.EnumValue);
    case 7: return F(&record.AdbValue);
    case 8: return F(&record.InstanceValue);
    default: return F(nullptr);
    }
}

}  // namespace

void* EdmiFunction(const char* name)
{
    TEdmiBinding& edmi = Edmi();
    std::lock_guard<std::mutex> guard(edmi.Lock);
    if (edmi.Handle == nullptr) {
        uint32_t error = 0;
        // A failed load leaves Handle null, so the next call tries again.
        edmi.Handle = LoadLibraryByName(kEdmiDllName, error);
        if (edmi.Handle == nullptr) throw EDllCase(kEdmiNotLoadable);
    }
    // A null address is stored as well, so a second request for that name raises without another
    // search.
    auto it = edmi.Functions.find(name);
    if (it == edmi.Functions.end()) it = edmi.Functions.emplace(name, BindFunction(edmi.Handle, name)).first;
    if (it->second == nullptr) RaiseNotBound(name);
    return it->second;
}

IfcSelectRecord SelectRecordFromBlock(const SdaiSelectBlock& block)
{
    IfcSelectRecord record{};
    record.Value0 = block.Value0;
    record.Code = block.Code;
    record.TypeId = block.TypeId != nullptr ? *block.TypeId : 0;
    record.Value12 = block.Value12;
    if (block.Code == 1) record.RealValue = block.Value.Real;
    if (auto* field = IntField(record, block.Code)) *field = block.Value.Int;
    return record;
}

void SelectBlockFromRecord(const IfcSelectRecord& record, const char* text, int32_t& typeCell,
                           SdaiSelectBlock& block)
{
    block = SdaiSelectBlock{};
    block.Value0 = record.Value0;
    block.Code = static_cast<uint8_t>(int32_t(record.Code));
    // The block gets a cell even for type id 0, so a null pointer read earlier goes back as a
    // pointer to 0.
    typeCell = record.TypeId;
    block.TypeId = &typeCell;
    block.Value12 = record.Value12;
    if (SelectCodeIsText(block.Code)) block.Value.Text = text;
    else if (block.Code == 1) block.Value.Real = record.RealValue;
    else if (const auto* field = IntField(const_cast<IfcSelectRecord&>(record), block.Code)) block.Value.Int = *field;
}

}  // namespace kw
