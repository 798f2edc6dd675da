// The interfaces through which the table layer, the database provider and record I/O reach a
// database object (IStdDB) and its shared state (IStdDBData), the provider itself
// (IStdDBProvider) and the database locker. Methods are declared in their fixed method-table
// order. Used on the kernel's one thread.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "AvaRecordIntf.h"
#include "DateTime.h"
#include "Interfaces.h"
#include "QTypen.h"
#include "StdTbServices.h"

namespace kw {

class TStdDb;
struct TStdDbStructureReport;
class TStdDbData;
struct IStdDBConnector;
struct IAvaPathType;
class IControlListTable;  // c_ControlStream.h
struct IDBFileCacheItem;  // c_DBFileCacheImpl.h

// The tables opened on a file: the table letter and the table.
using TStdDbTables = std::vector<std::pair<std::string, IControlListTable*>>;

// The per-process shared state of an open database file (TStdDbData, std_db.h) as the tables
// and record I/O reach it through their database (IStdDB::GetDbData).
struct IStdDBData : IInterface {
    static constexpr GUID iid = MakeGuid("{7C2611A4-F0C3-4DA7-8669-C327C18A399B}");
    virtual bool GetDbExclusiveOpen() = 0;
    virtual std::string GetDBFile() = 0;
    virtual int32_t GetnDbHandle() = 0;
    virtual int32_t GetnDbLockCount() = 0;
    virtual uint16_t GetuDbLockID() = 0;
    virtual int32_t GetnRefCount() = 0;
    virtual TStdDbTables& GetTables() = 0;
    virtual void SetnDbHandle(int32_t Value) = 0;
    virtual void SetuDbLockID(uint16_t Value) = 0;
    virtual void SetnDbLockCount(int32_t Value) = 0;
    virtual void SetbFlushed(bool Value) = 0;
    virtual void SetDbExclusiveOpen(bool Value) = 0;
    virtual std::string GetText() = 0;
    virtual bool GetbFlushed() = 0;
    virtual void SetDBFile(const std::string& Value) = 0;
    virtual TDataStates GetDataStates() = 0;
    virtual void SetDataStates(TDataStates Value) = 0;
    virtual ComPtr<IDBFileCacheItem> GetRecordCache() = 0;
    virtual bool IsTableChanged(IControlListTable* ATB) = 0;
    virtual void SyncTableChanged(IControlListTable* ATB) = 0;
    virtual void GetLockUser(std::vector<std::string>* aL) = 0;

protected:
    ~IStdDBData() = default;
};

// The log list of the check and conversion runs (one line per entry).
using TStdDbLogList = std::vector<std::string>;

// One database (data and key file of a kind in a folder) as the tables see it. The methods
// answering "a table" take the table object; record and key operations return true on
// success (the code is then in GetError), the others return the code (0 = success).
struct IStdDB : IInterface {
    static constexpr GUID iid = MakeGuid("{DC7489A0-16DC-4FFE-9B95-447574F38096}");
    virtual char GetIndexCount() = 0;                                        // 1
    virtual std::int32_t GetMaxIndexSize() = 0;                              // 2
    virtual std::int32_t GetDbRecLen() = 0;                                  // 3
    virtual std::int32_t GetDBVersion() = 0;                                 // 4
    virtual std::int32_t GetError() = 0;                                     // 5
    virtual std::int32_t GetIdZielWae() = 0;                                 // 6
    // Value receives the log item only when one is set; otherwise it stays as it was.
    virtual void GetRebuildDbLogItem(ComPtr<IInterface>& Value) = 0;         // 7
    virtual void SetRebuildDbLogItem(const ComPtr<IInterface>& Value) = 0;   // 8
    virtual bool GetRebuildUnique() = 0;                                     // 9
    virtual std::int32_t GetReferenceCount() const = 0;                      // 10
    virtual void SetRebuildUnique(bool Value) = 0;                           // 11
    virtual void SetReferenceCount(std::int32_t Value) = 0;                  // 12
    virtual void SetIdZielWae(std::int32_t Value) = 0;                       // 13
    // The table registered under the letter; nullptr outside 'A'..'Z'.
    virtual TStdTB* GetTable(char ATableType) = 0;                           // 14
    virtual void RegisterTable(TStdTB* ATable) = 0;                          // 15
    virtual void UnregisterTable(TStdTB* ATable) = 0;                        // 16
    // ARecord is a live table object or a record buffer (then the table of its letter).
    virtual TStdTB* GetTableByRecord(void* ARecord) = 0;                     // 17
    virtual void EnsureInfoTable() = 0;                                      // 18
    virtual void SetDbPath(const std::string& Value) = 0;                    // 19
    virtual std::string GetDbPath() = 0;                                     // 20
    virtual char GetDbTyp() = 0;                                             // 21
    // The shared state of the file, acquired on first use.
    virtual IStdDBData* GetDbData() = 0;                                     // 22
    virtual std::string GetDBFile() = 0;                                     // 23
    virtual void SetDBFile(const std::string& Value) = 0;                    // 24
    virtual ComPtr<IAvaPathType> GetDBPathTyp() = 0;                         // 25
    virtual void SetDBPathTyp(const ComPtr<IAvaPathType>& Value) = 0;        // 26
    virtual bool GetForceRegistry() = 0;                                     // 27
    virtual void SetForceRegistry(bool Value) = 0;                           // 28
    virtual bool GetStandardUserLocking() = 0;                               // 29
    virtual void SetStandardUserLocking(bool Value) = 0;                     // 30
    virtual TAvaDBFileTyp GetDbFileTyp() = 0;                                // 31
    virtual std::int32_t GetDBHeaderVersion() = 0;                           // 32
    virtual ComPtr<IStdDBConnector> GetConnector() = 0;                      // 33
    virtual std::int32_t SeekKey(TStdTB* aTable, bool bFirst) = 0;           // 34
    virtual std::int32_t StepKey(TStdTB* aTable, bool bForward) = 0;         // 35
    virtual std::int32_t SeekRecord(TStdTB* aTable, bool bFirst) = 0;        // 36
    virtual std::int32_t StepRecord(TStdTB* aTable, bool bForward) = 0;      // 37
    // Keeps the larger of the old and the new value.
    virtual void SetDbRecLen(std::int32_t Value) = 0;                        // 38
    virtual std::int32_t CompleteIndexKeys(TStdTB* aTable, t_paIndexes aIndexes) = 0;  // 39
    // nullptr when the slots cannot be allocated; free with FreeIndexes.
    virtual t_paIndexes NewIndexes() = 0;                                    // 40
    virtual void FreeIndexes(t_paIndexes& aIndexes) = 0;                     // 41
    virtual void AddLogLine(const std::string& aLine, bool bWithTime) = 0;   // 42
    virtual std::int32_t GetDbHandle() = 0;                                  // 43
    virtual std::int32_t GetLocked() = 0;                                    // 44
    virtual bool GetDbOffen() = 0;                                           // 45
    virtual TDateTime GetCreateDate() = 0;                                   // 46
    virtual void SetCreateDate(TDateTime Value) = 0;                         // 47
    virtual std::int32_t ReadLastRecord(TStdTB* aTable) = 0;                 // 48
    virtual std::int32_t CountTableKeys(std::int32_t aHandle) = 0;           // 49
    virtual std::int32_t RecordCount(std::int32_t ADBHandle) = 0;            // 50
    virtual bool DbOpen(TStdTB* aTable) = 0;                                 // 51
    virtual std::int32_t DbClose(bool bForce) = 0;                           // 52
    virtual std::int32_t CheckDB() = 0;                                      // 53
    virtual std::int32_t CheckDBEx(TStdDbLogList* aListe) = 0;               // 54
    virtual std::int32_t WaeCheckDB() = 0;                                   // 55
    virtual std::int32_t WaeCheckDBEx(TStdDbLogList* aListe) = 0;            // 56
    virtual std::int32_t RebuildDB() = 0;                                    // 57
    virtual void IsToConvert(bool& bAllowed, bool& bNeeded, std::int32_t& iDbVersion) = 0;  // 58
    virtual t_WaeBetrag AssignCurrency(const t_WaeBetrag& AData) = 0;        // 59
    virtual bool GetRec(TStdTB* aTable) = 0;                                 // 60
    virtual bool GetFirstRec(TStdTB* aTable) = 0;                            // 61
    virtual bool GetNextRec(TStdTB* aTable) = 0;                             // 62
    virtual bool GetLastRec(TStdTB* aTable) = 0;                             // 63
    virtual bool GetPreviousRec(TStdTB* aTable) = 0;                         // 64
    virtual bool GetFirstKey(TStdTB* aTable) = 0;                            // 65
    virtual bool GetNextKey(TStdTB* aTable) = 0;                             // 66
    virtual bool GetLastKey(TStdTB* aTable) = 0;                             // 67
    virtual bool GetPreviousKey(TStdTB* aTable) = 0;                         // 68
    virtual bool UpDateRec(TStdTB* aTable) = 0;                              // 69
    virtual bool InsertRec(TStdTB* aTable) = 0;                              // 70
    virtual bool DeleteRec(TStdTB* aTable) = 0;                              // 71
    virtual std::int32_t GetBatchRecords(TStdTB* aTable) = 0;                // 72
    virtual std::int32_t GetBatchRecordsEx(TStdTB* aTable) = 0;              // 73
    virtual std::int32_t GetBatchMultiRecords(TStdTB* aTable) = 0;           // 74
    virtual std::int32_t GetBatchRecordsFromKeys(TStdTB* aTable) = 0;        // 75
    virtual std::int32_t UpdateBatchRecordsFromKeys(TStdTB* aTable) = 0;     // 76
    virtual bool DeleteBatchRecords(TStdTB* aTable) = 0;                     // 77
    virtual std::int32_t GetBatchKeys(TStdTB* aTable) = 0;                   // 78
    // aList receives the record positions in key order.
    virtual bool GetSequenceNumbers(TStdTB* aTable, std::vector<std::int32_t>* aList) = 0;  // 79
    virtual bool GetRecAbsolute(TStdTB* aTable) = 0;                         // 80
    virtual std::int32_t Lock(TStdTB* aTable) = 0;                           // 81
    virtual std::int32_t UnLock(TStdTB* aTable) = 0;                         // 82
    virtual std::int32_t LockDb(bool bDoMsg) = 0;                            // 83
    virtual std::int32_t UnLockDb() = 0;                                     // 84
    virtual bool TableExist(TStdTB* aTable) = 0;                             // 85
    virtual bool KeyMatch(TStdTB* aTable) = 0;                               // 86
    virtual void Flush() = 0;                                                // 87
    virtual void CacheClear() = 0;                                           // 88
    virtual bool OtherUserLocked() = 0;                                      // 89
    virtual std::int32_t GetRecordCount(TStdTB* aTable) = 0;                 // 90
    virtual std::int32_t iIO_KeysInsert(std::int32_t nDbHandle, void* pRecord, std::int32_t lRecPos) = 0;   // 91
    virtual std::int32_t iIO_KeysInsert(std::int32_t nDbHandle, TStdTB* ATB, std::int32_t lRecPos) = 0;    // 92
    virtual std::int32_t iIO_KeysDelete(std::int32_t nDbHandle, void* pRecord, std::int32_t lRecPos) = 0;   // 93
    virtual std::int32_t iIO_DbWaeConvert(std::int32_t& aDbHandle, char chDbType, const std::string& pszPath,
                                          const std::string& pszDbName, bool fWriteMode,
                                          std::uint16_t uOutput) = 0;                                     // 94
    virtual bool fIO_VRecCheck(void* pRecord) = 0;                                                        // 95
    virtual std::int32_t DbRebuild(IStdDBData* ADBData, char chDbType, const std::string& pszPath,
                                   const std::string& pszDbName, bool fWriteMode, std::uint16_t uOutput) = 0;  // 96
    virtual std::int32_t InternalDbRebuild(std::int32_t& aDbHandle, char chDbType, const std::string& pszPath,
                                           const std::string& pszDbName, bool fWriteMode,
                                           std::uint16_t uOutput) = 0;                                    // 97
    // The raw scans hand out buffers of NewRecordBuffer; the next call frees the previous one.
    virtual std::int32_t GetFirstRecord(std::int32_t aHandle, std::uint8_t*& pRecord, std::int32_t& lSize) = 0;  // 98
    virtual std::int32_t GetNextRecord(std::int32_t aHandle, std::uint8_t*& pRecord, std::int32_t& lSize) = 0;   // 99
    virtual std::int32_t GetPureFirstRecord(std::int32_t aFileHandle, std::uint8_t*& pRecord,
                                            std::int32_t& lSize) = 0;                                     // 100
    virtual std::int32_t GetPureNextRecord(std::int32_t aFileHandle, std::uint8_t*& pRecord,
                                           std::int32_t& lSize) = 0;                                      // 101
    virtual bool DisableConcurrencyDetection() = 0;                          // 102
    virtual bool EnableConcurrencyDetection() = 0;                           // 103
    virtual TStdDb* GetAsObject() = 0;                                       // 104
    // The structural check of the database's files: 0 when sound, 4325 with findings.
    virtual std::int32_t CheckStructure(TStdDbStructureReport& aReport) = 0; // 105

protected:
    ~IStdDB() = default;
};

// The open database objects of the process, not owned (entries are tested for liveness).
using TStdDbList = std::vector<TStdDb*>;

// The process-wide registry of open database objects and a few process-wide switches.
struct IStdDBProvider : IInterface {
    static constexpr GUID iid = MakeGuid("{32F46C8D-D7A2-470E-A962-52B39EE61416}");
    virtual void BeginUpdate() = 0;                                          // 3
    virtual void EndUpdate() = 0;                                            // 4
    virtual bool GetChangeAdrId() = 0;                                       // 5
    virtual void SetChangeAdrId(bool Value) = 0;                             // 6
    virtual bool GetDoCompWhileRebuild() = 0;                                // 7
    virtual bool GetDataConverted() = 0;                                     // 8
    virtual bool GetDoTableStampList() = 0;                                  // 9
    virtual bool GetDoUserLockList() = 0;                                    // 10
    virtual bool GetRunTextKonv() = 0;                                       // 11
    virtual bool GetVarLengthConverted() = 0;                                // 12
    virtual void SetDoCompWhileRebuild(bool Value) = 0;                      // 13
    virtual void SetDataConverted(bool Value) = 0;                           // 14
    virtual void SetRunTextKonv(bool Value) = 0;                             // 15
    virtual void SetVarLengthConverted(bool Value) = 0;                      // 16
    virtual bool GetProjektLockedStringWithRetry() = 0;                      // 17
    virtual void SetProjektLockedStringWithRetry(bool Value) = 0;            // 18
    virtual TOnGetDbLockedStringEvent GetOnGetDbLockedString() = 0;          // 19
    virtual void SetOnGetDbLockedString(const TOnGetDbLockedStringEvent& Value) = 0;  // 20
    virtual TStdDbList& QDataBases() = 0;                                    // 21
    virtual bool DatabaseAlive(const TStdDb* ADB) = 0;                       // 22
    virtual TStdDb* CreateDataBase(const std::string& APath, TStdDb* ATemplateDB) = 0;              // 23
    virtual TStdDb* FindDataBase(const std::string& APath, char ADB, TStdDb* ATemplateDB) = 0;      // 24
    virtual TStdTB* FindTable(TStdDb* ADB, char ATB, bool& ANew) = 0;                               // 25
    virtual TStdTB* FindTableByRecord(TStdDb* ADB, IInterface* ARecord, bool& ANew) = 0;            // 26
    virtual ComPtr<IStdDB> FindCreateDataBase(const std::string& APath, char ADB, TStdDb* ATemplateDB) = 0;  // 27
    virtual ComPtr<IStdTB> FindCreateTable(IStdDB* ADB, char ATB, bool& ANew) = 0;                   // 28
    virtual ComPtr<IStdTB> FindCreateTable(TStdDb* ADB, char ATB, bool& ANew) = 0;                   // 29
    virtual bool CheckRecordForTable(IInterface* ARecord, IStdTB* ATable) = 0;                       // 30
    virtual ComPtr<IAvaRecord> GetAvaRecordByTable(IStdTB* ATB, void* ARecordPointer,
                                                   std::int32_t ARecordSize) = 0;                   // 31
    virtual TStdTBClass FindTableClassByAvaRecordType(IAvaRecord* ARecord) = 0;                      // 32
    virtual void NotifyDatabase(TStdDbData* aData) = 0;                                              // 33
    virtual void CloseQDataBases(const std::string& APath, bool AResetPath) = 0;                    // 34

protected:
    ~IStdDBProvider() = default;
};

// A table named by database kind and table letter. Shares its identifier with IAvaDBType: no
// object implements both, and nothing asks an object of unknown kind for it.
struct IAvaTBType : IInterface {
    static constexpr GUID iid = MakeGuid("{A08DD370-A4DF-4012-9DF2-D57E64ECD90F}");
    virtual char Key() = 0;                // 3: the table letter
    // 4: the class name of the table class the table registry gives for the kind and the
    // letter; "" when it has none.
    virtual std::string TBName() = 0;
    virtual std::string Description() = 0;  // 5: always ""

protected:
    ~IAvaTBType() = default;
};

// A list of record objects walked once from the front. Handed out directly, never asked for.
struct IEnumByRecord : IInterface {
    static constexpr GUID iid{};  // the interface has no identifier
    virtual void AddRecord(const ComPtr<IAvaRecord>& ARecord) = 0;  // 3: appends
    // 4: the item after the last one returned, nil once past the end (items added later are
    // reached by the following calls).
    virtual ComPtr<IAvaRecord> GetNextRecord() = 0;
    virtual std::int32_t Count() = 0;  // 5

protected:
    ~IEnumByRecord() = default;
};

// Holds a database's write lock on behalf of a caller that may leave early.
struct IDatabaseLocker : IInterface {
    static constexpr GUID iid = MakeGuid("{3FEC6056-8FFE-4581-AF59-83F660C36D65}");
    virtual void SetDB(const ComPtr<IStdDB>& Value) = 0;  // 3
    virtual ComPtr<IStdDB> GetDB() = 0;                   // 4
    virtual void Lock() = 0;                              // 5
    virtual void ReleaseLocks() = 0;                      // 6

protected:
    ~IDatabaseLocker() = default;
};

// One key of one index of a table as an object; the table units implement it per index.
// Methods in their slot order (IInterface holds 0-2).
struct ITbIndex : IInterface {
    static constexpr GUID iid = MakeGuid("{A69B2536-1EE5-45AF-B440-E01F418AB5AE}");
    virtual string255 GetRawRecord() = 0;                       // 3: the key as text
    virtual void SetRawRecord(const string255& Value) = 0;      // 4
    virtual std::int32_t GetRawLength() = 0;                    // 5: the key length
    virtual char GetToken() = 0;                                // 6: the index identifier
    virtual ComPtr<ITbIndex> Clone() = 0;                       // 7: a new object, same class and content

protected:
    ~ITbIndex() = default;
};

// A key of index '3' of the bill-of-quantities header table: project number, Id, line kind.
struct ITbLV_Index_3 : ITbIndex {
    static constexpr GUID iid = MakeGuid("{B8EB7E2B-D0F8-4B18-A1BE-70F128AA6FA8}");
    virtual std::int32_t GetSzPrj() = 0;                        // 8
    virtual void SetSzPrj(std::int32_t Value) = 0;              // 9
    virtual std::int32_t GetID() = 0;                           // 10
    virtual void SetID(std::int32_t Value) = 0;                 // 11
    virtual char GetZeilenart() = 0;                            // 12
    virtual void SetZeilenart(char Value) = 0;                  // 13

protected:
    ~ITbLV_Index_3() = default;
};

// A list of index keys walked once from the front. Handed out directly, never asked for.
struct IEnumByIndex : IInterface {
    static constexpr GUID iid{};  // the interface has no identifier
    virtual void AddIndex(const ComPtr<ITbIndex>& aIndex) = 0;  // 3: appends
    // 4: the item after the last one returned, nil once past the end (items added later are
    // reached by the following calls).
    virtual ComPtr<ITbIndex> GetNextIndex() = 0;
    virtual std::int32_t Count() = 0;  // 5

protected:
    ~IEnumByIndex() = default;
};

}  // namespace kw
