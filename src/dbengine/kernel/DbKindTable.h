// The database-kind registration table: one entry per kind letter 'A'..'Z' telling where files
// of the kind live, which name, extension and key length a new file gets, which record length
// its tables use and which routines run after a create, after an open and for inserts; and the
// iDT_ routines that open, create and close a database, insert a record and release locks by
// kind. Process-wide and unguarded: written at start-up (and by the embedding program before
// the first open of a kind), read afterwards from the thread that uses the database engine.
#pragma once

#include <array>
#include <cstdint>
#include <functional>

#include "ShortString.h"

namespace kw {

class TStdTB;

// After a successful create: (handle, kind letter, the caller's name, ReleaseLocksOnClose).
using TDbCreateHook = int32_t (*)(int32_t handle, char kind, const char* requestedName, bool releaseLocksOnClose);
// After a successful open: (handle, kind letter, the built file name, the caller's name, write
// flag, 0). A code other than 0 closes the database; 5905 keeps the file's converted banner.
using TDbOpenHook = int32_t (*)(int32_t& handle, char kind, const char* fileName, const char* requestedName,
                                bool write, int32_t reserved);
// The three calling forms of a kind's insert routine (InsertHookKind 1, 2, 3).
using TDbInsertHook1 = int32_t (*)(int32_t handle, char tableLetter, TStdTB* table);
using TDbInsertHook2 = int32_t (*)(int32_t handle, char tableLetter, TStdTB* table, uint16_t lockId);
using TDbInsertHook3 = int32_t (*)(int32_t handle, char tableLetter, TStdTB* table, uint16_t lockId, bool flag);

// A kind's insert routine: the member of its calling form is set.
struct TDbInsertHook {
    TDbInsertHook1 Form1 = nullptr;
    TDbInsertHook2 Form2 = nullptr;
    TDbInsertHook3 Form3 = nullptr;
};

struct TDbKindEntry {
    bool Registered = false;
    uint8_t PathKind = 0;                // index into DbFolderNames
    bool UseDefaultName = false;
    char DefaultName[9] = {};            // NUL-ended, at most 8 characters
    char DefaultExt[4] = {};             // NUL-ended, the dot and at most 3 characters
    bool ReleaseLocksOnClose = false;
    bool HasCreateHook = false;
    TDbCreateHook CreateHook = nullptr;
    bool HasOpenHook = false;
    TDbOpenHook OpenHook = nullptr;
    uint16_t KeyLength = 0;              // of a new key file
    uint16_t RecordLength = 0;           // database record length of new tables of the kind
    uint8_t InsertHookKind = 0;          // 0: none; 1, 2, 3: the calling form
    TDbInsertHook InsertHook;
};

using TDbKindTable = std::array<TDbKindEntry, 26>;

// Folders indexed by PathKind. Empty: every kind folder resolves to the start folder.
using TDbFolderNames = std::array<ShortString<81>, 256>;
const TDbFolderNames& DbFolderNames();

// The unit's start-up: every letter unregistered, then 'G' (old-generation files: path kind
// 5, extension ".IO", key length 0 so that it opens but never creates). Never throws.
void DT_Startup() noexcept;
// For tests: the state after DT_Startup.
void DT_ResetKindTableForTests() noexcept;
// The whole table, for a caller that installs registrations and puts the old ones back.
TDbKindTable DT_SaveKindTable();
void DT_RestoreKindTable(const TDbKindTable& table);

// Fills the entry of letter: 0, or 5890 for a letter outside 'A'..'Z', a key length outside
// 12..90, a DefaultName or DefaultExt without its NUL, or a hook flag or calling form whose
// routine is missing. Nothing is changed on 5890.
int32_t iDT_RegisterKind(char letter, const TDbKindEntry& entry);
// A copy of the letter's entry; every field zero outside 'A'..'Z'.
void GetDbKindEntry(char kind, TDbKindEntry& entry);

// Completes name (a 256-byte buffer) by the kind's entry: folder (else the path kind's, made
// absolute), file name (the default name when the entry demands it or none is given),
// extension (one of four characters, the dot included, loses its last: ".QA0" gives ".QA";
// none given: the default one).
// 0, or 5889 when no file name results or the whole name would exceed 255 characters (name
// unchanged then).
int32_t DT_BuildFileName(char kind, char* name);
// folder (256 bytes) := the folder of the path kind, made absolute.
void DT_FolderOfPathKind(uint8_t pathKind, char* folder);
// A path with ':' as its second character or beginning with '/' stays; any other becomes the
// start folder followed by it (cut to 255 characters). path: a 256-byte buffer.
void DT_MakeAbsolute(char* path);

// Creates the kind's database under the built name: 0; 5888 (kind not registered), 5889,
// 5906 (the data file exists), another kernel code, or the create routine's code (the
// database closed again).
int32_t iDT_DbCreate(char kind, int32_t& handle, const char* name);
// Creates the kind's database under the built name as one step that other processes see whole
// or not at all: the files are made under a name of their own (the built name with '~'), the
// create routine and then fill (the caller's first records; may be empty) run on that handle,
// and only then do the key file and, last, the data file get their names. An opener therefore
// finds no data file or a whole database. Creators of one name take turns on the file of the
// built name with '~' (waited for at most kDTCreateTurnWaitMs); one killed in its turn leaves
// files that the next creator makes anew. 0 and the published database opened for writing
// into handle; 5906 when the data file exists (also when another process made it meanwhile);
// 5888, 5889, 4320 (no turn within the wait), another kernel code, or the code of the create
// routine or fill (nothing published then).
constexpr uint32_t kDTCreateTurnWaitMs = 30000;
using TDbCreateFill = std::function<int32_t(int32_t handle)>;
int32_t iDT_DbCreateWhole(char kind, int32_t& handle, const char* name, const TDbCreateFill& fill);
// Opens it: 0; 5888, 5889, 5907 (no data file), another kernel code, or the open routine's
// code (the database closed again). With an open routine, a failure writes the file's
// previous banner back unless the routine answered 5905.
int32_t iDT_DbOpen(char kind, int32_t& handle, const char* name, bool write);
int32_t iDT_DbClose(int32_t handle);
int32_t iDT_LockLeave(int32_t handle, uint16_t lockId);
// Removes the lock id's record locks when the handle's kind releases locks on close: the
// kernel's code; 0 otherwise.
int32_t iDT_UnlockAll(uint16_t lockId, int32_t handle);
// Runs the handle's kind's insert routine in its calling form: its code; 0 for a kind
// without one; the kernel's code (4288) for a bad handle.
int32_t iDT_RecordInsert(int32_t handle, uint16_t lockId, char tableLetter, TStdTB* table);

}  // namespace kw
