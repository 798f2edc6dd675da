// The process-wide binding of the toolkit "edmikit500.dll": loaded by the library search on
// the first call of any of its functions and kept loaded; each function is bound on its
// first use. Any thread: one lock guards the binding (not the calls themselves).
#pragma once

#include <cstddef>
#include <cstdint>

#include "KwOutsideAbi.h"
#include "LeField.h"

namespace kw {

inline constexpr char kEdmiDllName[] = "edmikit500.dll";
inline constexpr char kEdmiNotLoadable[] = "edmikit500.dll not loadable";

// The address of the toolkit function name. Raises EDllCase with kEdmiNotLoadable when the
// toolkit cannot be loaded, with kFunctionNotBound when it lacks the function.
void* EdmiFunction(const char* name);
template <class F>
F EdmiProc(const char* name)
{
    return reinterpret_cast<F>(EdmiFunction(name));
}

// The select value as the client sends and receives it.
struct IfcSelectRecord {
    le<int32_t> Value0;   // block offset 0
    le<int32_t> Code;     // value-type code
    le<int32_t> TypeId;   // 0 without a type-id cell
    le<int32_t> Value12;  // block offset 12
    le<int32_t> IntValue;      // code 0
    le<int32_t> Zero20;
    le<double> RealValue;      // code 1
    le<int32_t> BoolValue;     // code 2
    le<int32_t> LogicalValue;  // code 3
    le<int32_t> EnumValue;     // code 6
    le<int32_t> AdbValue;      // code 7
    le<int32_t> InstanceValue; // code 8
    le<int32_t> Zero52;
};
static_assert(offsetof(IfcSelectRecord, RealValue) == 24 && offsetof(IfcSelectRecord, InstanceValue) == 48 &&
              sizeof(IfcSelectRecord) == 56);

// Codes whose value travels as a separate text.
constexpr bool SelectCodeIsText(int code)
{
    return code == 4 || code == 5 || code == 9;
}
// The record of a block (the value in the field of its code; the text of codes 4, 5, 9 is
// left to the caller).
IfcSelectRecord SelectRecordFromBlock(const SdaiSelectBlock& block);
// Fills block from record; typeCell receives the record's type id and becomes the block's
// cell; text is the value of codes 4, 5 and 9. block keeps pointing at both.
void SelectBlockFromRecord(const IfcSelectRecord& record, const char* text, int32_t& typeCell,
                           SdaiSelectBlock& block);

}  // namespace kw
