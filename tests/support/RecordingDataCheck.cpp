/*
 * Stands in for a data check in tests: the callbacks pass a text line with their name and
 * arguments to Note, and the answers come from values the test sets beforehand. CheckForeignKey,
 * CheckCode and CheckId return the value they were given unless a result is preset for the field
 * name. The setters also keep their last value, and EndRecord stores what Aborted later counts, so
 * a test can stop a run after a chosen number of records.
 */
#include "RecordingDataCheck.h"

#include <algorithm>

namespace kwtest {

namespace {

// Keeps the lines readable: 'A' stays "A", a NUL becomes "#0" and byte 0xE4 becomes "#228". The
// unsigned cast keeps bytes from 0x80 up from printing as negative numbers.
std::string Code(char c)
{
    const auto b = static_cast<unsigned char>(c);
    if (b >= 0x20 && b < 0x7F) return std::string(1, c);
    return "#" + std::to_string(b);
}

}  // namespace

bool TRecordingDataCheck::Aborted()
{
    Note("Aborted");
    // A negative limit never aborts, 0 aborts at the first question, and 2 aborts once EndRecord
    // has run twice.
    return AbortAfterRecords >= 0 && EndedRecords.size() >= static_cast<std::size_t>(AbortAfterRecords);
}

void TRecordingDataCheck::SetNotChecked(bool Value)
{
    Note(std::string("SetNotChecked(") + (Value ? "1" : "0") + ")");
    NotChecked = Value;
}

void TRecordingDataCheck::SetRecordId(std::int32_t Id) { Note("SetRecordId(" + std::to_string(Id) + ")"); }

void TRecordingDataCheck::SetInfo(const std::string& Value)
{
    Note("SetInfo(" + Value + ")");
    Info = Value;
}

void TRecordingDataCheck::SetCorrected(bool Value)
{
    Note(std::string("SetCorrected(") + (Value ? "1" : "0") + ")");
    Corrected = Value;
}

void TRecordingDataCheck::SetRecordCount(std::int32_t Value)
{
    Note("SetRecordCount(" + std::to_string(Value) + ")");
    RecordCount = Value;
}

void TRecordingDataCheck::EndRecord(kw::IAvaRecord* AAvaRecord, kw::TStdTB* ATable)
{
    Note("EndRecord");
    // The bytes are copied, so later changes to the record's buffer don't alter what was stored. A
    // null or empty record still adds an empty entry, which keeps EndedRecords and EndedTables
    // matched by index.
    std::vector<std::uint8_t> bytes;
    if (AAvaRecord && AAvaRecord->RecordPointer() && AAvaRecord->RecordSize() > 0) {
        const auto* p = static_cast<const std::uint8_t*>(AAvaRecord->RecordPointer());
        bytes.assign(p, p + AAvaRecord->RecordSize());
    }
    EndedRecords.push_back(std::move(bytes));
    EndedTables.push_back(ATable ? ATable->ClassName() : "");
}

std::int32_t TRecordingDataCheck::CheckForeignKey(const std::string& AName, std::int32_t AValue,
                                                  std::int32_t ANullValue, kw::IAvaDBType* ADBType,
                                                  kw::TStdTBClass ATableClass)
{
    const std::string kind = ADBType ? std::string(1, ADBType->Key()) : "";
    const std::string table = ATableClass && ATableClass->ClassName ? ATableClass->ClassName : "";
    Note("CheckForeignKey(" + AName + "," + std::to_string(AValue) + "," + std::to_string(ANullValue) + "," + kind +
         "," + table + ")");
    // The result for name and kind wins over the one for the name alone: for "Grp" with kind 'A'
    // the key is "Grp,A", then "Grp", then AValue is returned. Without a database type the first
    // key is "Grp,".
    if (const auto byKind = ForeignKeyResultsByKind.find(AName + "," + kind); byKind != ForeignKeyResultsByKind.end())
        return byKind->second;
    const auto it = ForeignKeyResults.find(AName);
    return it == ForeignKeyResults.end() ? AValue : it->second;
}

char TRecordingDataCheck::CheckCode(const std::string& AName, char AValue, char ADefault,
                                    const std::string& AValidCodes, const std::string& AListName)
{
    Note("CheckCode(" + AName + "," + Code(AValue) + "," + Code(ADefault) + "," + AValidCodes + "," + AListName + ")");
    // Looks the name up with find rather than by value, so a preset NUL code is returned like any
    // other.
    const auto it = CodeResults.find(AName);
    return it == CodeResults.end() ? AValue : it->second;
}

std::int32_t TRecordingDataCheck::CheckId(const std::string& AName, std::int32_t AValue, std::int32_t APredValue)
{
    Note("CheckId(" + AName + "," + std::to_string(AValue) + "," + std::to_string(APredValue) + ")");
    const auto it = IdResults.find(AName);
    return it == IdResults.end() ? AValue : it->second;
}

bool TRecordingDataCheck::IsNullKey(const std::string& AName, std::int32_t AValue, std::int32_t ANullValue)
{
    Note("IsNullKey(" + AName + "," + std::to_string(AValue) + "," + std::to_string(ANullValue) + ")");
    // Really compares instead of using a preset, so the caller's own null value decides.
    return AValue == ANullValue;
}

bool TRecordingDataCheck::IsNullCode(const std::string& AName, char AValue, char ANullValue)
{
    Note("IsNullCode(" + AName + "," + Code(AValue) + "," + Code(ANullValue) + ")");
    return AValue == ANullValue;
}

// Matches whole lines including arguments, so "CheckId" alone doesn't count "CheckId(Id,5,4)".
std::size_t TRecordingDataCheck::Count(const std::string& aLine) const
{
    return static_cast<std::size_t>(std::count(Calls.begin(), Calls.end(), aLine));
}

}  // namespace kwtest
