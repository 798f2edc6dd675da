#include "kernel/DbWriteJournal.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "AnsiString.h"
#include "Files.h"
#include "kernel/DbKernel.h"
#include "kernel/DbKernelHandles.h"
#include "kernel/DbKeyFile.h"
#include "kernel/DbSlots.h"

namespace kw {

namespace {

// The journal's layout, little-endian: a header, then one entry per kept range in the order they
// were kept. Played back in the opposite order, the earliest bytes of a range kept twice win.
constexpr std::uint8_t kMagic[4] = {'K', 'W', 'J', '1'};
constexpr std::size_t kHeaderBytes = 32;  // magic, 4 spare, data length (8), key length (8), 8 spare
constexpr std::size_t kEntryBytes = 16;   // file (4: 0 data, 1 key), count (4), offset (8)
constexpr std::uint32_t kDataFileEntry = 0;
constexpr std::uint32_t kKeyFileEntry = 1;
// A long run cut off the data file is kept in pieces of at most this many bytes.
constexpr std::uint32_t kLargestPiece = 1u << 20;

struct TJournal {
    std::int32_t Fd = 0;
    bool Active = false;
    std::int64_t End = 0;
    std::int64_t DataLength = 0;
    std::int64_t KeyLength = 0;
    std::vector<bool> Nodes;                  // key nodes kept in this write, by number
    std::vector<std::uint8_t> Buffer;
};

std::array<TJournal, DK_MAX_HANDLES + 1>& Journals()
{
    static std::array<TJournal, DK_MAX_HANDLES + 1> journals;
    return journals;
}

TJournal& JournalOf(std::int32_t handle) { return Journals()[static_cast<std::size_t>(handle)]; }

std::string JournalName(const TDbSlot& slot) { return std::string(slot.Name) + DK_JOURNAL_DIGIT; }

void Store64(std::uint8_t* p, std::int64_t v)
{
    StoreU32(p, static_cast<std::uint32_t>(static_cast<std::uint64_t>(v)));
    StoreU32(p + 4, static_cast<std::uint32_t>(static_cast<std::uint64_t>(v) >> 32));
}

std::int64_t Load64(const std::uint8_t* p)
{
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(LoadU32(p)) |
                                     static_cast<std::uint64_t>(LoadU32(p + 4)) << 32);
}

bool WriteWhole(std::int32_t fd, const void* bytes, std::size_t count, std::int64_t offset)
{
    std::size_t done = 0;
    return FileWriteAt(fd, bytes, count, offset, done) == ERROR_SUCCESS && done == count;
}

std::int64_t SizeOf(std::int32_t fd)
{
    std::int64_t size = -1;
    return FileGetSize(fd, size) == ERROR_SUCCESS ? size : -1;
}

// Opens the handle's journal: created when the handle may write, else only an existing one.
std::int32_t OpenJournal(std::int32_t handle)
{
    TJournal& j = JournalOf(handle);
    if (j.Fd > 0) return 0;
    const TDbSlot& slot = DK_Slot(handle);
    const bool write = slot.IsWritable();
    std::int32_t fd = -1;
    const std::uint32_t err =
        FileOpen(AnsiString(JournalName(slot)), write ? FileAccess::ReadWrite : FileAccess::Read, FileShare::ReadWrite,
                 write ? FileDisposition::OpenAlways : FileDisposition::OpenExisting, fd, kFileRandomAccess);
    if (err != ERROR_SUCCESS) return static_cast<std::int32_t>(err);
    j.Fd = fd;
    return 0;
}

// An entry's head: which file, how many bytes, where.
void StoreEntryHead(std::uint8_t* at, std::uint32_t file, std::uint32_t count, std::int64_t offset)
{
    StoreU32(at, file);
    StoreU32(at + 4, count);
    Store64(at + 8, offset);
}

// Appends size bytes of entries at the journal's end.
bool Append(TJournal& j, const std::uint8_t* bytes, std::size_t size)
{
    if (!WriteWhole(j.Fd, bytes, size, j.End)) return false;
    j.End += static_cast<std::int64_t>(size);
    return true;
}

// Keeps count bytes of fd at offset as the file holds them now.
bool Keep(TJournal& j, std::uint32_t file, std::int32_t fd, std::int64_t offset, std::uint32_t count)
{
    while (count > 0) {
        const std::uint32_t piece = std::min(count, kLargestPiece);
        j.Buffer.resize(kEntryBytes + piece);
        std::size_t got = 0;
        if (FileReadAt(fd, j.Buffer.data() + kEntryBytes, piece, offset, got) != ERROR_SUCCESS) return false;
        // The file may end earlier (a tail already cut by the system's own rules): what is there.
        if (got == 0) return true;
        StoreEntryHead(j.Buffer.data(), file, static_cast<std::uint32_t>(got), offset);
        if (!Append(j, j.Buffer.data(), kEntryBytes + got)) return false;
        offset += static_cast<std::int64_t>(got);
        count -= static_cast<std::uint32_t>(got);
        if (got < piece) return true;
    }
    return true;
}

bool KeepRange(std::int32_t handle, std::int64_t offset, std::int64_t end)
{
    TJournal& j = JournalOf(handle);
    end = std::min(end, j.DataLength);
    if (offset >= end) return true;
    return Keep(j, kDataFileEntry, DK_Slot(handle).DataFile, offset, static_cast<std::uint32_t>(end - offset));
}

}  // namespace

std::int32_t DK_JournalPlayBack(std::int32_t journalFd, std::int32_t dataFd, std::int32_t keyFd, bool& restored)
{
    restored = false;
    const std::int64_t size = SizeOf(journalFd);
    if (size < 0) return DKE_FileIoError;
    if (size == 0) return 0;
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    std::size_t got = 0;
    if (FileReadAt(journalFd, bytes.data(), bytes.size(), 0, got) != ERROR_SUCCESS || got != bytes.size())
        return DKE_FileIoError;
    // A header cut short or not ours: the writer died before it changed anything.
    if (bytes.size() >= kHeaderBytes && std::memcmp(bytes.data(), kMagic, sizeof kMagic) == 0) {
        const std::int64_t dataLength = Load64(bytes.data() + 8);
        const std::int64_t keyLength = Load64(bytes.data() + 16);
        struct TEntry {
            std::uint32_t File;
            std::uint32_t Count;
            std::int64_t Offset;
            std::size_t At;
        };
        std::vector<TEntry> entries;
        std::size_t at = kHeaderBytes;
        // An entry cut short was being written when the writer died: the bytes it was to keep
        // were not overwritten yet.
        while (at + kEntryBytes <= bytes.size()) {
            TEntry e{LoadU32(bytes.data() + at), LoadU32(bytes.data() + at + 4), Load64(bytes.data() + at + 8),
                     at + kEntryBytes};
            if (e.File > kKeyFileEntry || e.Offset < 0 || e.At + e.Count > bytes.size()) break;
            entries.push_back(e);
            at = e.At + e.Count;
        }
        for (auto e = entries.rbegin(); e != entries.rend(); ++e) {
            if (!WriteWhole(e->File == kDataFileEntry ? dataFd : keyFd, bytes.data() + e->At, e->Count, e->Offset))
                return DKE_FileIoError;
        }
        if (SizeOf(dataFd) != dataLength && FileTruncate(dataFd, dataLength) != ERROR_SUCCESS) return DKE_FileIoError;
        if (SizeOf(keyFd) != keyLength && FileTruncate(keyFd, keyLength) != ERROR_SUCCESS) return DKE_FileIoError;
        if (FileSyncData(dataFd) != ERROR_SUCCESS || FileSyncData(keyFd) != ERROR_SUCCESS) return DKE_FileIoError;
        restored = true;
        DK_DebugOutFmt("write journal of a writer that died played back: %d range(s), data file %d, key file %d bytes",
                       {static_cast<std::int32_t>(entries.size()), static_cast<std::int32_t>(dataLength),
                        static_cast<std::int32_t>(keyLength)});
    }
    return FileTruncate(journalFd, 0) == ERROR_SUCCESS ? 0 : static_cast<std::int32_t>(DKE_FileIoError);
}

std::int32_t DK_JournalOpen(std::int32_t handle)
{
    if (!DK_HandleOpen(handle)) return DKE_InvalidDbHandle;
    return OpenJournal(handle);
}

std::int32_t DK_JournalBegin(std::int32_t handle)
{
    if (!DK_HandleOpen(handle)) return DKE_InvalidDbHandle;
    TJournal& j = JournalOf(handle);
    if (j.Active) return 0;
    TDbSlot& slot = DK_Slot(handle);
    if (const std::int32_t rc = OpenJournal(handle)) return rc;
    bool restored = false;
    if (const std::int32_t rc = DK_JournalPlayBack(j.Fd, slot.DataFile, slot.KeyFile, restored)) return rc;
    if (restored) {
        slot.DataEndKnown = false;
        if (INodeCache* cache = GetNodeCache()) cache->FileReload(static_cast<std::uint16_t>(handle), 0);
    }
    j.DataLength = SizeOf(slot.DataFile);
    j.KeyLength = SizeOf(slot.KeyFile);
    if (j.DataLength < 0 || j.KeyLength < 0) return DKE_FileIoError;
    std::uint8_t header[kHeaderBytes] = {};
    std::memcpy(header, kMagic, sizeof kMagic);
    Store64(header + 8, j.DataLength);
    Store64(header + 16, j.KeyLength);
    if (!WriteWhole(j.Fd, header, sizeof header, 0)) return DKE_FileIoError;
    j.End = kHeaderBytes;
    j.Nodes.clear();
    j.Active = true;
    return 0;
}

void DK_JournalCommit(std::int32_t handle)
{
    if (!DK_HandleInRange(handle)) return;
    TJournal& j = JournalOf(handle);
    if (!j.Active) return;
    j.Active = false;
    j.Nodes.clear();
    if (j.Buffer.capacity() > kLargestPiece) std::vector<std::uint8_t>().swap(j.Buffer);
    FileTruncate(j.Fd, 0);
}

bool DK_JournalActive(std::int32_t handle)
{
    return DK_HandleInRange(handle) && JournalOf(handle).Active;
}

bool DK_JournalKeepData(std::int32_t handle, std::int64_t offset, std::uint32_t count)
{
    if (!DK_JournalActive(handle)) return true;
    return KeepRange(handle, offset, offset + count);
}

bool DK_JournalKeepDataImages(std::int32_t handle, const TJournalImage* images, std::size_t count)
{
    if (!DK_JournalActive(handle)) return true;
    TJournal& j = JournalOf(handle);
    j.Buffer.clear();
    for (std::size_t i = 0; i < count; ++i) {
        const std::int64_t end = std::min(images[i].Offset + images[i].Count, j.DataLength);
        if (images[i].Offset >= end) continue;
        const auto n = static_cast<std::uint32_t>(end - images[i].Offset);
        std::uint8_t entry[kEntryBytes];
        StoreEntryHead(entry, kDataFileEntry, n, images[i].Offset);
        j.Buffer.insert(j.Buffer.end(), entry, entry + kEntryBytes);
        j.Buffer.insert(j.Buffer.end(), images[i].Bytes, images[i].Bytes + n);
    }
    return j.Buffer.empty() || Append(j, j.Buffer.data(), j.Buffer.size());
}

bool DK_JournalKeepDataTail(std::int32_t handle, std::int64_t length)
{
    if (!DK_JournalActive(handle)) return true;
    return KeepRange(handle, length, JournalOf(handle).DataLength);
}

namespace {

// The journal of the key file's handle when its node is still to be kept in this write, else nullptr.
TJournal* NodeToKeep(std::uint16_t file, std::int32_t node)
{
    const std::int32_t handle = file;
    if (!DK_JournalActive(handle)) return nullptr;
    TJournal& j = JournalOf(handle);
    if (node < 0 || std::int64_t(node) * kKeyNodeSize >= j.KeyLength) return nullptr;
    const auto index = static_cast<std::size_t>(node);
    if (index >= j.Nodes.size()) j.Nodes.resize(static_cast<std::size_t>(j.KeyLength / kKeyNodeSize) + 1);
    return j.Nodes[index] ? nullptr : &j;
}

}  // namespace

bool DK_JournalKeepNode(std::uint16_t file, std::int32_t node)
{
    TJournal* j = NodeToKeep(file, node);
    if (!j) return true;
    if (!Keep(*j, kKeyFileEntry, DK_Slot(file).KeyFile, std::int64_t(node) * kKeyNodeSize, kKeyNodeSize)) return false;
    j->Nodes[static_cast<std::size_t>(node)] = true;
    return true;
}

bool DK_JournalKeepNodeBytes(std::uint16_t file, std::int32_t node, const std::uint8_t* bytes)
{
    TJournal* j = NodeToKeep(file, node);
    if (!j) return true;
    const std::int64_t offset = std::int64_t(node) * kKeyNodeSize;
    // A node at the end of a key file that is not whole (cut by the system's own rules) keeps
    // only what the file has, as a read would.
    const auto count = static_cast<std::uint32_t>(std::min<std::int64_t>(kKeyNodeSize, j->KeyLength - offset));
    j->Buffer.resize(kEntryBytes + count);
    StoreEntryHead(j->Buffer.data(), kKeyFileEntry, count, offset);
    std::memcpy(j->Buffer.data() + kEntryBytes, bytes, count);
    if (!Append(*j, j->Buffer.data(), j->Buffer.size())) return false;
    j->Nodes[static_cast<std::size_t>(node)] = true;
    return true;
}

bool DK_JournalFilled(std::int32_t handle)
{
    if (!DK_HandleOpen(handle)) return false;
    TJournal& j = JournalOf(handle);
    if (j.Fd <= 0 && OpenJournal(handle) != 0) return false;
    return SizeOf(j.Fd) > 0;
}

void DK_JournalClose(std::int32_t handle)
{
    if (!DK_HandleInRange(handle)) return;
    TJournal& j = JournalOf(handle);
    DK_JournalCommit(handle);
    if (j.Fd <= 0) return;
    const bool empty = SizeOf(j.Fd) == 0;
    FileClose(j.Fd);
    j = TJournal{};
    // Fails while another process has it open; an empty journal left behind does no harm.
    if (empty && DK_HandleOpen(handle)) FileDeleteIfUnused(AnsiString(JournalName(DK_Slot(handle))));
}

void DK_JournalResetForTests()
{
    for (TJournal& j : Journals()) {
        if (j.Fd > 0) FileClose(j.Fd);
        j = TJournal{};
    }
}

}  // namespace kw
