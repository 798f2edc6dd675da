/*
 * Finds a catalogue definition by its id, then its name: from a resource string when the
 * definition names one, otherwise from the short-text table. Both record reads go through one
 * template helper that searches by the key fields already set in the record, so callers fill those
 * first. The two table slots are shared by the whole process, and an empty definition slot makes a
 * lookup fail.
 */
#include "gaeb/c_CtlgDefinition.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "QUtils.h"
#include "QUtils_Modul.h"
#include "QVars.h"
#include "TextCodec.h"
#include "c_SystemInfo.h"
#include "gaeb/GaebTableSlot.h"
#include "std_tb.h"

namespace kw {
namespace {

TGaebTableSlot& DefinitionSlot()
{
    static TGaebTableSlot slot;
    return slot;
}

TGaebTableSlot& ShortTextSlot()
{
    static TGaebTableSlot slot;
    return slot;
}

// Reads the record whose index-'1' key the preset fields of ARecord give into a buffer of the
// table's own (a record not found leaves the table's initial record there); true and ARecord
// overwritten when found.
template <class R>
bool ReadByPresetKey(IStdTB& ATable, R& ARecord)
{
    // GetRec gets room for the table's own record length, which may exceed the struct: 300 bytes
    // in the table against 255 in R give a buffer of 300. A negative length counts as 0.
    std::vector<std::uint8_t> buffer(std::max<std::size_t>(sizeof(R), static_cast<std::size_t>(std::max(ATable.TbRecLen(), 0))));
    std::memcpy(buffer.data(), &ARecord, sizeof(R));
    if (ATable.GetRec(buffer.data(), static_cast<char>('1' | kStdTbFromRecord), {}) != 0) return false;
    std::memcpy(static_cast<void*>(&ARecord), buffer.data(), sizeof(R));
    return true;
}

}  // namespace

ComPtr<IStdTB> CtlgDefinitionTable() { return DefinitionSlot().Get(); }
void SetCtlgDefinitionTable(TStdTB* ATable) { DefinitionSlot().Set(ATable); }
ComPtr<IStdTB> ShortTextTable() { return ShortTextSlot().Get(); }
void SetShortTextTable(TStdTB* ATable) { ShortTextSlot().Set(ATable); }

std::int16_t CurrentLanguageNumber()
{
    // Only the low word survives: 0x10407 becomes 0x0407, that is 1031.
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(SystemInfo()->Sprache & 0xFFFF));
}

bool GetCtlgDefinitionData(std::int32_t AId, TCtlgDefinitionData& AData)
{
    if (AId == DK_L_NULL) return false;
    const ComPtr<IStdTB> definitions = CtlgDefinitionTable();
    if (!definitions) return false;
    TCtlgDefinition definition{};
    definition.ID = AId;
    if (!ReadByPresetKey(*definitions, definition)) return false;
    AData.CtlgDefinition = definition;
    // A resource name takes precedence; the short-text table is then not read.
    if (definition.CtlgNameID.get() != DK_L_NULL) {
        AData.Texte.Text.AssignBytes(Utf8ToCp1252(cLoadStr(definition.CtlgNameID.get())));
        return true;
    }
    if (const ComPtr<IStdTB> texts = ShortTextTable()) {
        TShortText text{};
        text.IdRef = definition.ID;
        text.RefType = TShortTextType::sttCtlgDefinition;
        text.IdLang = CurrentLanguageNumber();
        if (ReadByPresetKey(*texts, text)) AData.Texte = text;
    }
    return true;
}

}  // namespace kw
