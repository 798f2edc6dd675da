// The central project list in the project-list database: one record per project, template,
// master project or catalogue, keyed by id, by type and running number, by project number and
// by running number; the delete of a project with its rights, summary, special data (and, as
// their tables come, its address roles and documents); the upgrade of old stored versions.
// A table object is used by one thread.
#pragma once

#include <cstdint>
#include <string>

#include "core/LayoutTable.h"

namespace kw {

#define KW_TQPROJEKT_FIELDS(F)                            \
    F(0, Header, 0, 0, TDbRecordHeader)                   \
    F(48, Id, DK_L_NULL, 0, le<std::int32_t>)             \
    F(52, LfdNr, 64000, 0, le<std::uint16_t>)             \
    F(54, Bezeichnung, "", 0, ShortString<100>)           \
    F(155, Reserve1, 0, 0, std::uint8_t)                  \
    F(156, ID_PjHaupt, DK_L_NULL, 0, le<std::int32_t>)    \
    F(160, Kennzahl, 1, 0, std::uint8_t)                  \
    F(161, ID_PjLeiter, DK_L_NULL, 0, le<std::int32_t>)   \
    F(165, AnlageDatum, 0, 0, le<std::int32_t>)           \
    F(169, Zusatzwert, 0, 0, le<std::int32_t>)            \
    F(173, Text1, "", 0, ShortString<255>)                \
    F(429, Verzeichnis, "", 0, ShortString<255>)          \
    F(685, ZArt, '9', 0, char)                            \
    F(686, PjTyp, 'P', 0, char)                           \
    F(687, ProjektNr, "", 0, ShortString<60>)             \
    F(748, Reserve2, 0, 0, le<std::int32_t>)
KW_RECORD(t_QProjekt, 752, KW_TQPROJEKT_FIELDS);
static_assert(sizeof(t_QProjekt) % 8 == 0, "Size of record t_QProjekt must be divisible by 8");

// '3' is written through the embedding's key formatter (TTbQProjekt::KeyString); the list
// gives its length.
inline constexpr auto kQProjektKeys = MakeRecordKeys<t_QProjekt>(
    KeyIndex('1', KeyNumber("Id", 11)), KeyIndex('2', KeyChar("PjTyp"), KeyNumber("LfdNr", 6)),
    KeyIndex('3', KeyText("ProjektNr", 20)), KeyIndex('4', KeyNumber("LfdNr", 6)));
static_assert(kQProjektKeys.LenIndex('2') == 7 && kQProjektKeys.LenIndex('3') == 20);

inline constexpr char kQProjektLetter = 'A';
inline constexpr std::int32_t kQProjektDbRecLen = 756;
inline constexpr std::int32_t kQProjektRecLen = 752;
// Stored versions below which each upgrade step runs, and the old lengths (5-byte header).
inline constexpr std::int32_t kQProjektVersion801 = 801;
inline constexpr std::int32_t kQProjektVersion802 = 802;
inline constexpr std::int32_t kQProjektVersion807 = 807;
inline constexpr std::int32_t kQProjektOldLength644 = 644;
inline constexpr std::int32_t kQProjektOldLength709 = 709;
inline constexpr char kQProjektUnexpectedSizeText[] = "Unexpected record size";

class TTbQProjekt : public TLayoutTable<t_QProjekt, kQProjektKeys> {
public:
    TTbQProjekt(IStdDB* aDb, char aTableTyp, std::int32_t aDbReclen, std::int32_t aTbReclen)
        : TLayoutTable(aDb, aTableTyp, aDbReclen, aTbReclen)
    {
    }
    // The project table of the project-list database ('A', 756, 752).
    explicit TTbQProjekt(IStdDB* aDb) : TTbQProjekt(aDb, kQProjektLetter, kQProjektDbRecLen, kQProjektRecLen) {}
    TStdTbCore* CreateInstance(IStdDB* aDb, char aTableTyp, std::int32_t VariantRecordSize,
                               std::int32_t StaticRecordSize) override
    {
        return new TTbQProjekt(aDb, aTableTyp, VariantRecordSize, StaticRecordSize);
    }
    const char* ClassName() override { return "TTbQProjekt"; }

    // '3' is the project number through ModulFormatKeyText; the others from the key list.
    string255 KeyString(char aIndex) override;
    // '3' writes the key form back: ProjektNr := the 20 key characters (20 fill characters for
    // a fill-led key).
    bool SetKeyFields(char aIndex, const string255& aKey) override;
    using TStdTbCore::SetKeyFields;
    // The field list's values with AnlageDatum today.
    void InitRecord(void* aDaten) override { InitRecordOf(aDaten, TbRecLen()); }
    static void InitRecordOf(void* aDaten, std::int32_t aSize);
    bool ValidateRecordBeforeUpdate(void*) override { return true; }

    // Deletes the project aFilterKey selects on aIndex with what belongs to it: when the read
    // finds the project with an id, its access rights ('P'), summary, special data and documents
    // ('P', in the bill database) go first (each step's failure leaves the next running); then
    // the project record through the base.
    // Only that last delete decides the result. A key that selects everything (empty or
    // fill-led, chr(4) among them) deletes nothing and answers true.
    bool DeleteRec(char aIndex, const string255& aFilterKey) override;

    // The upgrade steps of the old stored form: below 801 the record is rebuilt over a 644-byte
    // default (a stored length above 644 is refused after the assertion "Unexpected record
    // size"); below 802 it grows to 709 with number and name moved; below 807 lengths, type
    // and master-project folder are put right. Always true otherwise.
    bool Convert(std::int32_t aVersion) override;
    using TStdTbCore::Convert;
    void DoValidateRecord(IDataCheck* DataCheck, IAvaRecord* AAvaRecord, IAvaRecord* AAvaRecordPred) override;

    // The id of the project with the number (UTF-8) by index '3'; false when none.
    bool FindByNumber(const std::string& aNumber, std::int32_t& aId);

protected:
    ~TTbQProjekt() override = default;
};

extern const TStdTBClassInfo kTTbQProjektClass;

}  // namespace kw
