// The state every table object carries for the database engine: record buffers that grow with
// the current record length, lengths, positions, filter and result keys, batch lists, flags and
// the weak link to its database. Concrete tables (the info table, the table layer's base) derive
// from it. Lies above the database object: it calls the database (IStdDB, std_db.h) and record
// I/O, and reads the state of the database's conversion run; the database object reaches a table
// only as the abstract TStdTB and through the casts of StdTbCast.h, never through this header.
// A table object is used by one thread.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <type_traits>
#include <string>
#include <vector>

#include "StdTbCast.h"
#include "StdTbServices.h"
#include "c_AvaInterfaces.h"
#include "c_ControlStream.h"
#include "c_undo.h"
#include "kernel/DbKernel.h"
#include "std_db.h"

namespace kw {

struct IDataCheck;  // std_tb.h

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
    // Copies the state of aTable (lengths, buffers, keys, flags, connector, init record).
    virtual void AssignCore(TStdTbCore* aTable);
    // Writes the key fields of aIndex decoded from aKey into the record buffer ('0': LastRecPos
    // into the first field); false when the key cannot be used.
    virtual bool SetKeyFields(char aIndex, const string255& aKey) = 0;
    // The caller's record into the record buffer (unless it is the buffer itself), then, unless
    // aIndex carries the from-record flag, the key fields of aIndex from aKey (the in-place form).
    bool SetKeyFields(void* aDaten, char aIndex, const string255& aKey) final;
    // bToTable: the record buffer into the caller's record; otherwise, only with the from-record
    // flag on aIndex, the caller's record into the buffer. TbRecLen bytes; variable-length
    // tables convert.
    void DataMove(void* aDbRecord, void* aTbRecord, bool bToTable, char aIndex) override;
    // Allocation step of the buffers.
    virtual std::int32_t GetBlockSize() { return kStdTbBlockSize; }

    // --- construction, copies, lifetime -------------------------------------------------------
    // The table of aClass registered for the database's kind, on aDb with the kind's record
    // length and the entry's record length. Raises Exception when the registry is missing or has
    // no entry (kStdTbNoRegistryEntryText).
    static TStdTB* CreateNew(IStdDB* aDb, TStdTBClass aClass);
    // The registry's table maker: a table of the item's class on aDb; nullptr when aDb is no
    // database or AItem no registry entry.
    static TStdTB* MakeTable(IInterface* aDb, std::int32_t aDbReclen, std::int32_t aTbReclen, IInterface* AItem);
    // A new object of this class on the same database, assigned from this one; nullptr when
    // it cannot be made. Not registered in the database's letter slot (the first one is).
    TStdTB* NewClass() override;
    TStdTB* CloneClass() override;
    ComPtr<IStdTB> Clone() override;
    void Assign(IStdTB* aTable) override;
    void AssignClass(TStdTbCore* aTable) { Assign(aTable); }
    void FreeMe() override { ReleaseObject(); }

    ComPtr<IStdDB> Db() override;
    char TbTyp() override { return FTableType; }
    TStdTB* TableObject() override { return this; }
    std::int32_t DbRecLen() override { return FVariantRecordSize; }
    std::int32_t TbRecLen() override { return FStaticRecordSize; }
    // Sets the table record length; a different current length follows (buffers grow).
    void SetTbRecLen(std::int32_t Value) override;
    std::int32_t TbStaticRecLen() override { return FStaticRecordSize; }
    std::int32_t GetTbPhysRecLen() override { return FTbPhysRecLen; }
    void SetTbPhysRecLen(std::int32_t Value) override;
    std::int32_t GetTbVarRecLen() override { return FActualRecordSize; }
    void SetTbVarRecLen(std::int32_t Value) override;
    bool IsVarRec() override { return false; }
    bool RebuildUnique() override { return true; }

    std::uint8_t* GetDbRecord() override { return FPCurrentRecord; }
    void SetDbRecord(std::uint8_t* Value) override;
    void SetDbRecordPtr(std::uint8_t* Value) override { FPCurrentRecord = Value; }
    // The caller's table record into the record buffer.
    void SetTbRecord(const void* aData) override;
    std::uint8_t* GetTbRecord(void* PhysicalRecord, std::int32_t StaticLen, bool IsDynamic) override;
    // Final: readers that only look may take the bytes through DbLastRecordView instead.
    std::vector<std::uint8_t> DbLastRecord() final;
    std::uint8_t* DbLastRecordBuffer() { return FPLastRecord.get(); }
    // The bytes DbLastRecord copies, in place: empty without a buffer.
    std::span<const std::uint8_t> DbLastRecordView() const final
    {
        if (!FPLastRecord) return {};
        return {FPLastRecord.get(), static_cast<std::size_t>(std::max(FActualRecordSize, 0))};
    }
    std::uint8_t* DbInitRecord() override { return FPInitRecord; }
    // Replaces the pointer (the table frees the record it holds only while InternInit is on).
    void SetDbInitRecord(std::uint8_t* Value) override { FPInitRecord = Value; }
    bool InternInit() override { return FInternInit; }
    // True keeps a record prepared by InitRec as the init record; false frees it.
    void SetInternInit(bool Value) override;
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
    void SetFilterIndex(char Value) override { FFilterIndex = Value; }
    string255 CurrentFilterKey() override { return FCurrentFilterKey; }
    void SetCurrentFilterKey(const string255& Value) override { FCurrentFilterKey = Value; }
    char UniqueIndex() override { return FUniqueIndex; }
    void SetUniqueIndex(char Value) override { FUniqueIndex = Value; }
    string255 FilterResultKey() override { return sFilterResultKey; }
    void SetFilterResultKey(const string255& Value) override { sFilterResultKey = Value; }
    string255 UniqueResultKey() override { return sUniqueResultKey; }
    void SetUniqueResultKey(const string255& Value) override { sUniqueResultKey = Value; }
    string255 LastFilterKey() override { return FLastFilterKey; }
    void SetLastFilterKey(const string255& Value) override { FLastFilterKey = Value; }

    bool TbLocked() override { return bTbIsLocked; }
    void SetTbLocked(bool Value) { bTbIsLocked = Value; }
    bool ForceUpdate() override { return FForceUpdate; }
    bool GetForceUpdate() override { return FForceUpdate; }
    void SetForceUpdate(bool Value) { FForceUpdate = Value; }
    bool DataNotification() override { return FDataNotification; }
    void SetDataNotification(bool Value) override { FDataNotification = Value; }
    std::int32_t RefValue() override { return FRefValue; }
    // A different value marks the reference value changed when the old one was 0 or more.
    void SetRefValue(std::int32_t Value) override;
    bool RefValueChanged() override { return FRefValueChanged; }
    void SetRefValueChanged(bool Value) override { FRefValueChanged = Value; }
    std::int32_t LastError() override { return nLastError; }
    void SetLastError(std::int32_t Value) { nLastError = Value; }
    ComPtr<IPinProvider> PinProvider() override { return FPinProvider; }
    void SetPinProvider(const ComPtr<IPinProvider>& Value) override { FPinProvider = Value; }
    // The table's own weak link, made on first request; the destructor disconnects it.
    ComPtr<IStdTBConnector> Connector() override;

    std::vector<std::vector<std::uint8_t>>& BatchList() override { return FBatchList; }
    // The batch buffer belongs to the table while it holds it (a new batch of the database
    // frees the old one, the destructor the last); SetBatchBuffer only replaces the pointer: a
    // caller that takes the buffer sets nullptr. FreeBatchBuffer frees it and sets nullptr.
    std::uint8_t* GetBatchBuffer() override { return FBatchBuffer; }
    void SetBatchBuffer(std::uint8_t* Value) override { FBatchBuffer = Value; }
    void FreeBatchBuffer();
    std::int32_t GetBatchBufferCount() override { return FBatchBufferCount; }
    void SetBatchBufferCount(std::int32_t Value) override { FBatchBufferCount = Value; }
    std::vector<std::vector<std::uint8_t>>& InBatchList() override { return FInBatchList; }
    std::vector<AnsiString>& InKeyList() override { return FInKeyList; }

    void GetKeyString(char aIndex, string255& aKey) override;
    // Every table gives its key lengths (0 for an unknown index) and its highest index.
    std::int32_t GetLenIndex(char aIndex) override = 0;
    char GetMaxIndex() override = 0;
    // The key text of the index built from the current record ("" for an unknown index).
    virtual string255 KeyString(char aIndex) = 0;

    // --- records and hooks ---------------------------------------------------------------------
    // The table's initial field values (the header follows in InitRec).
    virtual void InitRecord(void* /*aDaten*/) {}
    virtual void FreeRecord(void* /*aDaten*/) {}
    bool ValidateRecordBeforeUpdate(void*) override { return true; }
    bool ValidateRecordAfterUpdate(void*) override { return true; }
    bool ValidateRecordAfterRead(const void*) override { return true; }
    void CheckRecord() override {}
    bool CheckIntegrity(void*) override { return true; }
    bool NeedsConversion(std::int32_t) override { return false; }
    // Records equal after the 48-byte header, over TbVarRecLen - 48 bytes.
    bool IsEqualRecord(const void* A, const void* B) override;
    // InitRecord, then the header (InitHeader).
    void InitRec(void* aDaten) override;
    void ClearTbRecord(void* ARecord) override { InitRec(ARecord); }
    // InitRec, then ValidateRecordBeforeUpdate: what a read that finds nothing hands back.
    void ResetRecord(void* aDaten);
    // Zeroes the whole record buffer and writes the header into it.
    void ClearDbRecord();
    // DataMove(DbRecord, aDaten, bDaten, aIndex); LastRecPos from the buffer's first field; the
    // key of aIndex built from the buffer.
    string255 GetKey(void* aDaten, char aIndex, bool bDaten) override;

    // --- reading and navigation (std_tb) --------------------------------------------------------
    std::int32_t GetRec(void* aDaten, char aIndex, const string255& aKey) override;
    string255 GetFirstKey(void* aDaten, char aUniqueIndex, char aFilterIndex, string255& aFilterKey,
                          bool bDaten) override;
    // The engine's form: the filter key is not written back.
    string255 GetFirstKey(void* aDaten, char aUniqueIndex, char aFilterIndex, const string255& aFilterKey,
                          bool bDaten) override;
    // A caller's shorter variable: the key written back is cut to its capacity.
    template <std::size_t N>
    string255 GetFirstKey(void* aDaten, char aUniqueIndex, char aFilterIndex, ShortString<N>& aFilterKey, bool bDaten)
    {
        string255 key = string255::FromBytes(aFilterKey.bytes());
        string255 result = GetFirstKey(aDaten, aUniqueIndex, aFilterIndex, key, bDaten);
        aFilterKey.AssignBytes(key.bytes());
        return result;
    }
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
    // GetFirstKey / GetNextKey with the record on the record object's buffer; "" for nil.
    string255 GetFirstRecord(IAvaRecord* ARecord, char aUniqueIndex, char aFilterIndex, string255& aFilterKey);
    string255 GetNextRecord(IAvaRecord* ARecord, char aUniqueIndex, char aFilterIndex, const string255& aFilterKey);
    // Resumable scans: pos 0 starts; the returned pos and aResultFilterKey continue.
    string255 MoveToNextKey(char aUniqueIndex, char aFilterIndex, const AnsiString& aFilterMask, std::int32_t& pos,
                            AnsiString& aResultFilterKey);
    string255 MoveToPriorKey(char aUniqueIndex, char aFilterIndex, const AnsiString& aFilterMask, std::int32_t& pos,
                             AnsiString& aResultFilterKey);
    bool GetSequenceNos(void* aDaten, char aFilterIndex, const string255& aFilterKey,
                        std::vector<std::int32_t>* aList) override;
    string255 SetSequenceNo(char aUniqueIndex, char aFilterIndex, std::int32_t pos,
                            AnsiString& aResultFilterKey) override;
    // The records whose aFilterIndex key starts with aFilterKey, LastError 0 (also for a key the
    // table cannot set: none). 0 with LastError the engine's code when the count could not be
    // read (no database, a read the gate refused, a kernel error): a caller that decides by the
    // count whether something exists must look at LastError before it acts on a 0.
    std::int32_t GetRecCount(void* aDaten, char aFilterIndex, const string255& aFilterKey) override;
    bool ExistsRec(char aFilterIndex, const AnsiString& aFilterMask) override;
    bool TableExist() override;
    bool FindByKey(void* aDaten, char aIndex, const string255& aKey) override;
    bool FindByRecordKey(void* aDaten, char aIndex, const string255& aKey) override;
    bool GetBatch(void* aDaten, char aUniqueIndex, char aFilterIndex, string255& aFilterKey,
                  std::vector<std::uint8_t*>* aList) override;
    bool GetBatchEx(void* aDaten, char aUniqueIndex, char aFilterIndex, string255& aFilterKey,
                    std::uint8_t*& aBuffer, std::int32_t& aCount) override;
    bool GetKeyBatch(void* aDaten, char aFilterIndex, string255& aFilterKey, std::vector<AnsiString>* aList) override;
    bool GetKeyBatchEx(void* aDaten, char aFilterIndex, string255& aFilterKey, std::uint8_t*& aBuffer,
                       std::int32_t& aCount) override;
    bool GetBatchMulti(char aUniqueIndex, std::vector<std::vector<std::uint8_t>>* aInput,
                       std::vector<std::vector<std::uint8_t>>* aOutput) override;
    bool GetBatchFromKeys(char aUniqueIndex, const std::vector<AnsiString>* aKeys,
                          std::vector<std::vector<std::uint8_t>>* aOutput) override;
    bool IsChanged() override;
    void RefValueSync() override {}

    // --- enumerations (std_tb) ------------------------------------------------------------------
    // Every key of the table matching aFilter (its index, its key as prefix), each as a clone of
    // aFilter holding the key, in key order. Empty for a nil filter, when the key read fails,
    // and when aFilter's RawLength is not its index's key length (which fails the assertion
    // kStdTbEnumFilterLengthText). The batch buffer is freed on every way out.
    virtual ComPtr<IEnumByIndex> CreateEnum(ITbIndex* aFilter);
    // One new record object per record matching aFilter (read with unique index '1'), made by
    // the record class that the table registry and the record-class registry name for the
    // table, the record copied in after construction. Empty for a nil filter, without a record
    // class (or one without a sized constructor) and when the read fails. The batch buffer is
    // freed on every way out.
    ComPtr<IEnumByRecord> CreateRecordEnum(ITbIndex* aFilter);
    // The record class of the table's records (table registry entry of the database's kind and
    // the letter, then the record-class registry by its GUID); nullptr when a step finds none.
    TAvaRecordClass RecordClass();

    // --- writing and locking (std_tb) -----------------------------------------------------------
    string255 UpDateRec(void* aDaten, char aIndex, const string255& aKey) override;
    // A key that does not read back as itself (KeyReadsBack) deletes nothing and answers false
    // with LastError the engine's "no record found": its decoded fields would name another record
    // than the key does.
    bool DeleteRec(char aIndex, const string255& aFilterKey) override;
    // True when aKey on aIndex reads back as itself: decoded into the key fields of the DB
    // record buffer and built again, the key begins with aKey and goes on with blanks and fill
    // characters only (the rest of a trimmed text, the parts aKey leaves out). A partial number
    // ("0000000010" of an 11-digit Id) or a part that is no number does not. A key on index '0'
    // (a position) or of an index without key text is not judged: true. Changes the DB record
    // buffer.
    bool KeyReadsBack(char aIndex, const string255& aKey);
    std::int32_t LockRec(const string255& aKey) override;
    std::int32_t UnLockRec(const string255& aKey) override;
    bool UpdateBatch(const std::vector<AnsiString>* aKeys, std::vector<std::vector<std::uint8_t>>* aInput) override;
    // A new key for an insert. On index '1': the last id within aKey plus one (1 for an empty
    // table or a null last id; the first 11 characters of aKey when nothing matches and they are
    // a number), written into the record's key fields and, with the from-record flag, back into
    // aDaten. On another index the record keeps its own Id when it has one, else gets the next
    // one as on index '1' (written into the record and aDaten); the result is the key on that
    // index (built from the record with the flag or for an empty aKey, else aKey). Empty when the
    // read fails or no id is left after 2147483646.
    string255 GetNewKey(void* aDaten, char aIndex, const string255& aKey) override;

    // --- conversion and integrity checks (std_tb_convert) ---------------------------------------
    // The state of the conversion run that TStdTB::BeginConversion and EndConversion bracket
    // (the database object through TStdTbConversionScope, std_db.h): the run's time (0 outside
    // one), the bytes of the conversion buffer (0 without one), and the number of records
    // converted from versions below kStdTbOneStepVersion since the process started (never
    // reset; the type error names it).
    static TDateTime ConversionTime();
    static std::size_t ConversionBufferSize();
    static std::int32_t ConvertedOldRecords();

    // The table's own upgrade of the record in the record buffer (true: convert further; it may
    // change TbVarRecLen and the length field) and the currency conversion
    // (kCurrencyConvertVersion: true writes the record back). A record it cannot convert is
    // refused with RefuseRecordVersion, never with false.
    bool Convert(std::int32_t aVersion) override { return TStdTB::Convert(aVersion); }
    // Converts the record in the record buffer, read from a file of data version aVersion and
    // header version ADBHeaderVersion, to the current header: below kStdTbOneStepVersion the
    // table's Convert(aVersion) first (its exceptions propagate, so the conversion pass fails and
    // the source stays); then, when aVersion is below the database's version or the table
    // NeedsConversion, the record gets a 48-byte header (ConvertRecord decides). True: write the
    // record back. Raises Exception kStdTbConvertTypeText when the record's type byte is not the
    // table letter, kStdTbUnexpectedRecordSizeText when the stored length is 5 or less, below
    // the old header or above the bytes the record buffer holds (TbVarRecLen).
    bool Convert(std::int32_t aVersion, std::int32_t ADBHeaderVersion) override;
    // The table's step with both headers: AOld over the record buffer, ANew over the conversion
    // buffer with the data copied behind it. True keeps the new record.
    virtual bool ConvertRecord(std::int32_t aVersion, IRcrdHeader* AOld, IRcrdHeader* ANew);
    // Raises ERecordVersionRefused (kStdTbRecordVersionRefusedText with the class name, the
    // letter, aVersion and aLength): the one way a table refuses a record of a data version it
    // cannot convert, or of a stored length it does not expect.
    [[noreturn]] void RefuseRecordVersion(std::int32_t aVersion, std::int32_t aLength);

    // Checks every record of the table in index-'1' order through DataCheck: nothing (no call of
    // DataCheck) without two record objects of the table's layout from the table registry or
    // without a database. DataCheck's Aborted stops the walk; EndTable ends a walk that did not
    // raise. The database locker's locks are released on every way out.
    void CheckDataIntegrity(IDataCheck* DataCheck);
    // One record: BeginRecord; nothing more when Aborted; DoValidateRecord, then EndRecord, also
    // when DoValidateRecord raised (the exception propagates).
    void ValidateRecord(IDataCheck* DataCheck, IAvaRecord* AAvaRecord, IAvaRecord* AAvaRecordPred);
    // The table's checks of one record against its predecessor (index '1' order; the first
    // record's predecessor is an empty record). The base has none: SetNotChecked(true).
    virtual void DoValidateRecord(IDataCheck* DataCheck, IAvaRecord* AAvaRecord, IAvaRecord* AAvaRecordPred);

    char ControlDbKind() override;
    char ControlTableLetter() override { return FTableType; }
    void ControlRefValueChanged() override { FRefValueChanged = true; }

    // The database connector this table reaches its database through.
    ComPtr<IStdDBConnector> DBConnector() override { return FDBConnector; }
    void SetDBConnector(const ComPtr<IStdDBConnector>& Value) override { FDBConnector = Value; }

protected:
    // Frees the clone, leaves a connected database (its table list and letter slot), frees the
    // buffers, disconnects its connector and leaves the live-object registry.
    ~TStdTbCore() override;

    // The two write paths of UpDateRec, the concurrency question (the positive answers of the
    // user) and the report of any other database error.
    string255 UpdateExisting(void* aDaten, char aIndex, const string255& aKey);
    string255 InsertNew(void* aDaten, char aIndex, const string255& aKey);
    virtual bool ConfirmOverwrite(const EDbKernelException& E);
    virtual void ReportDbError(EDbKernelException& E);
    void PushInsertUndo();
    // The next id key on index '1' within aKey (see GetNewKey); empty when there is none.
    string255 NextId(void* aDaten, const string255& aKey);

private:
    // KeyReadsBack's judgement on key fields already set from aKey (aIndex masked, not '0').
    bool BuiltKeyMatches(char aIndex, const string255& aKey);
    // The same judgement on a key already built from those fields.
    static bool BuiltKeyReadsBack(const string255& aBuilt, const string255& aKey);
    // Whether the record buffer still holds the bytes the running delete built its key from.
    bool DeleteKeyStands() const;
    void EnsureBufferSize(std::int32_t Length);
    void InitHeader(std::uint8_t* aRecord);
    void ZeroDbRecord();
    string255 FirstLastKey(void* aDaten, char aUniqueIndex, char aFilterIndex, string255& aFilterKey, bool bDaten,
                           bool bFirst, bool bWriteBack);
    string255 NextPreviousKey(void* aDaten, char aUniqueIndex, char aFilterIndex, const string255& aFilterKey,
                              bool bDaten, bool bForward);
    string255 FirstLastKeyEx(void* aDaten, char aUniqueIndex, char aFilterIndex, const string255& aFilterKey,
                             bool bFirst);
    string255 NextPreviousKeyEx(void* aDaten, char aUniqueIndex, char aFilterIndex, const string255& aFilterKey,
                                bool bForward);
    string255 MoveToKey(char aUniqueIndex, char aFilterIndex, const AnsiString& aFilterMask, std::int32_t& pos,
                        AnsiString& aResultFilterKey, bool bForward);
    // Positions the buffers for a step from the key found last: the filter pattern in the
    // last-record buffer, the found key with its position in the record buffer.
    bool PrepareStep(char aFilterIndex, const string255& aFilterMask, const string255& aFoundKey,
                     std::int32_t aPos);
    bool FetchBatch(void* aDaten, char aUniqueIndex, char aFilterIndex, string255& aFilterKey, bool bKeys);
    // The record as stored by another user, looked up by aKey after a refused write: the key of
    // aIndex, or aFallback when it cannot be read.
    string255 StoredByOther(void* aDaten, char aIndex, const string255& aKey, const string255& aFallback);
    void PushUndo(TUndoRedoItemKind aKind, std::vector<std::uint8_t> aBefore);

    bool FForceUpdate = false;
    bool FInternInit = false;
    bool FDataNotification = true;
    string255 FCurrentFilterKey{};
    TStdTB* FClone = nullptr;
    std::int32_t FActualRecordSize = 0;
    std::int32_t FVariantRecordSize = 0;
    std::int32_t FStaticRecordSize = 0;
    std::int32_t FTbPhysRecLen = -1;
    char FTableType = 0;
    std::int32_t FTBRealRecLen = 0;
    string255 FLastFilterKey{};
    std::int32_t FCurrentRecordPos = kStdTbNoRecordPos;
    std::uint8_t* FPCurrentRecord = nullptr;
    std::unique_ptr<std::uint8_t[]> FOwnedRecord;
    std::unique_ptr<std::uint8_t[]> FPLastRecord;
    std::uint8_t* FPInitRecord = nullptr;
    std::unique_ptr<std::uint8_t[]> FOwnedInitRecord;
    char FFilterIndex = 0;
    char FUniqueIndex = 0;
    bool bTbIsLocked = false;
    std::int32_t nLastError = 0;
    string255 sUniqueResultKey{};
    string255 sFilterResultKey{};
    std::uint32_t FCurrentBufferSize = 0;
    std::int32_t FRefValue = -1;
    bool FRefValueChanged = false;
    std::vector<std::vector<std::uint8_t>> FBatchList;
    std::vector<std::vector<std::uint8_t>> FInBatchList;
    std::vector<AnsiString> FInKeyList;
    std::uint8_t* FBatchBuffer = nullptr;
    std::int32_t FBatchBufferCount = 0;
    ComPtr<IPinProvider> FPinProvider;
    ComPtr<IStdTBConnector> FConnector;
    ComPtr<IStdDBConnector> FDBConnector;
    // The key a running DeleteRec built for its read-back check, with the record buffer it was
    // built from: the primary key look-up of the same delete (GetKeyString) takes it while the
    // buffer holds those bytes. Valid only inside DeleteRec.
    struct TDeleteKey {
        bool Valid = false;
        char Index = 0;
        string255 Key{};
        const std::uint8_t* Buffer = nullptr;
        std::vector<std::uint8_t> Record;
    };
    TDeleteKey FDeleteKey;
};

// Versions below this are first converted by the one-argument Convert.
inline constexpr std::int32_t kStdTbOneStepVersion = 806;
// Records of versions below this take the converting user and the conversion time as modifier
// and creation date.
inline constexpr std::int32_t kStdTbStampVersion = 807;
// The header version of every header a conversion makes.
inline constexpr std::int32_t kStdTbNewHeaderVersion = 4345;
// The growth step of the conversion buffer (its size when a run begins: kStdTbConversionBufferSize,
// std_db.h).
inline constexpr std::size_t kStdTbConversionBufferStep = 1024;

// The table object as the core class, or nullptr when it is none (the cached cast of
// StdTbCast.h, which also gives the control-file view: ControlTableOf).
TStdTbCore* StdTbCoreOf(TStdTB* aTable);

}  // namespace kw
