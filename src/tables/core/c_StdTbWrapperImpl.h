// A table handle bound to a data folder, a database kind and a table letter instead of to open
// objects: it finds or opens the database and the table through the database provider on first
// use, keeps only weak links to them, opens again when a link has gone, and forwards every
// record operation to the table. Callers that keep a table for long use it so that closing and
// reopening databases elsewhere leaves them nothing dangling. One thread at a time.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "AnsiString.h"
#include "Exception.h"
#include "Interfaces.h"
#include "ShortString.h"
#include "StdTbServices.h"
#include "c_AvaInterfaces.h"

namespace kw {

class TStdDb;

// The error of the wrapper: no database or no table to be had.
class EStdTbWrapper : public Exception {
public:
    using Exception::Exception;
};

// Table letter, data folder, database kind letter.
inline constexpr char kStdTbWrapperNoAccessText[] = "No Access to Table \"%s\" in DB: %s - %s";

// The table operations of the same names (IStdTB), forwarded to the table of the wrapper.
// Every call but Db and InitRec raises EStdTbWrapper, forwarding nothing, when no table can be
// had; Db answers nil and InitRec does nothing then. Methods in their fixed method-table
// positions (IInterface holds 0-2).
struct IStdTbWrapper : IInterface {
    static constexpr GUID iid = MakeGuid("{58C50F40-5B1A-4846-94D9-75471F4CD414}");
    virtual std::uint8_t* GetBatchBuffer() = 0;                                            // 3
    virtual ComPtr<IStdDB> Db() = 0;                                                       // 4
    virtual void SetBatchBuffer(std::uint8_t* Value) = 0;                                  // 5
    virtual void InitRec(void* aDaten) = 0;                                                // 6
    virtual string255 GetFirstKey(void* aDaten, char aUniqueIndex, char aFilterIndex, string255& aFilterKey,
                                  bool bDaten) = 0;                                        // 7
    virtual string255 GetNextKey(void* aDaten, char aUniqueIndex, char aFilterIndex, const string255& aFilterKey,
                                 bool bDaten) = 0;                                         // 8
    virtual string255 GetLastKey(void* aDaten, char aUniqueIndex, char aFilterIndex, const string255& aFilterKey,
                                 bool bDaten) = 0;                                         // 9
    virtual string255 GetPreviousKey(void* aDaten, char aUniqueIndex, char aFilterIndex,
                                     const string255& aFilterKey, bool bDaten) = 0;        // 10
    virtual string255 GetFirstKeyEx(void* aDaten, char aUniqueIndex, char aFilterIndex,
                                    string255& aFilterKey) = 0;                            // 11
    virtual string255 GetNextKeyEx(void* aDaten, char aUniqueIndex, char aFilterIndex,
                                   const string255& aFilterKey) = 0;                       // 12
    virtual string255 GetLastKeyEx(void* aDaten, char aUniqueIndex, char aFilterIndex,
                                   const string255& aFilterKey) = 0;                       // 13
    virtual string255 GetPreviousKeyEx(void* aDaten, char aUniqueIndex, char aFilterIndex,
                                       const string255& aFilterKey) = 0;                   // 14
    virtual bool GetBatch(void* aDaten, char aUniqueIndex, char aFilterIndex, string255& aFilterKey,
                          std::vector<std::uint8_t*>* aList) = 0;                          // 15
    virtual bool GetBatchEx(void* aDaten, char aUniqueIndex, char aFilterIndex, string255& aFilterKey,
                            std::uint8_t*& aBuffer, std::int32_t& aCount) = 0;             // 16
    virtual bool GetBatchMulti(char aUniqueIndex, std::vector<std::vector<std::uint8_t>>* aInput,
                               std::vector<std::vector<std::uint8_t>>* aOutput) = 0;       // 17
    virtual bool GetBatchFromKeys(char aUniqueIndex, const std::vector<AnsiString>* aKeys,
                                  std::vector<std::vector<std::uint8_t>>* aOutput) = 0;    // 18
    virtual bool GetKeyBatch(void* aDaten, char aFilterIndex, string255& aFilterKey,
                             std::vector<AnsiString>* aList) = 0;                          // 19
    virtual bool GetKeyBatchEx(void* aDaten, char aFilterIndex, string255& aFilterKey, std::uint8_t*& aBuffer,
                               std::int32_t& aCount) = 0;                                  // 20
    virtual std::int32_t GetRecCount(void* aDaten, char aFilterIndex, const string255& aFilterKey) = 0;  // 21
    virtual std::int32_t GetRec(void* aDaten, char aIndex, const string255& aKey) = 0;                   // 22
    virtual bool UpdateBatch(const std::vector<AnsiString>* aKeys,
                             std::vector<std::vector<std::uint8_t>>* aInput) = 0;                        // 23
    virtual string255 UpDateRec(void* aDaten, char aIndex, const string255& aKey) = 0;                   // 24
    virtual bool DeleteRec(char aIndex, const string255& aFilterKey) = 0;                                // 25
    virtual std::int32_t LockRec(const string255& aKey) = 0;                                             // 26
    virtual std::int32_t UnLockRec(const string255& aKey) = 0;                                           // 27

protected:
    ~IStdTbWrapper() = default;
};

class TStdTbWrapper final : public TInterfacedImpl<IStdTbWrapper> {
public:
    // Opens nothing yet. ATemplateDB (not owned, must outlive the wrapper) gives the kind and
    // makes the database when none of the folder and kind is open; ATBTyp names the table.
    TStdTbWrapper(const std::string& ADataPath, TStdDb* ATemplateDB, const ComPtr<IAvaTBType>& ATBTyp);
    // Gives back what it holds (Disconnect).
    ~TStdTbWrapper() override;

    std::uint8_t* GetBatchBuffer() override;
    ComPtr<IStdDB> Db() override;
    void SetBatchBuffer(std::uint8_t* Value) override;
    void InitRec(void* aDaten) override;
    string255 GetFirstKey(void* aDaten, char aUniqueIndex, char aFilterIndex, string255& aFilterKey,
                          bool bDaten) override;
    string255 GetNextKey(void* aDaten, char aUniqueIndex, char aFilterIndex, const string255& aFilterKey,
                         bool bDaten) override;
    string255 GetLastKey(void* aDaten, char aUniqueIndex, char aFilterIndex, const string255& aFilterKey,
                         bool bDaten) override;
    string255 GetPreviousKey(void* aDaten, char aUniqueIndex, char aFilterIndex, const string255& aFilterKey,
                             bool bDaten) override;
    string255 GetFirstKeyEx(void* aDaten, char aUniqueIndex, char aFilterIndex, string255& aFilterKey) override;
    string255 GetNextKeyEx(void* aDaten, char aUniqueIndex, char aFilterIndex, const string255& aFilterKey) override;
    string255 GetLastKeyEx(void* aDaten, char aUniqueIndex, char aFilterIndex, const string255& aFilterKey) override;
    string255 GetPreviousKeyEx(void* aDaten, char aUniqueIndex, char aFilterIndex,
                               const string255& aFilterKey) override;
    bool GetBatch(void* aDaten, char aUniqueIndex, char aFilterIndex, string255& aFilterKey,
                  std::vector<std::uint8_t*>* aList) override;
    bool GetBatchEx(void* aDaten, char aUniqueIndex, char aFilterIndex, string255& aFilterKey,
                    std::uint8_t*& aBuffer, std::int32_t& aCount) override;
    bool GetBatchMulti(char aUniqueIndex, std::vector<std::vector<std::uint8_t>>* aInput,
                       std::vector<std::vector<std::uint8_t>>* aOutput) override;
    bool GetBatchFromKeys(char aUniqueIndex, const std::vector<AnsiString>* aKeys,
                          std::vector<std::vector<std::uint8_t>>* aOutput) override;
    bool GetKeyBatch(void* aDaten, char aFilterIndex, string255& aFilterKey, std::vector<AnsiString>* aList) override;
    bool GetKeyBatchEx(void* aDaten, char aFilterIndex, string255& aFilterKey, std::uint8_t*& aBuffer,
                       std::int32_t& aCount) override;
    std::int32_t GetRecCount(void* aDaten, char aFilterIndex, const string255& aFilterKey) override;
    std::int32_t GetRec(void* aDaten, char aIndex, const string255& aKey) override;
    bool UpdateBatch(const std::vector<AnsiString>* aKeys, std::vector<std::vector<std::uint8_t>>* aInput) override;
    string255 UpDateRec(void* aDaten, char aIndex, const string255& aKey) override;
    bool DeleteRec(char aIndex, const string255& aFilterKey) override;
    std::int32_t LockRec(const string255& aKey) override;
    std::int32_t UnLockRec(const string255& aKey) override;

private:
    // The table, opening (again) where a link is missing or has gone; raises EStdTbWrapper when
    // there is none.
    ComPtr<IStdTB> Table();
    // The same, nil instead of raising.
    ComPtr<IStdTB> TableIfAny();
    // Disconnects, then takes one reference on the database of the folder and kind and the
    // table of the letter; raises EStdTbWrapper when no table results.
    void Open();
    // Frees an owned table whose link still holds it, then gives back the database reference.
    void Disconnect();
    [[noreturn]] void RaiseNoAccess();

    bool FTableOwner = false;
    ComPtr<IStdTBConnector> FTableConnector;
    ComPtr<IStdDBConnector> FDatabaseConnector;
    std::string FDataPath;
    TStdDb* FTemplateDB;
    ComPtr<IAvaTBType> FTBTyp;
};

struct CoStdTbWrapper {
    // A wrapper for the table letter ATBTyp in a database of ATemplateDB's kind in ADataPath.
    static ComPtr<IStdTbWrapper> Create(const std::string& ADataPath, TStdDb* ATemplateDB, char ATBTyp);
};

}  // namespace kw
