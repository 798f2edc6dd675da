// Undo and redo of record changes: the database writers push items, grouped into transactions
// by the embedding application; each of the two stacks keeps its items in a private temporary
// file and only small index entries in memory. One manager per process, used from the editing
// thread only (no locks); it stores and orders items and never writes to a database.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace kw {

enum TUndoRedoItemKind : uint8_t {
    urkNONE = 0,
    urkInsert = 1,
    urkUpdate = 2,
    urkDelete = 3,
    urkMove = 4,
    urkNotifyDelete = 5,
};
enum TStackItemKind : uint8_t { skStart = 0, skData = 1, skCData = 2 };
enum TOperationKind : uint8_t { okAction = 0, okList = 1 };

// Window message posted to the main window when the undo state changed, with its parameters.
inline constexpr uint32_t kUndoStateChangedMessage = 2038;
inline constexpr intptr_t kUndoStateChangedWParam = 149;
inline constexpr intptr_t kUndoStateChangedLParam = 1;

// Serialises items little-endian into a growing buffer; texts as a 32-bit count of UTF-16 code
// units followed by the units.
class TUndoStreamWriter {
public:
    void WriteByte(uint8_t v) { FData.push_back(v); }
    void WriteInt32(int32_t v);
    void WriteBytes(const void* data, size_t count);
    void WriteString(const std::string& utf8);
    const std::vector<uint8_t>& Data() const { return FData; }

private:
    std::vector<uint8_t> FData;
};

// Reads what TUndoStreamWriter wrote; raises Exception on a short read or a negative count.
class TUndoStreamReader {
public:
    virtual ~TUndoStreamReader() = default;
    uint8_t ReadByte();
    int32_t ReadInt32();
    std::vector<uint8_t> ReadBytes(int32_t count);
    std::string ReadString();

protected:
    // Fills exactly count bytes or raises.
    virtual void Read(void* buffer, size_t count) = 0;
};

class TMemoryUndoReader : public TUndoStreamReader {
public:
    explicit TMemoryUndoReader(const std::vector<uint8_t>& data) : FData(data) {}

protected:
    void Read(void* buffer, size_t count) override;

private:
    const std::vector<uint8_t>& FData;
    size_t FPos = 0;
};

class TCounterItem {
public:
    int32_t FInsert = 0;
    int32_t FUpdate = 0;
    int32_t FDelete = 0;

    void Assign(const TCounterItem& Source);
    void Add(const TCounterItem& Source);
    void LoadFromStream(TUndoStreamReader& Stream);
    void SaveToStream(TUndoStreamWriter& Stream) const;
};

class TCustomUndoRedoItem;

// The header of a transaction: who started it, what for, and how many changes of which table
// it holds. Keys of the counters are compared without regard to case; Assign appends.
class TStartItem {
public:
    using TCounterList = std::vector<std::pair<std::string, std::unique_ptr<TCounterItem>>>;

    TStartItem() = default;
    TStartItem(const TStartItem&) = delete;
    TStartItem& operator=(const TStartItem&) = delete;

    void Assign(const TStartItem& Source);
    void LoadFromStream(TUndoStreamReader& Stream);
    void SaveToStream(TUndoStreamWriter& Stream) const;
    void ClearCounters() { FCounters.clear(); }
    // Counts a database item under DBFile + "&" + TBType; other items are not counted.
    void AddCounterInfo(const TCustomUndoRedoItem& Item);
    // Texts through the embedding program's resource texts.
    std::string Caption() const;
    std::string Action() const;
    std::string Modul() const;
    // The counter under the key, null when there is none.
    TCounterItem* CounterItems(const std::string& Key) const;
    // Adds the counts under the key (a new key starts with them).
    void SetCounterItems(const std::string& Key, const TCounterItem& Value);
    const TCounterList& Counters() const { return FCounters; }

    int32_t ID = -1;
    int32_t Tag = -1;
    TOperationKind Operation = okList;
    std::string Text;
    bool ReloadAll = false;

private:
    TCounterList FCounters;
};

class TCustomUndoRedoItem {
public:
    TCustomUndoRedoItem() = default;
    TCustomUndoRedoItem(const TCustomUndoRedoItem&) = delete;
    TCustomUndoRedoItem& operator=(const TCustomUndoRedoItem&) = delete;
    virtual ~TCustomUndoRedoItem() = default;

    // A new empty item of the class for the kind: 1-3 database items, 4 and 5 client-data
    // items of that kind, null for any other.
    static std::unique_ptr<TCustomUndoRedoItem> New(TUndoRedoItemKind AKind);

    virtual TUndoRedoItemKind ReverseKind() const { return urkNONE; }
    // Requires an item of the same class.
    virtual void Assign(const TCustomUndoRedoItem& Source) { Kind = Source.Kind; }
    virtual void LoadFromStream(TUndoStreamReader& Stream) = 0;
    virtual void SaveToStream(TUndoStreamWriter& Stream) const = 0;
    virtual void Reverse() {}

    TUndoRedoItemKind Kind = urkNONE;
};

// A change of one database record; images are owned byte copies.
class TDBUndoRedoItem : public TCustomUndoRedoItem {
public:
    TUndoRedoItemKind ReverseKind() const override;
    void Assign(const TCustomUndoRedoItem& Source) override;
    void LoadFromStream(TUndoStreamReader& Stream) override;
    void SaveToStream(TUndoStreamWriter& Stream) const override;
    void Reverse() override;

    std::string DBFile;
    char TBType = ' ';
    char DBType = ' ';
    int32_t StaticLen = 0;
    std::vector<uint8_t> BeforeData;
    std::vector<uint8_t> AfterData;
};

// One entry of a client-data item; read back by its class name.
class TCDataCustomItem {
public:
    TCDataCustomItem() = default;
    TCDataCustomItem(const TCDataCustomItem&) = delete;
    TCDataCustomItem& operator=(const TCDataCustomItem&) = delete;
    virtual ~TCDataCustomItem() = default;

    virtual const char* ClassName() const = 0;
    // A copy of this entry.
    virtual std::unique_ptr<TCDataCustomItem> New() const = 0;
    virtual void LoadFromStream(TUndoStreamReader& Stream) = 0;
    virtual void SaveToStream(TUndoStreamWriter& Stream) const = 0;

    // A new entry of the named class; raises EClassNotFound for an unknown name.
    static std::unique_ptr<TCDataCustomItem> CreateByClassName(const std::string& AClassName);
};

class TCDataMoveItem : public TCDataCustomItem {
public:
    const char* ClassName() const override { return "TCDataMoveItem"; }
    std::unique_ptr<TCDataCustomItem> New() const override;
    void LoadFromStream(TUndoStreamReader& Stream) override;
    void SaveToStream(TUndoStreamWriter& Stream) const override;

    int32_t SourceRow = 0;
    int32_t TargetRow = 0;
};

class TCDataDeleteItem : public TCDataCustomItem {
public:
    const char* ClassName() const override { return "TCDataDeleteItem"; }
    std::unique_ptr<TCDataCustomItem> New() const override;
    void LoadFromStream(TUndoStreamReader& Stream) override;
    void SaveToStream(TUndoStreamWriter& Stream) const override;

    std::string SourceKey;
    int32_t SourceRow = 0;
};

// A change of the embedding application's own data: a list of entries.
class TCDataUndoRedoItem : public TCustomUndoRedoItem {
public:
    // AKind: urkMove or urkNotifyDelete.
    explicit TCDataUndoRedoItem(TUndoRedoItemKind AKind = urkMove) { Kind = AKind; }

    void Assign(const TCustomUndoRedoItem& Source) override;
    void LoadFromStream(TUndoStreamReader& Stream) override;
    void SaveToStream(TUndoStreamWriter& Stream) const override;
    // Reverses the order of the move entries and every move.
    void Reverse() override;

    std::vector<std::unique_ptr<TCDataCustomItem>> FCDataInfos;
};

using TUndoItemList = std::vector<std::unique_ptr<TCustomUndoRedoItem>>;

class TTransaction {
public:
    TStartItem FStartItem;
    TUndoItemList FList;
};

// An index entry of a stack (kept in memory only).
struct TStackItem {
    TStackItemKind FKind;
    // skStart: index of the header stream; else the item's offset in the stack file.
    int64_t FPosition;
};
using PStackItem = const TStackItem*;

// A stack of items kept in a private file "~<hex>.tmp" of the given folder, deleted with the
// stack. Returned PStackItem pointers stay valid until the next change of the stack.
class TVirtualStack {
public:
    // Raises Exception when no unique file name can be made in aPath; a file that cannot be
    // opened is reported to the user and leaves the stack without a file (HasFile false).
    explicit TVirtualStack(const std::string& aPath);
    ~TVirtualStack();
    TVirtualStack(const TVirtualStack&) = delete;
    TVirtualStack& operator=(const TVirtualStack&) = delete;

    void Clear();
    // Writes the item at the end of the file and frees it. Raises Exception on a write error.
    void Push(std::unique_ptr<TCustomUndoRedoItem> AObject);
    // The top item (owned by the caller) with the file cut at its offset; null for an empty
    // stack and for a header entry, which is removed.
    std::unique_ptr<TCustomUndoRedoItem> Pop();
    std::unique_ptr<TCustomUndoRedoItem> Peek() const;
    PStackItem PurePeek() const { return FItems.empty() ? nullptr : &FItems.back(); }
    // Removes an empty transaction on top; true when it did.
    bool Normalize();
    void StartTransaction(const TStartItem& AObject);
    PStackItem LastStartTransaction() const;
    // The topmost header read anew (owned by the stack until the next call), null when none.
    TStartItem* LastStartItem();
    void UpdateLastStartItem(const TStartItem& AObject);
    void UpdateStartItemAtStackItem(PStackItem AStackItem, const TStartItem* AStartItem);
    PStackItem FindStartItemByID(int32_t aID, TStartItem& Buffer) const;
    // No entry, or a header on top.
    bool Empty() const;
    int32_t TransactionCount() const;
    // The index-th transaction from the bottom with its items read from the file; null for an
    // index outside the transactions.
    std::unique_ptr<TTransaction> Transactions(int32_t Index) const;

    bool HasFile() const { return FHandle >= 0; }
    const std::string& FileName() const { return FFileName; }
    int64_t FileSize() const;
    bool Modified = false;

private:
    std::unique_ptr<TCustomUndoRedoItem> ReadItem(const TStackItem& Entry) const;
    void CutFile(int64_t Size);
    void WriteHeader(int64_t Index, const TStartItem& AObject);
    void ReadHeader(int64_t Index, TStartItem& Target) const;
    const TStackItem* TopStart() const;

    std::vector<TStackItem> FItems;
    std::vector<std::vector<uint8_t>> FStartList;
    std::unique_ptr<TStartItem> FLastStartItem;
    std::string FFileName;
    int32_t FHandle = -1;
};

// The process-wide undo manager: two stacks, a nesting depth of transactions and a lock depth.
class TUndoRedo {
public:
    // Stacks in the local user configuration folder, after deleting stack files left there that
    // no process holds open. Raises as TVirtualStack does.
    TUndoRedo();
    // Stacks in aFolder (with the same clean-up).
    explicit TUndoRedo(const std::string& aFolder);
    TUndoRedo(const TUndoRedo&) = delete;
    TUndoRedo& operator=(const TUndoRedo&) = delete;

    bool Active() const { return FActive; }
    // Changes the state only when both stacks have a file; every change clears the manager.
    void SetActive(bool Value);
    void StartTransaction(int32_t aID, int32_t aTag, const std::string& aText, TOperationKind aOP);
    void EndTransaction();
    // Takes the item; it is recorded only while active, unlocked and a transaction exists.
    void Push(std::unique_ptr<TCustomUndoRedoItem> aItem);
    // Fill AList with the top transaction's items, newest first, and aItem with a copy of its
    // header; nothing unless active with both given.
    void PopUndo(TUndoItemList* AList, TStartItem* aItem);
    void PopRedo(TUndoItemList* AList, TStartItem* aItem);
    void Lock() { ++FLocks; }
    void UnLock()
    {
        if (FLocks > 0) --FLocks;
    }
    bool Locked() const { return FLocks > 0; }
    bool Empty(const TVirtualStack& Stack) const { return FTransactions > 0 || Stack.Empty(); }
    void Clear();
    void FixStartItemCdataId(int32_t aID);
    void SetStartItemDoReloadAll(int32_t aID);
    int32_t Transactions() const { return FTransactions; }
    TVirtualStack& UndoStack() { return *FUndoStack; }
    TVirtualStack& RedoStack() { return *FRedoStack; }

private:
    void PostStateChanged();

    int32_t FTransactions = 0;
    int32_t FLocks = 0;
    std::unique_ptr<TVirtualStack> FRedoStack;
    std::unique_ptr<TVirtualStack> FUndoStack;
    bool FActive = false;
};

// The process-wide manager, created on first use (raises as TUndoRedo does).
TUndoRedo* GetUndoRedo();
// The manager or null, without creating it: writers that only ask whether undo is recording.
TUndoRedo* PeekUndoRedo() noexcept;
// Frees the manager (its stack files go with it); a later GetUndoRedo makes a new one. The
// unit's shut-down step; tests call it to start afresh.
void UndoFinalization() noexcept;

}  // namespace kw
