// The partial quantities of a bill's positions in the quantities-and-billing database (dfLvEx):
// each hangs at a component, a locality, a position, a CAD entity and a measurement at once and
// is numbered within each of them. Their keys, defaults, numbering on insert, the delete cascade,
// the unlinking from a component, locality, position, CAD entity or measurement and the
// integrity checks. Table objects and the unit routines are used by one thread; the routines
// reach the process-wide database GlobalDbLvEx.
#pragma once

#include <cstdint>

#include "QUtils.h"
#include "RecordKeys.h"
#include "RecordLayout.h"
#include "core/LayoutTable.h"

namespace kw {

// The record interface of a bill partial quantity.
inline constexpr GUID kIAvaLvTeilmengeRecordGuid = MakeGuid("{03FED1A1-142B-49BC-868B-CAFC5D198E12}");

inline constexpr char kTbLvTeilmengeLetter = 'B';
// A number of a partial quantity that was not numbered under its reference.
inline constexpr std::uint16_t kLvTeilmengeNotNumbered = 65534;
// Records stored before this version have short texts whose places the upgrade cannot tell:
// they are refused.
inline constexpr std::int32_t kLvTeilmengeOldestVersion = 803;
// Records converted from a version below this one get the reserve behind the texts cleared.
inline constexpr std::int32_t kLvTeilmengeReserveVersion = 807;

#define KW_TLVTEILMENGE_FIELDS(F)                                     \
    F(0, Header, 0, 0, TDbRecordHeader)                               \
    F(48, Id, DK_L_NULL, 0, le<std::int32_t>)                         \
    F(52, IdBT, DK_L_NULL, 0, le<std::int32_t>)                       \
    F(56, NrBT, 65534, 0, le<std::uint16_t>)                          \
    F(58, IdLkt, DK_L_NULL, 0, le<std::int32_t>)                      \
    F(62, NrLkt, 65534, 0, le<std::uint16_t>)                         \
    F(64, IdLVBeschr, DK_L_NULL, 0, le<std::int32_t>)                 \
    F(68, NrLVBeschr, 65534, 0, le<std::uint16_t>)                    \
    F(70, IdDrawing, DK_I_NULL, 0, le<std::int16_t>)                  \
    F(72, IdEntity, DK_L_NULL, 0, le<std::int32_t>)                   \
    F(76, NrCAD, 65534, 0, le<std::uint16_t>)                         \
    F(78, IdAufmass, DK_L_NULL, 0, le<std::int32_t>)                  \
    F(82, NrAufmass, 65534, 0, le<std::uint16_t>)                     \
    F(84, Reserve1, 0, 0, ByteArray<62>)                              \
    F(146, PosKz, ' ', 0, char)                                       \
    F(147, Werte1, 0, 0, ByteArray<2>)                                \
    F(149, Menge, 0.0, 0, le<double>)                                 \
    F(157, Werte2, 0, 0, ByteArray<8>)                                \
    F(165, AufmassMenge, 0.0, 0, le<double>)                          \
    F(173, Werte3, 0, 0, ByteArray<55>)                               \
    F(228, Texte, 0, 0, std::array<ShortString<50>, 10>)              \
    F(738, Reserve2, 0, 0, ByteArray<54>)
KW_RECORD(TLvTeilmengeRecord, 792, KW_TLVTEILMENGE_FIELDS);

// Index '5' is the CAD identity: entity, drawing (a Word key, see KeyString), number.
inline constexpr auto kLvTeilmengeKeys = MakeRecordKeys<TLvTeilmengeRecord>(
    KeyIndex('1', KeyNumber("Id", 11)),
    KeyIndex('2', KeyNumber("IdBT", 11), KeyNumber("NrBT", 6)),
    KeyIndex('3', KeyNumber("IdLkt", 11), KeyNumber("NrLkt", 6)),
    KeyIndex('4', KeyNumber("IdLVBeschr", 11), KeyNumber("NrLVBeschr", 6)),
    KeyIndex('5', KeyNumber("IdEntity", 11), KeyNumber("IdDrawing", 6), KeyNumber("NrCAD", 6)));
static_assert(kLvTeilmengeKeys.LenIndex('2') == 17 && kLvTeilmengeKeys.LenIndex('5') == 23);

// Partial quantities of a bill (letter 'B').
class TTbLvTeilmenge : public TLayoutTable<TLvTeilmengeRecord, kLvTeilmengeKeys> {
public:
    using TLayoutTable::TLayoutTable;
    const char* ClassName() override { return "TTbLvTeilmenge"; }
    TStdTbCore* CreateInstance(IStdDB* aDb, char aTyp, std::int32_t aDbLen, std::int32_t aTbLen) override
    {
        return new TTbLvTeilmenge(aDb, aTyp, aDbLen, aTbLen);
    }
    // Index '5': the drawing through WordToKey (the null drawing 32767 gives "032767").
    string255 KeyString(char aIndex) override;
    // No currency fill and no base checks.
    bool ValidateRecordBeforeUpdate(void*) override { return true; }

    // Resets the key fields of aIndex ('1'..'5') in aDaten to their initial values; another
    // character changes nothing.
    static void ClearIndex(void* aDaten, char aIndex);
    // A record with a null Id is numbered under each of its references (component, locality,
    // position, CAD entity) whose number is still kLvTeilmengeNotNumbered: the last number
    // stored under that reference plus one, when that one is below kLvTeilmengeNotNumbered
    // (so the first record under a reference keeps kLvTeilmengeNotNumbered). The numbering and
    // the base write run under the database's write lock, so two processes cannot take one
    // number. The numbers are written into aDaten.
    string255 UpDateRec(void* aDaten, char aIndex, const string255& aKey) override;
    // Under the database's write lock for the whole cascade: the texts 'T', the relations to
    // measurements, the formula lines ('O', 'P', 'T') and the deductions of the partial quantity, then the record through the base
    // delete, whose result is returned. Index '1' and '6': aFilterKey is the Id key; another
    // index: the record aFilterKey finds there is read and its Id key used (a record not found
    // is not deleted: false). A failed step does not stop the record's own delete.
    bool DeleteRec(char aIndex, const string255& aFilterKey) override;
    // Below kLvTeilmengeOldestVersion (and below the database's version) the record is refused;
    // nothing else changes (no amounts, no currency pass).
    bool Convert(std::int32_t aVersion) override;
    using TStdTbCore::Convert;
    // After the base: a record of a version below kLvTeilmengeReserveVersion gets the 54 bytes
    // from 738 of the new record zeroed.
    bool ConvertRecord(std::int32_t aVersion, IRcrdHeader* AOld, IRcrdHeader* ANew) override;

    // The Id, the five references and the code PosKz; results stored back.
    void DoValidateRecord(IDataCheck* DataCheck, IAvaRecord* AAvaRecord, IAvaRecord* AAvaRecordPred) override;

protected:
    ~TTbLvTeilmenge() override = default;
};

extern const TStdTBClassInfo kTTbLvTeilmengeClass;

// Deletes every partial quantity aFilterKey selects on aIndex through its cascade (on
// GlobalDbLvEx). True unless a delete failed; an empty key or one starting with the fill
// character deletes nothing and gives true.
bool DeleteAllLvTeilmenge(char aIndex, const string255& aFilterKey);

// Removes a reference from the partial quantities of GlobalDbLvEx, all under one database
// locker, released on every way out.
// aIndex '6': aFilterKey is a position's key (index '4'); every partial quantity of the position
// whose IdAufmass is AIdAufmass loses its measurement (IdAufmass null, AufmassMenge 0; its
// formula lines 'T' go) and is written back; with ADeleteEmpty those whose Menge is 0 are then deleted (DeleteRec '6'). True
// when one pointed to AIdAufmass.
// aIndex '2', '3', '4', '5': every partial quantity aFilterKey selects on aIndex (on '5' the
// entity's key with the drawing as six digits: a null drawing is "032767", no prefix end) loses that
// reference ('2' the component, '3' the locality and the CAD identity, '4' the position, '5' the
// CAD identity; AIdAufmass and ADeleteEmpty are not used); one whose component, locality, CAD
// entity and measurement are then all null is deleted, any other written back. True when at
// least one matched; false when none did, and when a record written back still matches (another
// process holds it: the walk ends there).
// Another index, an empty key or one starting with the fill character: nothing, false.
bool UnlinkLvTeilmenge(char aIndex, const string255& aFilterKey, std::int32_t AIdAufmass, bool ADeleteEmpty);

}  // namespace kw
