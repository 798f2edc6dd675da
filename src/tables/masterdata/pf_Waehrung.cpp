/*
 * Fills and repairs the currency table and answers lookups by code from one process-wide list. The
 * first GetCurrencyList seeds or refreshes the table under the write lock, then copies the records
 * into the list with the active project's rate laid over Kurs. FindCurrency searches that list and
 * shares the remembered code with GetCurrency, which falls back to EUR and passes the code on to
 * the system configuration. Rates stay as loaded, so after a change of project the list must be
 * cleared before the next lookup.
 */
#include "masterdata/pf_Waehrung.h"

#include <cstring>
#include <exception>

#include "Format.h"
#include "GlobalDatabases.h"
#include "ProjectDataServices.h"
#include "QUtils.h"
#include "QUtils_Files.h"
#include "QUtils_Modul.h"
#include "QUtils_Process.h"
#include "QVars.h"
#include "SameText.h"
#include "TextCodec.h"
#include "UiHook.h"
#include "c_SysConfig.h"
#include "c_SystemInfo.h"
#include "core/DbWriteLock.h"
#include "masterdata/tb_PrjWaeFaktor.h"

namespace kw {
namespace {

// Button code of the closing notice and of the unknown-currency question.
constexpr char kNoticeKind = 'N';
constexpr char kQuestionKind = 'F';

// The two members have separate lives: ClearCurrencyList and FreeCurrencyList drop List but keep
// LastFoundCode, so a lookup after a reload can still fall back to it.
struct TCurrencyState {
    TCurrencyList List;
    std::string LastFoundCode;
};

TCurrencyState& State()
{
    // Kept for the life of the process; the shut-down step empties it.
    static TCurrencyState state;
    return state;
}

// The record of a default row: initialised by the table, then the row's values.
TWaehrungRecord DefaultRecord(TTbWaehrung& aTable, const TCurrencyDefault& aRow, bool aSeed)
{
    TWaehrungRecord r;
    aTable.InitRec(&r);
    r.Land.AssignBytes(Utf8ToCp1252(aRow.Land));
    r.Bezeichnung.AssignBytes(Utf8ToCp1252(aRow.Bezeichnung));
    r.Kuerzel.AssignBytes(Utf8ToCp1252(aRow.Kuerzel));
    r.Kurs = aRow.Kurs;
    // Seed and refresh values differ for Italien: it is seeded with 2 and 2 places, while a
    // refresh compares against 0 and 0.
    r.Nachkommastellen = aSeed ? aRow.SeedNachkommastellen : aRow.Nachkommastellen;
    r.Rechenstellen = aSeed ? aRow.SeedRechenstellen : aRow.Rechenstellen;
    r.IdLand = aRow.IdLand;
    r.IstEuro = aRow.IstEuro;
    r.IstStandard = aRow.IstStandard;
    return r;
}

// A new record with the next Id.
void InsertNew(TTbWaehrung& aTable, TWaehrungRecord& aRecord)
{
    // The single fill character stands for "no number yet". RefreshCurrencies writes with the
    // record flag instead, which keeps the Id.
    aTable.UpDateRec(&aRecord, '1', string255::FromBytes(std::string(1, DK_FILL_CHAR)));
}

// Every stored currency in index-'1' order.
std::vector<TWaehrungRecord> StoredCurrencies(TTbWaehrung& aTable)
{
    // The records are copied out before the caller writes, so updates and inserts cannot disturb
    // the key walk.
    std::vector<TWaehrungRecord> stored;
    TWaehrungRecord r;
    const string255 all{};
    for (string255 key = aTable.GetFirstKey(&r, '1', '1', all, true); !key.empty();
         key = aTable.GetNextKey(&r, '1', '1', all, true))
        stored.push_back(r);
    return stored;
}

bool HasCurrencies(TTbWaehrung& aTable)
{
    TWaehrungRecord r;
    const string255 all{};
    return !aTable.GetFirstKey(&r, '1', '1', all, true).empty();
}

// The project's rate of the currency when a project is active and has one; else 0.
double ProjectRate(TTbPrjWaeFaktor& aFactors, std::int32_t aIdLand)
{
    TPrjWaeFaktorRecord f;
    TProjectInfo* project = ProjectManager().ActiveProject();
    if (!project) {
        aFactors.InitRec(&f);
        return f.Faktor;
    }
    // The factor is looked up by currency and project identifier, the latter as Windows-1252 bytes
    // in a field of at most 20.
    ShortString<20> identifier;
    identifier.AssignBytes(Utf8ToCp1252(project->ProjectData().Identifier()));
    aFactors.GetRec(&f, '1', TTbPrjWaeFaktor::FaktorKey(aIdLand, identifier));
    return f.Faktor;
}

// The list is empty: the user is told, and the application is asked to quit and to close its
// main window. The library itself never ends the process.
void CloseForMissingCurrencies(IStdDB* aDb)
{
    const std::string file = aDb ? AddBackslash(aDb->GetDbPath()) + aDb->GetDBFile() : std::string();
    ModulMessageDlg(cLoadStr(kCurrencyNotFoundText) + " " + file + "\n" + "\r" + cLoadStr(kCurrencyProgramClosesText),
                    0, kNoticeKind);
    try {
        // The quit is posted and the queue is pumped before the close is sent directly. Control
        // then returns to the caller, so GetCurrencyList can hand out an empty list and lookups
        // must cope with it.
        PostToMainForm(kWmQuit, 0, 0);
        ProcessPendingMessages();
        SendToMainForm(kWmClose, 0, 0);
    } catch (std::exception& e) {
        ShowExceptionAt(e, kCurrencyCloseTag);
    }
}

void LoadCurrencyList(TCurrencyList& aList)
{
    // Without a database the list stays empty and takes the same closing path as an empty table,
    // with no file name in the message.
    IStdDB* db = GlobalDb(TGlobalDbSlot::GlobalDbStamm);
    if (db) {
        TOwnedTable currencies(new TTbWaehrung(db));
        TOwnedTable factors(new TTbPrjWaeFaktor(db));
        auto& table = *static_cast<TTbWaehrung*>(currencies.get());
        {
            // The emptiness test and the writes under one lock: two processes must not both
            // find the table empty and both seed it.
            const TDbWriteLock lock(table.Db());
            if (HasCurrencies(table))
                RefreshCurrencies(table);
            else
                SeedCurrencies(table);
        }
        for (TWaehrungRecord& r : StoredCurrencies(table)) {
            const double rate = ProjectRate(*static_cast<TTbPrjWaeFaktor*>(factors.get()), r.IdLand);
            // A rate of 0 means the project has none and the table's Kurs stands. The change
            // touches the list's copy alone: with a project rate of 1.95 for DEM the entry holds
            // 1.95, the table still 1.95583.
            if (rate != 0) r.Kurs = rate;
            aList.push_back({Cp1252ToUtf8(r.Kuerzel.bytes()), r});
        }
    }
    if (aList.empty()) CloseForMissingCurrencies(db);
    if (DebugLogSwitch) {
        std::string text = kCurrencyDebugHeader;
        for (const TCurrencyEntry& e : aList) text += e.Code + "\r\n";
        ModulDebugOut(text);
    }
}

// With duplicate codes the first in list order wins. The result points into the list and is
// invalid once the list is cleared.
const TCurrencyEntry* FindEntry(const TCurrencyList& aList, std::string_view aCode)
{
    for (const TCurrencyEntry& e : aList)
        if (SameText(e.Code, aCode)) return &e;
    return nullptr;
}

}  // namespace

void SeedCurrencies(TTbWaehrung& aTable)
{
    for (const TCurrencyDefault& row : kDefaultCurrencies) {
        try {
            TWaehrungRecord r = DefaultRecord(aTable, row, true);
            InsertNew(aTable, r);
        } catch (std::exception& e) {
            ShowExceptionAt(e, row.SeedTag);
        }
    }
}

void RefreshCurrencies(TTbWaehrung& aTable)
{
    const std::vector<TWaehrungRecord> stored = StoredCurrencies(aTable);
    for (std::size_t i = 0; i < std::size(kDefaultCurrencies); ++i) {
        const TCurrencyDefault& row = kDefaultCurrencies[i];
        const std::string land = Utf8ToCp1252(row.Land);
        const TWaehrungRecord* found = nullptr;
        // Rows are matched by Land, not by code or Id, so a renamed currency counts as missing: a
        // renamed Euro gets a second row, a renamed Frankreich does not.
        for (const TWaehrungRecord& s : stored)
            if (s.Land.bytes() == land) {
                found = &s;
                break;
            }
        TWaehrungRecord r = DefaultRecord(aTable, row, false);
        if (found) {
            // Taken over before the comparison, so a different Id or flag alone causes no write
            // and a changed standard currency survives the refresh.
            r.Id = found->Id;
            r.IstEuro = found->IstEuro;
            r.IstStandard = found->IstStandard;
            if (!WaehrungRecordsDiffer(&r, found)) continue;
            r.Header = found->Header;
            aTable.UpDateRec(&r, static_cast<char>('1' | kStdTbFromRecord), {});
        } else if (i == kCurrencyRowDeutschland || i == kCurrencyRowEuro) {
            InsertNew(aTable, r);
        }
    }
}

const TCurrencyList& GetCurrencyList()
{
    TCurrencyList& list = State().List;
    // Emptiness is the mark for "not loaded": a load that finds nothing is repeated on the next
    // call, closing notice included.
    if (list.empty()) LoadCurrencyList(list);
    return list;
}

bool FindCurrency(TWaehrungRecord& aRecord, std::string_view aCode)
{
    TCurrencyState& state = State();
    const TCurrencyList& list = GetCurrencyList();
    const TCurrencyEntry* e = FindEntry(list, aCode);
    // After DEM was found, an unknown code copies DEM and returns true. GetCurrency therefore
    // reports an unknown code just when this second search fails too.
    if (!e && !state.LastFoundCode.empty()) e = FindEntry(list, state.LastFoundCode);
    if (!e) {
        std::memset(static_cast<void*>(&aRecord), 0, sizeof aRecord);
        aRecord.Id = DK_L_NULL;
        return false;
    }
    aRecord = e->Record;
    state.LastFoundCode = e->Code;
    return true;
}

void GetCurrency(std::string_view aCode, TWaehrungRecord& aRecord)
{
    TCurrencyState& state = State();
    std::string code(aCode);
    if (!FindCurrency(aRecord, code) && code != kCurrencyFallbackCode) {
        ModulMessageDlg(Format(cLoadStr(kCurrencyUnknownText), {code}), 0, kQuestionKind);
        code = kCurrencyFallbackCode;
        // EUR is remembered before it has been found, so the configuration below receives it even
        // if the list lacks it.
        state.LastFoundCode = code;
    }
    TSystemInfo* info = SystemInfo();
    TSysConfig* config = info ? info->FSyskonSystem() : nullptr;
    // Nothing remembered (not even the fallback) leaves the configured base currency alone.
    if (config && !state.LastFoundCode.empty()) {
        if (config->BasisWae == static_cast<std::uint8_t>(TWaehrungstyp::wtLand))
            config->LandesWaeEinheit = state.LastFoundCode;
        else
            config->EuroWaeEinheit = state.LastFoundCode;
    }
    // Needed after the fallback, because the failed first lookup left aRecord zeroed; otherwise it
    // copies the same currency again.
    FindCurrency(aRecord, code);
}

void ClearCurrencyList() { State().List.clear(); }

// Swapping with a temporary releases the capacity, which clear() would keep.
void FreeCurrencyList() { TCurrencyList().swap(State().List); }

void WaehrungInitialization() noexcept
{
    FreeCurrencyList();
    State().LastFoundCode.clear();
}

void WaehrungFinalization() noexcept
{
    FreeCurrencyList();
    State().LastFoundCode.clear();
}

}  // namespace kw
