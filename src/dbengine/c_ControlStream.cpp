/*
 * Keeps the control file of a database folder: a revision counter for each pair of database kind
 * and table letter, a byte of state flags and a text list of user lines, shared by the processes
 * that open it. TControlStream does the file access and takes a region lock around its writes;
 * TControlList is the handle callers use, and lists naming the same file share one
 * reference-counted stream held by ControlStreams(). A change goes from TableModify through
 * SetModified to Publish, at once while the stream is unlocked, otherwise at the last Unlock. A
 * reader notices it in IsTableChanged, which compares the stored counter with the value this
 * stream remembers. Open has to come before the calls that need the stream; closing the last list
 * destroys it.
 */
#include "c_ControlStream.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <utility>

#include "AnsiString.h"
#include "ConfigValues.h"
#include "Files.h"
#include "FixedNames.h"
#include "Format.h"
#include "KWdebug.h"
#include "PathText.h"
#include "QUtils.h"
#include "QUtils_Files.h"
#include "QUtils_Locking.h"
#include "QUtils_Modul.h"
#include "SamePath.h"
#include "SameText.h"
#include "TestPoint.h"
#include "kernel/DbKeyFile.h"

namespace kw {

namespace {

constexpr char kCrLf[] = "\r\n";

// Owns the process's streams. The FStream pointers of open lists point into it, so resetting it
// ends those streams whatever their reference counts say.
std::unique_ptr<TControlStreams> g_streams;
// While no query is set, IsTableChanged reports no change at all.
TTableStampListQuery g_tableStampList = nullptr;

bool IsLetter(char c) { return c >= 'A' && c <= 'Z'; }

// Both letters must be 'A' to 'Z', which callers check first. Kind 'B' with table 'C' gives 1 * 26
// + 2 = 28, and so byte offset 112 in the file. The 26 counters of one kind lie side by side,
// which lets ReadKindRevisions fetch them in one read.
std::size_t CounterIndex(char DB, char TB) {
    return static_cast<std::size_t>(DB - 'A') * 26 + static_cast<std::size_t>(TB - 'A');
}

int64_t CounterOffset(char DB, char TB) { return static_cast<int64_t>(CounterIndex(DB, TB)) * 4; }

// The 676 little-endian counters at the start of the file.
void LoadCounters(t_TableCounter& counters, const uint8_t* bytes) {
    for (std::size_t i = 0; i < counters.size(); ++i) counters[i] = static_cast<int32_t>(LoadU32(bytes + i * 4));
}

// Field n (from 1) of a '|'-separated line; "" when the line has fewer.
std::string Field(const std::string& line, int n) {
    std::size_t start = 0;
    for (int i = 1; i < n; ++i) {
        start = line.find('|', start);
        if (start == std::string::npos) return {};
        ++start;
    }
    // For the last field find gives npos; the count is then still larger than the rest of the
    // line, and substr cuts it at the end. In "a|b|c" field 2 is "b" and field 3 is "c".
    return line.substr(start, line.find('|', start) - start);
}

// Two lines mean the same user when fields 2 and 5 agree ignoring case; the other fields may
// differ. A line in which either is missing or empty matches nothing, not even itself.
bool SameUser(const std::string& a, const std::string& b) {
    const std::string a2 = Field(a, 2), a5 = Field(a, 5);
    if (a2.empty() || a5.empty()) return false;
    return AnsiSameText(a2, Field(b, 2)) && AnsiSameText(a5, Field(b, 5));
}

// Index of the line equal to text ignoring case, or -1.
int32_t IndexOfText(const std::vector<std::string>& list, const std::string& text) {
    for (std::size_t i = 0; i < list.size(); ++i)
        if (AnsiSameText(list[i], text)) return static_cast<int32_t>(i);
    return -1;
}

// Lines of a text, split at CR LF, LF or CR; a final line break makes no empty line.
std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t end = text.find_first_of("\r\n", i);
        if (end == std::string::npos) {
            lines.push_back(text.substr(i));
            break;
        }
        lines.push_back(text.substr(i, end - i));
        i = end + 1;
        // CR LF counts as one break, so "a\r\nb" gives two lines. Two breaks in a row still give
        // an empty line between them.
        if (text[end] == '\r' && i < text.size() && text[i] == '\n') ++i;
    }
    return lines;
}

}  // namespace

// --- TControlStream ---------------------------------------------------------------------

TControlStream::TRegionGuard::TRegionGuard(TControlStream& Stream, int64_t Offset, int64_t Length)
    : FStream(Stream), FOffset(Offset), FLength(Length) {
    FStream.LockRegion(FOffset, FLength);
}

// A destructor that lets an exception out ends the program, hence the catch. This path runs only
// when Release was not reached.
TControlStream::TRegionGuard::~TRegionGuard() {
    if (FReleased) return;
    try {
        FStream.UnlockRegion(FOffset, FLength);
    } catch (...) {
        // Left by an exception: that one is reported, not a second.
    }
}

void TControlStream::TRegionGuard::Release() {
    // Set before the unlock: if UnlockRegion throws, the destructor does not try the same region a
    // second time. Calling Release at the end of the normal path is what lets a failed unlock
    // reach the caller.
    FReleased = true;
    FStream.UnlockRegion(FOffset, FLength);
}

// Opens or creates the file and makes sure the fixed head exists, zero-filled, before anything
// reads it. The size is tested once without the lock, for the usual case of a finished file, and
// again under it. A file that was already initialised supplies the starting revisions, so changes
// made before this opening are not reported as new.
TControlStream::TControlStream(const std::string& aFileName)
    : TKwFileStream(aFileName, FileAccess::ReadWrite, FileShare::ReadWrite, FileDisposition::OpenAlways) {
    std::array<uint8_t, kCtlUserListOffset> head{};
    bool initialised = FileSize() >= kCtlUserListOffset;
    if (!initialised) {
        TestPoint("ControlStream.BeforeInitLock");
        TRegionGuard region(*this, 0, kCtlUserListOffset);
        // Another opener may have initialised the file since the size was read: its counters
        // and user line stay.
        initialised = FileSize() >= kCtlUserListOffset;
        if (!initialised) {
            if (FileTruncate(Handle(), kCtlUserListOffset) != ERROR_SUCCESS)
                throw EStreamError(Format(kCtlWriteRegionFormat, {0, kCtlUserListOffset}));
            WriteAll(0, head.data(), kCtlUserListOffset);
        }
        region.Release();
    }
    // Skipped when this call has just written the head, as that holds only zeros. A failed read
    // leaves the map and the states at their initial values.
    if (initialised && ReadAt(0, head.data(), kCtlUserListOffset)) {
        LoadCounters(FRemoteRevisionMap, head.data());
        FDataStates.raw()[0] = head[kCtlDataStatesOffset];
    }
    // An unreadable user list does not prevent the opening; it counts as empty.
    try {
        LoadUserList();
    } catch (...) {
        FUserList.clear();
    }
    // The counters are read on every first positioning of a table, and one is moved on at every
    // write: through a mapping of them that costs a load or a store, not a system call. Without
    // one (the file too short, no mapping possible) they are read and written through the file.
    // A writable mapping holds the counters as the file does only where the host's byte order is
    // the file's; elsewhere it is only read, word by word.
    void* counters = nullptr;
    // Sets counters only for a mapping that succeeded. The writable mapping is tried first and the
    // read-only one second; FCountersWritable later tells Publish which way to write.
    const auto map = [&](bool readOnly) {
        return FileMapShared(Handle(), 0, static_cast<size_t>(kCtlCounterBytes), counters, readOnly) == ERROR_SUCCESS;
    };
    if (FileSize() >= kCtlCounterBytes) {
        if constexpr (std::endian::native == std::endian::little) FCountersWritable = map(false);
        if (FCountersWritable || map(true)) FCounters = static_cast<uint8_t*>(counters);
    }
}

TControlStream::~TControlStream() {
    // DeleteUser forgets the line first, so the loop ends even when a removal fails.
    while (!FAddedUsers.empty()) {
        try {
            DeleteUser(FAddedUsers.back());
        } catch (...) {
            // Nothing leaves a destructor; the line stays in the file.
        }
    }
    if (FCounters) FileUnmapShared(FCounters, static_cast<size_t>(kCtlCounterBytes));
    FCounters = nullptr;
    // The name is taken while the stream is still open, and the deletion is tried only after its
    // own handle is closed.
    const std::string name = FileName();
    CloseHandle();
    FileDeleteIfUnused(name);
}

// Reads at FPosition without advancing it, so callers set the position before each read. An error
// gives 0, and the end of the file may give fewer bytes than asked.
int32_t TControlStream::Read(void* Buffer, int32_t Count) {
    if (Count <= 0) return 0;
    size_t done = 0;
    if (FileReadAt(Handle(), Buffer, static_cast<size_t>(Count), FPosition, done) != ERROR_SUCCESS) return 0;
    return static_cast<int32_t>(done);
}

int32_t TControlStream::Write(const void* Buffer, int32_t Count) {
    if (Count <= 0) return 0;
    size_t done = 0;
    if (FileWriteAt(Handle(), Buffer, static_cast<size_t>(Count), FPosition, done) != ERROR_SUCCESS) return 0;
    return static_cast<int32_t>(done);
}

// A partial write counts as a failure and raises EStreamError, unlike Write, which only returns
// the shorter count.
void TControlStream::WriteAll(int64_t Offset, const void* Buffer, int32_t Count) {
    SetPosition(Offset);
    if (Write(Buffer, Count) != Count)
        throw EStreamError(Format(kCtlWriteRegionFormat, {static_cast<int32_t>(Offset), Count}));
}

// False also for a short read, in which case Buffer may already be partly filled.
bool TControlStream::ReadAt(int64_t Offset, void* Buffer, int32_t Count) {
    SetPosition(Offset);
    return Read(Buffer, Count) == Count;
}

// A size that cannot be read counts as 0, so LoadUserList then finds no user lines.
int64_t TControlStream::FileSize() {
    int64_t size = 0;
    return FileGetSize(Handle(), size) == ERROR_SUCCESS ? size : 0;
}

// Waits up to kCtlLockWaitMs for other holders and then raises EStreamError. Use it through
// TRegionGuard, so that an exception in between still releases the region.
void TControlStream::LockRegion(int64_t Offset, int64_t Length) {
    if (FileLockRangeWait(Handle(), Offset, Length, FileLockMode::Exclusive, kCtlLockWaitMs) != ERROR_SUCCESS)
        throw EStreamError(Format(kCtlLockRegionFormat, {static_cast<int32_t>(Offset), static_cast<int32_t>(Length)}));
}

void TControlStream::UnlockRegion(int64_t Offset, int64_t Length) {
    if (FileUnlockRange(Handle(), Offset, Length) != ERROR_SUCCESS)
        throw EStreamError(Format(kCtlUnlockRegionFormat, {static_cast<int32_t>(Offset), static_cast<int32_t>(Length)}));
}

// Takes the mapping only for whole, aligned counters inside the counter block; other requests go
// through the file. The bytes come out in file order either way, so callers decode them with
// LoadU32.
bool TControlStream::ReadCounters(int64_t Offset, void* Buffer, int32_t Count) {
    if (!FCounters || Offset < 0 || Offset % 4 != 0 || Count % 4 != 0 || Offset + Count > kCtlCounterBytes)
        return ReadAt(Offset, Buffer, Count);
    // Leaves the position where the read through the file would leave it.
    SetPosition(Offset);
    // Word by word as another process's write of a counter puts it there.
    auto* out = static_cast<uint8_t*>(Buffer);
    for (int32_t i = 0; i < Count; i += 4) {
        const uint32_t word =
            __atomic_load_n(reinterpret_cast<const uint32_t*>(FCounters + Offset + i), __ATOMIC_RELAXED);
        std::memcpy(out + i, &word, 4);
    }
    return true;
}

// Value is untouched on failure; Publish relies on that to keep its fallback.
bool TControlStream::ReadCounter(char DB, char TB, int32_t& Value) {
    uint8_t bytes[4];
    if (!ReadCounters(CounterOffset(DB, TB), bytes, 4)) return false;
    Value = static_cast<int32_t>(LoadU32(bytes));
    return true;
}

// Moves one counter on by one and remembers the result, so HasRevisionChanged does not report this
// process's own write back to it. With 7 stored, the file and the map both hold 8 afterwards. Both
// letters must have been checked by the caller.
void TControlStream::Publish(char DB, char TB) {
    const int64_t offset = CounterOffset(DB, TB);
    TRegionGuard region(*this, offset, 4);
    // The region lock is already held here: reading and storing under it keeps two processes from
    // both turning 7 into 8 and losing one change.
    int32_t& known = FRemoteRevisionMap[CounterIndex(DB, TB)];
    // The remembered value stands in when the counter cannot be read.
    int32_t stored = known;
    ReadCounter(DB, TB, stored);
    // Counted unsigned, because signed overflow is undefined; after the largest value the counter
    // simply wraps.
    const uint32_t next = static_cast<uint32_t>(stored) + 1;
    if (FCountersWritable) {
        // The mapping is the file's page, which every process of this machine reads and writes:
        // stored whole, as a reader that goes by the mapping without the lock loads it. (Under
        // the region's lock no other publication of the counter runs meanwhile.)
        __atomic_store_n(reinterpret_cast<uint32_t*>(FCounters + offset), next, __ATOMIC_RELEASE);
    } else {
        uint8_t bytes[4];
        StoreU32(bytes, next);
        // Counted only once the others can see it: a revision of our own that never reached the
        // file would keep this process from noticing the next change of another.
        WriteAll(offset, bytes, 4);
    }
    known = static_cast<int32_t>(next);
    region.Release();
}

// Gives the stored counter without touching the remembered one, so asking does not use up a
// pending change. -1 stands for a non-letter or a failed read.
int32_t TControlStream::GetRevision(char DB, char TB) {
    int32_t value = -1;
    if (!IsLetter(DB) || !IsLetter(TB) || !ReadCounter(DB, TB, value)) return -1;
    return value;
}

// Fills Bytes from table 'A' of the kind onwards. Handed to HasRevisionChanged, it saves one read
// per table when many tables of a kind are checked.
bool TControlStream::ReadKindRevisions(char DB, TKindRevisions& Bytes) {
    return IsLetter(DB) && ReadCounters(CounterOffset(DB, 'A'), Bytes.data(), static_cast<int32_t>(Bytes.size()));
}

// Not a pure query: a new value is taken over at once, so each change is reported a single time.
// With 7 remembered and 9 stored the first call returns true and the next one false. aKind must
// hold the counters of this same DB, since only the table letter selects the word in it.
bool TControlStream::HasRevisionChanged(char DB, char TB, const TKindRevisions* aKind) {
    if (!IsLetter(DB) || !IsLetter(TB)) return false;
    int32_t value = 0;
    if (aKind)
        value = static_cast<int32_t>(LoadU32(aKind->data() + static_cast<std::size_t>(TB - 'A') * 4));
    else if (!ReadCounter(DB, TB, value))
        return true;
    int32_t& known = FRemoteRevisionMap[CounterIndex(DB, TB)];
    if (value == known) return false;
    known = value;
    return true;
}

// Sees only changes counted under the lock and not yet published; a change published at once
// leaves no trace here.
bool TControlStream::GetModified(char DB, char TB) const {
    return IsLetter(DB) && IsLetter(TB) && FTableChanges[CounterIndex(DB, TB)] > 0;
}

// Under the lock changes are only counted, so three writes to a table move its counter on by one
// when they are published. False drops the counted changes without publishing them.
void TControlStream::SetModified(char DB, char TB, bool Value) {
    if (!IsLetter(DB) || !IsLetter(TB)) return;
    int32_t& counted = FTableChanges[CounterIndex(DB, TB)];
    if (!Value)
        counted = 0;
    else if (IsLocked())
        ++counted;
    else
        Publish(DB, TB);
}

void TControlStream::SyncRevisions(char DB) {
    if (!IsLetter(DB)) return;
    for (char TB = 'A'; TB <= 'Z'; ++TB) {
        int32_t& counted = FTableChanges[CounterIndex(DB, TB)];
        if (counted <= 0) continue;
        // Published before the count is cleared: if Publish throws, the change stays counted.
        Publish(DB, TB);
        counted = 0;
    }
}

void TControlStream::SyncAllRevisions() {
    for (char DB = 'A'; DB <= 'Z'; ++DB) SyncRevisions(DB);
}

// Takes the counters as they stand as the known state and forgets changes not yet published. Call
// it only when no lock is held on the stream, as TControlList::Lock does. If the read fails, the
// remembered values stay.
void TControlStream::ResetRevisionMap() {
    std::array<uint8_t, kCtlCounterBytes> bytes{};
    if (ReadCounters(0, bytes.data(), kCtlCounterBytes)) LoadCounters(FRemoteRevisionMap, bytes.data());
    FTableChanges.fill(0);
}

TDataStates TControlStream::GetDataStates() {
    uint8_t byte = 0;
    // Cleared first, so a failed read gives the empty set and not the states of an earlier call.
    FDataStates = TDataStates{};
    if (ReadAt(kCtlDataStatesOffset, &byte, 1)) FDataStates.raw()[0] = byte;
    return FDataStates;
}

void TControlStream::SetDataStates(TDataStates Value) {
    // Compared with what this stream last read or wrote, not with the file; SetState therefore
    // reads the file first.
    if (Value == FDataStates) return;
    TRegionGuard region(*this, kCtlDataStatesOffset, 1);
    WriteAll(kCtlDataStatesOffset, Value.raw(), 1);
    // Remembered only after the write succeeded, otherwise a repeated call would be taken for no
    // change and skipped.
    FDataStates = Value;
    region.Release();
}

// Replaces FUserList with the lines in the file, converted from ANSI to UTF-8. A file that ends at
// the head gives an empty list.
void TControlStream::LoadUserList() {
    FUserList.clear();
    const int64_t size = FileSize();
    if (size <= kCtlUserListOffset) return;
    std::string bytes(static_cast<std::size_t>(size - kCtlUserListOffset), '\0');
    SetPosition(kCtlUserListOffset);
    // Cut to the bytes really read, as the file may have become shorter since its size was taken.
    bytes.resize(static_cast<std::size_t>(Read(bytes.data(), static_cast<int32_t>(bytes.size()))));
    FUserList = SplitLines(AnsiString(std::move(bytes)).ToUtf8());
}

// Rewrites the whole list, so the caller must hold the region lock and have reloaded the list
// under it, or lines of other processes are lost. A std::exception is shown here and not passed
// on.
void TControlStream::WriteUserList() {
    try {
        std::string text;
        for (const std::string& line : FUserList) text += line + kCrLf;
        const AnsiString bytes = AnsiString::FromUtf8(text);
        const auto length = static_cast<int32_t>(bytes.size());
        // Fits the file to the new list, counted in ANSI bytes. Without it a shorter list would
        // leave the tail of the old one behind.
        FileTruncate(Handle(), kCtlUserListOffset + static_cast<int64_t>(length));
        SetPosition(kCtlUserListOffset);
        KW_ASSERT(Write(bytes.data(), length) == length, kCtlShortWriteText);
    } catch (std::exception& e) {
        ShowExceptionAt(e, kCtlExceptionTag);
    }
}

// Returns the index of the user's line, or -1 for empty input. Lines put into FAddedUsers are the
// ones DeleteUser accepts and the destructor removes.
int32_t TControlStream::AddUser(const std::string& UserInfo) {
    if (UserInfo.empty()) return -1;
    for (std::size_t i = 0; i < FUserList.size(); ++i) {
        if (!SameUser(FUserList[i], UserInfo)) continue;
        // The user is already listed: the file stays as it is, and the line is remembered just
        // once.
        if (IndexOfText(FAddedUsers, UserInfo) < 0) FAddedUsers.push_back(UserInfo);
        return static_cast<int32_t>(i);
    }
    // The lock covers the present list plus the new line and its CR LF: 40 bytes of list and a
    // line of 20 make 62.
    const int64_t length =
        FileSize() - kCtlUserListOffset + static_cast<int64_t>(AnsiString::FromUtf8(UserInfo).size()) + 2;
    TRegionGuard region(*this, kCtlUserListOffset, length);
    // Read again under the lock, since another process may have added or removed lines since the
    // last load.
    LoadUserList();
    FUserList.push_back(UserInfo);
    WriteUserList();
    FAddedUsers.push_back(UserInfo);
    region.Release();
    return static_cast<int32_t>(FUserList.size()) - 1;
}

// Removes only lines this stream has added; others give -1. The result is the index the line had
// in the file, or -1 when it was no longer there.
int32_t TControlStream::DeleteUser(const std::string& AUserInfo) {
    const std::string UserInfo = AUserInfo;  // the argument may be a line of FAddedUsers itself
    const int32_t added = IndexOfText(FAddedUsers, UserInfo);
    if (added < 0) return -1;
    // Forgotten first: a line that cannot be removed now is not tried again on every close.
    FAddedUsers.erase(FAddedUsers.begin() + added);
    int32_t index = -1;
    const int64_t size = FileSize();
    if (size > kCtlUserListOffset) {
        TRegionGuard region(*this, kCtlUserListOffset, size - kCtlUserListOffset);
        LoadUserList();
        index = IndexOfText(FUserList, UserInfo);
        if (index >= 0) {
            FUserList.erase(FUserList.begin() + index);
            WriteUserList();
        }
        region.Release();
    }
    return index;
}

// Reads the file afresh on every call; with nil it only refreshes FUserList.
void TControlStream::GetUserList(std::vector<std::string>* AList) {
    LoadUserList();
    if (AList) *AList = FUserList;
}

// --- TControlStreams --------------------------------------------------------------------

int32_t TControlStreams::Add(std::unique_ptr<TControlStream> AControlStream) {
    if (!AControlStream) return -1;
    for (std::size_t i = 0; i < FStreams.size(); ++i)
        if (FStreams[i] == AControlStream) return static_cast<int32_t>(i);
    ++AControlStream->Reference();
    FStreams.push_back(std::move(AControlStream));
    return static_cast<int32_t>(FStreams.size()) - 1;
}

// Does not count a reference: a caller that keeps the pointer must do so, as Open does.
TControlStream* TControlStreams::GetStream(const std::string& aFile) const {
    for (auto it = FStreams.rbegin(); it != FStreams.rend(); ++it)
        if (SamePath((*it)->FileName(), aFile)) return it->get();
    return nullptr;
}

// Gives back one reference and destroys the stream with the last one, after which the pointer is
// invalid. With two lists on a file the first call returns 1 and the second 0. An unknown stream
// also gives 0.
int32_t TControlStreams::RemoveStream(TControlStream* AControlStream) {
    const auto it = std::find_if(FStreams.begin(), FStreams.end(),
                                 [&](const std::unique_ptr<TControlStream>& s) { return s.get() == AControlStream; });
    if (it == FStreams.end()) return 0;
    const int32_t left = --AControlStream->Reference();
    if (left <= 0) FStreams.erase(it);
    return left;
}

TControlStreams& ControlStreams() {
    if (!g_streams) g_streams = std::make_unique<TControlStreams>();
    return *g_streams;
}

// Returns the previous query, so a caller can put it back later.
TTableStampListQuery SetTableStampListQuery(TTableStampListQuery Query) {
    return std::exchange(g_tableStampList, Query);
}

// --- TControlList -----------------------------------------------------------------------

TControlList::TControlList(IControlListOwner* aOwner) {
    const std::string dataFile = aOwner ? aOwner->ControlListDataFileName() : std::string();
    if (!dataFile.empty()) FFileName = ExtractFilePath(dataFile) + kControlFileName;
}

TControlList::TControlList(const std::string& AName) : FFileName(AName) {}

TControlList::~TControlList() { Close(); }

// Opening an open list does nothing, so one Close is enough. Failure to open the file shows as the
// exception of the TControlStream constructor, not as false.
bool TControlList::Open() {
    if (IsOpen()) return true;
    KW_ASSERT(!FFileName.empty(), kCtlEmptyNameText);
    // The fixed name is found in its folder whatever its case on disk.
    const std::string folder = ExtractFilePath(FFileName);
    const std::string name = folder.empty() ? FFileName : ResolveFixedName(folder, ExtractFileName(FFileName));
    if (TControlStream* stream = ControlStreams().GetStream(name)) {
        ++stream->Reference();
        FStream = stream;
        return true;
    }
    auto stream = std::make_unique<TControlStream>(name);
    // The raw pointer is taken before the move, which leaves the local one empty.
    FStream = stream.get();
    ControlStreams().Add(std::move(stream));
    return true;
}

void TControlList::Close() {
    if (!IsOpen()) return;
    // Before the reference is given back: it may publish counted changes and needs the stream,
    // which RemoveStream can destroy.
    Unlock();
    ControlStreams().RemoveStream(FStream);
    FStream = nullptr;
}

bool TControlList::TableModify(IControlListTable* aTable) {
    if (!IsOpen()) {
        KW_ASSERT(false, kCtlNotOpenText);
        return false;
    }
    if (aTable == nullptr) {
        KW_ASSERT(false, kCtlInvalidTableText);
        return false;
    }
    FStream->SetModified(aTable->ControlDbKind(), aTable->ControlTableLetter(), true);
    FModified = true;
    return true;
}

bool TControlList::KindRevisions(char DB, TKindRevisions& Bytes) { return IsOpen() && FStream->ReadKindRevisions(DB, Bytes); }

// On a change the table is told through ControlRefValueChanged before the call returns true. A
// closed list or a stamp list that is switched off counts as unchanged.
bool TControlList::IsTableChanged(IControlListTable* aTable, char aKindDb, const TKindRevisions* aKind) {
    if (aTable == nullptr) {
        KW_ASSERT(false, kCtlInvalidTableText);
        return false;
    }
    if (!IsOpen() || !g_tableStampList || !g_tableStampList()) return false;
    const char db = aTable->ControlDbKind();
    // The block read in advance is used only if it belongs to this table's kind; otherwise the
    // single counter is read.
    if (!FStream->HasRevisionChanged(db, aTable->ControlTableLetter(), db == aKindDb ? aKind : nullptr)) return false;
    aTable->ControlRefValueChanged();
    return true;
}

bool TControlList::AddLockUser(const std::string& aUser) {
    if (!IsOpen() || aUser.empty()) return false;
    if (FStream->AddUser(ModulUserLockRecord(aUser)) < 0) return false;
    // Remembered so that DeleteLockUser can be called with an empty name.
    FLastUser = aUser;
    return true;
}

bool TControlList::DeleteLockUser(const std::string& aUser) {
    if (!IsOpen()) return false;
    // An empty name means the user last added through this list.
    const std::string user = aUser.empty() ? FLastUser : aUser;
    const bool deleted = FStream->DeleteUser(ModulUserLockRecord(user)) >= 0;
    if (deleted && AnsiSameText(FLastUser, user)) FLastUser.clear();
    return deleted;
}

void TControlList::GetLockUser(std::vector<std::string>* aL) {
    if (aL == nullptr) return;
    if (!IsOpen()) {
        aL->clear();
        return;
    }
    std::vector<std::string> lines;
    FStream->GetUserList(&lines);
    GetLockUser(&lines, aL);
}

// Keeps lines with at least two '|': "a|b|c" stays, "a|b" is dropped. If none is left, a line for
// the current user takes their place, so the result is not empty. aFL and aL must be different
// lists, since aL is cleared first.
void TControlList::GetLockUser(const std::vector<std::string>* aFL, std::vector<std::string>* aL) {
    if (aFL == nullptr || aL == nullptr) return;
    aL->clear();
    for (const std::string& line : *aFL)
        if (std::count(line.begin(), line.end(), '|') > 1) aL->push_back(line);
    if (aL->empty()) aL->push_back(ModulUserLockRecord(ConfigValues().CurrentUserName()));
}

// A list holds the lock at most once, however often this is called; the stream can be held by
// several lists together.
void TControlList::Lock() {
    if (!IsOpen() || FHoldsLock) return;
    // Only for the first holder. A later one would wipe out the changes the others have already
    // counted.
    if (!FStream->IsLocked()) FStream->ResetRevisionMap();
    FStream->Lock();
    FHoldsLock = true;
}

void TControlList::Unlock() {
    if (!IsOpen() || !FHoldsLock) return;
    FHoldsLock = false;
    FStream->Unlock();
    // Other lists still hold the lock; the last of them publishes the changes of all.
    if (FStream->IsLocked()) return;
    // Every kind's counted changes: another database of the folder may have counted some under
    // the same lock, and the next Lock would forget them.
    FStream->SyncAllRevisions();
    FModified = false;
}

TDataStates TControlList::GetDataStates() {
    if (IsOpen()) return FStream->GetDataStates();
    // A closed list opens the file just for this answer, which creates it if it does not exist.
    Open();
    const TDataStates states = FStream->GetDataStates();
    Close();
    return states;
}

void TControlList::SetDataStates(TDataStates Value) {
    if (IsOpen()) FStream->SetDataStates(Value);
}

// Reads the present states first, so that setting one flag keeps the others. Does nothing on a
// closed list.
void TControlList::SetState(TDataState State, bool Value) {
    if (!IsOpen()) return;
    TDataStates states = FStream->GetDataStates();
    if (Value)
        states.Include(State);
    else
        states.Exclude(State);
    FStream->SetDataStates(states);
}

void TControlList::SetActivBackup(bool Value) { SetState(TDataState::dsActiveBackup, Value); }
void TControlList::SetActivDataConvert(bool Value) { SetState(TDataState::dsActiveDataConvert, Value); }
void TControlList::SetActivDataRebuild(bool Value) { SetState(TDataState::dsActiveDataRebuild, Value); }

// True as soon as one counter differs from zero, that is, once a change has been published in this
// file. A closed list reads the file directly, so that asking does not create it. A missing or too
// short file gives false.
bool TControlList::DataModified() {
    std::array<uint8_t, kCtlCounterBytes> bytes{};
    if (IsOpen()) {
        FStream->SetPosition(0);
        if (FStream->Read(bytes.data(), kCtlCounterBytes) != kCtlCounterBytes) return false;
    } else {
        int32_t fd = -1;
        // Refused while another opener may write: that counts as no file, as the system has it.
        if (FFileName.empty() ||
            FileOpen(FFileName, FileAccess::Read, FileShare::Read, FileDisposition::OpenExisting, fd) != ERROR_SUCCESS)
            return false;
        size_t done = 0;
        const uint32_t err = FileReadAt(fd, bytes.data(), bytes.size(), 0, done);
        FileClose(fd);
        if (err != ERROR_SUCCESS || done != bytes.size()) return false;
    }
    return std::any_of(bytes.begin(), bytes.end(), [](uint8_t b) { return b != 0; });
}

// --- the unit ---------------------------------------------------------------------------

std::vector<std::string> ControlFileLockUsers(const std::string& Folder) {
    std::vector<std::string> names;
    const std::string file = ResolveFixedName(AddBackslash(Folder), kControlFileName);
    // Tested first because Open would create the file.
    if (FileSearch(file) != ERROR_SUCCESS) return names;
    TControlList list(file);
    list.Open();
    std::vector<std::string> lines;
    list.GetLockUser(&lines);
    // Field 2 of a user line is the name that is passed on.
    for (const std::string& line : lines) names.push_back(Field(line, 2));
    return names;
}

// Installs the function through which the locking messages get their names. Nothing may leave it,
// as an exception out of a noexcept function ends the program.
void ControlStreamInitialization() noexcept {
    try {
        SetLockUsersReader([](const std::string& Folder) {
            try {
                return ControlFileLockUsers(Folder);
            } catch (...) {
                return std::vector<std::string>{};  // a message without names rather than none
            }
        });
    } catch (...) {
    }
}

void ControlStreamFinalization() noexcept {
    try {
        // The reader goes first: called after the streams are gone, it would create them anew.
        SetLockUsersReader(nullptr);
    } catch (...) {
    }
    ControlStreamsResetForTests();
}

// Destroys the streams regardless of their references, so lists must be closed before;
// ControlStreams() starts with an empty set on its next call.
void ControlStreamsResetForTests() noexcept { g_streams.reset(); }

}  // namespace kw
