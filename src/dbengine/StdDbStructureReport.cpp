#include "StdDbStructureReport.h"

#include "Format.h"

namespace kw {
namespace {

constexpr const char* kKindNames[TStdDbStructureReport::kKindCount] = {
    "block chain broken",     "key without record",     "record without key", "free key without free block",
    "free block without key", "key file header wrong", "check stopped",
};

}  // namespace

// Lists "<kind> <text>", without the blank before a text that begins with ':'. The kind "check
// stopped" (kKeyFileUnreadable) also takes a check ended by an exception of a table.
void TStdDbStructureReport::Add(TKind aKind, const std::string& aText)
{
    ++Count[aKind];
    if (Findings.size() < kListedFindings) Findings.push_back(std::string(kKindNames[aKind]) + (aText.rfind(':', 0) == 0 ? "" : " ") + aText);
}

int32_t TStdDbStructureReport::Damage() const
{
    int32_t sum = 0;
    for (const int32_t c : Count) sum += c;
    return sum;
}

std::string TStdDbStructureReport::Summary() const
{
    std::string text = Format("%d records, %d free blocks, %d keys, %d free keys, data file %d bytes",
                              {Records, FreeBlocks, Keys, FreeKeys, static_cast<int32_t>(DataFileLength)});
    for (int k = 0; k < kKindCount; ++k) {
        if (Count[static_cast<std::size_t>(k)] != 0)
            text += Format("; %s: %d", {kKindNames[k], Count[static_cast<std::size_t>(k)]});
    }
    return text;
}

}  // namespace kw
