// What the foundation and the database engine use of the table layer: the abstract table
// base TStdTB, the table interface, the record-header factory and the record-class registry
// (the table registry is c_RegisterTableProvider). The table layer implements these; the
// lower layers only declare them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "AnsiString.h"
#include "AvaRecordIntf.h"
#include "DateTime.h"
#include "Interfaces.h"
#include "QTypen.h"
#include "ShortString.h"
#include "c_KwAvaClasses.h"

namespace kw {

struct IStdDB;  // the database object's interface (database engine)
class TStdTB;

// --- record headers ----------------------------------------------------------------------

// Typed access to the header at the start of a record buffer that belongs to the caller.
struct IRcrdHeader : IInterface {
    static constexpr GUID iid = MakeGuid("{AA2E9A44-DB5B-4141-9B03-BC88CFD4A18E}");
    virtual void SetRecLen(std::int32_t Value) = 0;
    virtual void SetRecTyp(char Value) = 0;
    virtual void SetCreationDate(TDateTime dt) = 0;
    virtual void SetLastModified(TDateTime dt) = 0;
    virtual void SetModifiedById(const std::string& UserId) = 0;
    virtual void SetVersion(std::uint16_t Value) = 0;
    virtual TDbCoreHeader* GetHeader() = 0;
    virtual std::int32_t GetRecLen() = 0;
    virtual char GetRecTyp() = 0;
    virtual std::int32_t GetHeaderLen() = 0;
    virtual void* GetData() = 0;
    virtual TDateTime GetCreationDate() = 0;
    virtual TDateTime GetLastModified() = 0;
    virtual std::string GetModifiedById() = 0;
    virtual std::uint16_t GetVersion() = 0;

protected:
    ~IRcrdHeader() = default;
};

// Header versions from which records carry the 48-byte header.
inline constexpr std::int32_t kDbHeaderVersion48 = 4344;

struct CoCreateRcrdHeader {
    // A header object over ABuffer (which stays the caller's): the 5-byte generation below
    // header version 4344, else the 48-byte one. Does not fail.
    static ComPtr<IRcrdHeader> create(void* ABuffer, std::int32_t ADBHeaderVersion);
};

// --- classes as values -------------------------------------------------------------------

// A record class: its name and its constructors: over a caller's buffer (a view; the buffer
// is neither copied nor freed), with a zero-filled buffer of its own of ASize bytes, and the
// class's own parameterless one (the buffer its record needs, or none). Each runs the record
// object's whole construction, defaults of its table included. A class without a
// constructor leaves it nil.
struct TAvaRecordClassInfo {
    const char* ClassName;
    ComPtr<IAvaRecord> (*CreateOnBuffer)(void* ARecordPointer, std::int32_t ARecordSize);
    ComPtr<IAvaRecord> (*CreateSized)(std::int32_t ASize);
    ComPtr<IAvaRecord> (*Create)() = nullptr;
};
using TAvaRecordClass = const TAvaRecordClassInfo*;

// A table class: its name, its constructor on a database, and its initial record values
// written without a table object: InitRecord fills the fields of the table's record that fit
// in the first aSize bytes of the caller's buffer (the record header is left alone), as the
// table's own InitRecord does. A class without initial values leaves it nil.
struct TStdTBClassInfo {
    const char* ClassName;
    TStdTB* (*Create)(IStdDB* aDb, char aTableTyp, std::int32_t VariantRecordSize, std::int32_t StaticRecordSize);
    void (*InitRecord)(void* aDaten, std::int32_t aSize) = nullptr;
};
using TStdTBClass = const TStdTBClassInfo*;

struct IOemRecordHandler;  // c_OemRecordHandlerImpl.h
struct IStdTbAdapter;      // c_StdTbAdapterImpl.h
struct IStdTbProxy;        // c_StdTbProxyImpl.h
class TStdDb;              // std_db.h

struct TCoFactory {
    // Nil for a nil record. Otherwise the adapter of the table of ADB that holds records of
    // AAvaRecord's kind (database provider, FindTableByRecord); it owns the table only when the
    // provider made it for this call. Nil when there is no such table.
    static ComPtr<IStdTbAdapter> CoCreateStdTbAdapter(IAvaRecord* AAvaRecord, TStdDb* ADB);
    // A new proxy without adapters.
    static ComPtr<IStdTbProxy> CoCreateStdTbProxy();
    // Nil for a nil class; otherwise a new record object over the caller's buffer.
    static ComPtr<IAvaRecord> CoCreateAvaRecord(TAvaRecordClass ARecordClass, void* ARecordPointer,
                                                std::int32_t ARecordSize);
    // A new branding loader; throws ENUVAKException when the branding library is missing or
    // unusable.
    static ComPtr<IOemRecordHandler> CoCreateOemRecordHandler();
};

// --- the table interface and base --------------------------------------------------------

struct IStdDBConnector;  // the database's weak link (database engine)
struct IStdTB;

// The table's weak link that other objects hold instead of the table: it answers the table
// while the table lives and nil afterwards. Handed out directly, never asked for.
struct IStdTBConnector : IInterface {
    static constexpr GUID iid{};  // the interface has no identifier
    virtual TStdTB* GetTable() = 0;              // 3
    virtual void SetTable(TStdTB* Value) = 0;    // 4
    virtual bool IsConnected() = 0;              // 5

protected:
    ~IStdTBConnector() = default;
};

// The application's pin provider a table keeps for it; the table layer never calls it.
struct IPinProvider : IInterface {
    static constexpr GUID iid{};

protected:
    ~IPinProvider() = default;
};

// A table as the application and the database provider reach it. Methods in their fixed
// method-table positions (IInterface holds 0-2); the provider calls 6 (Db) and 40 (TbTyp).
// Keys are CP1252 bytes; a "record" is a caller's table record of TbRecLen bytes.
struct IStdTB : IInterface {
    static constexpr GUID iid = MakeGuid("{40A51F03-3E37-4EA4-9EE7-C7FB2F2B9874}");
    virtual std::uint8_t* GetBatchBuffer() = 0;                                  // 3
    virtual std::vector<std::vector<std::uint8_t>>& BatchList() = 0;              // 4
    virtual string255 CurrentFilterKey() = 0;                                     // 5
    virtual ComPtr<IStdDB> Db() = 0;                                              // 6
    virtual std::int32_t DbRecLen() = 0;                                          // 7
    virtual string255 FilterResultKey() = 0;                                      // 8
    virtual std::vector<std::vector<std::uint8_t>>& InBatchList() = 0;            // 9
    virtual std::int32_t LastError() = 0;                                         // 10
    virtual bool TbLocked() = 0;                                                  // 11
    virtual char UniqueIndex() = 0;                                               // 12
    virtual void SetBatchBuffer(std::uint8_t* Value) = 0;                         // 13
    virtual void SetCurrentFilterKey(const string255& Value) = 0;                 // 14
    virtual void SetFilterResultKey(const string255& Value) = 0;                  // 15
    virtual void SetUniqueIndex(char Value) = 0;                                  // 16
    virtual void SetDbRecordPtr(std::uint8_t* Value) = 0;                         // 17
    virtual bool SetKeyFields(void* aDaten, char aIndex, const string255& aKey) = 0;         // 18
    virtual void DataMove(void* aDbRecord, void* aTbRecord, bool bToTable, char aIndex) = 0; // 19
    virtual std::int32_t GetLenIndex(char aIndex) = 0;                            // 20
    virtual std::uint8_t* GetDbRecord() = 0;                                      // 21
    virtual void SetDbRecord(std::uint8_t* Value) = 0;                            // 22
    virtual string255 GetNewKey(void* aDaten, char aIndex, const string255& aKey) = 0;       // 23
    virtual std::int32_t TbRecLen() = 0;                                          // 24
    virtual bool IsEqualRecord(const void* A, const void* B) = 0;                 // 25
    virtual bool RebuildUnique() = 0;                                             // 26
    virtual bool FindByKey(void* aDaten, char aIndex, const string255& aKey) = 0;            // 27
    virtual bool FindByRecordKey(void* aDaten, char aIndex, const string255& aKey) = 0;      // 28
    virtual std::int32_t GetBatchBufferCount() = 0;                               // 29
    virtual bool DataNotification() = 0;                                          // 30
    virtual std::vector<std::uint8_t> DbLastRecord() = 0;                         // 31
    virtual char FilterIndex() = 0;                                               // 32
    virtual std::vector<AnsiString>& InKeyList() = 0;                             // 33
    virtual bool InternInit() = 0;                                                // 34
    virtual bool IsVarRec() = 0;                                                  // 35
    virtual std::int32_t GetLastRecPos() = 0;                                     // 36
    virtual std::int32_t RefValue() = 0;                                          // 37
    virtual bool RefValueChanged() = 0;                                           // 38
    virtual std::int32_t TbStaticRecLen() = 0;                                    // 39
    virtual char TbTyp() = 0;                                                     // 40
    virtual std::int32_t GetTbVarRecLen() = 0;                                    // 41
    virtual string255 UniqueResultKey() = 0;                                      // 42
    virtual void SetBatchBufferCount(std::int32_t Value) = 0;                     // 43
    virtual void SetDataNotification(bool Value) = 0;                             // 44
    virtual void SetFilterIndex(char Value) = 0;                                  // 45
    virtual void SetInternInit(bool Value) = 0;                                   // 46
    virtual void SetLastRecPos(std::int32_t Value) = 0;                           // 47
    virtual void SetRefValue(std::int32_t Value) = 0;                             // 48
    virtual void SetRefValueChanged(bool Value) = 0;                              // 49
    virtual void SetTbVarRecLen(std::int32_t Value) = 0;                          // 50
    virtual void SetUniqueResultKey(const string255& Value) = 0;                  // 51
    virtual ComPtr<IPinProvider> PinProvider() = 0;                               // 52
    virtual void SetPinProvider(const ComPtr<IPinProvider>& Value) = 0;           // 53
    virtual string255 LastFilterKey() = 0;                                        // 54
    virtual void SetLastFilterKey(const string255& Value) = 0;                    // 55
    virtual std::uint8_t* DbInitRecord() = 0;                                     // 56
    virtual void SetDbInitRecord(std::uint8_t* Value) = 0;                        // 57
    virtual void SetTbRecLen(std::int32_t Value) = 0;                             // 58
    virtual ComPtr<IStdTBConnector> Connector() = 0;                              // 59
    virtual ComPtr<IStdDBConnector> DBConnector() = 0;                            // 60
    virtual void SetDBConnector(const ComPtr<IStdDBConnector>& Value) = 0;        // 61
    virtual ComPtr<IStdTB> Clone() = 0;                                           // 62
    virtual void Assign(IStdTB* aTable) = 0;                                      // 63
    virtual void FreeMe() = 0;                                                    // 64
    virtual void InitRec(void* aDaten) = 0;                                       // 65
    virtual bool ValidateRecordBeforeUpdate(void* aDaten) = 0;                    // 66
    virtual bool ValidateRecordAfterRead(const void* aRecord) = 0;                // 67
    virtual bool ValidateRecordAfterUpdate(void* aDaten) = 0;                     // 68
    virtual void CheckRecord() = 0;                                               // 69
    virtual char GetMaxIndex() = 0;                                               // 70
    virtual void GetKeyString(char aIndex, string255& aKey) = 0;                  // 71
    virtual string255 GetKey(void* aDaten, char aIndex, bool bDaten) = 0;         // 72
    // The filter key of the first/last forms is the caller's variable: with the from-record
    // flag on aFilterIndex GetFirstKey writes the key it built back into it.
    virtual string255 GetFirstKey(void* aDaten, char aUniqueIndex, char aFilterIndex, string255& aFilterKey,
                                  bool bDaten) = 0;                                                          // 73
    virtual string255 GetNextKey(void* aDaten, char aUniqueIndex, char aFilterIndex, const string255& aFilterKey,
                                 bool bDaten) = 0;                                                           // 74
    virtual string255 GetLastKey(void* aDaten, char aUniqueIndex, char aFilterIndex, const string255& aFilterKey,
                                 bool bDaten) = 0;                                                           // 75
    virtual string255 GetPreviousKey(void* aDaten, char aUniqueIndex, char aFilterIndex,
                                     const string255& aFilterKey, bool bDaten) = 0;                          // 76
    virtual string255 GetFirstKeyEx(void* aDaten, char aUniqueIndex, char aFilterIndex, string255& aFilterKey) = 0;  // 77
    virtual string255 GetNextKeyEx(void* aDaten, char aUniqueIndex, char aFilterIndex,
                                   const string255& aFilterKey) = 0;                                         // 78
    virtual string255 GetLastKeyEx(void* aDaten, char aUniqueIndex, char aFilterIndex,
                                   const string255& aFilterKey) = 0;                                         // 79
    virtual string255 GetPreviousKeyEx(void* aDaten, char aUniqueIndex, char aFilterIndex,
                                       const string255& aFilterKey) = 0;                                     // 80
    virtual bool GetBatch(void* aDaten, char aUniqueIndex, char aFilterIndex, string255& aFilterKey,
                          std::vector<std::uint8_t*>* aList) = 0;                                            // 81
    virtual bool GetBatchEx(void* aDaten, char aUniqueIndex, char aFilterIndex, string255& aFilterKey,
                            std::uint8_t*& aBuffer, std::int32_t& aCount) = 0;                               // 82
    virtual bool GetBatchMulti(char aUniqueIndex, std::vector<std::vector<std::uint8_t>>* aInput,
                               std::vector<std::vector<std::uint8_t>>* aOutput) = 0;                         // 83
    virtual bool GetBatchFromKeys(char aUniqueIndex, const std::vector<AnsiString>* aKeys,
                                  std::vector<std::vector<std::uint8_t>>* aOutput) = 0;                      // 84
    virtual bool GetKeyBatch(void* aDaten, char aFilterIndex, string255& aFilterKey,
                             std::vector<AnsiString>* aList) = 0;                                            // 85
    virtual bool GetKeyBatchEx(void* aDaten, char aFilterIndex, string255& aFilterKey, std::uint8_t*& aBuffer,
                               std::int32_t& aCount) = 0;                                                    // 86
    virtual bool GetSequenceNos(void* aDaten, char aFilterIndex, const string255& aFilterKey,
                                std::vector<std::int32_t>* aList) = 0;                                       // 87
    virtual string255 SetSequenceNo(char aUniqueIndex, char aFilterIndex, std::int32_t pos,
                                    AnsiString& aResultFilterKey) = 0;                                       // 88
    virtual std::int32_t GetRecCount(void* aDaten, char aFilterIndex, const string255& aFilterKey) = 0;     // 89
    virtual std::int32_t GetRec(void* aDaten, char aIndex, const string255& aKey) = 0;                      // 90
    virtual bool UpdateBatch(const std::vector<AnsiString>* aKeys,
                             std::vector<std::vector<std::uint8_t>>* aInput) = 0;                           // 91
    virtual string255 UpDateRec(void* aDaten, char aIndex, const string255& aKey) = 0;                      // 92
    virtual bool DeleteRec(char aIndex, const string255& aFilterKey) = 0;                                   // 93
    virtual std::int32_t LockRec(const string255& aKey) = 0;                                                // 94
    virtual std::int32_t UnLockRec(const string255& aKey) = 0;                                              // 95
    virtual void SetTbRecord(const void* aData) = 0;                                                        // 96
    // A new buffer (NewRecordBuffer; the caller frees it with FreeRecordBuffer).
    virtual std::uint8_t* GetTbRecord(void* PhysicalRecord, std::int32_t StaticLen, bool IsDynamic) = 0;   // 97
    virtual void ClearTbRecord(void* ARecord) = 0;                                                          // 98
    virtual bool CheckIntegrity(void* aDaten) = 0;                                                          // 99
    virtual bool ExistsRec(char aFilterIndex, const AnsiString& aFilterMask) = 0;                          // 100
    virtual bool TableExist() = 0;                                                                          // 101
    virtual bool NeedsConversion(std::int32_t SourceVersion) = 0;                                           // 102
    virtual bool Convert(std::int32_t aVersion) = 0;                                                        // 103
    virtual bool IsChanged() = 0;                                                                           // 104
    virtual bool GetForceUpdate() = 0;                                                                      // 105
    virtual void RefValueSync() = 0;                                                                        // 106
    // The table object behind the interface, for record I/O that accepts either.
    virtual TStdTB* TableObject() = 0;                                                                      // 107

protected:
    ~IStdTB() = default;
};

// The abstract base of every table object: one per table letter of a database. The
// engine reaches a table only through these members.
class TStdTB : public TNonRefCountedObject {
public:
    virtual TStdTB* NewClass() = 0;    // a new object of the same class; the caller owns it
    virtual TStdTB* CloneClass() = 0;  // the cached NewClass object, owned by the table

    virtual ComPtr<IStdDB> Db() = 0;  // nil while the connector is not connected
    virtual char TbTyp() = 0;         // 'A'..'Z'
    virtual std::int32_t DbRecLen() = 0;
    virtual std::int32_t TbRecLen() = 0;
    virtual std::int32_t TbStaticRecLen() = 0;
    virtual std::int32_t GetTbPhysRecLen() = 0;
    virtual void SetTbPhysRecLen(std::int32_t Value) = 0;
    virtual std::int32_t GetTbVarRecLen() = 0;
    virtual void SetTbVarRecLen(std::int32_t Value) = 0;
    virtual bool IsVarRec() { return false; }

    virtual std::uint8_t* GetDbRecord() = 0;
    // Copies TbVarRecLen bytes from Value into the table's buffer; nothing for nullptr.
    virtual void SetDbRecord(std::uint8_t* Value) = 0;
    virtual void SetTbRecord(const void* aData) = 0;
    virtual std::vector<std::uint8_t> DbLastRecord() = 0;
    // The bytes DbLastRecord copies, in place (valid until the table's next read or length
    // change), for readers that only look.
    virtual std::span<const std::uint8_t> DbLastRecordView() const = 0;
    virtual std::int32_t GetLastRecPos() = 0;
    virtual void SetLastRecPos(std::int32_t Value) = 0;

    virtual char FilterIndex() = 0;
    virtual string255 CurrentFilterKey() = 0;
    virtual char UniqueIndex() = 0;
    virtual void SetFilterResultKey(const string255& Value) = 0;
    virtual void SetUniqueResultKey(const string255& Value) = 0;

    virtual bool TbLocked() = 0;
    virtual bool ForceUpdate() = 0;
    virtual bool DataNotification() = 0;
    virtual void SetRefValueChanged(bool Value) = 0;

    virtual std::vector<std::vector<std::uint8_t>>& BatchList() = 0;
    virtual std::uint8_t* GetBatchBuffer() = 0;
    virtual void SetBatchBuffer(std::uint8_t* Value) = 0;
    virtual std::int32_t GetBatchBufferCount() = 0;
    virtual void SetBatchBufferCount(std::int32_t Value) = 0;
    virtual std::vector<std::vector<std::uint8_t>>& InBatchList() = 0;
    virtual std::vector<AnsiString>& InKeyList() = 0;

    virtual char GetMaxIndex() = 0;
    virtual void GetKeyString(char aIndex, string255& aKey) = 0;
    virtual std::int32_t GetLenIndex(char aIndex) = 0;
    virtual bool RebuildUnique() { return true; }
    virtual bool ValidateRecordAfterRead(const void* aRecord) = 0;
    virtual void CheckRecord() = 0;
    virtual string255 GetFirstKey(void* aDaten, char aUniqueIndex, char aFilterIndex, const string255& aFilterKey,
                                  bool bDaten) = 0;
    virtual string255 GetNextKey(void* aDaten, char aUniqueIndex, char aFilterIndex, const string255& aFilterKey,
                                 bool bDaten) = 0;
    // Stores aDaten under aKey on aIndex; the key of the stored record (the given one when
    // nothing was written: LastError tells).
    virtual string255 UpDateRec(void* aDaten, char aIndex, const string255& aKey) = 0;
    // kCurrencyConvertVersion asks for the currency conversion; true = write the record back.
    virtual bool Convert(std::int32_t /*aVersion*/) { return true; }
    virtual bool Convert(std::int32_t aVersion, std::int32_t ADBHeaderVersion) = 0;

    // What the record I/O and the rebuild log need besides the members above: pointing the
    // table at a record buffer of the caller for the length of one call (the caller puts the
    // old pointer back; nothing is copied or freed), and the class name of the table.
    virtual void SetDbRecordPtr(std::uint8_t* Value) = 0;
    virtual const char* ClassName() = 0;

    // The bracket of a conversion run, for whoever runs one: the database object's conversions
    // and rebuilds, or an embedding program that converts tables itself. BeginConversion
    // allocates the conversion buffer (16384 bytes) unless it exists and takes the run's time
    // from the clock; it raises only when the buffer cannot be allocated. EndConversion frees the
    // buffer and sets the time to 0. One run at a time, on the kernel's thread. The table base
    // (unit std_tb) implements them over the database engine's conversion run.
    static void BeginConversion();
    static void EndConversion() noexcept;

protected:
    ~TStdTB() override = default;
};

// The one allocator of record buffers that the engine hands to the table layer (batch
// buffers, raw scan buffers): zero-filled; FreeRecordBuffer accepts nullptr.
inline std::uint8_t* NewRecordBuffer(std::size_t Size) { return new std::uint8_t[Size == 0 ? 1 : Size](); }
inline void FreeRecordBuffer(std::uint8_t* Buffer) noexcept { delete[] Buffer; }

// The version value with which Convert is asked for the currency conversion.
inline constexpr std::int32_t kCurrencyConvertVersion = 2147483646;

// The info table of every database: letter 'V', database record length 65, record t_DbInfo.
class TTbInfo;
inline constexpr char kTbInfoLetter = 'V';
inline constexpr std::int32_t kTbInfoDbRecLen = 65;
inline constexpr std::int32_t kTbInfoRecLen = static_cast<std::int32_t>(sizeof(t_DbInfo));

// --- the record-class registry -----------------------------------------------------------

// Methods of the two registry interfaces in their fixed method-table positions (IInterface
// holds 0-2).
struct IRegisterRecordProviderItem : IInterface {
    static constexpr GUID iid = MakeGuid("{97B477B5-5E25-45DC-B74B-3528C2D3FCEA}");
    // 3: the record class to instantiate.
    virtual TAvaRecordClass RecordClass() = 0;
    // 4: the GUID of the record interface registered with the class.
    virtual GUID RecordGUID() = 0;
    // 5: a new record object made by the class's parameterless constructor; nil when the
    // class has none.
    virtual ComPtr<IAvaRecord> GetAvaRecord() = 0;

protected:
    ~IRegisterRecordProviderItem() = default;
};

struct IRegisterRecordProvider : IInterface {
    static constexpr GUID iid = MakeGuid("{E958F2DB-7A8B-46C8-A67C-83301663656D}");
    // 3: adds (aClass, AGUID) unless that pair is registered already.
    virtual void RegisterRecord(TAvaRecordClass aClass, const GUID& AGUID) = 0;
    // 4: the first item registered with the class, or nil.
    virtual ComPtr<IRegisterRecordProviderItem> FindByClass(TAvaRecordClass aClass) = 0;
    // 5: the first item registered under the GUID, or nil.
    virtual ComPtr<IRegisterRecordProviderItem> FindByGUID(const GUID& AGUID) = 0;

protected:
    ~IRegisterRecordProvider() = default;
};

// The process-wide record-class registry, created on the first call.
ComPtr<IRegisterRecordProvider> GetRegisterRecordProvider();

}  // namespace kw
