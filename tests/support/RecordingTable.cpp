/*
 * The table operations write their arguments to Calls before they answer, so a line shows a filter
 * key as the caller passed it, not as it was overwritten. No database is read or changed: key
 * operations answer "r:" plus their own name, and the others give fixed values or the table's own
 * buffer. A test can thus compare the line with what it passed in and the answer with what came
 * back through the forwarding caller. RegisterRecordingTable makes the class available to a table
 * registry, which creates objects through CreateRecording.
 */
#include "RecordingTable.h"

namespace kwtest {
namespace {

// The quotes keep an empty key visible as '' and show blanks at either end. Quotes within the key
// are not escaped.
std::string Key(const kw::string255& k) { return "'" + k.str() + "'"; }
std::string Ch(char c) { return std::string(1, c); }
std::string Flag(bool b) { return b ? "T" : "F"; }

}  // namespace

// GetRec with the Record marker, index 'A' and key "k1" gives "GetRec R A 'k1'"; a call without
// arguments gives the bare name. Tests compare whole lines, so a change of spacing or argument
// order here changes what they must expect.
void TRecordingTable::Log(const char* aName, std::initializer_list<std::string> aArgs)
{
    std::string line = aName;
    for (const std::string& a : aArgs) line += " " + a;
    Calls.push_back(line);
}

std::string TRecordingTable::Ptr(const void* p) const
{
    // The test for null comes first because an unset marker is null as well; without it a null
    // argument would be logged as "R" instead of "nil". When both markers hold the same address,
    // "R" wins.
    if (p && p == Record) return "R";
    if (p && p == List) return "L";
    return p ? "-" : "nil";
}

// The buffer is a member of the table, so the pointer is valid only as long as the table lives and
// must not be freed by the caller.
std::uint8_t* TRecordingTable::GetBatchBuffer()
{
    Log("GetBatchBuffer", {});
    return BatchBytes;
}

// The pointer is logged but not kept: GetBatchBuffer goes on returning BatchBytes.
void TRecordingTable::SetBatchBuffer(std::uint8_t* Value) { Log("SetBatchBuffer", {Ptr(Value)}); }

void TRecordingTable::InitRec(void* aDaten) { Log("InitRec", {Ptr(aDaten)}); }

// The line is made before aFilterKey is overwritten. Called with the filter key "in" and bDaten
// true, it logs a line ending in "'in' T", leaves "out" in the caller's variable and returns
// "r:GetFirstKey".
kw::string255 TRecordingTable::GetFirstKey(void* aDaten, char aUniqueIndex, char aFilterIndex,
                                           kw::string255& aFilterKey, bool bDaten)
{
    Log("GetFirstKey", {Ptr(aDaten), Ch(aUniqueIndex), Ch(aFilterIndex), Key(aFilterKey), Flag(bDaten)});
    aFilterKey = FilterKeyOut;
    return Answer("GetFirstKey");
}

// The filter key is const here, as in the other calls that move on from or end at a key, so the
// result is the only thing handed back.
kw::string255 TRecordingTable::GetNextKey(void* aDaten, char aUniqueIndex, char aFilterIndex,
                                          const kw::string255& aFilterKey, bool bDaten)
{
    Log("GetNextKey", {Ptr(aDaten), Ch(aUniqueIndex), Ch(aFilterIndex), Key(aFilterKey), Flag(bDaten)});
    return Answer("GetNextKey");
}

kw::string255 TRecordingTable::GetLastKey(void* aDaten, char aUniqueIndex, char aFilterIndex,
                                          const kw::string255& aFilterKey, bool bDaten)
{
    Log("GetLastKey", {Ptr(aDaten), Ch(aUniqueIndex), Ch(aFilterIndex), Key(aFilterKey), Flag(bDaten)});
    return Answer("GetLastKey");
}

kw::string255 TRecordingTable::GetPreviousKey(void* aDaten, char aUniqueIndex, char aFilterIndex,
                                              const kw::string255& aFilterKey, bool bDaten)
{
    Log("GetPreviousKey", {Ptr(aDaten), Ch(aUniqueIndex), Ch(aFilterIndex), Key(aFilterKey), Flag(bDaten)});
    return Answer("GetPreviousKey");
}

// The Ex forms take no bDaten, so their lines end with the filter key. The name in the line and in
// the answer is what tells them from the plain forms.
kw::string255 TRecordingTable::GetFirstKeyEx(void* aDaten, char aUniqueIndex, char aFilterIndex,
                                             kw::string255& aFilterKey)
{
    Log("GetFirstKeyEx", {Ptr(aDaten), Ch(aUniqueIndex), Ch(aFilterIndex), Key(aFilterKey)});
    aFilterKey = FilterKeyOut;
    return Answer("GetFirstKeyEx");
}

kw::string255 TRecordingTable::GetNextKeyEx(void* aDaten, char aUniqueIndex, char aFilterIndex,
                                            const kw::string255& aFilterKey)
{
    Log("GetNextKeyEx", {Ptr(aDaten), Ch(aUniqueIndex), Ch(aFilterIndex), Key(aFilterKey)});
    return Answer("GetNextKeyEx");
}

kw::string255 TRecordingTable::GetLastKeyEx(void* aDaten, char aUniqueIndex, char aFilterIndex,
                                            const kw::string255& aFilterKey)
{
    Log("GetLastKeyEx", {Ptr(aDaten), Ch(aUniqueIndex), Ch(aFilterIndex), Key(aFilterKey)});
    return Answer("GetLastKeyEx");
}

kw::string255 TRecordingTable::GetPreviousKeyEx(void* aDaten, char aUniqueIndex, char aFilterIndex,
                                                const kw::string255& aFilterKey)
{
    Log("GetPreviousKeyEx", {Ptr(aDaten), Ch(aUniqueIndex), Ch(aFilterIndex), Key(aFilterKey)});
    return Answer("GetPreviousKeyEx");
}

// The list is only compared by address and stays unfilled, so null is accepted and logged as
// "nil".
bool TRecordingTable::GetBatch(void* aDaten, char aUniqueIndex, char aFilterIndex, kw::string255& aFilterKey,
                               std::vector<std::uint8_t*>* aList)
{
    Log("GetBatch", {Ptr(aDaten), Ch(aUniqueIndex), Ch(aFilterIndex), Key(aFilterKey), Ptr(aList)});
    aFilterKey = FilterKeyOut;
    return true;
}

// The buffer and count are pure outputs and do not appear in the line. The count of 7 is there to
// be compared, not to walk the buffer, which holds just 4 bytes.
bool TRecordingTable::GetBatchEx(void* aDaten, char aUniqueIndex, char aFilterIndex, kw::string255& aFilterKey,
                                 std::uint8_t*& aBuffer, std::int32_t& aCount)
{
    Log("GetBatchEx", {Ptr(aDaten), Ch(aUniqueIndex), Ch(aFilterIndex), Key(aFilterKey)});
    aFilterKey = FilterKeyOut;
    aBuffer = BatchBytes;
    aCount = kBatchCount;
    return true;
}

bool TRecordingTable::GetBatchMulti(char aUniqueIndex, std::vector<std::vector<std::uint8_t>>* aInput,
                                    std::vector<std::vector<std::uint8_t>>* aOutput)
{
    // List can equal only one of two different vectors, so the other is logged as "-". That shows
    // when a forwarding caller swaps input and output.
    Log("GetBatchMulti", {Ch(aUniqueIndex), Ptr(aInput), Ptr(aOutput)});
    return true;
}

bool TRecordingTable::GetBatchFromKeys(char aUniqueIndex, const std::vector<kw::AnsiString>* aKeys,
                                       std::vector<std::vector<std::uint8_t>>* aOutput)
{
    Log("GetBatchFromKeys", {Ch(aUniqueIndex), Ptr(aKeys), Ptr(aOutput)});
    return true;
}

bool TRecordingTable::GetKeyBatch(void* aDaten, char aFilterIndex, kw::string255& aFilterKey,
                                  std::vector<kw::AnsiString>* aList)
{
    Log("GetKeyBatch", {Ptr(aDaten), Ch(aFilterIndex), Key(aFilterKey), Ptr(aList)});
    aFilterKey = FilterKeyOut;
    return true;
}

// Answers with the same buffer and count as GetBatchEx, so only the logged name shows which of the
// two was reached.
bool TRecordingTable::GetKeyBatchEx(void* aDaten, char aFilterIndex, kw::string255& aFilterKey,
                                    std::uint8_t*& aBuffer, std::int32_t& aCount)
{
    Log("GetKeyBatchEx", {Ptr(aDaten), Ch(aFilterIndex), Key(aFilterKey)});
    aFilterKey = FilterKeyOut;
    aBuffer = BatchBytes;
    aCount = kBatchCount;
    return true;
}

std::int32_t TRecordingTable::GetRecCount(void* aDaten, char aFilterIndex, const kw::string255& aFilterKey)
{
    Log("GetRecCount", {Ptr(aDaten), Ch(aFilterIndex), Key(aFilterKey)});
    // Differs from the 1 of GetRec, so a call passed to the wrong one is also seen in the result.
    return 42;
}

std::int32_t TRecordingTable::GetRec(void* aDaten, char aIndex, const kw::string255& aKey)
{
    Log("GetRec", {Ptr(aDaten), Ch(aIndex), Key(aKey)});
    return 1;
}

bool TRecordingTable::UpdateBatch(const std::vector<kw::AnsiString>* aKeys,
                                  std::vector<std::vector<std::uint8_t>>* aInput)
{
    Log("UpdateBatch", {Ptr(aKeys), Ptr(aInput)});
    return true;
}

kw::string255 TRecordingTable::UpDateRec(void* aDaten, char aIndex, const kw::string255& aKey)
{
    Log("UpDateRec", {Ptr(aDaten), Ch(aIndex), Key(aKey)});
    return Answer("UpDateRec");
}

// The bool operations all answer true, so the line in Calls is the only evidence of which one ran.
bool TRecordingTable::DeleteRec(char aIndex, const kw::string255& aFilterKey)
{
    Log("DeleteRec", {Ch(aIndex), Key(aFilterKey)});
    return true;
}

std::int32_t TRecordingTable::LockRec(const kw::string255& aKey)
{
    Log("LockRec", {Key(aKey)});
    // One less than the answer of UnLockRec, so swapped lock calls give a wrong result as well as
    // a wrong line.
    return 4625;
}

std::int32_t TRecordingTable::UnLockRec(const kw::string255& aKey)
{
    Log("UnLockRec", {Key(aKey)});
    return 4626;
}

namespace {

// The arguments are reordered: the table type comes second here but last in the constructor. As
// char and int32_t convert into each other silently, a wrong order would still compile.
kw::TStdTB* CreateRecording(kw::IStdDB* aDb, char aTableTyp, std::int32_t VariantRecordSize,
                            std::int32_t StaticRecordSize)
{
    return new TRecordingTable(aDb, VariantRecordSize, StaticRecordSize, aTableTyp);
}

}  // namespace

// The registry entry keeps the address of this object, so it has to have static storage. Its name
// must stay equal to what ClassName returns.
const kw::TStdTBClassInfo kRecordingClass{"TRecordingTable", CreateRecording, TTbProbe::InitRecordOf};

void RegisterRecordingTable(kw::TReferenceEmbedding& AEmbedding, char aKind)
{
    kw::TReferenceTableEntry entry;
    entry.DbKind = aKind;
    entry.TableLetter = kRecordingLetter;
    entry.RecordLength = kProbeRecLen;
    entry.TableClass = &kRecordingClass;
    AEmbedding.Tables().Register(entry);
}

}  // namespace kwtest
