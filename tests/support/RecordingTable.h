// A probe table that records every call of the table operations a forwarding caller (the
// path-bound table wrapper) passes on, with its arguments, and answers each with a value of its
// own so that a test sees both directions. Single-threaded test use.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ProbeTable.h"

namespace kwtest {

inline constexpr char kRecordingLetter = 'W';

class TRecordingTable : public TTbProbe {
public:
    using TTbProbe::TTbProbe;
    using TTbProbe::GetFirstKey;
    const char* ClassName() override { return "TRecordingTable"; }

    // "Name arg arg ..." per call: indexes as characters, keys as their bytes, pointers as the
    // letter of the test's marker they equal ("-" for another).
    std::vector<std::string> Calls;
    // Pointers the test passes, named in the call lines.
    const void* Record = nullptr;
    const void* List = nullptr;

    std::uint8_t* GetBatchBuffer() override;
    void SetBatchBuffer(std::uint8_t* Value) override;
    void InitRec(void* aDaten) override;
    kw::string255 GetFirstKey(void* aDaten, char aUniqueIndex, char aFilterIndex, kw::string255& aFilterKey,
                              bool bDaten) override;
    kw::string255 GetNextKey(void* aDaten, char aUniqueIndex, char aFilterIndex, const kw::string255& aFilterKey,
                             bool bDaten) override;
    kw::string255 GetLastKey(void* aDaten, char aUniqueIndex, char aFilterIndex, const kw::string255& aFilterKey,
                             bool bDaten) override;
    kw::string255 GetPreviousKey(void* aDaten, char aUniqueIndex, char aFilterIndex,
                                 const kw::string255& aFilterKey, bool bDaten) override;
    kw::string255 GetFirstKeyEx(void* aDaten, char aUniqueIndex, char aFilterIndex,
                                kw::string255& aFilterKey) override;
    kw::string255 GetNextKeyEx(void* aDaten, char aUniqueIndex, char aFilterIndex,
                               const kw::string255& aFilterKey) override;
    kw::string255 GetLastKeyEx(void* aDaten, char aUniqueIndex, char aFilterIndex,
                               const kw::string255& aFilterKey) override;
    kw::string255 GetPreviousKeyEx(void* aDaten, char aUniqueIndex, char aFilterIndex,
                                   const kw::string255& aFilterKey) override;
    bool GetBatch(void* aDaten, char aUniqueIndex, char aFilterIndex, kw::string255& aFilterKey,
                  std::vector<std::uint8_t*>* aList) override;
    bool GetBatchEx(void* aDaten, char aUniqueIndex, char aFilterIndex, kw::string255& aFilterKey,
                    std::uint8_t*& aBuffer, std::int32_t& aCount) override;
    bool GetBatchMulti(char aUniqueIndex, std::vector<std::vector<std::uint8_t>>* aInput,
                       std::vector<std::vector<std::uint8_t>>* aOutput) override;
    bool GetBatchFromKeys(char aUniqueIndex, const std::vector<kw::AnsiString>* aKeys,
                          std::vector<std::vector<std::uint8_t>>* aOutput) override;
    bool GetKeyBatch(void* aDaten, char aFilterIndex, kw::string255& aFilterKey,
                     std::vector<kw::AnsiString>* aList) override;
    bool GetKeyBatchEx(void* aDaten, char aFilterIndex, kw::string255& aFilterKey, std::uint8_t*& aBuffer,
                       std::int32_t& aCount) override;
    std::int32_t GetRecCount(void* aDaten, char aFilterIndex, const kw::string255& aFilterKey) override;
    std::int32_t GetRec(void* aDaten, char aIndex, const kw::string255& aKey) override;
    bool UpdateBatch(const std::vector<kw::AnsiString>* aKeys,
                     std::vector<std::vector<std::uint8_t>>* aInput) override;
    kw::string255 UpDateRec(void* aDaten, char aIndex, const kw::string255& aKey) override;
    bool DeleteRec(char aIndex, const kw::string255& aFilterKey) override;
    std::int32_t LockRec(const kw::string255& aKey) override;
    std::int32_t UnLockRec(const kw::string255& aKey) override;

    // What the key operations answer; the filter key variables receive FilterKeyOut.
    static kw::string255 Answer(const char* aName) { return kw::string255::FromBytes(std::string("r:") + aName); }
    static inline const kw::string255 FilterKeyOut = kw::string255::FromBytes("out");
    // The buffer the batch forms hand out, and their count.
    std::uint8_t BatchBytes[4] = {};
    static constexpr std::int32_t kBatchCount = 7;

protected:
    ~TRecordingTable() override = default;

private:
    void Log(const char* aName, std::initializer_list<std::string> aArgs);
    std::string Ptr(const void* p) const;
};

// The class as the table registry keeps it (the table object is made on the database).
extern const kw::TStdTBClassInfo kRecordingClass;

// Registers the recording table under (aKind, kRecordingLetter).
void RegisterRecordingTable(kw::TReferenceEmbedding& AEmbedding, char aKind = 'A');

}  // namespace kwtest
