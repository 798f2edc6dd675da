// The lookup of an external catalogue's definition and display name by its id, over two tables
// the embedding program assigns: the catalogue definitions and the short texts. The catalogue
// mapping of the value mapper calls it. Process-wide slots; one thread.
#pragma once

#include <cstdint>

#include "QTypen.h"
#include "StdTbServices.h"

namespace kw {

// The tables the lookup reads: nil until the embedding program assigns them (Set...: not owned,
// nil empties) and again once the table object is freed. Index '1' of the definitions is built
// from ID, that of the short texts from IdRef, RefType and IdLang.
ComPtr<IStdTB> CtlgDefinitionTable();
void SetCtlgDefinitionTable(TStdTB* ATable);
ComPtr<IStdTB> ShortTextTable();
void SetShortTextTable(TStdTB* ATable);

// The current language number as records key it: the low 16 bits of the system's language.
std::int16_t CurrentLanguageNumber();

// True when a definition with id AId exists: AData.CtlgDefinition then holds it, and its name
// lands in AData.Texte: a resource text (CtlgNameID set) only in Texte.Text (CP1252, cut to
// 255), else the whole short text of the current language when there is one. A missing name
// keeps Texte as it was (callers clear AData first). False, AData untouched, for DK_L_NULL, a
// missing definition or an unassigned definition table; an unassigned short-text table counts
// as a missing text. Database and resource errors propagate.
bool GetCtlgDefinitionData(std::int32_t AId, TCtlgDefinitionData& AData);

}  // namespace kw
