/*
 * Runs each table's own rules over its records and gathers faults and counts. RunIntegrityPass
 * creates the tables of the database's kind one after another, announces each with BeginTable and
 * hands the shared checker to CheckDataIntegrity, whose rules call back into it. BeginRecord must
 * come before a record's checks and EndRecord after them: the first clears the per-record flags,
 * the second turns them into counts and, where allowed, a write-back. Tables that foreign keys
 * point to are created on demand and kept as long as the checker.
 */
#include "ReferenceIntegrityCheck.h"

#include <string_view>

#include "Exception.h"
#include "GlobalDatabases.h"
#include "QUtils.h"
#include "ReferenceEmbedding.h"
#include "c_AvaDBType.h"
#include "c_RegisterTableProvider.h"
#include "c_StdTbCore.h"

namespace kw {
namespace {

// The codes of a list "K=meaning, L=meaning,...": the first character of each entry.
bool CodeInList(char aCode, std::string_view aList)
{
    // Blanks before the code are skipped and empty entries ignored: in "K=a, L=b" the second entry
    // is " L=b" and its code 'L'.
    while (!aList.empty()) {
        const std::size_t comma = aList.find(',');
        std::string_view entry = aList.substr(0, comma);
        const std::size_t first = entry.find_first_not_of(' ');
        if (first != std::string_view::npos && entry[first] == aCode) return true;
        if (comma == std::string_view::npos) break;
        aList.remove_prefix(comma + 1);
    }
    return false;
}

std::string CodeText(char aCode)
{
    // Unsigned, so that a byte above 127 prints as a positive number: 0xE4 gives "#228", a zero
    // byte "#0".
    const auto c = static_cast<unsigned char>(aCode);
    return c >= 32 && c < 127 ? "'" + std::string(1, aCode) + "'" : "#" + std::to_string(c);
}

}  // namespace

TReferenceDataCheck::~TReferenceDataCheck() = default;

void TReferenceDataCheck::BeginTable(const std::string& aClassName)
{
    // Only the per-table state starts over; FFaults and FTables carry on through the whole pass.
    FClassName = aClassName;
    FNotChecked = false;
    FRecordCount = 0;
    FFaultyRecords = 0;
    FCorrectedRecords = 0;
    FUnreadRecords = 0;
}

void TReferenceDataCheck::BeginRecord()
{
    // A fault raised before the table calls SetRecordId carries Id 0.
    FRecordId = 0;
    FInfo.clear();
    FCorrected = false;
    FRecordFaulty = false;
    FReadFailed = false;
}

void TReferenceDataCheck::Fault(const std::string& aText)
{
    FFaults.push_back({FClassName, FRecordId, aText});
    // A flag rather than a count, so that a record with three faults adds one to FFaultyRecords.
    FRecordFaulty = true;
}

void TReferenceDataCheck::EndRecord(IAvaRecord* AAvaRecord, TStdTB* ATable)
{
    if (FRecordFaulty) ++FFaultyRecords;
    if (FReadFailed) ++FUnreadRecords;
    // The counts above come first because they also hold for records that are not written back.
    if (!FCorrected || FReadFailed || !AAvaRecord || !ATable) return;
    // The table's own rule changed the record: it is stored as corrected.
    if (!FInfo.empty()) FFaults.push_back({FClassName, FRecordId, "corrected: " + FInfo});
    // An empty result means the record does not count as corrected.
    if (!ATable->UpDateRec(AAvaRecord->RecordPointer(), static_cast<char>('1' | kStdTbFromRecord), {}).empty())
        ++FCorrectedRecords;
}

TStdTB* TReferenceDataCheck::TableOf(char aKind, TStdTBClass aClass)
{
    // The database under check wins when its kind fits; otherwise the first match in slot order is
    // taken.
    IStdDB* db = FDb && FDb->GetDbTyp() == aKind ? FDb : nullptr;
    for (std::size_t i = 0; !db && i < kGlobalDbSlotCount; ++i) {
        IStdDB* candidate = GlobalDb(kGlobalDbSlots[i].Slot);
        if (candidate && candidate->GetDbTyp() == aKind) db = candidate;
    }
    const ComPtr<IRegisterTableProvider> registry = RegisterTableProvider();
    if (!db || !registry) return nullptr;
    // One table per database and class serves all later lookups. An entry left empty because the
    // registry has no item is tried again next time. FTables keeps ownership of the returned
    // pointer.
    TOwnedTable& table = FTables[{db, aClass}];
    if (!table) {
        const ComPtr<IRegisterTableProviderItem> item = registry->ItemByClass(aKind, aClass);
        if (!item) return nullptr;
        table.reset(item->CreateTable(db, db->GetDbRecLen(), item->RecordLength()));
    }
    return table.get();
}

std::int32_t TReferenceDataCheck::CheckForeignKey(const std::string& AName, std::int32_t AValue,
                                                  std::int32_t ANullValue, IAvaDBType* ADBType,
                                                  TStdTBClass ATableClass)
{
    if (AValue == ANullValue || !ADBType || !ATableClass) return AValue;
    TStdTB* table = TableOf(ADBType->Key(), ATableClass);
    TStdTbCore* core = table ? StdTbCoreOf(table) : nullptr;
    // The key built below has 11 digits, so an index '1' of another length could not be searched
    // with it.
    if (!core || core->GetLenIndex('1') != 11) return AValue;
    if (core->GetRecCount(nullptr, '1', string255::From(IntToKey(11, AValue))) > 0) return AValue;
    // A count of zero alone does not prove a missing record; LastError tells a failed read from a
    // real miss.
    if (const std::int32_t code = core->LastError()) {
        // Not read is not missing: the reference stays, and the record is not written back.
        FReadFailed = true;
        Fault(AName + "=" + std::to_string(AValue) + ": not checked, " + ATableClass->ClassName +
              " could not be read (" + std::to_string(code) + ")");
        return AValue;
    }
    Fault(AName + "=" + std::to_string(AValue) + ": no record in " + ATableClass->ClassName);
    return ANullValue;
}

char TReferenceDataCheck::CheckCode(const std::string& AName, char AValue, char ADefault,
                                    const std::string& AValidCodes, const std::string& /*AListName*/)
{
    // The default passes even when the list lacks it. With default 'K' and list "K=a,L=b", 'L'
    // passes, while 'X' is a fault and gives 'K'.
    if (AValue == ADefault || CodeInList(AValue, AValidCodes)) return AValue;
    Fault(AName + "=" + CodeText(AValue) + ": no code of the list");
    return ADefault;
}

std::int32_t TReferenceDataCheck::CheckId(const std::string& AName, std::int32_t AValue, std::int32_t APredValue)
{
    // The first record has no predecessor to compare with, hence the count test. Ids must rise
    // strictly: 7 after 7 is a fault, 9 after 7 is not. The value itself comes back unchanged.
    if (AValue == DK_L_NULL)
        Fault(AName + ": no Id");
    else if (FRecordCount > 1 && APredValue != DK_L_NULL && AValue <= APredValue)
        Fault(AName + "=" + std::to_string(AValue) + ": not above its predecessor's " + std::to_string(APredValue));
    return AValue;
}

TIntegrityPassResult RunIntegrityPass(IStdDB* aDb, TStdDbLogList* aLog)
{
    TIntegrityPassResult result;
    const ComPtr<IRegisterTableProvider> registry = RegisterTableProvider();
    if (!aDb || !registry) return result;
    const ComPtr<TReferenceDataCheck> check(new TReferenceDataCheck(aDb));
    for (const TReferenceTableEntry& row : ReferenceTableRows()) {
        if (row.DbKind != aDb->GetDbTyp()) continue;
        const ComPtr<IRegisterTableProviderItem> item = registry->ItemByKey(row.DbKind, row.TableLetter);
        if (!item) continue;
        TOwnedTable table(item->CreateTable(aDb, aDb->GetDbRecLen(), item->RecordLength()));
        TStdTbCore* core = table ? StdTbCoreOf(table.get()) : nullptr;
        if (!core) continue;
        TIntegrityTableResult t;
        t.Letter = row.TableLetter;
        t.ClassName = table->ClassName();
        // The record object is only tested for existence and released at once.
        t.HasRecordClass = static_cast<bool>(registry->NewRecord(row.DbKind, row.TableLetter));
        check->BeginTable(t.ClassName);
        if (t.HasRecordClass) {
            core->CheckDataIntegrity(check.get());
            // Known only after the walk, since the table reports missing rules through
            // SetNotChecked during it.
            t.HasRules = !check->NotChecked();
            t.Records = check->GetRecordCount();
            t.FaultyRecords = check->FaultyRecords();
            t.CorrectedRecords = check->CorrectedRecords();
            t.UnreadRecords = check->UnreadRecords();
        }
        if (aLog) {
            const std::string head = t.ClassName + " '" + std::string(1, t.Letter) + "': ";
            if (!t.HasRecordClass)
                aLog->push_back(head + "no record class, not checked");
            else if (!t.HasRules)
                aLog->push_back(head + "no rules, " + std::to_string(t.Records) + " records not checked");
            else
                aLog->push_back(head + std::to_string(t.Records) + " records checked, " +
                                std::to_string(t.FaultyRecords) + " faulty, " + std::to_string(t.CorrectedRecords) +
                                " corrected" +
                                (t.UnreadRecords > 0 ? ", " + std::to_string(t.UnreadRecords) + " not read" : ""));
        }
        // Moved last, because the log line above still reads the class name.
        result.Tables.push_back(std::move(t));
    }
    result.Faults = check->Faults();
    return result;
}

}  // namespace kw
