// The users of the users database: name, password value, groups, list columns; the lookup of a
// user's name (also for the concurrency question of every table, installed at start-up), the
// password change, the user list, and the upgrade of records older than the two long texts.
// A table object is used by one thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/LayoutTable.h"

namespace kw {

#define KW_TMITARBEITER_FIELDS(F)                                   \
    F(0, Header, 0, 0, TDbRecordHeader)                             \
    F(48, Id, DK_L_NULL, 0, le<std::int32_t>)                       \
    F(52, Nummer, DK_L_NULL - 1, 0, le<std::int32_t>)               \
    F(56, Name, "", 0, ShortString<80>)                             \
    F(137, Passwort, 0, 0, ByteArray<10>)                           \
    F(147, UGruppe, DK_L_NULL, 0, std::array<le<std::int32_t>, 10>) \
    F(187, Zeilenart, 'N', 0, char)                                 \
    F(188, IdAdresse, 0, 0, le<std::int32_t>)                       \
    F(192, Kennung, "", 0, ShortString<20>)                         \
    F(213, Kurzzeichen, "", 0, ShortString<10>)                     \
    F(224, Zusatz, "", 0, ShortString<30>)                          \
    F(255, Status, 1, 0, std::uint8_t)                              \
    F(256, Text1, "", 0, ShortString<255>)                          \
    F(512, Text2, "", 0, ShortString<255>)
KW_RECORD(TMitarbeiterRecord, 768, KW_TMITARBEITER_FIELDS);

inline constexpr auto kMitarbeiterKeys = MakeRecordKeys<TMitarbeiterRecord>(
    KeyIndex('1', KeyNumber("Id", 11)), KeyIndex('2', KeyNumber("Nummer", 11)));

inline constexpr char kMitarbeiterLetter = 'A';
inline constexpr std::int32_t kMitarbeiterDbRecLen = 2579;
inline constexpr std::int32_t kMitarbeiterRecLen = 768;
// Records of versions below this have the old form: 726 bytes, the texts at 214 and 470.
inline constexpr std::int32_t kMitarbeiterTextsVersion = 781;
inline constexpr std::int32_t kMitarbeiterOldLength = 726;

class TTbMitarbeiter : public TLayoutTable<TMitarbeiterRecord, kMitarbeiterKeys> {
public:
    TTbMitarbeiter(IStdDB* aDb, char aTableTyp, std::int32_t aDbReclen, std::int32_t aTbReclen)
        : TLayoutTable(aDb, aTableTyp, aDbReclen, aTbReclen)
    {
    }
    // The users table of the users database (letter 'A', 2579, 768).
    explicit TTbMitarbeiter(IStdDB* aDb) : TTbMitarbeiter(aDb, kMitarbeiterLetter, kMitarbeiterDbRecLen, kMitarbeiterRecLen) {}
    TStdTbCore* CreateInstance(IStdDB* aDb, char aTableTyp, std::int32_t VariantRecordSize,
                               std::int32_t StaticRecordSize) override
    {
        return new TTbMitarbeiter(aDb, aTableTyp, VariantRecordSize, StaticRecordSize);
    }
    const char* ClassName() override { return "TTbMitarbeiter"; }
    bool ValidateRecordBeforeUpdate(void*) override { return true; }

    // Stores aPassword for the user and sets Zeilenart to 'N' when the user exists and the stored
    // value differs; true when it wrote. The value is never logged.
    bool SetPassword(std::int32_t UserId, const TAvaPassword& aPassword);
    // All ten bytes equal; the time taken does not depend on where they differ.
    static bool IsPasswordEqual(const TAvaPassword& A, const TAvaPassword& B);
    // The user's name (UTF-8); "" for DK_L_NULL (nothing read) or an unknown id.
    std::string GetName(std::int32_t ID);
    // One line "Kurzzeichen|Name|Kennung|Id" (UTF-8) per user in index-'2' order, replacing the
    // list's lines; false for a nil list or when no user exists.
    bool GetMitarbeiterList(std::vector<std::string>* AList);

    // Below kMitarbeiterTextsVersion: the record becomes kMitarbeiterOldLength bytes long (its
    // length field too; bytes it adds are zero) and the 256 bytes at 214 and at 470 are zeroed.
    // Always true.
    bool Convert(std::int32_t aVersion) override;
    using TStdTbCore::Convert;
    // Id against the predecessor's, the ten groups and the address as references, the state code.
    void DoValidateRecord(IDataCheck* DataCheck, IAvaRecord* AAvaRecord, IAvaRecord* AAvaRecordPred) override;

protected:
    ~TTbMitarbeiter() override = default;
};

extern const TStdTBClassInfo kTTbMitarbeiterClass;

// The name lookup of the concurrency question: the user's name in aUsersDb; "" when unknown.
std::string MitarbeiterNameLookup(IStdDB* aUsersDb, std::int32_t aUserId);
// The unit's start-up step installs MitarbeiterNameLookup as the table base's user-name lookup;
// its shut-down step removes it. Never throw.
void MitarbeiterInitialization() noexcept;
void MitarbeiterFinalization() noexcept;

}  // namespace kw
