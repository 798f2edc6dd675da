// The state every table object carries for the database engine: record buffers that grow with
// the current record length, lengths, positions, filter and result keys, batch lists, flags and
// the weak link to its database. Concrete tables (the info table, the table layer's base) derive
// from it. A table object is used by one thread.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <type_traits>
#include <string>
#include <vector>

#include "StdTbServices.h"
#include "c_AvaInterfaces.h"
#include "c_ControlStream.h"
#include "std_db.h"

namespace kw {

// Position of "no record" (MaxInt).
inline constexpr std::int32_t kStdTbNoRecordPos = 2147483647;
// Allocation step of the record buffers.
inline constexpr std::int32_t kStdTbBlockSize = 1024;

class TStdTbCore : public TStdTB, public IStdTB, public IControlListTable {
public:
    // Takes the database's connector, sets the lengths (allocating the buffers) and registers
    // with the database under aTableTyp (the first table of a letter keeps it). aDb must not be
    // nil. VariantRecordSize is the database record length, StaticRecordSize the table's.
    TStdTbCore(IStdDB* aDb, char aTableTyp, std::int32_t VariantRecordSize, std::int32_t StaticRecordSize);

    HRESULT QueryInterface(const GUID& riid, void** obj) override;
    uint32_t AddRef() override { return TNonRefCountedObject::AddRef(); }
    uint32_t Release() override { return TNonRefCountedObject::Release(); }

    // The virtual constructor behind NewClass: a new object of the concrete class.
    virtual TStdTbCore* CreateInstance(IStdDB* aDb, char aTableTyp, std::int32_t VariantRecordSize,
                                       std::int32_t StaticRecordSize) = 0;
    // Copies the state of aTable (lengths, buffers, keys, flags, connector).
    virtual void AssignCore(TStdTbCore* aTable);
    // Writes the key fields of aIndex decoded from aKey into the record buffer ('0': LastRecPos
    // into the first field); false when the key cannot be used.
    virtual bool SetKeyFields(char aIndex, const string255& aKey) = 0;
    // Allocation step of the buffers.
    virtual std::int32_t GetBlockSize() { return kStdTbBlockSize; }

    // A new object of this class on the same database, assigned from this one; nullptr when
    // it cannot be made. Not registered in the database's letter slot (the first one is).
    TStdTB* NewClass() override;
    TStdTB* CloneClass() override;

    ComPtr<IStdDB> Db() override;
    char TbTyp() override { return FTableType; }
    TStdTB* TableObject() override { return this; }
    std::int32_t DbRecLen() override { return FVariantRecordSize; }
    std::int32_t TbRecLen() override { return FStaticRecordSize; }
    // Sets the table record length; a different current length follows (buffers grow).
    void SetTbRecLen(std::int32_t Value);
    std::int32_t TbStaticRecLen() override { return FStaticRecordSize; }
    std::int32_t GetTbPhysRecLen() override { return FTbPhysRecLen; }
    void SetTbPhysRecLen(std::int32_t Value) override;
    std::int32_t GetTbVarRecLen() override { return FActualRecordSize; }
    void SetTbVarRecLen(std::int32_t Value) override;

    std::uint8_t* GetDbRecord() override { return FPCurrentRecord; }
    void SetDbRecord(std::uint8_t* Value) override;
    void SetDbRecordPtr(std::uint8_t* Value) override { FPCurrentRecord = Value; }
    void SetTbRecord(const void* aData) override;
    std::vector<std::uint8_t> DbLastRecord() override;
    std::uint8_t* DbLastRecordBuffer() { return FPLastRecord.get(); }
    // The record buffer as a copy of a stored layout and back; the table's record length must
    // cover the layout.
    template <class TRecord>
    TRecord RecordAs()
    {
        static_assert(std::is_trivially_copyable_v<TRecord>);
        TRecord r{};
        std::memcpy(&r, GetDbRecord(), sizeof r);
        return r;
    }
    template <class TRecord>
    void SetRecordAs(const TRecord& r)
    {
        static_assert(std::is_trivially_copyable_v<TRecord>);
        std::memcpy(GetDbRecord(), &r, sizeof r);
    }
    std::int32_t GetLastRecPos() override { return FCurrentRecordPos; }
    void SetLastRecPos(std::int32_t Value) override { FCurrentRecordPos = Value; }
    // Bytes allocated for each of the two record buffers.
    std::uint32_t CurrentBufferSize() const { return FCurrentBufferSize; }

    char FilterIndex() override { return FFilterIndex; }
    void SetFilterIndex(char Value) { FFilterIndex = Value; }
    string255 CurrentFilterKey() override { return FCurrentFilterKey; }
    void SetCurrentFilterKey(const string255& Value) { FCurrentFilterKey = Value; }
    char UniqueIndex() override { return FUniqueIndex; }
    void SetUniqueIndex(char Value) { FUniqueIndex = Value; }
    string255 FilterResultKey() const { return sFilterResultKey; }
    void SetFilterResultKey(const string255& Value) override { sFilterResultKey = Value; }
    string255 UniqueResultKey() const { return sUniqueResultKey; }
    void SetUniqueResultKey(const string255& Value) override { sUniqueResultKey = Value; }

    bool TbLocked() override { return bTbIsLocked; }
    void SetTbLocked(bool Value) { bTbIsLocked = Value; }
    bool ForceUpdate() override { return FForceUpdate; }
    void SetForceUpdate(bool Value) { FForceUpdate = Value; }
    bool DataNotification() override { return FDataNotification; }
    void SetDataNotification(bool Value) { FDataNotification = Value; }
    bool RefValueChanged() const { return FRefValueChanged; }
    void SetRefValueChanged(bool Value) override { FRefValueChanged = Value; }
    std::int32_t LastError() const { return nLastError; }
    void SetLastError(std::int32_t Value) { nLastError = Value; }

    std::vector<std::vector<std::uint8_t>>& BatchList() override { return FBatchList; }
    // The batch buffer belongs to the table while it holds it (freed with FreeRecordBuffer
    // when replaced by nothing else and at destruction); a caller that takes it sets nullptr.
    std::uint8_t* GetBatchBuffer() override { return FBatchBuffer; }
    void SetBatchBuffer(std::uint8_t* Value) override { FBatchBuffer = Value; }
    std::int32_t GetBatchBufferCount() override { return FBatchBufferCount; }
    void SetBatchBufferCount(std::int32_t Value) override { FBatchBufferCount = Value; }
    std::vector<std::vector<std::uint8_t>>& InBatchList() override { return FInBatchList; }
    std::vector<AnsiString>& InKeyList() override { return FInKeyList; }

    void GetKeyString(char aIndex, string255& aKey) override;
    // The key text of the index built from the current record ("" for an unknown index).
    virtual string255 KeyString(char aIndex) = 0;
    bool ValidateRecordAfterRead(const void*) override { return true; }
    void CheckRecord() override {}
    // Key walks over aFilterIndex from the key aFilterKey: the unique index's key text of the
    // record found ("" at the end or on failure); with bDaten the record (TbRecLen bytes) is
    // copied to aDaten.
    string255 GetFirstKey(void* aDaten, char aUniqueIndex, char aFilterIndex, const string255& aFilterKey,
                          bool bDaten) override;
    string255 GetNextKey(void* aDaten, char aUniqueIndex, char aFilterIndex, const string255& aFilterKey,
                         bool bDaten) override;
    // Writes aDaten (TbRecLen bytes) over the stored record with the same key; the key of aIndex
    // afterwards (also into aKey), "" when the write failed.
    string255 UpDateRec(void* aDaten, char aIndex, string255& aKey) override;
    // Versions below kStdTbOneStepVersion go through Convert(aVersion) first; an exception there
    // gives false.
    bool Convert(std::int32_t aVersion) override { return TStdTB::Convert(aVersion); }
    bool Convert(std::int32_t aVersion, std::int32_t ADBHeaderVersion) override;

    char ControlDbKind() override;
    char ControlTableLetter() override { return FTableType; }
    void ControlRefValueChanged() override { FRefValueChanged = true; }

    // The database connector this table reaches its database through.
    ComPtr<IStdDBConnector> DBConnector() const { return FDBConnector; }
    void SetDBConnector(const ComPtr<IStdDBConnector>& Value) { FDBConnector = Value; }

protected:
    // Frees the clone, leaves a connected database (its table list and letter slot), frees the
    // buffers and leaves the live-object registry.
    ~TStdTbCore() override;

private:
    void EnsureBufferSize(std::int32_t Length);
    void InitHeader(std::uint8_t* aRecord);
    string255 WalkKey(void* aDaten, char aUniqueIndex, char aFilterIndex, const string255& aFilterKey, bool bDaten,
                      bool bFirst);

    bool FForceUpdate = false;
    bool FDataNotification = true;
    string255 FCurrentFilterKey{};
    TStdTB* FClone = nullptr;
    std::int32_t FActualRecordSize = 0;
    std::int32_t FVariantRecordSize = 0;
    std::int32_t FStaticRecordSize = 0;
    std::int32_t FTbPhysRecLen = -1;
    char FTableType = 0;
    std::int32_t FTBRealRecLen = 0;
    std::int32_t FCurrentRecordPos = kStdTbNoRecordPos;
    std::uint8_t* FPCurrentRecord = nullptr;
    std::unique_ptr<std::uint8_t[]> FOwnedRecord;
    std::unique_ptr<std::uint8_t[]> FPLastRecord;
    char FFilterIndex = 0;
    char FUniqueIndex = 0;
    bool bTbIsLocked = false;
    std::int32_t nLastError = 0;
    string255 sUniqueResultKey{};
    string255 sFilterResultKey{};
    std::uint32_t FCurrentBufferSize = 0;
    bool FRefValueChanged = false;
    std::vector<std::vector<std::uint8_t>> FBatchList;
    std::vector<std::vector<std::uint8_t>> FInBatchList;
    std::vector<AnsiString> FInKeyList;
    std::uint8_t* FBatchBuffer = nullptr;
    std::int32_t FBatchBufferCount = 0;
    ComPtr<IStdDBConnector> FDBConnector;
};

// Versions below this are first converted by the one-argument Convert.
inline constexpr std::int32_t kStdTbOneStepVersion = 806;

// The control-file view of a table object, or nullptr when it has none.
IControlListTable* ControlTableOf(TStdTB* aTable);

}  // namespace kw
