/*
 * Records changes as transactions on an undo and a redo stack and hands a whole transaction back
 * to be reversed. Item bodies are serialized into a temporary file per stack, while start markers,
 * item offsets and transaction headers stay in memory. StartTransaction puts a marker on the undo
 * stack, Push appends items above it and counts them in its header, and EndTransaction drops a
 * marker that gathered nothing. PopUndo empties the newest transaction into the caller's list and
 * stores reversed copies on the redo stack, which PopRedo later drains. Writers and readers share
 * one byte layout, so each Save/Load pair must change together.
 */
#include "c_undo.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "ErrorClasses.h"
#include "Files.h"
#include "FileLib.h"
#include "KwFileStream.h"
#include "Format.h"
#include "KWdebug.h"
#include "PathInfo.h"
#include "PathText.h"
#include "QUtils.h"
#include "SysErrorMessage.h"
#include "QUtils_Modul.h"
#include "QUtils_Text.h"
#include "QVars.h"
#include "SameText.h"
#include "TextCodec.h"
#include "UiHook.h"
#include "c_MachineConfig.h"
#include "c_SystemInfo.h"

namespace kw {

namespace {

// Resource texts of the transaction captions.
constexpr int32_t kTextGeneral = 46217;
constexpr int32_t kTextCaption = 46218;
constexpr int32_t kTextMove = 1020;
constexpr int32_t kTextDelete = 1674;
constexpr int32_t kTextInsert = 1675;
constexpr int32_t kTextChange = 1688;

// Reads an item stored at an offset of a stack file.
class TFileUndoReader : public TUndoStreamReader {
public:
    // The handle is borrowed from the stack and is not closed here. FOffset moves on with each
    // read, so successive calls walk through the item's fields.
    TFileUndoReader(int32_t handle, int64_t offset) : FHandle(handle), FOffset(offset) {}

protected:
    void Read(void* buffer, size_t count) override
    {
        auto* out = static_cast<uint8_t*>(buffer);
        while (count > 0) {
            // A read may deliver fewer bytes than asked, hence the loop. A successful read of zero
            // bytes means the file has ended, and without the throw the loop would spin forever.
            size_t done = 0;
            const uint32_t rc = FileReadAt(FHandle, out, count, FOffset, done);
            if (rc != 0) throw EInOutError(kStreamReadErrorText, static_cast<int32_t>(rc));
            if (done == 0) throw EInOutError(kStreamReadErrorText, ERROR_HANDLE_EOF);
            out += done;
            count -= done;
            FOffset += static_cast<int64_t>(done);
        }
    }

private:
    int32_t FHandle;
    int64_t FOffset;
};

// The client-data entry classes that can be read back by name.
struct TCDataClass {
    const char* Name;
    std::unique_ptr<TCDataCustomItem> (*Create)();
};
// The name must equal what the class returns from ClassName(), because SaveToStream writes that
// text in front of the entry. A class without a row here can be saved but raises EClassNotFound
// when it is read back.
const TCDataClass kCDataClasses[] = {
    {"TCDataDeleteItem", [] { return std::unique_ptr<TCDataCustomItem>(new TCDataDeleteItem()); }},
    {"TCDataMoveItem", [] { return std::unique_ptr<TCDataCustomItem>(new TCDataMoveItem()); }},
};

bool IsStackFileName(const std::string& name)
{
    constexpr std::string_view kExt = ".tmp";
    // The length test comes first so that the substr offset cannot wrap below zero. "~1A.TMP"
    // matches, while ".tmp" is too short and "a1.tmp" lacks the tilde.
    return name.size() > kExt.size() && name[0] == '~' &&
           SameText(std::string_view(name).substr(name.size() - kExt.size()), kExt);
}

// Deletes the stack files earlier runs left in the folder; those another process still holds
// open stay.
void DeleteLeftOverStackFiles(const std::string& folder)
{
    std::vector<TFolderEntry> entries;
    // Cleaning up is optional: if the folder cannot be listed, startup goes on without it.
    if (ListFolder(folder, entries) != 0) return;
    for (const TFolderEntry& e : entries) {
        if (!e.isFolder && IsStackFileName(e.name)) FileDeleteIfUnused(folder + e.name);
    }
}

std::unique_ptr<TUndoRedo> g_undoRedo;

}  // namespace

// ---- streams ----

void TUndoStreamWriter::WriteInt32(int32_t v)
{
    // Shifting the unsigned value keeps negative numbers well defined. The low byte goes first, so
    // 300 is stored as 2C 01 00 00.
    const auto u = static_cast<uint32_t>(v);
    for (int i = 0; i < 4; ++i) FData.push_back(static_cast<uint8_t>(u >> (8 * i)));
}

// Writes the bytes with no length in front; a caller with variable data has to write the count
// itself beforehand.
void TUndoStreamWriter::WriteBytes(const void* data, size_t count)
{
    const auto* p = static_cast<const uint8_t*>(data);
    FData.insert(FData.end(), p, p + count);
}

void TUndoStreamWriter::WriteString(const std::string& utf8)
{
    const std::string bytes = Utf8ToUtf16LeBytes(utf8);
    // The prefix counts UTF-16 units, not bytes: "Ab" gives the count 2 followed by four bytes.
    // ReadString doubles it again.
    WriteInt32(static_cast<int32_t>(bytes.size() / 2));
    WriteBytes(bytes.data(), bytes.size());
}

uint8_t TUndoStreamReader::ReadByte()
{
    uint8_t v = 0;
    Read(&v, 1);
    return v;
}

int32_t TUndoStreamReader::ReadInt32()
{
    // Putting the value together byte by byte makes the result independent of the machine's byte
    // order.
    uint8_t b[4];
    Read(b, 4);
    return static_cast<int32_t>(static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 |
                                static_cast<uint32_t>(b[2]) << 16 | static_cast<uint32_t>(b[3]) << 24);
}

std::vector<uint8_t> TUndoStreamReader::ReadBytes(int32_t count)
{
    if (count < 0) throw EInOutError(kStreamReadErrorText, ERROR_HANDLE_EOF);
    // The buffer grows as the bytes arrive: a damaged count near 2^31 in front of a short rest
    // raises at the end of the bytes instead of asking for gigabytes first.
    constexpr size_t kPiece = 65536;
    std::vector<uint8_t> out;
    for (size_t left = static_cast<size_t>(count); left > 0;) {
        // A count of 70000 is read as one piece of 65536 and one of 4464; a count of 0 skips the
        // loop and returns an empty vector.
        const size_t piece = std::min(left, kPiece);
        out.resize(out.size() + piece);
        Read(out.data() + out.size() - piece, piece);
        left -= piece;
    }
    return out;
}

std::string TUndoStreamReader::ReadString()
{
    const int32_t n = ReadInt32();
    // The upper limit, 1073741823, keeps n * 2 below within int32_t; one more would overflow to a
    // negative byte count.
    if (n < 0 || n > std::numeric_limits<int32_t>::max() / 2) throw EInOutError(kStreamReadErrorText, ERROR_HANDLE_EOF);
    const std::vector<uint8_t> bytes = ReadBytes(n * 2);
    return Utf16LeBytesToUtf8(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

void TMemoryUndoReader::Read(void* buffer, size_t count)
{
    // Comparing with the rest that is left, instead of adding count to FPos, avoids an overflow
    // for a huge count. Nothing is copied when the data is too short.
    if (count > FData.size() - FPos) throw EInOutError(kStreamReadErrorText, ERROR_HANDLE_EOF);
    std::memcpy(buffer, FData.data() + FPos, count);
    FPos += count;
}

// ---- counters and headers ----

void TCounterItem::Assign(const TCounterItem& Source)
{
    FInsert = Source.FInsert;
    FUpdate = Source.FUpdate;
    FDelete = Source.FDelete;
}

void TCounterItem::Add(const TCounterItem& Source)
{
    FInsert += Source.FInsert;
    FUpdate += Source.FUpdate;
    FDelete += Source.FDelete;
}

void TCounterItem::LoadFromStream(TUndoStreamReader& Stream)
{
    FInsert = Stream.ReadInt32();
    FUpdate = Stream.ReadInt32();
    FDelete = Stream.ReadInt32();
}

void TCounterItem::SaveToStream(TUndoStreamWriter& Stream) const
{
    Stream.WriteInt32(FInsert);
    Stream.WriteInt32(FUpdate);
    Stream.WriteInt32(FDelete);
}

void TStartItem::Assign(const TStartItem& Source)
{
    ID = Source.ID;
    Tag = Source.Tag;
    Operation = Source.Operation;
    ReloadAll = Source.ReloadAll;
    Text = Source.Text;
    // Each counter is cloned because the source keeps owning its own. The copies are appended
    // without clearing, so the target should have no counters yet; otherwise CounterItems would
    // still find the older entry of the same key first.
    for (const auto& [key, counter] : Source.FCounters) {
        auto copy = std::make_unique<TCounterItem>();
        copy->Assign(*counter);
        FCounters.emplace_back(key, std::move(copy));
    }
}

// Reads the fields in exactly the order SaveToStream writes them. The data carries no field names
// or version, so a field added on one side shifts everything after it.
void TStartItem::LoadFromStream(TUndoStreamReader& Stream)
{
    ID = Stream.ReadInt32();
    Tag = Stream.ReadInt32();
    Operation = static_cast<TOperationKind>(Stream.ReadByte());
    ReloadAll = Stream.ReadByte() != 0;
    Text = Stream.ReadString();
    // Allows one TStartItem to be loaded repeatedly, as FindStartItemByID does with its buffer.
    ClearCounters();
    const int32_t count = Stream.ReadInt32();
    for (int32_t i = 0; i < count; ++i) {
        std::string key = Stream.ReadString();
        auto counter = std::make_unique<TCounterItem>();
        counter->LoadFromStream(Stream);
        FCounters.emplace_back(std::move(key), std::move(counter));
    }
}

void TStartItem::SaveToStream(TUndoStreamWriter& Stream) const
{
    Stream.WriteInt32(ID);
    Stream.WriteInt32(Tag);
    Stream.WriteByte(static_cast<uint8_t>(Operation));
    Stream.WriteByte(ReloadAll ? 1 : 0);
    Stream.WriteString(Text);
    Stream.WriteInt32(static_cast<int32_t>(FCounters.size()));
    for (const auto& [key, counter] : FCounters) {
        Stream.WriteString(key);
        counter->SaveToStream(Stream);
    }
}

// Finds the counter by a linear search that ignores case. The result still belongs to this item,
// and nullptr means that nothing has been counted under the key.
TCounterItem* TStartItem::CounterItems(const std::string& Key) const
{
    for (const auto& [key, counter] : FCounters)
        if (AnsiSameText(key, Key)) return counter.get();
    return nullptr;
}

void TStartItem::SetCounterItems(const std::string& Key, const TCounterItem& Value)
{
    if (TCounterItem* existing = CounterItems(Key)) {
        // Setting an existing key accumulates instead of replacing: a stored FInsert of 2 and a
        // value with FInsert 1 leave 3.
        existing->Add(Value);
        return;
    }
    auto counter = std::make_unique<TCounterItem>();
    counter->Assign(Value);
    FCounters.emplace_back(Key, std::move(counter));
}

void TStartItem::AddCounterInfo(const TCustomUndoRedoItem& Item)
{
    // Client-data items such as moves are not counted; only database items carry the file and type
    // that form the key.
    const auto* db = dynamic_cast<const TDBUndoRedoItem*>(&Item);
    if (db == nullptr) return;
    TCounterItem add;
    switch (db->Kind) {
    case urkInsert: add.FInsert = 1; break;
    case urkUpdate: add.FUpdate = 1; break;
    case urkDelete: add.FDelete = 1; break;
    default: break;
    }
    // The key joins file and type, so DBFile "ORDERS" with TBType 'A' is counted under "ORDERS&A".
    // Three inserts there end up as one counter with FInsert 3.
    SetCounterItems(db->DBFile + "&" + std::string(1, db->TBType), add);
}

// ID doubles as the resource number of the module's text, with 0 falling back to the general one.
std::string TStartItem::Modul() const { return cLoadStr(ID != 0 ? ID : kTextGeneral); }

// Chooses the action text in steps: no tag gives the general text, okAction prefers the caller's
// own Text, and other operations map known tags to a shared wording. Whatever remains takes the
// 'I' part of the hint stored under the tag.
std::string TStartItem::Action() const
{
    if (Tag == 0) return cLoadStr(kTextGeneral);
    auto fromTag = [this] { return ModulTranslateCaption(GetHintPart(cLoadStr(Tag), 'I')); };
    if (Operation == okAction) return Text.empty() ? fromTag() : Text;
    switch (Tag) {
    case 1:
    case 6: return cLoadStr(kTextInsert);
    case 2:
    case 22: return cLoadStr(kTextDelete);
    case 3:
    case 5:
    case 11:
    case 19:
    case 24: return cLoadStr(kTextChange);
    case 30: return cLoadStr(kTextMove);
    default: return fromTag();
    }
}

std::string TStartItem::Caption() const { return Format(cLoadStr(kTextCaption), {Modul(), Action()}); }

// ---- items ----

std::unique_ptr<TCustomUndoRedoItem> TCustomUndoRedoItem::New(TUndoRedoItemKind AKind)
{
    // Creates an empty item of the class that belongs to the kind, ready for Assign. Unsupported
    // kinds give nullptr, which PopUndo tests for.
    switch (AKind) {
    case urkInsert:
    case urkUpdate:
    case urkDelete: {
        auto item = std::make_unique<TDBUndoRedoItem>();
        item->Kind = AKind;
        return item;
    }
    case urkMove:
    case urkNotifyDelete: return std::make_unique<TCDataUndoRedoItem>(AKind);
    default: return nullptr;
    }
}

// An update stays an update, since its direction lies in the two data images and not in the kind.
// Kinds outside the three database ones have no counterpart here.
TUndoRedoItemKind TDBUndoRedoItem::ReverseKind() const
{
    switch (Kind) {
    case urkInsert: return urkDelete;
    case urkUpdate: return urkUpdate;
    case urkDelete: return urkInsert;
    default: return urkNONE;
    }
}

void TDBUndoRedoItem::Assign(const TCustomUndoRedoItem& Source)
{
    // The reference cast throws std::bad_cast if Source is of another class, so the target must be
    // created for the same kind, as New does.
    const auto& s = dynamic_cast<const TDBUndoRedoItem&>(Source);
    Kind = s.Kind;
    DBFile = s.DBFile;
    TBType = s.TBType;
    DBType = s.DBType;
    StaticLen = s.StaticLen;
    BeforeData = s.BeforeData;
    AfterData = s.AfterData;
}

void TDBUndoRedoItem::LoadFromStream(TUndoStreamReader& Stream)
{
    Kind = static_cast<TUndoRedoItemKind>(Stream.ReadByte());
    TBType = static_cast<char>(Stream.ReadByte());
    DBType = static_cast<char>(Stream.ReadByte());
    DBFile = Stream.ReadString();
    StaticLen = Stream.ReadInt32();
    // The inner read runs first and consumes the length, then the outer one takes that many bytes.
    // An image that was empty comes back as an empty vector.
    BeforeData = Stream.ReadBytes(Stream.ReadInt32());
    AfterData = Stream.ReadBytes(Stream.ReadInt32());
}

void TDBUndoRedoItem::SaveToStream(TUndoStreamWriter& Stream) const
{
    Stream.WriteByte(Kind);
    Stream.WriteByte(static_cast<uint8_t>(TBType));
    Stream.WriteByte(static_cast<uint8_t>(DBType));
    Stream.WriteString(DBFile);
    Stream.WriteInt32(StaticLen);
    Stream.WriteInt32(static_cast<int32_t>(BeforeData.size()));
    Stream.WriteBytes(BeforeData.data(), BeforeData.size());
    Stream.WriteInt32(static_cast<int32_t>(AfterData.size()));
    Stream.WriteBytes(AfterData.data(), AfterData.size());
}

// Turns the item into the one that leads back. An update from "A" to "B" becomes one from "B" to
// "A"; inserts and deletes keep their images where they are and change only the kind.
void TDBUndoRedoItem::Reverse()
{
    if (Kind == urkUpdate) std::swap(BeforeData, AfterData);
    Kind = ReverseKind();
}

// The comparison is exact, including case. An unknown name has to raise, because without the class
// the length of the entry's data is unknown and the rest of the stream could not be read.
std::unique_ptr<TCDataCustomItem> TCDataCustomItem::CreateByClassName(const std::string& AClassName)
{
    for (const TCDataClass& c : kCDataClasses)
        if (AClassName == c.Name) return c.Create();
    throw EClassNotFound(Format("Class %s not found", {AClassName}));
}

// Returns a filled copy, not a blank entry; TCDataUndoRedoItem::Assign relies on this to clone its
// list.
std::unique_ptr<TCDataCustomItem> TCDataMoveItem::New() const
{
    auto copy = std::make_unique<TCDataMoveItem>();
    copy->SourceRow = SourceRow;
    copy->TargetRow = TargetRow;
    return copy;
}

void TCDataMoveItem::LoadFromStream(TUndoStreamReader& Stream)
{
    SourceRow = Stream.ReadInt32();
    TargetRow = Stream.ReadInt32();
}

void TCDataMoveItem::SaveToStream(TUndoStreamWriter& Stream) const
{
    Stream.WriteInt32(SourceRow);
    Stream.WriteInt32(TargetRow);
}

std::unique_ptr<TCDataCustomItem> TCDataDeleteItem::New() const
{
    auto copy = std::make_unique<TCDataDeleteItem>();
    copy->SourceKey = SourceKey;
    copy->SourceRow = SourceRow;
    return copy;
}

void TCDataDeleteItem::LoadFromStream(TUndoStreamReader& Stream)
{
    // The row precedes the key in the stream, matching SaveToStream.
    SourceRow = Stream.ReadInt32();
    SourceKey = Stream.ReadString();
}

void TCDataDeleteItem::SaveToStream(TUndoStreamWriter& Stream) const
{
    Stream.WriteInt32(SourceRow);
    // An empty key is the count 0 alone, as WriteString writes it.
    Stream.WriteString(SourceKey);
}

void TCDataUndoRedoItem::Assign(const TCustomUndoRedoItem& Source)
{
    const auto& s = dynamic_cast<const TCDataUndoRedoItem&>(Source);
    Kind = s.Kind;
    FCDataInfos.clear();
    for (const auto& entry : s.FCDataInfos) FCDataInfos.push_back(entry->New());
}

void TCDataUndoRedoItem::LoadFromStream(TUndoStreamReader& Stream)
{
    Kind = static_cast<TUndoRedoItemKind>(Stream.ReadByte());
    FCDataInfos.clear();
    const int32_t count = Stream.ReadInt32();
    for (int32_t i = 0; i < count; ++i) {
        // The class name stored in front of each entry decides which class reads the bytes that
        // follow.
        auto entry = TCDataCustomItem::CreateByClassName(Stream.ReadString());
        entry->LoadFromStream(Stream);
        FCDataInfos.push_back(std::move(entry));
    }
}

void TCDataUndoRedoItem::SaveToStream(TUndoStreamWriter& Stream) const
{
    Stream.WriteByte(Kind);
    Stream.WriteInt32(static_cast<int32_t>(FCDataInfos.size()));
    for (const auto& entry : FCDataInfos) {
        Stream.WriteString(entry->ClassName());
        entry->SaveToStream(Stream);
    }
}

// Reverses a list of moves by exchanging source and target of each and turning their order around.
// The moves 1->2, 5->3, 4->6 become 6->4, 3->5, 2->1: the outer pair is swapped first, then the
// middle one is turned in place.
void TCDataUndoRedoItem::Reverse()
{
    auto swapRows = [](TCDataCustomItem& entry) {
        if (auto* move = dynamic_cast<TCDataMoveItem*>(&entry)) std::swap(move->SourceRow, move->TargetRow);
    };
    // The count is signed so that an empty list gives 0 <= -1 and skips the loop; an unsigned
    // value would wrap around.
    const auto count = static_cast<int64_t>(FCDataInfos.size());
    for (int64_t i = 0; i <= count - 1 - i; ++i) {
        const int64_t j = count - 1 - i;
        swapRows(*FCDataInfos[static_cast<size_t>(i)]);
        // The middle entry of an odd count meets itself here. Going on would swap its rows a
        // second time and undo the reversal.
        if (i == j) break;
        if (dynamic_cast<TCDataMoveItem*>(FCDataInfos[static_cast<size_t>(j)].get()) != nullptr) {
            swapRows(*FCDataInfos[static_cast<size_t>(j)]);
            std::swap(FCDataInfos[static_cast<size_t>(i)], FCDataInfos[static_cast<size_t>(j)]);
        }
    }
}

// ---- the stack ----

TVirtualStack::TVirtualStack(const std::string& aPath)
{
    std::string folder(Trim(aPath));
    if (folder.empty()) folder = ".";
    if (fileTempFileName(folder, "~", true, FFileName) != 0)
        throw Exception(Format("GetTempStackFileName in %s failed", {folder}));
    // Others may read the stack but not change it.
    const uint32_t rc =
        FileOpen(FFileName, FileAccess::ReadWrite, FileShare::Read, FileDisposition::CreateAlways, FHandle, kFilePrivate);
    // A failed open is reported but does not throw. The object then lives on without a file: Push
    // raises, FileSize gives 0 and CutFile does nothing.
    if (rc != 0) {
        FHandle = -1;
        ModulMessageDlg(Format("%s: %s", {SysErrorMessage(rc), FFileName}), 0, 'E');
    }
}

TVirtualStack::~TVirtualStack()
{
    // An exception leaving a destructor would end the program, so whatever Clear raises is
    // swallowed.
    try {
        Clear();
    } catch (...) {
    }
    // The handle is closed before the deletion, which is meant for files that nobody holds open.
    if (FHandle >= 0) FileClose(FHandle);
    if (!FFileName.empty()) FileDeleteIfUnused(FFileName);
}

int64_t TVirtualStack::FileSize() const
{
    int64_t size = 0;
    // A missing file and a failed size query both give 0, so the result does not tell them apart
    // from an empty stack file.
    if (FHandle < 0 || FileGetSize(FHandle, size) != 0) return 0;
    return size;
}

void TVirtualStack::CutFile(int64_t Size)
{
    if (FHandle < 0) return;
    const uint32_t rc = FileTruncate(FHandle, Size);
    if (rc != 0) throw EInOutError(SysErrorMessage(rc), static_cast<int32_t>(rc));
}

void TVirtualStack::Clear()
{
    FItems.clear();
    FStartList.clear();
    // The lists are already empty at this point, so a failed truncation is shown and not passed
    // on. Bytes left behind only waste space, because Push takes its offset from the real file
    // size.
    try {
        CutFile(0);
    } catch (std::exception& e) {
        ShowExceptionAt(e, "c_undo(393)");
    }
    FLastStartItem.reset();
}

void TVirtualStack::Push(std::unique_ptr<TCustomUndoRedoItem> AObject)
{
    if (!AObject) return;
    if (FHandle < 0) throw EInOutError("Stream write error", ERROR_INVALID_HANDLE);
    // Relies on the order of the enumeration: database kinds must lie below urkMove. A kind on the
    // wrong side would make ReadItem build the wrong class for the stored bytes.
    TStackItem entry{AObject->Kind >= urkMove ? skCData : skData, 0};
    // The item begins at the current end of the file. With 120 bytes present its position is 120,
    // and Pop later cuts the file back to 120.
    const uint32_t sizeRc = FileGetSize(FHandle, entry.FPosition);
    if (sizeRc != 0) throw EInOutError(SysErrorMessage(sizeRc), static_cast<int32_t>(sizeRc));
    // Serializing into memory first means that an error in SaveToStream leaves the file untouched.
    TUndoStreamWriter writer;
    AObject->SaveToStream(writer);
    size_t done = 0;
    const uint32_t rc = FileWriteAt(FHandle, writer.Data().data(), writer.Data().size(), entry.FPosition, done);
    if (rc != 0 || done != writer.Data().size()) {
        // Leave the file holding exactly the items on the stack.
        FileTruncate(FHandle, entry.FPosition);
        // A short write without an error code is reported as a full disk.
        const uint32_t code = rc != 0 ? rc : ERROR_DISK_FULL;
        throw EInOutError(SysErrorMessage(code), static_cast<int32_t>(code));
    }
    // The entry is added after the write has succeeded, so the list does not refer to bytes that
    // are not there.
    FItems.push_back(entry);
    Modified = true;
}

// Rebuilds an item from the file without changing the stack. A start marker has no body in the
// file and gives nullptr.
std::unique_ptr<TCustomUndoRedoItem> TVirtualStack::ReadItem(const TStackItem& Entry) const
{
    std::unique_ptr<TCustomUndoRedoItem> item;
    if (Entry.FKind == skData)
        item = std::make_unique<TDBUndoRedoItem>();
    else if (Entry.FKind == skCData)
        item = std::make_unique<TCDataUndoRedoItem>();
    else
        return nullptr;
    TFileUndoReader reader(FHandle, Entry.FPosition);
    item->LoadFromStream(reader);
    return item;
}

// Takes the top entry off. The result nullptr means either that the stack was empty or that a
// start marker was just removed, so popping until nullptr takes exactly one transaction.
std::unique_ptr<TCustomUndoRedoItem> TVirtualStack::Pop()
{
    if (FItems.empty()) return nullptr;
    const TStackItem entry = FItems.back();
    FItems.pop_back();
    Modified = true;
    if (entry.FKind == skStart) return nullptr;
    // The body must be read before the cut, which discards its bytes. As the topmost item it
    // reaches to the end of the file, so nothing else is lost.
    auto item = ReadItem(entry);
    CutFile(entry.FPosition);
    return item;
}

std::unique_ptr<TCustomUndoRedoItem> TVirtualStack::Peek() const
{
    if (FItems.empty()) return nullptr;
    return ReadItem(FItems.back());
}

void TVirtualStack::WriteHeader(int64_t Index, const TStartItem& AObject)
{
    TUndoStreamWriter writer;
    AObject.SaveToStream(writer);
    // The header is replaced as a whole and may change its length freely, since it lives in memory
    // and not between the items in the file. An index out of range makes at() throw.
    FStartList.at(static_cast<size_t>(Index)) = writer.Data();
}

void TVirtualStack::ReadHeader(int64_t Index, TStartItem& Target) const
{
    TMemoryUndoReader reader(FStartList.at(static_cast<size_t>(Index)));
    Target.LoadFromStream(reader);
}

void TVirtualStack::StartTransaction(const TStartItem& AObject)
{
    FLastStartItem.reset();
    // A marker with no items above it is reused and its header overwritten, so starting twice in a
    // row leaves one transaction.
    if (FItems.empty() || FItems.back().FKind != skStart) {
        FStartList.emplace_back();
        // For a marker, FPosition is an index into FStartList, while for items it is a file
        // offset. Code using FPosition has to check FKind first.
        FItems.push_back(TStackItem{skStart, static_cast<int64_t>(FStartList.size() - 1)});
    }
    WriteHeader(FItems.back().FPosition, AObject);
}

// Removes a transaction that received no items and tells the caller whether it did so.
bool TVirtualStack::Normalize()
{
    if (FItems.empty() || FItems.back().FKind != skStart) return false;
    const auto index = static_cast<size_t>(FItems.back().FPosition);
    // Markers further down have smaller indexes, because headers are appended as markers are
    // pushed; erasing the top one's header leaves theirs valid.
    if (index < FStartList.size()) FStartList.erase(FStartList.begin() + static_cast<std::ptrdiff_t>(index));
    FItems.pop_back();
    Modified = false;
    return true;
}

// A marker on top counts as empty even when older transactions lie below it. EndTransaction
// therefore calls Normalize before asking.
bool TVirtualStack::Empty() const { return FItems.empty() || FItems.back().FKind == skStart; }

// The pointer leads into FItems and becomes invalid once entries are pushed or popped.
const TStackItem* TVirtualStack::TopStart() const
{
    for (auto it = FItems.rbegin(); it != FItems.rend(); ++it)
        if (it->FKind == skStart) return &*it;
    return nullptr;
}

PStackItem TVirtualStack::LastStartTransaction() const { return TopStart(); }

// Returns a decoded copy owned by the stack, valid until the next call, StartTransaction or Clear.
// Changes to it take effect only when handed to UpdateLastStartItem.
TStartItem* TVirtualStack::LastStartItem()
{
    FLastStartItem.reset();
    const TStackItem* entry = TopStart();
    if (entry == nullptr || entry->FPosition < 0 || static_cast<size_t>(entry->FPosition) >= FStartList.size())
        return nullptr;
    FLastStartItem = std::make_unique<TStartItem>();
    ReadHeader(entry->FPosition, *FLastStartItem);
    return FLastStartItem.get();
}

void TVirtualStack::UpdateLastStartItem(const TStartItem& AObject)
{
    const TStackItem* entry = TopStart();
    if (entry != nullptr && entry->FPosition >= 0 && static_cast<size_t>(entry->FPosition) < FStartList.size())
        WriteHeader(entry->FPosition, AObject);
}

// AStackItem must be a start marker, as FindStartItemByID returns it; for an item, FPosition would
// be a file offset mistaken for a header index.
void TVirtualStack::UpdateStartItemAtStackItem(PStackItem AStackItem, const TStartItem* AStartItem)
{
    KW_ASSERT(AStackItem != nullptr, "AStackItem not Assigned");
    KW_ASSERT(AStartItem != nullptr, "AStartItem not Assigned");
    if (AStackItem == nullptr || AStartItem == nullptr) return;
    if (AStackItem->FPosition >= 0 && static_cast<size_t>(AStackItem->FPosition) < FStartList.size())
        WriteHeader(AStackItem->FPosition, *AStartItem);
}

// Searches from the newest transaction down, so of several with the same ID the latest wins.
// Buffer is overwritten by each header examined and holds no match when the result is nullptr.
PStackItem TVirtualStack::FindStartItemByID(int32_t aID, TStartItem& Buffer) const
{
    for (auto it = FItems.rbegin(); it != FItems.rend(); ++it) {
        if (it->FKind != skStart || it->FPosition < 0 || static_cast<size_t>(it->FPosition) >= FStartList.size())
            continue;
        Buffer.ClearCounters();
        ReadHeader(it->FPosition, Buffer);
        if (Buffer.ID == aID) return &*it;
    }
    return nullptr;
}

int32_t TVirtualStack::TransactionCount() const
{
    return static_cast<int32_t>(
        std::count_if(FItems.begin(), FItems.end(), [](const TStackItem& e) { return e.FKind == skStart; }));
}

std::unique_ptr<TTransaction> TVirtualStack::Transactions(int32_t Index) const
{
    // This range check guarantees that the search below stops at a marker, which makes FItems[i]
    // valid afterwards.
    if (Index < 0 || Index >= TransactionCount()) return nullptr;
    int32_t seen = -1;
    size_t i = 0;
    for (; i < FItems.size(); ++i) {
        // Index 0 is the oldest transaction. With the entries start, a, b, start, c, index 1 stops
        // at the second start and the list receives c alone.
        if (FItems[i].FKind == skStart && ++seen == Index) break;
    }
    auto transaction = std::make_unique<TTransaction>();
    if (static_cast<size_t>(FItems[i].FPosition) < FStartList.size())
        ReadHeader(FItems[i].FPosition, transaction->FStartItem);
    // Items are listed in the order they were pushed, the opposite of popping, and stay on the
    // stack.
    for (++i; i < FItems.size() && FItems[i].FKind != skStart; ++i) transaction->FList.push_back(ReadItem(FItems[i]));
    return transaction;
}

// ---- the manager ----

TUndoRedo::TUndoRedo() : TUndoRedo(SystemInfo()->FSyskonMachine()->LocalUserConfigDirectory()) {}

TUndoRedo::TUndoRedo(const std::string& aFolder)
{
    const std::string folder = IncludeTrailingSlash(aFolder);
    // The sweep has to run before the two stacks create their files, whose names are of the kind
    // it looks for.
    DeleteLeftOverStackFiles(folder);
    FUndoStack = std::make_unique<TVirtualStack>(folder);
    FRedoStack = std::make_unique<TVirtualStack>(folder);
}

void TUndoRedo::PostStateChanged()
{
    PostToMainForm(kUndoStateChangedMessage, kUndoStateChangedWParam, kUndoStateChangedLParam);
}

void TUndoRedo::SetActive(bool Value)
{
    // Both stacks need a file, or the switch is silently refused. An actual change in either
    // direction discards the whole history.
    if (!FUndoStack->HasFile() || !FRedoStack->HasFile() || Value == FActive) return;
    FActive = Value;
    Clear();
}

void TUndoRedo::StartTransaction(int32_t aID, int32_t aTag, const std::string& aText, TOperationKind aOP)
{
    if (!FActive || Locked()) return;
    // Nested calls only raise the depth. The outermost one supplies the header, and the items of
    // inner calls join its transaction.
    if (FTransactions == 0) {
        TStartItem header;
        header.ID = aID;
        header.Tag = aTag;
        header.Operation = aOP;
        header.Text = aText;
        FUndoStack->StartTransaction(header);
    }
    ++FTransactions;
}

void TUndoRedo::EndTransaction()
{
    // Calls made under a lock are not counted here or in StartTransaction, so a lock should
    // enclose complete start/end pairs; otherwise the depth no longer matches.
    if (Locked()) return;
    if (FTransactions > 0) --FTransactions;
    if (FTransactions != 0) return;
    // A transaction without items vanishes, and no state change is posted for it.
    if (FUndoStack->Normalize()) return;
    if (FUndoStack->Empty() && FRedoStack->Empty()) return;
    FUndoStack->Modified = false;
    FRedoStack->Modified = false;
    PostStateChanged();
}

void TUndoRedo::Push(std::unique_ptr<TCustomUndoRedoItem> aItem)
{
    if (!aItem || !FActive || Locked()) return;
    TStartItem* header = FUndoStack->LastStartItem();
    // Without a start marker there is no header to belong to, and the item is dropped.
    if (header == nullptr) return;
    // The counters are taken before the item is moved away below.
    header->AddCounterInfo(*aItem);
    FUndoStack->UpdateLastStartItem(*header);
    FUndoStack->Push(std::move(aItem));
    // A new change makes the stored redo steps obsolete, as they build on the state before it.
    FRedoStack->Clear();
}

// Moves the newest transaction into AList, last change first, and copies its header to aItem. An
// insert followed by an update arrives as update, insert; the redo stack receives the swapped
// update and then a delete, so PopRedo returns them in the original order.
void TUndoRedo::PopUndo(TUndoItemList* AList, TStartItem* aItem)
{
    if (!FActive || AList == nullptr || aItem == nullptr) return;
    const TStartItem* last = FUndoStack->LastStartItem();
    if (last == nullptr) return;
    TStartItem source;
    source.Assign(*last);
    aItem->Assign(source);
    auto item = FUndoStack->Pop();
    // The transaction had no items: its marker is gone, aItem is filled and the redo stack stays
    // as it was.
    if (!item) return;
    FRedoStack->StartTransaction(source);
    while (item) {
        // Notifications go to the caller but are not kept for redo.
        if (item->Kind != urkNotifyDelete) {
            auto copy = TCustomUndoRedoItem::New(item->Kind);
            if (copy) {
                // The reversal works on a copy, since the caller receives the item as it was
                // recorded.
                copy->Assign(*item);
                copy->Reverse();
                FRedoStack->Push(std::move(copy));
            }
        }
        AList->push_back(std::move(item));
        item = FUndoStack->Pop();
    }
}

void TUndoRedo::PopRedo(TUndoItemList* AList, TStartItem* aItem)
{
    if (!FActive || AList == nullptr || aItem == nullptr) return;
    // Without a header aItem keeps its content, so an empty AList is the sign that there was
    // nothing to redo.
    if (const TStartItem* last = FRedoStack->LastStartItem()) aItem->Assign(*last);
    while (auto item = FRedoStack->Pop()) AList->push_back(std::move(item));
}

void TUndoRedo::Clear()
{
    FTransactions = 0;
    // Locks are reset too, so a lock taken before Clear no longer holds afterwards.
    FLocks = 0;
    FUndoStack->Clear();
    FRedoStack->Clear();
    PostStateChanged();
}

void TUndoRedo::FixStartItemCdataId(int32_t aID)
{
    if (!FActive) return;
    TStartItem* header = FUndoStack->LastStartItem();
    // Nothing is rewritten when the ID is already right.
    if (header == nullptr || header->ID == aID) return;
    header->ID = aID;
    FUndoStack->UpdateLastStartItem(*header);
}

void TUndoRedo::SetStartItemDoReloadAll(int32_t aID)
{
    if (!FActive) return;
    TStartItem buffer;
    PStackItem entry = FUndoStack->FindStartItemByID(aID, buffer);
    if (entry == nullptr) return;
    // Buffer still holds the complete header from the search, so writing it back changes the flag
    // alone.
    buffer.ReloadAll = true;
    FUndoStack->UpdateStartItemAtStackItem(entry, &buffer);
}

TUndoRedo* GetUndoRedo()
{
    // The manager, and with it the stack files, comes into being on first use.
    if (!g_undoRedo) g_undoRedo = std::make_unique<TUndoRedo>();
    return g_undoRedo.get();
}

// Does not create the manager: nullptr before the first GetUndoRedo and after UndoFinalization.
TUndoRedo* PeekUndoRedo() noexcept { return g_undoRedo.get(); }

// Destroying the manager also closes both stack files and tries to delete them. A later
// GetUndoRedo would start a new, empty one.
void UndoFinalization() noexcept { g_undoRedo.reset(); }

}  // namespace kw
