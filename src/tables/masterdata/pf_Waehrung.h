// The currencies of the application: the default list (the euro and the former national
// currencies of the euro area) seeded into an empty currency table and kept up to date in a
// filled one, and a process-wide list of all currencies, read once from the master-data
// database, for lookups by currency code. Used on the thread that uses the databases.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "masterdata/tb_Waehrung.h"

namespace kw {

// One currency of the default list (texts UTF-8). A first filling writes the seed decimal
// places; the refresh sets the row's own.
struct TCurrencyDefault {
    const char* Land;
    const char* Bezeichnung;
    const char* Kuerzel;
    double Kurs;
    std::int32_t Nachkommastellen;
    std::int32_t Rechenstellen;
    std::int32_t IdLand;
    bool IstEuro;
    bool IstStandard;
    std::int32_t SeedNachkommastellen;
    std::int32_t SeedRechenstellen;
    const char* SeedTag;  // the location of an exception while this row is seeded
};
inline constexpr TCurrencyDefault kDefaultCurrencies[] = {
    {"Deutschland", "Deutsche Mark", "DEM", 1.95583, 2, 2, 49, false, true, 2, 2, "pf_Waehrung(231)"},
    {"Belgien", "Belgische Francs", "BEF", 40.3399, 0, 0, 32, false, false, 0, 0, "pf_Waehrung(248)"},
    {"Finnland", "Finnmark", "FIM", 5.94573, 2, 2, 358, false, false, 2, 2, "pf_Waehrung(265)"},
    {"Frankreich", "Französische Francs", "FRF", 6.55957, 2, 2, 33, false, false, 2, 2, "pf_Waehrung(282)"},
    {"Irland", "Irische Pfund", "IEP", 0.787564, 2, 2, 353, false, false, 2, 2, "pf_Waehrung(299)"},
    {"Italien", "Italienische Lira", "ITL", 1936.27, 0, 0, 39, false, false, 2, 2, "pf_Waehrung(316)"},
    {"Luxemburg", "Luxemburgische Francs", "LUF", 40.3399, 2, 2, 352, false, false, 2, 2, "pf_Waehrung(333)"},
    {"Niederlande", "Holländische Gulden", "NLG", 2.20371, 2, 2, 31, false, false, 2, 2, "pf_Waehrung(350)"},
    {"Österreich", "Schilling", "ATS", 13.7603, 2, 2, 43, false, false, 2, 2, "pf_Waehrung(367)"},
    {"Portugal", "Escudos", "PTE", 200.482, 2, 2, 351, false, false, 2, 2, "pf_Waehrung(384)"},
    {"Spanien", "Pesetas", "ESP", 166.386, 0, 2, 34, false, false, 0, 2, "pf_Waehrung(401)"},
    {"Griechenland", "Drachmen", "GRD", 340.75, 0, 0, 30, false, false, 0, 0, "pf_Waehrung(418)"},
    {"Euro", "Euro", "EUR", 1.0, 2, 2, kIdLandEuro, true, false, 2, 2, "pf_Waehrung(434)"},
};
// The rows a refresh inserts when they are missing (Deutschland and Euro); others stay absent.
inline constexpr std::size_t kCurrencyRowDeutschland = 0;
inline constexpr std::size_t kCurrencyRowEuro = 12;

// Texts of the application's resources: "No currencies found in", "The program will close.",
// "Unknown currency %s; EUR is used.".
inline constexpr std::int32_t kCurrencyNotFoundText = 1100;
inline constexpr std::int32_t kCurrencyProgramClosesText = 1195;
inline constexpr std::int32_t kCurrencyUnknownText = 46413;
inline constexpr char kCurrencyFallbackCode[] = "EUR";
// The location of an exception while the application is asked to close.
inline constexpr char kCurrencyCloseTag[] = "pf_Waehrung(778)";
inline constexpr char kCurrencyDebugHeader[] = "Gelesene Währungen: \r\n";
// The window messages that end the application: quit, and close to the main window.
inline constexpr std::uint32_t kWmClose = 0x0010;
inline constexpr std::uint32_t kWmQuit = 0x0012;

// One currency of the list: its code (UTF-8) and a copy of its record, the project's rate in
// Kurs when the active project has one.
struct TCurrencyEntry {
    std::string Code;
    TWaehrungRecord Record;
};
using TCurrencyList = std::vector<TCurrencyEntry>;

// The process-wide list in the currency table's index-'1' order. While the list is empty it is
// loaded: the currency table of the master-data database (GlobalDbStamm) is seeded when empty
// and refreshed otherwise, both under the database's write lock with their writes (a refused
// lock leaves each write to its own), then read; an active project's rate replaces Kurs.
// When it is still empty, the message names the database file and the application is asked to
// quit and close through the UI hook (the library never ends the process). The reference stays
// valid until ClearCurrencyList or FreeCurrencyList.
const TCurrencyList& GetCurrencyList();
// Copies the currency with the code (compared ignoring case) into aRecord and remembers its
// code; without one, the remembered code's currency. True when a record was copied; false
// leaves aRecord all zero with Id DK_L_NULL.
bool FindCurrency(TWaehrungRecord& aRecord, std::string_view aCode);
// FindCurrency; when nothing was found for a code other than EUR, the message names the code
// and EUR becomes the code and the remembered code. A remembered code becomes the system
// configuration's base currency (the national or the euro unit by its base-currency type);
// then FindCurrency again with the code.
void GetCurrency(std::string_view aCode, TWaehrungRecord& aRecord);
// Empties the list (the next GetCurrencyList loads it again).
void ClearCurrencyList();
// Empties the list and gives its memory back.
void FreeCurrencyList();

// Writes every row of the default list into the table as a new record (next Id), each in its
// own exception frame: an exception is shown with the row's location and the next row follows.
void SeedCurrencies(TTbWaehrung& aTable);
// Puts every stored currency of the default list (same Land, exact bytes) back to the list's
// values, keeping its Id, header and both flags; writes only records that differ. A missing
// Deutschland or Euro is inserted again, other missing rows stay absent.
void RefreshCurrencies(TTbWaehrung& aTable);

// Start-up: the empty list, nothing remembered. Shut-down: the list freed, nothing remembered.
void WaehrungInitialization() noexcept;
void WaehrungFinalization() noexcept;

}  // namespace kw
