#include "kernel/DbKernelHandles.h"

#include <cstring>
#include <iostream>

#include "Clock.h"
#include "DateTime.h"
#include "Files.h"
#include "KWdebug.h"
#include "SamePath.h"
#include "kernel/DbDataPages.h"
#include "kernel/DbKernel.h"
#include "kernel/DbKernelGate.h"
#include "kernel/DbKernelHeader.h"
#include "kernel/DbKernelRecords.h"
#include "kernel/DbKernelStartup.h"
#include "kernel/DbKeyEngine.h"
#include "kernel/DbSlots.h"
#include "kernel/DbWriteJournal.h"
#include "kernel/OpSys.h"

namespace kw {

namespace {

constexpr const char* kFixEndOfFileText = "FixEndOfFile: Aktuelle position haette die End-Position sein sollen";

std::function<void(const std::string&)>& DebugOutHook()
{
    static std::function<void(const std::string&)> hook;
    return hook;
}

std::string BaseOf(const char* base)
{
    return base ? std::string(base, strnlen(base, DK_MAX_NAME)) : std::string();
}

std::string FileOf(const std::string& base, char digit)
{
    return base + digit;
}

uint16_t ModeFor(bool locking, bool write)
{
    if (!locking) return DK_MODE_SINGLE_WRITER;
    return write ? DK_MODE_SHARED_WRITE : DK_MODE_SHARED_READ;
}

void DeleteFile(const std::string& name)
{
    uint16_t error = 0;
    iOS_FileOpen(name.c_str(), error, OS_DELETE);
}

void CloseQuietly(int32_t& fd)
{
    if (fd > 0) iOS_FileClose(fd);
    fd = 0;
}

int32_t FirstFreeSlot()
{
    for (int32_t h = 1; h <= DK_MAX_HANDLES; ++h)
        if (DK_Slot(h).IsFree()) return h;
    return 0;
}

// Fills the slot of a database whose files were opened (or created) with the mode.
void TakeSlot(TDbSlot& slot, const std::string& base, char kind, uint16_t mode, bool locking, uint8_t keyFileType,
              int32_t dataFd, int32_t keyFd)
{
    slot.Kind = kind;
    slot.OpenMode = mode;
    slot.KeyFileType = keyFileType;
    slot.DataFile = dataFd;
    slot.KeyFile = keyFd;
    slot.LockFile = locking ? 0 : -1;
    slot.LockId = DK_NO_LOCK_ID;
    std::memset(slot.Name, 0, sizeof slot.Name);
    std::memcpy(slot.Name, base.data(), std::min<size_t>(base.size(), DK_MAX_NAME));
}

// FileFlush of a key file, repeated while the cache asks to be called again (4164).
int32_t FlushKeyFile(INodeCache& cache, uint16_t file)
{
    int32_t rc;
    do {
        rc = cache.FileFlush(file);
    } while (rc == DKE_CacheFlushRepeat);
    return rc;
}

}  // namespace

void DK_SetKernelSettings(const TDKKernelSettings& settings)
{
    DK_Settings.LockingKinds.fill(false);
    for (const char c : settings.LockingKinds) DK_Settings.LockingKinds[static_cast<uint8_t>(c)] = true;
    DK_Settings.KeyCacheSize = settings.KeyCacheSize;
    DK_Settings.NewDbVersion = settings.NewDbVersion;
    DK_Settings.PendingLockTrace = settings.PendingLockTrace;
}

TDKKernelSettings DK_GetKernelSettings()
{
    TDKKernelSettings settings;
    for (std::size_t c = 0; c < DK_Settings.LockingKinds.size(); ++c)
        if (DK_Settings.LockingKinds[c]) settings.LockingKinds += static_cast<char>(c);
    settings.KeyCacheSize = DK_Settings.KeyCacheSize;
    settings.NewDbVersion = DK_Settings.NewDbVersion;
    settings.PendingLockTrace = DK_Settings.PendingLockTrace;
    return settings;
}

int32_t DK_OpenWaitingForShare(const std::string& name, uint16_t mode, uint16_t& error, uint32_t waitMs)
{
    const uint32_t start = GetTickCount();
    for (;;) {
        const int32_t fd = iOS_FileOpen(name.c_str(), error, mode);
        if (fd > 0 || error != ERROR_SHARING_VIOLATION) return fd;
        if (GetTickCount() - start >= waitMs) return -1;
        SleepMs(kDKOpenRetrySleepMs);
    }
}

int32_t DK_DataFileOpenCode(uint16_t error)
{
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND: return DKE_DataFileMissing;
    case ERROR_SHARING_VIOLATION: return DKE_SharingConflict;
    case ERROR_NETWORK_ACCESS_DENIED: return DKE_WriteProtectedMedium;
    default: return DKE_FileIoError;
    }
}

bool DK_DisableConcurrencyDetection()
{
    const bool previous = DK_Settings.ConcurrencyDetection;
    DK_Settings.ConcurrencyDetection = false;
    return previous;
}

bool DK_EnableConcurrencyDetection()
{
    const bool previous = DK_Settings.ConcurrencyDetection;
    DK_Settings.ConcurrencyDetection = true;
    return previous;
}

int32_t iDK_DbCreate(char kind, const char* baseName, uint8_t keyLength, uint8_t cacheFlag, int32_t& handle)
{
    handle = -1;
    const bool locking = DK_Settings.LockingKinds[static_cast<uint8_t>(kind)];
    const uint16_t mode = ModeFor(locking, true);
    // The header needs the version; asking before any file exists leaves nothing behind.
    if (DK_Settings.NewDbVersion <= 0) {
        KwAssertFailed(kVersionNotInitializedText, __FILE__, __LINE__);
        return DKE_DataFileInitFailed;
    }
    const std::string base = BaseOf(baseName);
    const std::string dataName = FileOf(base, '0');
    const std::string keyName = FileOf(base, '1');

    uint16_t error = 0;
    int32_t fd = iOS_FileOpen(dataName.c_str(), error, mode);
    if (fd > 0) {
        iOS_FileClose(fd);
        return DKE_DataFileExists;
    }
    if (error != ERROR_FILE_NOT_FOUND) return DKE_DataFileExists;
    // A write journal without its data file guards nothing (a delete that stopped half-way left
    // it): it must never be applied to the new files.
    DeleteFile(FileOf(base, DK_JOURNAL_DIGIT));

    fd = iOS_FileOpen(dataName.c_str(), error, OS_CREATE);
    if (fd <= 0) return DKE_FileIoError;
    iOS_FileClose(fd);
    fd = iOS_FileOpen(keyName.c_str(), error, OS_CREATE);
    if (fd <= 0) {
        DeleteFile(dataName);
        return DKE_FileIoError;
    }
    iOS_FileClose(fd);

    const auto removeBoth = [&] {
        DeleteFile(dataName);
        DeleteFile(keyName);
    };
    const int32_t h = FirstFreeSlot();
    if (h == 0) {
        // Left behind, the empty files would make the next create of the name answer 4304.
        removeBoth();
        return DKE_TooManyDatabases;
    }
    TDbSlot& slot = DK_Slot(h);
    int32_t dataFd = iOS_FileOpen(dataName.c_str(), error, mode);
    if (dataFd <= 0) {
        removeBoth();
        return DKE_FileIoError;
    }
    int32_t keyFd = iOS_FileOpen(keyName.c_str(), error, mode);
    if (keyFd <= 0) {
        CloseQuietly(dataFd);
        removeBoth();
        return DKE_FileIoError;
    }
    INodeCache* cache = GetNodeCache();
    const auto closeBoth = [&] {
        CloseQuietly(dataFd);
        CloseQuietly(keyFd);
        slot = TDbSlot{};
        removeBoth();
    };
    const uint16_t file = static_cast<uint16_t>(h);
    int32_t rc = cache ? cache->FileAttach(file, keyFd, keyName.c_str(), cacheFlag, DK_Settings.KeyCacheSize)
                       : static_cast<int32_t>(DKE_CacheNoRoom);
    if (rc != 0) {
        closeBoth();
        return rc;
    }
    const auto detachAndClose = [&](bool flushKeys) {
        if (flushKeys) cache->FileFlush(file);
        cache->FileDetach(file, keyFd, keyName.c_str(), 0, DK_Settings.KeyCacheSize);
        closeBoth();
    };
    if (KeyFileInit(3, file, keyFd, keyLength) != 0) {
        detachAndClose(false);
        return DKE_KeyFileInitFailed;
    }
    if (iOS_FileSeek(dataFd, 0, 0) != 0) {
        detachAndClose(true);
        return DKE_FileIoError;
    }
    DbFileHeader header;
    DK_FillHeader(header);
    slot.Version = header.Version;
    slot.CreationDate = header.CreationDate;
    if (iOS_FileWrite(dataFd, &header, sizeof header) != static_cast<int32_t>(sizeof header)) {
        detachAndClose(true);
        return DKE_DataFileInitFailed;
    }
    TakeSlot(slot, base, kind, mode, locking, 3, dataFd, keyFd);
    slot.IdentCode = DKE_CurrentFormat;
    // Both files are new: their first bytes reach the disk with the flush.
    slot.DataUnsynced = true;
    slot.KeyUnsynced = true;
    handle = h;
    return iDK_DbFlush(h);
}

int32_t iDK_DbOpen(char kind, const char* base, int32_t& handle, bool write)
{
    return iDK_DbOpenEx(kind, base, handle, DK_Settings.LockingKinds[static_cast<uint8_t>(kind)], write);
}

int32_t iDK_DbOpenEx(char kind, const char* baseName, int32_t& handle, bool locking, bool write)
{
    const std::string base = BaseOf(baseName);
    for (int32_t h = 1; h <= DK_MAX_HANDLES; ++h) {
        if (!DK_Slot(h).IsFree() && SamePath(DK_Slot(h).Name, base)) {
            handle = h;
            return DKE_AlreadyOpenInTask;
        }
    }
    const int32_t h = FirstFreeSlot();
    if (h == 0) return DKE_TooManyDatabases;
    TDbSlot& slot = DK_Slot(h);
    const uint16_t mode = ModeFor(locking, write);
    const std::string dataName = FileOf(base, '0');
    const std::string keyName = FileOf(base, '1');

    uint16_t error = 0;
    int32_t dataFd = iOS_FileOpen(dataName.c_str(), error, mode);
    if (dataFd <= 0) return DK_DataFileOpenCode(error);
    slot = TDbSlot{};
    int32_t version = 0;
    double created = 0;
    if (iDK_ReadHeader(dataFd, version, created) == 0) {
        slot.Version = version;
        slot.CreationDate = created;
    }
    slot.IdentCode = iDK_IdentifyHandle(kind, dataFd);

    int32_t keyFd = DK_OpenWaitingForShare(keyName, mode, error);
    if (keyFd <= 0) {
        CloseQuietly(dataFd);
        slot = TDbSlot{};
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return DKE_KeyFileMissing;
        if (error == ERROR_SHARING_VIOLATION) return DKE_SharingConflict;
        return DKE_FileIoError;
    }
    const auto closeBoth = [&] {
        CloseQuietly(dataFd);
        CloseQuietly(keyFd);
        slot = TDbSlot{};
    };
    INodeCache* cache = GetNodeCache();
    const uint16_t file = static_cast<uint16_t>(h);
    int32_t rc = cache ? cache->FileAttach(file, keyFd, keyName.c_str(), 0, DK_Settings.KeyCacheSize)
                       : static_cast<int32_t>(DKE_CacheNoRoom);
    if (rc != 0) {
        closeBoth();
        return rc;
    }
    uint8_t type = 0;
    rc = xKeyFileVersion(file, type);
    if (rc != 0) {
        closeBoth();
        cache->FileDetach(file, 0, keyName.c_str(), 0, DK_Settings.KeyCacheSize);
        return rc;
    }
    TakeSlot(slot, base, kind, mode, locking, type, dataFd, keyFd);
    slot.OpenTime = Now();
    handle = h;
    // A write that a process killed inside it left in the journal is undone, and the finished
    // writes whose files a new start of the system may have lost are applied again from their
    // journals, before anybody of this process reads; a write running in a live process is waited
    // for only so long (a read or write later finds what it leaves).
    DK_JournalOpen(h);
    if (DK_JournalFilled(h) && DK_RecoverDeadWrite(h, kDKOpenRetryLimitMs) > 0) cache->FileReload(file, 0);
    return 0;
}

int32_t iDK_DbClose(int32_t handle)
{
    if (!DK_HandleOpen(handle)) return DKE_InvalidDbHandle;
    TDbSlot& slot = DK_Slot(handle);
    const std::string base = slot.Name;
    const uint16_t file = static_cast<uint16_t>(handle);
    INodeCache* cache = GetNodeCache();
    // A write that failed is undone, never written out by the close.
    if (DK_JournalFailure(handle) != 0) {
        bool left = false;
        DK_WriteAbandon(handle, left);
    }
    // A failed write of this process whose undo could not finish is undone now if it can be.
    if (DK_JournalLeft(handle)) DK_RecoverDeadWrite(handle, kDKOpenRetryLimitMs);
    // The node cache forgets a file on detach; changes a caller did not flush yet would be lost.
    DK_CutDataTail(handle);
    DK_DataPagesDrop(handle);
    if (cache && slot.IsWritable()) FlushKeyFile(*cache, file);
    // Closing ends a write that is still running: what it changed stays. A clean close leaves
    // both files on the disk, so that a power cut after it loses nothing.
    DK_JournalClose(handle);
    DK_SyncWrittenFiles(handle);

    // A close that fails has released the descriptor all the same, and a number left in the slot
    // could soon name another file: a database that stays open gets its files opened again, and
    // the node cache gets the key file's new descriptor. Where they cannot be opened again (the
    // server of a network file system went away), nothing could reach the database through the
    // slot: the rest is closed, the slot freed all the same, and the close answers 4320.
    const std::string dataName = FileOf(base, '0');
    const std::string keyName = FileOf(base, '1');
    int32_t failure = 0;
    uint16_t error = 0;
    if (iOS_FileClose(slot.DataFile) != 0) {
        slot.DataFile = iOS_FileOpen(dataName.c_str(), error, slot.OpenMode);
        if (slot.DataFile > 0) return DKE_FileIoError;
        failure = DKE_FileIoError;
    }
    slot.Version = 0;
    slot.CreationDate = 0;
    // Both files opened again after a later close failed; the node cache follows the key file
    // only once both are there (until then it still names the old descriptor, detached below).
    const auto staysOpen = [&]() -> bool {
        if (failure != 0) return false;
        failure = DKE_FileIoError;
        const int32_t dataFd = iOS_FileOpen(dataName.c_str(), error, slot.OpenMode);
        if (dataFd <= 0) return false;
        const int32_t keyFd = iOS_FileOpen(keyName.c_str(), error, slot.OpenMode);
        if (keyFd <= 0) {
            iOS_FileClose(dataFd);
            return false;
        }
        slot.DataFile = dataFd;
        slot.KeyFile = keyFd;
        if (cache) {
            cache->FileDetach(file, -1, nullptr, 0, -1);
            cache->FileAttach(file, keyFd, keyName.c_str(), 0, DK_Settings.KeyCacheSize);
        }
        return true;
    };
    if (iOS_FileClose(slot.KeyFile) != 0 && staysOpen()) return DKE_DbStaysOpen;
    if (slot.LockFile > 0) {
        // Closed even when the close fails, and with it this process's place in the lock table:
        // a later iDK_LockEnter opens the file and takes an id again.
        const int32_t lockFd = slot.LockFile;
        DK_ForgetKeyGeneration(slot);
        slot.LockFile = 0;
        slot.LockId = DK_NO_LOCK_ID;
        if (cache) cache->FileDetach(DK_LockFileNumber(handle), -1, nullptr, 0, -1);
        if (iOS_FileClose(lockFd) != 0 && staysOpen()) return DKE_DbStaysOpen;
    }
    // Fails harmlessly while other processes still have the lock file open.
    DeleteFile(FileOf(base, '2'));
    const int32_t keyFd = slot.KeyFile;
    slot = TDbSlot{};
    const int32_t detached =
        cache ? cache->FileDetach(file, keyFd, keyName.c_str(), 0, DK_Settings.KeyCacheSize) : DKE_CacheNoRoom;
    return failure != 0 ? failure : detached;
}

int32_t iDK_DbFlush(int32_t handle)
{
    if (!DK_HandleOpen(handle)) return DKE_InvalidDbHandle;
    // Both files go out next, with nothing changed in between.
    DK_JournalPrepareCommit(handle);
    const int32_t cutRc = DK_CutDataTail(handle);
    INodeCache* cache = GetNodeCache();
    const int32_t cacheRc = cutRc != 0 ? cutRc
                            : cache    ? FlushKeyFile(*cache, static_cast<uint16_t>(handle))
                                       : static_cast<int32_t>(DKE_CacheNoRoom);
    // Whatever of the two files was written since its last sync; inside a write its commit
    // decides (its journal may hold all it leaves, and the files then need no sync).
    const int32_t systemRc = DK_JournalActive(handle) ? 0 : DK_SyncWrittenFiles(handle);
    const int32_t rc = cacheRc != 0 ? cacheRc : systemRc;
    // A running write that could not be written out is not committed later: it is undone.
    if (rc != 0) DK_JournalFail(handle, rc);
    return rc;
}

int32_t iDK_DbWriteOut(int32_t handle)
{
    if (!DK_HandleOpen(handle)) return DKE_InvalidDbHandle;
    INodeCache* cache = GetNodeCache();
    DK_JournalPrepareCommit(handle);
    int32_t rc = DK_CutDataTail(handle);
    if (rc == 0) rc = cache ? FlushKeyFile(*cache, static_cast<uint16_t>(handle)) : static_cast<int32_t>(DKE_CacheNoRoom);
    if (rc != 0) DK_JournalFail(handle, rc);
    return rc;
}

int32_t iDK_DbDelete(const char* baseName)
{
    const std::string base = BaseOf(baseName);
    DeleteFile(FileOf(base, '0'));
    DeleteFile(FileOf(base, '1'));
    DeleteFile(FileOf(base, DK_JOURNAL_DIGIT));
    return 0;
}

int32_t iDK_KeyFileHasStrayNodes(int32_t handle, bool& stray)
{
    stray = false;
    if (!DK_HandleOpen(handle)) return DKE_InvalidDbHandle;
    int32_t highest = -1;
    if (const int32_t rc = xKeyFileHighestNode(static_cast<uint16_t>(handle), highest)) return rc;
    int64_t size = 0;
    if (FileGetSize(DK_Slot(handle).KeyFile, size) != ERROR_SUCCESS) return DKE_FileIoError;
    stray = highest >= 0 && size >= (int64_t(highest) + 2) * kKeyNodeSize;
    return 0;
}

int32_t iDK_GetDbKind(int32_t handle, char& kind)
{
    if (!DK_HandleOpen(handle)) return DKE_InvalidDbHandle;
    kind = DK_Slot(handle).Kind;
    return 0;
}

int32_t iDK_IsWritable(int32_t handle, bool& writable)
{
    if (!DK_HandleOpen(handle)) return DKE_InvalidDbHandle;
    writable = DK_Slot(handle).IsWritable();
    return 0;
}

void DK_FixEndOfFile(int32_t handle)
{
    if (!DK_HandleOpen(handle)) return;
    const int32_t fd = DK_Slot(handle).DataFile;
    const int32_t position = iOS_FileSeek(fd, 0, 1);
    const int32_t end = iOS_FileSeek(fd, 0, 2);
    if (position >= 0 && position == end) {
        iOS_FileWrite(fd, nullptr, 0);
    } else {
        if (position >= 0) iOS_FileSeek(fd, position, 0);
        KwAssertFailed(kFixEndOfFileText, __FILE__, __LINE__);
    }
}

void DK_DebugOut(const std::string& text)
{
    const std::string line = "DBKernel: " + text;
    if (DebugOutHook())
        DebugOutHook()(line);
    else
        std::cerr << line << '\n';
}

void DK_DebugOutFmt(std::string_view fmt, std::initializer_list<FormatArg> args)
{
    DK_DebugOut(Format(fmt, args));
}

void DK_SetDebugOutHook(std::function<void(const std::string&)> hook)
{
    DebugOutHook() = std::move(hook);
}

void DK_ResetKernelForTests()
{
    for (int32_t h = 1; h <= DK_MAX_HANDLES; ++h) {
        TDbSlot& slot = DK_Slot(h);
        if (slot.IsFree()) continue;
        if (slot.DataFile > 0) iOS_FileClose(slot.DataFile);
        if (slot.KeyFile > 0) iOS_FileClose(slot.KeyFile);
        DK_ForgetKeyGeneration(slot);
        if (slot.LockFile > 0) iOS_FileClose(slot.LockFile);
    }
    DK_JournalResetForTests();
    DK_DataPagesResetForTests();
    DK_ResetForTests();
}

}  // namespace kw
