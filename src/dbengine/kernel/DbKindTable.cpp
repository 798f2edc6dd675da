/*
 * Turns a kind letter and a caller's name into kernel calls by way of a process-wide table of
 * entries. Create and open share one path: find the registered entry, build the file name from it,
 * call the kernel, then run the entry's hook and close the handle again if the hook fails.
 * Creating a whole database adds a detour through temporary files, which are renamed at the end
 * and then opened by the ordinary open routine. Calls that start from a handle ask the kernel for
 * its kind first. DT_Startup empties the table, so registrations must come after it.
 */
#include "kernel/DbKindTable.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "Files.h"
#include "TestPoint.h"
#include "kernel/DbKernel.h"
#include "kernel/DbKernelHandles.h"
#include "kernel/DbKernelHeader.h"
#include "kernel/DbKernelLocks.h"
#include "kernel/DbKeyFile.h"
#include "kernel/DbWriteJournal.h"
#include "kernel/OpSys.h"

namespace kw {

namespace {

constexpr char kKindG = 'G';
constexpr uint8_t kKindGPathKind = 5;
constexpr const char* kKindGExtension = ".IO";
// Room for OS_MAX_PATH characters and the NUL. CopyName may fill all of it and cannot see the
// target's size, so its targets need this length.
constexpr std::size_t kNameBuffer = OS_MAX_PATH + 1;
constexpr std::size_t kMaxExtension = 3;  // characters, the dot included

TDbKindTable g_kinds;
TDbFolderNames g_folderNames;

bool IsKindLetter(char kind) { return kind >= 'A' && kind <= 'Z'; }

// Does no range check: 'A' gives index 0 and 'Z' 25, so callers test IsKindLetter first.
TDbKindEntry& EntryOf(char kind) { return g_kinds[static_cast<std::size_t>(kind - 'A')]; }

// The result points into g_kinds itself, so a later registration of the letter shows through it;
// GetDbKindEntry gives a copy instead.
const TDbKindEntry* RegisteredEntry(char kind) {
    if (!IsKindLetter(kind) || !EntryOf(kind).Registered) return nullptr;
    return &EntryOf(kind);
}

// Copies text (cut to 255 characters) into a 256-byte buffer.
void CopyName(char* buffer, const std::string& text) {
    const std::size_t n = std::min<std::size_t>(text.size(), OS_MAX_PATH);
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
}

// Only the pointer of the chosen form counts. With InsertHookKind 2, a set Form1 does not help if
// Form2 is null, and kinds above 3 are refused.
bool HasRoutineOfForm(const TDbKindEntry& e) {
    switch (e.InsertHookKind) {
        case 0: return true;
        case 1: return e.InsertHook.Form1 != nullptr;
        case 2: return e.InsertHook.Form2 != nullptr;
        case 3: return e.InsertHook.Form3 != nullptr;
        default: return false;
    }
}

// Builds name for a registered kind into buffer: 0 or the code of DT_BuildFileName.
int32_t BuildName(char kind, const char* name, char (&buffer)[kNameBuffer]) {
    // A null name is treated like an empty one: the kind's default name is used, or
    // DKE_InvalidFileName results if it has none.
    CopyName(buffer, name ? std::string(name, strnlen(name, OS_MAX_PATH)) : std::string());
    return DT_BuildFileName(kind, buffer);
}

}  // namespace

const TDbFolderNames& DbFolderNames() { return g_folderNames; }

void DT_Startup() noexcept {
    g_kinds = TDbKindTable{};
    // Written directly because iDT_RegisterKind would refuse the key length of 0 that this entry
    // keeps.
    TDbKindEntry& g = EntryOf(kKindG);
    g.Registered = true;
    g.PathKind = kKindGPathKind;
    // The three characters and their NUL fill the four bytes of DefaultExt exactly.
    std::memcpy(g.DefaultExt, kKindGExtension, std::strlen(kKindGExtension) + 1);
}

void DT_ResetKindTableForTests() noexcept { DT_Startup(); }

TDbKindTable DT_SaveKindTable() { return g_kinds; }

// Takes the table unchecked, unlike iDT_RegisterKind.
void DT_RestoreKindTable(const TDbKindTable& table) { g_kinds = table; }

int32_t iDT_RegisterKind(char letter, const TDbKindEntry& entry) {
    // strnlen below the array size proves that a NUL lies inside the array. All tests come before
    // the store, so a refused entry leaves the old one in place.
    const bool valid = IsKindLetter(letter) && entry.KeyLength >= kKeyLengthMin &&
                       entry.KeyLength <= kKeyLengthMax &&
                       strnlen(entry.DefaultName, sizeof entry.DefaultName) < sizeof entry.DefaultName &&
                       strnlen(entry.DefaultExt, sizeof entry.DefaultExt) < sizeof entry.DefaultExt &&
                       (!entry.HasCreateHook || entry.CreateHook != nullptr) &&
                       (!entry.HasOpenHook || entry.OpenHook != nullptr) && HasRoutineOfForm(entry);
    if (!valid) return DKE_KindRegistrationFailed;
    // Registered is copied as the caller set it and is not tested: an entry accepted with false
    // stays unknown to create and open.
    EntryOf(letter) = entry;
    return 0;
}

void GetDbKindEntry(char kind, TDbKindEntry& entry) {
    entry = IsKindLetter(kind) ? EntryOf(kind) : TDbKindEntry{};
}

void DT_MakeAbsolute(char* path) {
    // A copy, because path is overwritten at the end with a text that contains it.
    const std::string given(path, strnlen(path, OS_MAX_PATH));
    if ((given.size() >= 2 && given[1] == ':') || (!given.empty() && given[0] == '/')) return;
    char folder[kNameBuffer], name[kNameBuffer], extension[kNameBuffer];
    char split[kNameBuffer];
    CopyName(split, given);
    iOS_FileSplit(split, folder, name, extension);
    char start[kNameBuffer];
    OS_GetStartFolder(start);
    // No separator is put between the parts; it has to come from the start folder's own end.
    CopyName(path, std::string(start) + folder + name + extension);
}

void DT_FolderOfPathKind(uint8_t pathKind, char* folder) {
    // Folder names keep their case: the file system tells them apart.
    CopyName(folder, g_folderNames[pathKind].str());
    DT_MakeAbsolute(folder);
}

int32_t DT_BuildFileName(char kind, char* name) {
    TDbKindEntry entry;
    // An unregistered letter is no error here: it only yields an entry without defaults. Create
    // and open check the registration beforehand.
    GetDbKindEntry(kind, entry);
    char split[kNameBuffer], folder[kNameBuffer], file[kNameBuffer], extension[kNameBuffer];
    CopyName(split, std::string(name, strnlen(name, OS_MAX_PATH)));
    iOS_FileSplit(split, folder, file, extension);
    std::string ext(extension);
    // The data and key files are the built name plus '0' or '1'. Dropping the digit lets a caller
    // pass a data file's name and still reach the same base.
    if (ext.size() > kMaxExtension) ext.pop_back();  // ".QA0" loses its digit
    std::string dir(folder);
    if (dir.empty()) {
        char kindFolder[kNameBuffer];
        DT_FolderOfPathKind(entry.PathKind, kindFolder);
        dir = kindFolder;
    }
    std::string fileName(file);
    // UseDefaultName replaces only the file name; a folder or extension given by the caller still
    // counts.
    if (entry.UseDefaultName || fileName.empty()) {
        fileName.assign(entry.DefaultName, strnlen(entry.DefaultName, sizeof entry.DefaultName));
        if (fileName.empty()) return DKE_InvalidFileName;
    }
    if (ext.empty()) ext.assign(entry.DefaultExt, strnlen(entry.DefaultExt, sizeof entry.DefaultExt));
    const std::string built = dir + fileName + ext;
    // A cut name would name another file.
    if (built.size() > static_cast<std::size_t>(OS_MAX_PATH)) return DKE_InvalidFileName;
    CopyName(name, built);
    return 0;
}

int32_t iDT_DbCreate(char kind, int32_t& handle, const char* name) {
    const TDbKindEntry* entry = RegisteredEntry(kind);
    if (entry == nullptr) return DKE_UnknownDbKind;
    char built[kNameBuffer];
    if (const int32_t code = BuildName(kind, name, built)) return code;
    int32_t code = iDK_DbCreate(kind, built, static_cast<uint8_t>(entry->KeyLength), 0, handle);
    // The kernel speaks of a data file, callers of this layer of a database, so the code is
    // translated.
    if (code == DKE_DataFileExists) return DKE_DbExists;
    if (code != 0) return code;
    if (entry->HasCreateHook) {
        code = entry->CreateHook(handle, kind, name ? name : "", entry->ReleaseLocksOnClose);
        // The hook's code is what the caller gets; the result of this close is dropped.
        if (code != 0) iDK_DbClose(handle);
    }
    return code;
}

namespace {

// Stands between base and digit: base "X.QA" gives "X.QA~0" and "X.QA~1", while the turn file is
// "X.QA~" without a digit and so clashes with neither.
constexpr char kCreateNameMark = '~';

// The result is ignored because a missing file is an ordinary case for the callers.
void DeleteQuietly(const std::string& name) {
    uint16_t error = 0;
    iOS_FileOpen(name.c_str(), error, OS_DELETE);
}

bool Exists(const std::string& name) {
    uint16_t error = 0;
    return iOS_FileOpen(name.c_str(), error, OS_SEARCH) == 0;
}

// The turn of one creator: the turn file held open without sharing (a creator's open of it
// replaces the file, so a leftover one is harmless); the last creator out deletes it.
class TCreateTurn {
public:
    explicit TCreateTurn(std::string name) : name_(std::move(name)) {
        uint16_t error = 0;
        file_ = DK_OpenWaitingForShare(name_, OS_CREATE, error, kDTCreateTurnWaitMs);
        code_ = file_ > 0 ? 0 : (error == ERROR_SHARING_VIOLATION ? DKE_SharingConflict : DKE_FileIoError);
    }
    ~TCreateTurn() {
        // Without a turn the file belongs to another creator and must be left alone.
        if (file_ <= 0) return;
        iOS_FileClose(file_);
        DeleteQuietly(name_);
    }
    // A copy would close the same file and delete the turn file a second time.
    TCreateTurn(const TCreateTurn&) = delete;
    TCreateTurn& operator=(const TCreateTurn&) = delete;
    int32_t Code() const { return code_; }

private:
    std::string name_;
    int32_t file_ = -1;
    int32_t code_ = 0;
};

}  // namespace

int32_t iDT_DbCreateWhole(char kind, int32_t& handle, const char* name, const TDbCreateFill& fill) {
    // Stays -1 on each failure before the final open; the handle of the temporary files is never
    // shown to the caller.
    handle = -1;
    const TDbKindEntry* entry = RegisteredEntry(kind);
    if (entry == nullptr) return DKE_UnknownDbKind;
    char built[kNameBuffer];
    if (const int32_t code = BuildName(kind, name, built)) return code;
    const std::string base(built);
    const std::string temp = base + kCreateNameMark;
    // The temporary base with its digit must fit a name.
    if (temp.size() + 1 > static_cast<std::size_t>(OS_MAX_PATH)) return DKE_InvalidFileName;
    const std::string dataName = base + '0', keyName = base + '1';
    const std::string tempData = temp + '0', tempKey = temp + '1', tempLocks = temp + '2';
    const std::string tempJournal = temp + DK_JOURNAL_DIGIT;

    // Held until the function returns, the final open included. The existence test must follow it,
    // since the creator waited for may just have published the database.
    TCreateTurn turn(temp);
    if (turn.Code() != 0) return turn.Code();
    if (Exists(dataName)) return DKE_DbExists;
    const auto dropTemp = [&] {
        DeleteQuietly(tempData);
        DeleteQuietly(tempKey);
        DeleteQuietly(tempLocks);
        DeleteQuietly(tempJournal);
    };
    // Clears what a creator killed in its turn left behind, which would otherwise stand in the way
    // of the create below.
    dropTemp();

    int32_t made = -1;
    int32_t code = iDK_DbCreate(kind, temp.c_str(), static_cast<uint8_t>(entry->KeyLength), 0, made);
    if (code != 0) {
        dropTemp();
        // "Exists" here means a temporary file that could not be removed, not the wanted database,
        // so DKE_DbExists would mislead the caller.
        return code == DKE_DataFileExists ? DKE_FileIoError : code;
    }
    if (entry->HasCreateHook) code = entry->CreateHook(made, kind, name ? name : "", entry->ReleaseLocksOnClose);
    if (code == 0 && fill) code = fill(made);
    // Closed whether or not the hook and fill succeeded, because the files are renamed or deleted
    // next. The first failure wins: the close code counts only if nothing failed before.
    const int32_t closed = iDK_DbClose(made);
    if (code == 0) code = closed;
    if (code != 0) {
        dropTemp();
        return code;
    }

    TestPoint("DbCreate.Filled");
    // A key file without its data file is what a creator killed between the two moves left; a
    // journal without it guards nothing (and must not be applied to the new files).
    DeleteQuietly(keyName);
    DeleteQuietly(base + DK_JOURNAL_DIGIT);
    // The key file goes first because the data file alone decides whether the database exists. In
    // the reverse order an opener could find data without its key file.
    if (iOS_FileMove(tempKey.c_str(), keyName.c_str()) != 0) {
        dropTemp();
        return DKE_FileIoError;
    }
    TestPoint("DbCreate.KeyFileNamed");
    const int32_t moved = iOS_FileMove(tempData.c_str(), dataName.c_str());
    if (moved != 0) {
        dropTemp();
        // iDT_DbCreate takes no turn, so a data file can still appear after the test above.
        return moved == ERROR_ALREADY_EXISTS ? DKE_DbExists : DKE_FileIoError;
    }
    // The closed files were synced; their names reach the disk before anybody is told the
    // database exists (else a power cut could take it away again, and an opener make a new one).
    if (iOS_SyncFolderOf(dataName.c_str()) != 0) return DKE_FileIoError;
    // The ordinary open also runs the kind's open hook, and its code is returned although the
    // database is already published.
    return iDT_DbOpen(kind, handle, name, true);
}

int32_t iDT_DbOpen(char kind, int32_t& handle, const char* name, bool write) {
    const TDbKindEntry* entry = RegisteredEntry(kind);
    if (entry == nullptr) return DKE_UnknownDbKind;
    char built[kNameBuffer];
    if (const int32_t code = BuildName(kind, name, built)) return code;
    // Read before the open, since afterwards the previous banner could no longer be learned from
    // the file. Kinds without an open hook skip this.
    const int32_t identification = entry->HasOpenHook ? iDK_IdentifyFile(kind, built) : 0;
    int32_t code = iDK_DbOpen(kind, built, handle, write);
    if (code != 0) {
        if (entry->HasOpenHook) DK_RestoreBanner(kind, built, identification);
        return code == DKE_DataFileMissing ? DKE_DbNotFound : code;
    }
    if (!entry->HasOpenHook) return 0;
    code = entry->OpenHook(handle, kind, built, name ? name : "", write, 0);
    if (code != 0) {
        // The hook receives the handle by reference, so this closes whatever value it left there.
        // The close comes before the banner is written back.
        iDK_DbClose(handle);
        if (code != DKE_ConfigFileMissing) DK_RestoreBanner(kind, built, identification);
    }
    return code;
}

int32_t iDT_DbClose(int32_t handle) { return iDK_DbClose(handle); }

int32_t iDT_LockLeave(int32_t handle, uint16_t lockId) { return iDK_LockLeave(handle, lockId); }

// Takes the lock id before the handle, the reverse of iDT_LockLeave; both are integers, so swapped
// arguments may compile unnoticed.
int32_t iDT_UnlockAll(uint16_t lockId, int32_t handle) {
    char kind = 0;
    if (const int32_t code = iDK_GetDbKind(handle, kind)) return code;
    TDbKindEntry entry;
    GetDbKindEntry(kind, entry);
    return entry.ReleaseLocksOnClose ? iDK_RecordUnlockAll(handle, lockId) : 0;
}

int32_t iDT_RecordInsert(int32_t handle, uint16_t lockId, char tableLetter, TStdTB* table) {
    char kind = 0;
    if (const int32_t code = iDK_GetDbKind(handle, kind)) return code;
    TDbKindEntry entry;
    GetDbKindEntry(kind, entry);
    // Refers to the local copy, so a routine that registers its kind anew does not disturb this
    // call.
    const TDbInsertHook& hook = entry.InsertHook;
    switch (entry.InsertHookKind) {
        // iDT_RegisterKind refuses a form without its routine, but DT_RestoreKindTable does not
        // check, hence the null tests.
        case 1: return hook.Form1 ? hook.Form1(handle, tableLetter, table) : 0;
        case 2: return hook.Form2 ? hook.Form2(handle, tableLetter, table, lockId) : 0;
        case 3: return hook.Form3 ? hook.Form3(handle, tableLetter, table, lockId, true) : 0;
        default: return 0;
    }
}

}  // namespace kw
