// Unit std_tb: the operations of the table base TStdTbCore (reading, navigation, writing,
// locking, batches), the table's weak link (TStdTBConnector), the texts of its questions and
// reports, and the hook through which the users table names the user of a concurrent change.
// A table object is used by one thread; the hook is installed at start-up.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "ProfileRecords.h"
#include "c_StdTbCore.h"

namespace kw {

// The from-record flag on an index argument: the key is built from the record passed in.
inline constexpr char kStdTbFromRecord = static_cast<char>(0x80);
// "No unique index" of the key batches.
inline constexpr char kStdTbNoUniqueIndex = ' ';
// Width of a record id in a key.
inline constexpr std::uint16_t kStdTbIdWidth = 11;

// CreateNew without a registry or without an entry for (kind letter, class name).
inline constexpr char kStdTbNoRegistryEntryText[] = "No table registry entry for database kind '%s' and class %s";
// Location tags of swallowed exceptions.
inline constexpr char kStdTbExistsRecTag[] = "std_tb(2183)";
inline constexpr char kStdTbStoredByOtherTag[] = "std_tb(995)";
// The insert that gave neither a key nor a record: cLoadStr(kStdTbInsertFailedText) + "\r\n" +
// the format with the table's class name and the database file.
inline constexpr std::int32_t kStdTbInsertFailedText = 1389;
inline constexpr char kStdTbInsertRecordFormat[] = "Insert Record \"%s\" in \"%s\"";
// The concurrency question: database file, table class, date and time, user name.
inline constexpr char kStdTbOverwriteQuestion[] =
    "DB: %s\r\nDer Datensatz \"%s\" wurde bereits am %s von \"%s\" geändert.\r\n"
    "Soll der Datensatz überschrieben werden?";
inline constexpr char kStdTbOverwriteKind = 'F';
// Any other database error that arrived as an exception: operation, file, class, message.
inline constexpr char kStdTbDbErrorFormat[] = "Error in Database Operation \"%s\": [DB: %s, TB: %s]: \r\n%s";

// The answers of the concurrency question that mean "overwrite" (OK, Yes, All, Yes to all,
// Continue).
bool IsPositiveAnswer(std::int32_t aAnswer);

// The name of the user with the id in the users database (GlobalDbContro); "" when unknown.
// The users table installs it at start-up; without it the question names the id as stored.
using TOverwriteUserNameLookup = std::string (*)(IStdDB* aUsersDb, std::int32_t aUserId);
void SetOverwriteUserNameLookup(TOverwriteUserNameLookup aLookup) noexcept;
TOverwriteUserNameLookup GetOverwriteUserNameLookup() noexcept;

// The name (UTF-8) the concurrency question shows for a stored modifier id (CP1252): the
// lookup's name when the id is 8 hexadecimal digits, the users database is set and the lookup
// knows it; else the id text as stored.
std::string OverwriteUserName(const std::string& aModifiedById);

// Bytes up to ' ' (0x04 and 0x00 among them) removed at both ends of a key.
string255 TrimKey(const string255& aKey);

// The table's weak link: the table while it lives, nil after its destruction. Reference
// counted; the table does not own it.
class TStdTBConnector final : public TInterfacedImpl<IStdTBConnector> {
public:
    TStdTB* GetTable() override { return FTable; }
    void SetTable(TStdTB* Value) override { FTable = Value; }
    bool IsConnected() override { return FTable != nullptr; }

private:
    TStdTB* FTable = nullptr;
};

struct CoStdTBConnector {
    static ComPtr<IStdTBConnector> Create(TStdTB* ATable);
};

}  // namespace kw
