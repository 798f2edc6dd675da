// The reference embedding program's registrations of the database kinds: every kind letter of
// the application registered with its default extension, key length and database record
// length, and the standard insert routine. Installed by TReferenceEmbedding (or a test) before
// databases are opened, on the thread that uses the database engine.
#pragma once

#include <cstdint>

#include "kernel/DbKindTable.h"

namespace kw {

// Key length of every registered kind's key file: the largest the database object accepts, so
// every key of the tables fits. The embedding's database objects pass the same value.
inline constexpr uint16_t kEmbKindKeyLength = 89;
// Database record length of a kind's tables where no table gives one.
inline constexpr uint16_t kEmbDefaultRecordLength = 512;

struct TEmbKindRecordLength {
    char Kind;
    uint16_t RecordLength;
};
// One line per kind letter of the application, in letter order.
inline constexpr TEmbKindRecordLength kEmbKindRecordLengths[] = {
    {'A', 1796}, {'B', 1028}, {'C', 311}, {'D', 4153}, {'E', 460}, {'F', kEmbDefaultRecordLength},
    {'H', 4149}, {'I', 2579}, {'K', kEmbDefaultRecordLength}, {'L', kEmbDefaultRecordLength},
    {'M', 1264}, {'N', kEmbDefaultRecordLength}, {'R', 515}, {'S', kEmbDefaultRecordLength},
    {'T', kEmbDefaultRecordLength}, {'U', 1676}, {'W', 756}, {'X', kEmbDefaultRecordLength},
    {'Y', kEmbDefaultRecordLength},
};

// What the standard insert routine answers for a nil table.
inline constexpr int32_t kStdInsertNoTable = -1;

// The standard insert routine (calling form 2): writes the table's current record with its keys
// under the database's write lock, the table's lock or a temporary write lock over the record's
// lock key, which it flushes and releases on every path; after the insert the record's first
// field and the table's LastRecPos hold its position. Returns 0, 4611 (handle not open for
// writing), 4625 (another user holds the record), or the code of the lock, the insert, the
// flush or the release.
int32_t StdInsertHook(int32_t handle, char tableLetter, TStdTB* table, uint16_t lockId);

// The entry every kind letter of kEmbKindRecordLengths gets: registered, path kind 0, extension
// ".Q" + letter, locks released on close, no create or open routine, kEmbKindKeyLength, the
// line's record length, StdInsertHook in form 2.
TDbKindEntry DefaultKindEntry(char kind, uint16_t recordLength);
// Registers every line of kEmbKindRecordLengths; the first failing code, else 0.
int32_t InstallDefaultKindRegistrations();

}  // namespace kw
