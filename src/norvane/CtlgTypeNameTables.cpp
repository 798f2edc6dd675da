/*
 * Keeps the catalogue-type names as constant bytes and copies them into two AnsiString tables at
 * start-up, which shut-down clears again. The accessors return references to these same tables, so
 * a reference taken early shows the names once they are filled.
 */
#include "CtlgTypeNameTables.h"

namespace kw {
namespace {

// The entries as CP1252 bytes; index 0 is empty in both tables, and German 11 too.
constexpr const char* kEnglish[kCtlgTypeNameTableSize] = {
    "",
    "cost group DIN 276-81",
    "cost group DIN 276-93",
    "cost group DIN 276-06",
    "locality",
    "work category",
    "cost unit",
    "miscellaneous",
    "miscellaneous",
    "miscellaneous",
    "cost group DIN 276-1 2008-12",
    "miscellaneous",
};

// The escape \xE4 ends at the t because that is no hex digit; a letter from a to f would be read
// into it.
constexpr const char* kGerman[kCtlgTypeNameTableSize] = {
    "",
    "DIN 276-81",
    "DIN 276-93",
    "DIN 276-06",
    "Lokalit\xE4t",
    "Leistungsbereich",
    "Kostenstelle",
    "Freie Nummer",
    "Unit",
    "Vergabeeinheit",
    "DIN 276-1 2008-12",
    "",
};

TCtlgTypeNameTable g_english;
TCtlgTypeNameTable g_german;

}  // namespace

const TCtlgTypeNameTable& CtlgTypeNamesEnglish() noexcept { return g_english; }
const TCtlgTypeNameTable& CtlgTypeNamesGerman() noexcept { return g_german; }

bool CtlgTypeNameTablesInitialize() noexcept {
    try {
        for (std::size_t i = 0; i < kCtlgTypeNameTableSize; ++i) {
            g_english[i] = AnsiString(kEnglish[i]);
            g_german[i] = AnsiString(kGerman[i]);
        }
        return true;
    } catch (...) {
        // Memory may run out halfway, with some entries already filled.
        CtlgTypeNameTablesFinalize();
        return false;
    }
}

void CtlgTypeNameTablesFinalize() noexcept {
    for (AnsiString& name : g_english) name.clear();
    for (AnsiString& name : g_german) name.clear();
}

}  // namespace kw
