#include "kernel/DbKernelRecords.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

#include "DateTime.h"
#include "Files.h"
#include "kernel/DbKernel.h"
#include "kernel/DbDataPages.h"
#include "kernel/DbKernelGate.h"
#include "kernel/DbKernelHandles.h"
#include "kernel/DbKernelKeys.h"
#include "kernel/DbKeyEngine.h"
#include "kernel/DbSlots.h"
#include "kernel/DbWriteJournal.h"
#include "kernel/OpSys.h"

namespace kw {

namespace {

constexpr double kOneMsInDays = 1.0 / MSecsPerDay;
constexpr int kFreeKeyDigits = 11;
// A record changed by a process that wrote no user id carries this one; it never conflicts.
constexpr const char* kAnonymousUserId = "FFFFFFFF";

[[noreturn]] void Raise(int32_t code, TDKDatabaseOperation op) { DK_RaiseKernelException(code, op); }

// Records up to this many bytes are read together with their header (one read instead of two).
constexpr int32_t kRecordReadScratch = 1024;

// Records of files older than the current generation carry only length and type: their bytes
// 9..47 belong to the record body and are never stamped or compared.
bool CurrentGeneration(int32_t handle)
{
    return DK_Slot(handle).IdentCode >= DKE_CurrentFormat;
}

// Whether the data file's end (and what is known of its free blocks) may be kept in memory from
// call to call: under this process's write lock across writes (bulk writes) or inside one of its
// writes (the write gate held exclusively), nobody else writes the file.
bool EndHeld(const TDbSlot& slot)
{
    return slot.BulkWrites || slot.KeyGate == DK_GATE_EXCLUSIVE;
}

// Positioned reads and writes: one system call each, the file position left alone (every
// reader of the data file positions first).
int32_t ReadAt(int32_t fd, int32_t position, void* buffer, uint32_t count)
{
    if (position < 0) return -1;
    size_t done = 0;
    if (FileReadAt(fd, buffer, count, position, done) != 0 || done == 0) return -1;
    return static_cast<int32_t>(done);
}

bool WriteAt(int32_t fd, int32_t position, const void* buffer, uint32_t count)
{
    if (position < 0) return false;
    size_t done = 0;
    return FileWriteAt(fd, buffer, count, position, done) == 0 && done == count;
}

// A write into a database's data file: the bytes it overwrites go into the write's journal first.
// Another file (a rebuild's target passed by descriptor) is written as it is.
// Under a held write with bulk writes the change goes into the data pages (DbDataPages.h), which
// keep the journal's copy when they write it out.
bool WriteData(int32_t handle, int32_t fd, int32_t position, const void* buffer, uint32_t count)
{
    if (fd != DK_Slot(handle).DataFile) return WriteAt(fd, position, buffer, count);
    if (DK_DataPagesOn(handle)) return DK_DataPagesWrite(handle, position, buffer, count);
    // Pages kept from the last write would no longer hold what the file holds.
    DK_DataPagesDrop(handle);
    return DK_JournalKeepData(handle, position, count) && DK_JournalBeforeDataWrite(handle) &&
           WriteAt(fd, position, buffer, count);
}

// Cuts a database's data file at length, the bytes cut off kept in the write's journal first.
bool CutData(int32_t handle, int32_t fd, int64_t length)
{
    TDbSlot& slot = DK_Slot(handle);
    if (fd == slot.DataFile && EndHeld(slot)) {
        // Under the write lock the tail is cut once, when the change is written out: the caller
        // makes length the data file's end in memory, and nothing reads beyond it meanwhile.
        slot.CutPending = true;
        return true;
    }
    if (fd == slot.DataFile && !(DK_JournalKeepDataTail(handle, length) && DK_JournalBeforeDataWrite(handle)))
        return false;
    if (fd == slot.DataFile) DK_DataPagesDrop(handle);
    return FileTruncate(fd, length) == 0;
}

int64_t FileLength(int32_t fd)
{
    const int32_t end = iOS_FileSeek(fd, 0, 2);
    return end < 0 ? -1 : static_cast<int64_t>(static_cast<uint32_t>(end));
}

// The data file's length; under bulk writes the one kept in memory (read once).
int64_t DataLength(int32_t handle)
{
    TDbSlot& slot = DK_Slot(handle);
    if (EndHeld(slot) && slot.DataEndKnown) return slot.DataEnd;
    slot.FreeBoundKnown = false;
    const int64_t length = FileLength(slot.DataFile);
    slot.DataEndKnown = EndHeld(slot) && length >= 0;
    slot.DataEnd = length;
    return length;
}

// A read of a database's data file (through its pages while they are on) or of another file.
int32_t ReadData(int32_t handle, int32_t fd, int32_t position, void* buffer, uint32_t count)
{
    if (fd != DK_Slot(handle).DataFile || !DK_DataPagesOn(handle)) return ReadAt(fd, position, buffer, count);
    const int64_t end = DataLength(handle);
    if (end < 0) return -1;
    const int32_t got = DK_DataPagesRead(handle, position, buffer, count, end);
    return got == 0 ? -1 : got;
}

// After a change of the length (-1: not known, as after a failed write).
void DataLengthIs(int32_t handle, int64_t length)
{
    TDbSlot& slot = DK_Slot(handle);
    // The free blocks may have changed while the end was not known (a write journal played back).
    if (!slot.DataEndKnown || length < 0) slot.FreeBoundKnown = false;
    slot.DataEndKnown = EndHeld(slot) && length >= 0;
    slot.DataEnd = length;
}

int32_t LoadLength(const uint8_t* p)
{
    return LoadI32(p);
}

// The bound on the free blocks' lengths (TDbSlot::FreeBound) after a look-up of the longest one
// (0: there is none); kept only while the end is known, as it is forgotten with it.
void KnowFreeBound(int32_t handle, int32_t longest)
{
    TDbSlot& slot = DK_Slot(handle);
    if (!EndHeld(slot) || !slot.DataEndKnown) return;
    slot.FreeBoundKnown = true;
    slot.FreeBound = longest;
}

// A free block of length is made: the bound grows with it.
void NoteFreeBlock(int32_t handle, int32_t length)
{
    TDbSlot& slot = DK_Slot(handle);
    slot.FreeBound = std::max(slot.FreeBound, length);
}

// True when no free block can hold length bytes (the bound is known and shorter).
bool NoFreeBlockHolds(int32_t handle, int32_t length)
{
    const TDbSlot& slot = DK_Slot(handle);
    return EndHeld(slot) && slot.DataEndKnown && slot.FreeBoundKnown && length > slot.FreeBound;
}

// The key length of the database's key file, read from node 0.
int KeyLengthOf(int32_t handle, uint8_t type)
{
    INodeCache* cache = GetNodeCache();
    if (!cache) return kDbKeyBytes;
    uint8_t* n0 = nullptr;
    const uint16_t file = static_cast<uint16_t>(handle);
    if (cache->NodeGet(file, 0, &n0) != 0 || !n0) return kDbKeyBytes;
    const int kl = type == 2 ? KeyFileType2::KeyLength(n0) : KeyFileType3::KeyLength(n0);
    cache->NodeRelease(file, 0);
    return kl >= kKeyLengthMin && kl <= kKeyLengthMax ? kl : kDbKeyBytes;
}

// Free-space key of a block; its bytes beyond the key length zero, as the key file gives
// them back, so that two keys compare over all 91 bytes by their lengths alone.
Dbt_Key FreeKey(int32_t length, int32_t position, int keyLength)
{
    Dbt_Key key;
    iDK_FreeSpaceKey(key, length, true);
    std::memset(key.achKey + keyLength, 0, static_cast<size_t>(kDbKeyBytes - keyLength));
    key.lRecPos = position;
    return key;
}

// The same for an insert or delete in the key file, which stores and compares only the key
// length's first bytes of a key: what lies behind them need not be known.
Dbt_Key FreeKeyToStore(int32_t length, int32_t position)
{
    return FreeKey(length, position, kDbKeyBytes);
}

bool SameUserId(const uint8_t* a, const uint8_t* b)
{
    const size_t la = strnlen(reinterpret_cast<const char*>(a), DK_REC_USER_ID_BYTES);
    const size_t lb = strnlen(reinterpret_cast<const char*>(b), DK_REC_USER_ID_BYTES);
    return la == lb && std::memcmp(a, b, la) == 0;
}

// Raises the concurrency exception when another user changed the stored record after the
// caller read it and after this process opened the database.
void CheckConcurrency(int32_t handle, const uint8_t* callers, const uint8_t* stored, TDKDatabaseOperation op)
{
    if (!DK_Settings.ConcurrencyDetection || !CurrentGeneration(handle)) return;
    const double storedChange = LoadF64(stored + DK_REC_LAST_CHANGE);
    const double callersChange = LoadF64(callers + DK_REC_LAST_CHANGE);
    if (!(std::fabs(storedChange - callersChange) > kOneMsInDays)) return;
    if (!(storedChange > DK_Slot(handle).OpenTime)) return;
    if (SameUserId(stored + DK_REC_USER_ID, callers + DK_REC_USER_ID)) return;
    if (SameUserId(stored + DK_REC_USER_ID, reinterpret_cast<const uint8_t*>(kAnonymousUserId))) return;
    TDKFoundRecordHeader found;
    found.RecLen = LoadLength(stored);
    found.RecTyp = static_cast<char>(stored[DK_REC_TYPE]);
    found.LastModified = storedChange;
    found.ModifiedById.assign(reinterpret_cast<const char*>(stored + DK_REC_USER_ID), DK_REC_USER_ID_BYTES);
    std::unique_ptr<EDbKernelConcurrencyException> e(DK_CreateConcurrencyException(op, handle, found));
    throw EDbKernelConcurrencyException(*e);
}

// Update and delete: the stored header of the record at position (5 bytes at least for older
// files), after the concurrency check. 0 with stored and its length, 4320 when it cannot be read,
// 4325 for a free block.
int32_t ReadRecordToChange(int32_t handle, const uint8_t* callers, int32_t position, TDKDatabaseOperation op,
                           uint8_t (&stored)[DK_REC_HEADER_SIZE], int32_t& storedLength)
{
    std::memset(stored, 0, sizeof stored);
    const int32_t got = ReadData(handle, DK_Slot(handle).DataFile, position, stored, DK_REC_HEADER_SIZE);
    const int32_t needed = CurrentGeneration(handle) ? DK_REC_HEADER_SIZE : DK_REC_TYPE + 1;
    if (got < needed) return DKE_FileIoError;
    CheckConcurrency(handle, callers, stored, op);
    storedLength = LoadLength(stored);
    return storedLength < 0 ? static_cast<int32_t>(DKE_FatalRebuildShouldHelp) : 0;
}

}  // namespace

void DK_RecordRead(int32_t handle, void* buffer, int32_t position, bool readData, int32_t& length)
{
    if (!DK_HandleOpen(handle)) Raise(DKE_InvalidDbHandle, doRead);
    const int32_t fd = DK_Slot(handle).DataFile;
    if (position < 0) Raise(DKE_InvalidRecordPos, doRead);
    // A record that fits the scratch comes with its header in one positioned read (the file
    // position is left alone: every reader and writer of the data file positions first); the
    // caller's buffer then receives exactly the bytes a read of the header and one of the
    // record would have given.
    uint8_t scratch[kRecordReadScratch];
    const bool whole = readData && length <= kRecordReadScratch;
    const int32_t want = whole ? std::max<int32_t>(length, DK_REC_HEADER_SIZE) : DK_REC_HEADER_SIZE;
    const int32_t got = ReadData(handle, fd, position, scratch, static_cast<uint32_t>(want));
    if (got < DK_REC_HEADER_SIZE) Raise(DKE_FileTooShortForLength, doRead);
    const int32_t stored = LoadLength(scratch);
    if (!readData) {
        length = stored;
        return;
    }
    if (stored < 0) Raise(DKE_RecordMarkedDeleted, doRead);
    if (static_cast<int64_t>(stored) > static_cast<int64_t>(length) + 4) Raise(DKE_InvalidLengthAtPos, doRead);
    if (length >= stored) length = stored;
    if (length <= 0) return;
    if (!whole || got < length) {
        // Longer than the scratch, or the end of the file inside the record: as the second
        // read would have met it.
        if (ReadData(handle, fd, position, buffer, static_cast<uint32_t>(length)) != length) Raise(DKE_RecordBeyondEnd, doRead);
        return;
    }
    std::memcpy(buffer, scratch, static_cast<size_t>(length));
}

int32_t iDK_FreeSpaceKey(Dbt_Key& key, int32_t& length, bool encode)
{
    if (encode) {
        // The length as "%11d" writes it (right-aligned, a minus before the digits), without
        // the formatting machinery: every freed record makes such a key.
        char digits[kFreeKeyDigits];
        std::memset(digits, ' ', sizeof digits);
        const bool negative = length < 0;
        std::uint64_t rest = negative ? 0 - static_cast<std::uint64_t>(static_cast<std::int64_t>(length))
                                      : static_cast<std::uint64_t>(length);
        int at = kFreeKeyDigits;
        do {
            digits[--at] = static_cast<char>('0' + rest % 10);
            rest /= 10;
        } while (rest != 0 && at > 0);
        if (negative && at > 0) digits[--at] = '-';
        std::memset(key.achKey, kFillerByte, sizeof key.achKey);
        key.achKey[0] = '~';
        std::memcpy(key.achKey + 1, digits, kFreeKeyDigits);
        return 0;
    }
    int64_t value = 0;
    bool digit = false;
    bool negative = false;
    int i = 1;
    while (i <= kFreeKeyDigits && key.achKey[i] == ' ') ++i;
    if (i <= kFreeKeyDigits && key.achKey[i] == '-') {
        negative = true;
        ++i;
    }
    for (; i <= kFreeKeyDigits; ++i) {
        const uint8_t c = key.achKey[i];
        if (c < '0' || c > '9') return DKE_KeyFileInconsistent;
        value = value * 10 + (c - '0');
        digit = true;
    }
    if (!digit || value > INT32_MAX) return DKE_KeyFileInconsistent;
    length = static_cast<int32_t>(negative ? -value : value);
    return 0;
}

int32_t iDK_FindFreeSpace(int32_t handle, uint8_t keyFileType, int32_t dataFile, Dbt_Key& key, int32_t& length)
{
    if (!DK_HandleOpen(handle)) return DKE_InvalidDbHandle;
    const int kl = KeyLengthOf(handle, keyFileType);
    const Dbt_Key wanted = FreeKey(length, 0, kl);
    Dbt_Key found;
    std::memset(&found, 0, sizeof found);
    std::memset(found.achKey, kFillerByte, static_cast<size_t>(kl));
    found.achKey[0] = '~';
    // The look-up of the longest block in the database's own data file tells the free blocks' bound.
    const bool own = dataFile == DK_Slot(handle).DataFile;
    const int32_t rc = KeyLastMatch(keyFileType, static_cast<uint16_t>(handle), found);
    if (rc == DKE_CacheNoRoom) return DKE_CacheTooSmall;
    if (rc == DKE_EmptyTree || rc == DKE_EntryNotFound) {
        if (own) KnowFreeBound(handle, 0);
        return DKE_KeyMissing;
    }
    if (rc != 0) return rc;
    // The engine copies key-length bytes only; what lies behind them must not decide.
    std::memset(found.achKey + kl, 0, static_cast<size_t>(kDbKeyBytes - kl));
    int32_t foundLength = 0;
    const bool decoded = iDK_FreeSpaceKey(found, foundLength, false) == 0;
    // The last free-space key is the longest block's.
    if (decoded && own) KnowFreeBound(handle, foundLength);
    if (std::memcmp(found.achKey, wanted.achKey, kDbKeyBytes) < 0) return DKE_KeyMissing;
    if (!decoded) return DKE_FatalRebuildShouldHelp;
    length = foundLength;
    key = found;
    const int32_t position = found.lRecPos;
    const int64_t fileLength = dataFile == DK_Slot(handle).DataFile ? DataLength(handle) : FileLength(dataFile);
    if (fileLength < 0 || fileLength < position) return DKE_FileIoError;
    uint8_t raw[4];
    if (position < 0 || ReadData(handle, dataFile, position, raw, 4) != 4) return DKE_FileIoError;
    if (static_cast<int64_t>(LoadLength(raw)) != -static_cast<int64_t>(foundLength))
        return DKE_FatalRebuildShouldHelp;
    return 0;
}

namespace {

// iDK_FreeSpaceRelease; freedLength > 0: the block at position was marked free with that length
// just now, and its length field is neither read back nor, when nothing merges, written again.
int32_t ReleaseFreeSpace(int32_t handle, int32_t dataFile, int32_t position, int32_t freedLength)
{
    const bool own = dataFile == DK_Slot(handle).DataFile;
    const int64_t fileLength = own ? DataLength(handle) : FileLength(dataFile);
    if (fileLength < 0 || position < 0 || fileLength < position) return DKE_FileIoError;
    int32_t result = 0;
    int64_t next = position;
    int64_t total = 0;
    while (next < fileLength) {
        int32_t blockLength = 0;
        if (next == position && freedLength > 0) {
            blockLength = -freedLength;
        } else {
            uint8_t raw[4];
            if (ReadData(handle, dataFile, static_cast<int32_t>(next), raw, 4) != 4) {
                result = DKE_FileIoError;
                break;
            }
            blockLength = LoadLength(raw);
        }
        if (blockLength >= 0 || blockLength == INT32_MIN) break;
        if (next != position) {
            const Dbt_Key old = FreeKeyToStore(-blockLength, static_cast<int32_t>(next));
            if (iDK_KeyDelete(handle, old.achKey, old.lRecPos) != 0) return DKE_FatalRebuildShouldHelp;
        }
        total += -static_cast<int64_t>(blockLength);
        next += -static_cast<int64_t>(blockLength);
    }
    if (next >= fileLength) {
        if (!CutData(handle, dataFile, position)) {
            if (own) DataLengthIs(handle, -1);
            return DKE_FatalRebuildShouldHelp;
        }
        if (own) DataLengthIs(handle, position);
        return result;
    }
    // A block freed just now that merged with nothing holds its length field already.
    if (freedLength <= 0 || total != freedLength) {
        uint8_t raw[4];
        StoreU32(raw, static_cast<uint32_t>(-static_cast<int32_t>(total)));
        if (!WriteData(handle, dataFile, position, raw, 4)) return DKE_FatalRebuildShouldHelp;
    }
    const Dbt_Key merged = FreeKeyToStore(static_cast<int32_t>(total), position);
    if (own) NoteFreeBlock(handle, static_cast<int32_t>(total));
    if (iDK_KeyInsert(handle, merged.achKey, merged.lRecPos) != 0) return DKE_FatalRebuildShouldHelp;
    return result;
}

}  // namespace

int32_t iDK_FreeSpaceRelease(int32_t handle, int32_t dataFile, int32_t position)
{
    if (!DK_HandleOpen(handle)) return DKE_InvalidDbHandle;
    return ReleaseFreeSpace(handle, dataFile, position, 0);
}

int32_t iDK_RecordInsert(int32_t handle, void* record, int32_t recordLength, int32_t writeCount, bool reuse,
                         Dbt_Key& key)
{
    if (!DK_HandleOpen(handle)) return DKE_InvalidDbHandle;
    const TDbSlot& slot = DK_Slot(handle);
    const int32_t fd = slot.DataFile;
    auto* bytes = static_cast<uint8_t*>(record);
    int64_t position = key.lRecPos;
    int32_t lengthField = recordLength;
    bool append = true;
    Dbt_Key freeKey;
    int32_t freeLength = 0;
    if (reuse) {
        freeLength = recordLength;
        const int32_t rc = NoFreeBlockHolds(handle, recordLength)
                               ? DKE_KeyMissing
                               : iDK_FindFreeSpace(handle, slot.KeyFileType, fd, freeKey, freeLength);
        if (rc == DKE_KeyMissing) {
            position = DataLength(handle);
            if (position < 0) return DKE_FileIoError;
        } else if (rc != 0) {
            return rc;
        } else {
            append = false;
            position = freeKey.lRecPos;
            const int32_t spare = freeLength - recordLength;
            if (spare >= 1 && spare <= 3) lengthField = freeLength;
        }
    }
    if (append && position + writeCount >= DK_MAX_DATA_FILE) Raise(DKE_DataFileOver2GB, doInsert);
    // A tail freed under bulk writes goes before an append: the file then never holds a part of it
    // behind a new record (only whole free blocks wait for the cut).
    if (append && slot.CutPending) {
        if (const int32_t rc = DK_CutDataTail(handle)) return rc;
    }
    const auto pos32 = static_cast<int32_t>(position);
    if (CurrentGeneration(handle)) {
        const double now = Now();
        StoreF64(bytes + DK_REC_CREATION, now);
        StoreF64(bytes + DK_REC_LAST_CHANGE, now);
    }
    if (reuse) {
        // The length field goes out with the record, which ends the file when appended: one
        // positioned write.
        uint8_t callers[4];
        std::memcpy(callers, bytes, sizeof callers);
        StoreU32(bytes, static_cast<uint32_t>(lengthField));
        bool written = WriteData(handle, fd, pos32, bytes, static_cast<uint32_t>(writeCount));
        std::memcpy(bytes, callers, sizeof callers);
        if (written && writeCount < 4) {
            uint8_t raw[4];
            StoreU32(raw, static_cast<uint32_t>(lengthField));
            written = WriteData(handle, fd, pos32, raw, 4);
        }
        if (!written) {
            if (append) DataLengthIs(handle, -1);
            return DKE_FileIoError;
        }
        if (append) DataLengthIs(handle, position + std::max<int32_t>(writeCount, 4));
    } else {
        // At the caller's place, which must be the end of the file; the data pages, which this
        // write passes by, are written out and forgotten first.
        if (!DK_DataPagesWriteOut(handle, -1)) return DKE_FileIoError;
        DK_DataPagesDrop(handle);
        if (!DK_JournalKeepData(handle, pos32, static_cast<uint32_t>(writeCount)) || !DK_JournalBeforeDataWrite(handle))
            return DKE_FileIoError;
        if (iOS_FileSeek(fd, pos32, 0) != pos32) return DKE_FileIoError;
        DataLengthIs(handle, -1);
        if (iOS_FileWrite(fd, bytes, static_cast<uint32_t>(writeCount)) != writeCount) return DKE_FileIoError;
        DK_FixEndOfFile(handle);
    }
    key.lRecPos = pos32;
    if (append) return 0;
    if (iDK_KeyDelete(handle, freeKey.achKey, freeKey.lRecPos) != 0) return DKE_FatalRebuildShouldHelp;
    if (freeLength > recordLength + 3) {
        const int32_t restLength = freeLength - recordLength;
        const int32_t restPosition = pos32 + recordLength;
        // Shorter than the block it was split from: the bound on the free blocks holds.
        const Dbt_Key rest = FreeKeyToStore(restLength, restPosition);
        if (iDK_KeyInsert(handle, rest.achKey, rest.lRecPos) != 0) return DKE_FatalRebuildShouldHelp;
        uint8_t raw[4];
        StoreU32(raw, static_cast<uint32_t>(-restLength));
        if (!WriteData(handle, fd, restPosition, raw, 4)) return DKE_FileIoError;
    }
    return 0;
}

int32_t iDK_RecordUpdate(int32_t handle, void* record, int32_t recordLength, int32_t writeCount, int32_t position)
{
    if (!DK_HandleOpen(handle)) return DKE_InvalidDbHandle;
    const int32_t fd = DK_Slot(handle).DataFile;
    auto* bytes = static_cast<uint8_t*>(record);
    uint8_t stored[DK_REC_HEADER_SIZE];
    int32_t storedLength = 0;
    if (const int32_t rc = ReadRecordToChange(handle, bytes, position, doUpdate, stored, storedLength)) return rc;
    if (recordLength < storedLength - 3 || recordLength > storedLength) return DKE_RecordNotReplaceable;
    if (CurrentGeneration(handle)) StoreF64(bytes + DK_REC_LAST_CHANGE, Now());
    if (!WriteData(handle, fd, position, bytes, static_cast<uint32_t>(writeCount))) return DKE_FileIoError;
    if (storedLength != recordLength) {
        // The block keeps its length; the record's own length is shorter by its spare bytes.
        uint8_t raw[4];
        StoreU32(raw, static_cast<uint32_t>(storedLength));
        if (!WriteData(handle, fd, position, raw, 4)) return DKE_FileIoError;
    }
    return 0;
}

int32_t iDK_RecordDelete(int32_t handle, void* record, int32_t position)
{
    if (!DK_HandleOpen(handle)) return DKE_InvalidDbHandle;
    const int32_t fd = DK_Slot(handle).DataFile;
    auto* bytes = static_cast<uint8_t*>(record);
    uint8_t stored[DK_REC_HEADER_SIZE];
    int32_t storedLength = 0;
    if (const int32_t rc = ReadRecordToChange(handle, bytes, position, doDelete, stored, storedLength)) return rc;
    StoreU32(stored, static_cast<uint32_t>(-storedLength));
    if (CurrentGeneration(handle)) {
        StoreF64(stored + DK_REC_LAST_CHANGE, Now());
        if (!WriteData(handle, fd, position, stored, DK_REC_HEADER_SIZE)) return DKE_FileIoError;
        std::memcpy(bytes, stored, DK_REC_HEADER_SIZE);
    } else {
        // Older records may be shorter than 48 bytes: only their core header is theirs.
        if (!WriteData(handle, fd, position, stored, 4)) return DKE_FileIoError;
        std::memcpy(bytes, stored, DK_REC_TYPE + 1);
    }
    return ReleaseFreeSpace(handle, fd, position, storedLength);
}

int32_t DK_CutDataTail(int32_t handle)
{
    if (!DK_HandleOpen(handle)) return DKE_InvalidDbHandle;
    TDbSlot& slot = DK_Slot(handle);
    const bool cut = slot.CutPending && slot.DataEndKnown;
    // What the cut takes off is kept before the changes held in the data pages go out (below the
    // end: what lies beyond it goes), so that the one sync of the journal before their write-out
    // covers the cut as well. A keep of bytes an earlier write-out of this write changed already
    // does no harm: the oldest keep of a byte is the one an undo puts back.
    if (cut && !DK_JournalKeepDataTail(handle, slot.DataEnd)) return DKE_FileIoError;
    if (!DK_DataPagesWriteOut(handle, cut ? slot.DataEnd : -1)) return DKE_FileIoError;
    if (!slot.CutPending) return 0;
    if (!slot.DataEndKnown) {
        // The end is not known after a failed write: nothing can be cut safely (the structural
        // check reports the free blocks left, a rebuild drops them).
        slot.CutPending = false;
        return DKE_FileIoError;
    }
    // A failed cut stays due: the flush that asked tries again.
    if (!DK_JournalBeforeDataWrite(handle) || FileTruncate(slot.DataFile, slot.DataEnd) != 0)
        return DKE_FileIoError;
    // Pages reaching beyond the cut would hold bytes the file no longer has.
    DK_DataPagesDrop(handle);
    slot.CutPending = false;
    return 0;
}

void DK_SetBulkWrites(int32_t handle, bool on)
{
    if (!DK_HandleOpen(handle)) return;
    // Pages written out whole hold what the file holds: they stay for this process's next write,
    // which uses them where nobody wrote since (the gate's entry asks), as after a single write.
    if (DK_CutDataTail(handle) != 0 || DK_DataPagesChanged(handle)) DK_DataPagesDrop(handle);
    TDbSlot& slot = DK_Slot(handle);
    // Without bulk writes the end is no longer kept in memory: a cut that failed is given up.
    slot.CutPending = false;
    slot.BulkWrites = on;
    slot.DataEndKnown = false;
}

int32_t DK_SetUnshared(int32_t handle, bool on)
{
    if (!DK_HandleOpen(handle)) return DKE_InvalidDbHandle;
    TDbSlot& slot = DK_Slot(handle);
    if (slot.Unshared == on) return 0;
    // The pages held so far belong to the mode being left: written out and forgotten.
    if (const int32_t rc = DK_CutDataTail(handle)) return rc;
    DK_DataPagesDrop(handle);
    slot.Unshared = on;
    return 0;
}

int32_t iDK_RecordCount(int32_t handle, char recordType)
{
    if (!DK_HandleInRange(handle)) return -1;
    if (DK_Slot(handle).IsFree()) return -2;
    const int32_t fd = DK_Slot(handle).DataFile;
    int32_t count = 0;
    int64_t position = DK_FIRST_RECORD;
    while (position < DK_MAX_DATA_FILE) {
        uint8_t head[DK_REC_TYPE + 1];
        const int32_t got = ReadData(handle, fd, static_cast<int32_t>(position), head, sizeof head);
        if (got < 4) break;
        const int32_t blockLength = LoadLength(head);
        // A damaged file: the walk cannot advance past a zero length.
        if (blockLength == 0) break;
        if (blockLength > 0 && got > DK_REC_TYPE) {
            const char type = static_cast<char>(head[DK_REC_TYPE]);
            if (recordType == 0) {
                if (type < 'A' || type > 'Z') return -3;
                ++count;
            } else if (type == recordType) {
                ++count;
            }
        }
        position += blockLength > 0 ? blockLength : -static_cast<int64_t>(blockLength);
    }
    return count;
}

}  // namespace kw
