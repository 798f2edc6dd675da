// A checker for the data-integrity check that records every call as one line ("BeginRecord",
// "CheckId(Id,2,1)") and answers from scripted values: Aborted after a number of ended records,
// per-field results of the key, code and id checks (default: the value given, so nothing is
// corrected). EndRecord keeps a copy of the record's bytes. Single-threaded test use.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "std_tb.h"

namespace kwtest {

class TRecordingDataCheck final : public kw::TInterfacedImpl<kw::IDataCheck> {
public:
    void Reserved3() override { Note("Reserved3"); }
    // True once AbortAfterRecords (>= 0) records have ended.
    bool Aborted() override;
    void SetNotChecked(bool Value) override;
    void Reserved6() override { Note("Reserved6"); }
    void SetRecordId(std::int32_t Id) override;
    std::string GetInfo() override { return Info; }
    void SetInfo(const std::string& Value) override;
    void Reserved10() override { Note("Reserved10"); }
    void SetCorrected(bool Value) override;
    std::int32_t GetRecordCount() override { return RecordCount; }
    void SetRecordCount(std::int32_t Value) override;
    void BeginRecord() override { Note("BeginRecord"); }
    void EndRecord(kw::IAvaRecord* AAvaRecord, kw::TStdTB* ATable) override;
    void EndTable() override { Note("EndTable"); }
    void Reserved17() override { Note("Reserved17"); }
    // "CheckForeignKey(name,value,null,kind letter,class name)"; ForeignKeyResultsByKind["name,kind
    // letter"], else ForeignKeyResults[name], else AValue.
    std::int32_t CheckForeignKey(const std::string& AName, std::int32_t AValue, std::int32_t ANullValue,
                                 kw::IAvaDBType* ADBType, kw::TStdTBClass ATableClass) override;
    // "CheckCode(name,value,default,codes,list)"; CodeResults[name] or AValue.
    char CheckCode(const std::string& AName, char AValue, char ADefault, const std::string& AValidCodes,
                   const std::string& AListName) override;
    // "CheckId(name,value,pred)"; IdResults[name] or AValue.
    std::int32_t CheckId(const std::string& AName, std::int32_t AValue, std::int32_t APredValue) override;
    // "IsNullKey(name,value,null)"; AValue == ANullValue.
    bool IsNullKey(const std::string& AName, std::int32_t AValue, std::int32_t ANullValue) override;
    // "IsNullCode(name,value,null)"; AValue == ANullValue.
    bool IsNullCode(const std::string& AName, char AValue, char ANullValue) override;

    // How many recorded lines are exactly aLine.
    std::size_t Count(const std::string& aLine) const;

    std::vector<std::string> Calls;
    // The bytes of each ended record and the class name of its table.
    std::vector<std::vector<std::uint8_t>> EndedRecords;
    std::vector<std::string> EndedTables;
    std::int32_t AbortAfterRecords = -1;
    std::map<std::string, std::int32_t> ForeignKeyResults;
    std::map<std::string, std::int32_t> ForeignKeyResultsByKind;
    std::map<std::string, char> CodeResults;
    std::map<std::string, std::int32_t> IdResults;
    std::string Info;
    std::int32_t RecordCount = 0;
    bool NotChecked = false;
    bool Corrected = false;

private:
    void Note(std::string aLine) { Calls.push_back(std::move(aLine)); }
};

}  // namespace kwtest
