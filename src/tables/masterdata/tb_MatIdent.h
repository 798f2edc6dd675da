// The identifier records of the calculation-representative database (kind dfKR, letter 'K'):
// each attaches a material number to a cost group with two identifier numbers and a text. Keys,
// the upgrade of records stored before the identifier numbers changed places, the integrity
// check, and the delete of every identifier record of a material number. Table objects are
// used by one thread; the delete routine reaches GlobalDbKR.
#pragma once

#include <cstdint>

#include "Interfaces.h"
#include "RecordKeys.h"
#include "RecordLayout.h"
#include "core/LayoutTable.h"

namespace kw {

// The table's own letter and database record length (not taken from the table registry).
inline constexpr char kTbMatIdentLetter = 'K';
inline constexpr std::int32_t kTbMatIdentDbRecLen = 515;
inline constexpr GUID kIAvaMatIdentRecordGuid = MakeGuid("{F7CA9B59-DD5F-4D4D-ADCF-DE3F0FDDB762}");
inline constexpr char kMatIdentArtCodes[] = "D=D";

#define KW_TMATIDENT_FIELDS(F)                              \
    F(0, Header, 0, 0, TDbRecordHeader)                     \
    F(48, IdMat, DK_L_NULL, 0, le<std::int32_t>)            \
    F(52, IDKaGr, DK_L_NULL, 0, le<std::int32_t>)           \
    F(56, IdIdent, DK_L_NULL, 0, le<std::int32_t>)          \
    F(60, NrIdent1, DK_W_NULL, 0, le<std::uint16_t>)        \
    F(62, NrIdent2, DK_W_NULL, 0, le<std::uint16_t>)        \
    F(64, Bezeichnung, "", 0, ShortString<55>)              \
    F(120, KzArt, 'D', 0, char)
KW_RECORD(TMatIdentRecord, 121, KW_TMATIDENT_FIELDS);

inline constexpr auto kMatIdentKeys = MakeRecordKeys<TMatIdentRecord>(
    KeyIndex('1', KeyNumber("IdMat", 11), KeyNumber("IDKaGr", 11), KeyNumber("NrIdent1", 6), KeyNumber("NrIdent2", 6)),
    KeyIndex('2', KeyNumber("IDKaGr", 11), KeyNumber("NrIdent1", 6), KeyNumber("NrIdent2", 6), KeyNumber("IdMat", 11)));
static_assert(kMatIdentKeys.LenIndex('1') == 34 && kMatIdentKeys.LenIndex('2') == 34 &&
              kMatIdentKeys.MaxIndex() == '2');

// The version from which the identifier numbers stand in today's order, and the stored length
// (5-byte header) of every older record.
inline constexpr std::int32_t kMatIdentSwapVersion = 728;
inline constexpr std::int32_t kMatIdentLegacyLength = 78;

class TTbMatIdent : public TLayoutTable<TMatIdentRecord, kMatIdentKeys> {
public:
    using TLayoutTable::TLayoutTable;
    const char* ClassName() override { return "TTbMatIdent"; }
    TStdTbCore* CreateInstance(IStdDB* aDb, char aTyp, std::int32_t aDbLen, std::int32_t aTbLen) override
    {
        return new TTbMatIdent(aDb, aTyp, aDbLen, aTbLen);
    }

    string255 GetNewKey(void*, char, const string255& aKey) override { return aKey; }
    bool ValidateRecordBeforeUpdate(void*) override { return true; }
    // Below kMatIdentSwapVersion NrIdent1 and NrIdent2 change places and KzArt becomes 'D'. A
    // record below 806 of another stored length than kMatIdentLegacyLength is refused
    // (RefuseRecordVersion). True otherwise.
    bool Convert(std::int32_t aVersion) override;
    using TStdTbCore::Convert;
    // The material number announced, the cost group against the cost groups, the kind as a
    // code; results stored back.
    void DoValidateRecord(IDataCheck* DataCheck, IAvaRecord* AAvaRecord, IAvaRecord* AAvaRecordPred) override;

protected:
    ~TTbMatIdent() override = default;
};

extern const TStdTBClassInfo kTTbMatIdentClass;

// Every identifier record aFilterKey selects on aIndex (the material's number as 11 digits on
// '1') in GlobalDbKR, the last first, each deleted by its index-'1' key. True when all went (an
// empty or fill-led key deletes nothing and gives true); false when a delete failed or left the
// record, or when the database is not open.
bool DeleteAllMatIdent(char aIndex, const string255& aFilterKey);

}  // namespace kw
