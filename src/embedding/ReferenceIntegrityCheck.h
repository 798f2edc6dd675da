// The reference embedding's integrity pass: every table its registry lists for a database's
// kind walked with CheckDataIntegrity through one checker (TReferenceDataCheck), and per table
// what the walk did: the records checked, the faults found and the records written back
// corrected, or why the table was not walked (no record class) or not checked (no rules of its
// own). Used on the thread that uses the databases.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "c_AvaInterfaces.h"
#include "std_db.h"
#include "std_tb.h"

namespace kw {

// One fault the checker found: the table, the record's Id and what is wrong.
struct TIntegrityFault {
    std::string ClassName;
    std::int32_t RecordId = 0;
    std::string Text;
};

// The checker of the reference embedding. A foreign key must name a record of its table, found
// by its Id on index '1' in the first open database of the kind (the database under check
// first); a missing one is a fault and comes back as the null value, so that a table whose rule
// corrects the record (SetCorrected) does. A reference whose table could not be read (the read
// gate refused, a kernel error) is not taken as missing: it comes back unchanged, the fault says
// it was not checked and why, and the record is not written back, whatever else its table's rule
// corrected; the next record is checked as usual. A table keyed otherwise than by an 11-digit Id, or
// one no open database holds, is not looked into. A code must be one of its list or the default
// (a fault gives the default); an Id must be set and rise in index order. A record whose table
// corrected it is written back through the table. Never aborts. One thread.
class TReferenceDataCheck final : public TInterfacedImpl<IDataCheck> {
public:
    explicit TReferenceDataCheck(IStdDB* aDb) : FDb(aDb) {}
    ~TReferenceDataCheck() override;

    void Reserved3() override {}
    bool Aborted() override { return false; }
    void SetNotChecked(bool Value) override { FNotChecked = Value; }
    void Reserved6() override {}
    void SetRecordId(std::int32_t Id) override { FRecordId = Id; }
    std::string GetInfo() override { return FInfo; }
    void SetInfo(const std::string& Value) override { FInfo = Value; }
    void Reserved10() override {}
    void SetCorrected(bool Value) override { FCorrected = Value; }
    std::int32_t GetRecordCount() override { return FRecordCount; }
    void SetRecordCount(std::int32_t Value) override { FRecordCount = Value; }
    void BeginRecord() override;
    void EndRecord(IAvaRecord* AAvaRecord, TStdTB* ATable) override;
    void EndTable() override {}
    void Reserved17() override {}
    std::int32_t CheckForeignKey(const std::string& AName, std::int32_t AValue, std::int32_t ANullValue,
                                 IAvaDBType* ADBType, TStdTBClass ATableClass) override;
    char CheckCode(const std::string& AName, char AValue, char ADefault, const std::string& AValidCodes,
                   const std::string& AListName) override;
    std::int32_t CheckId(const std::string& AName, std::int32_t AValue, std::int32_t APredValue) override;
    bool IsNullKey(const std::string&, std::int32_t AValue, std::int32_t ANullValue) override
    {
        return AValue == ANullValue;
    }
    bool IsNullCode(const std::string&, char AValue, char ANullValue) override { return AValue == ANullValue; }

    // Starts the count of a table (class name for the faults).
    void BeginTable(const std::string& aClassName);
    bool NotChecked() const { return FNotChecked; }
    std::int32_t FaultyRecords() const { return FFaultyRecords; }
    std::int32_t CorrectedRecords() const { return FCorrectedRecords; }
    // Records of the table left as they were because a reference of theirs could not be read.
    std::int32_t UnreadRecords() const { return FUnreadRecords; }
    const std::vector<TIntegrityFault>& Faults() const { return FFaults; }

private:
    void Fault(const std::string& aText);
    // The table of aClass in the first open database of kind aKind; nil when none.
    TStdTB* TableOf(char aKind, TStdTBClass aClass);

    IStdDB* FDb;
    std::map<std::pair<IStdDB*, TStdTBClass>, TOwnedTable> FTables;
    std::string FClassName;
    bool FNotChecked = false;
    std::int32_t FRecordId = 0;
    std::string FInfo;
    bool FCorrected = false;
    bool FRecordFaulty = false;
    bool FReadFailed = false;  // a reference of the record could not be read
    std::int32_t FRecordCount = 0;
    std::int32_t FFaultyRecords = 0;
    std::int32_t FCorrectedRecords = 0;
    std::int32_t FUnreadRecords = 0;
    std::vector<TIntegrityFault> FFaults;
};

// What the pass did with one table of the registry.
struct TIntegrityTableResult {
    char Letter = 0;
    std::string ClassName;
    bool HasRecordClass = false;  // false: the registry makes no record object, nothing walked
    bool HasRules = false;        // false: the table has no checks of its own
    std::int32_t Records = 0;     // records walked
    std::int32_t FaultyRecords = 0;
    std::int32_t CorrectedRecords = 0;
    std::int32_t UnreadRecords = 0;  // left unchanged: a reference could not be read
};
struct TIntegrityPassResult {
    std::vector<TIntegrityTableResult> Tables;
    std::vector<TIntegrityFault> Faults;
};

// Runs the integrity check of every table the installed registry lists for aDb's kind, in
// registry order, and adds one line per table to aLog (may be nil): "<class> '<letter>': <n>
// records checked, <f> faulty, <c> corrected" (", <u> not read" behind it when references could
// not be read and their records were left unchanged), or that the table has no rules or no record
// class. Exceptions of a table's checks propagate.
TIntegrityPassResult RunIntegrityPass(IStdDB* aDb, TStdDbLogList* aLog);

}  // namespace kw
