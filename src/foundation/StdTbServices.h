// What the foundation and the database engine use of the table layer: the abstract table
// base TStdTB, the table interface, the record-header factory and the record-class registry
// (the table registry is c_RegisterTableProvider). The table layer implements these; the
// lower layers only declare them.
#pragma once

#include <cstddef>
#include <cstdint>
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
// is neither copied nor freed) and with a zero-filled buffer of its own of ASize bytes.
struct TAvaRecordClassInfo {
    const char* ClassName;
    ComPtr<IAvaRecord> (*CreateOnBuffer)(void* ARecordPointer, std::int32_t ARecordSize);
    ComPtr<IAvaRecord> (*CreateSized)(std::int32_t ASize);
};
using TAvaRecordClass = const TAvaRecordClassInfo*;

// A table class: its name and its constructor on a database.
struct TStdTBClassInfo {
    const char* ClassName;
    TStdTB* (*Create)(IStdDB* aDb, char aTableTyp, std::int32_t VariantRecordSize, std::int32_t StaticRecordSize);
};
using TStdTBClass = const TStdTBClassInfo*;

struct IOemRecordHandler;  // c_OemRecordHandlerImpl.h

struct TCoFactory {
    // Nil for a nil class; otherwise a new record object over the caller's buffer.
    static ComPtr<IAvaRecord> CoCreateAvaRecord(TAvaRecordClass ARecordClass, void* ARecordPointer,
                                                std::int32_t ARecordSize);
    // A new branding loader; throws ENUVAKException when the branding library is missing or
    // unusable.
    static ComPtr<IOemRecordHandler> CoCreateOemRecordHandler();
};

// --- the table interface and base --------------------------------------------------------

struct IStdTB : IInterface {
    static constexpr GUID iid = MakeGuid("{40A51F03-3E37-4EA4-9EE7-C7FB2F2B9874}");
    virtual ComPtr<IStdDB> Db() = 0;
    virtual char TbTyp() = 0;
    // The table object behind the interface, for record I/O that accepts either.
    virtual TStdTB* TableObject() = 0;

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
    virtual string255 UpDateRec(void* aDaten, char aIndex, string255& aKey) = 0;
    // kCurrencyConvertVersion asks for the currency conversion; true = write the record back.
    virtual bool Convert(std::int32_t /*aVersion*/) { return true; }
    virtual bool Convert(std::int32_t aVersion, std::int32_t ADBHeaderVersion) = 0;

    // What the record I/O and the rebuild log need besides the members above: pointing the
    // table at a record buffer of the caller for the length of one call (the caller puts the
    // old pointer back; nothing is copied or freed), and the class name of the table.
    virtual void SetDbRecordPtr(std::uint8_t* Value) = 0;
    virtual const char* ClassName() = 0;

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
    // 5: a new record object of the class without a buffer; nil when it cannot be made.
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
