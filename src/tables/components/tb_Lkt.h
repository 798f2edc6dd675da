// The locality tables of the quantity-determination database: the locality tree (project,
// building, floor, room, ...) and the cost amounts of a locality; their keys, defaults, currency
// fill, the refusal of old records, the locality's delete cascade and the delete routines it
// calls, among them the clean-up of the locality links in the two process-wide link tables the
// embedding program supplies. Table objects and routines are used by one thread; the routines
// reach GlobalDbTovan and the databases of the cascade's children.
#pragma once

#include <cstdint>

#include "QTypen.h"
#include "QUtils.h"
#include "RecordKeys.h"
#include "RecordLayout.h"
#include "core/LayoutTable.h"

namespace kw {

inline constexpr char kTbLktLetter = 'A';
inline constexpr char kTbLktKostenLetter = 'U';
// The parent of a root locality.
inline constexpr std::int32_t kLktRoot = DK_L_NULL - 1;
// A locality's texts name it by its Id plus this offset (text headers and supplement headers).
inline constexpr std::int64_t kLktTextRefOffset = 1073741823;
// Records stored below this version are refused: the old layouts cannot be placed.
inline constexpr std::int32_t kLktOldestVersion = 806;
// Width of the link target's text in the link tables (as stored and as key).
inline constexpr std::uint16_t kLktLinkTextLength = 22;

// The record interfaces of the two tables.
inline constexpr GUID kIAvaLktRecordGuid = MakeGuid("{9F5E8EAC-C700-435E-B1AD-286BEAF421AD}");
inline constexpr GUID kIAvaLktKostenRecordGuid = MakeGuid("{6D055B30-74B0-4FA1-B4CF-271539F97738}");

#define KW_TLKT_AMOUNT_ (kFieldAmount | kFieldCurrencyMarker)
#define KW_TLKT_FIELDS(F)                                     \
    F(0, Header, 0, 0, TDbRecordHeader)                       \
    F(48, Id, DK_L_NULL, 0, le<std::int32_t>)                 \
    F(52, Nr, 65534, 0, le<std::uint16_t>)                    \
    F(54, ZuLkt, DK_L_NULL, 0, le<std::int32_t>)              \
    F(58, NrZuLkt, 65534, 0, le<std::uint16_t>)               \
    F(60, Bezeichnung, "", 0, ShortString<30>)                \
    F(91, IdGruppe, DK_L_NULL, 0, le<std::int32_t>)           \
    F(95, Kurz, "", 0, ShortString<3>)                        \
    F(99, Text, "", 0, ShortString<80>)                       \
    F(180, Betrag1, 0.0, KW_TLKT_AMOUNT_, t_WaeBetrag)        \
    F(190, Zeilenart, '9', 0, char)                           \
    F(191, KzLevel, ' ', 0, char)                             \
    F(192, IdDrawing, DK_I_NULL, 0, le<std::int16_t>)         \
    F(194, IdEntity, DK_L_NULL, 0, le<std::int32_t>)          \
    F(198, ReferenzLkt, DK_L_NULL, 0, le<std::int32_t>)       \
    F(202, SatzArt, ' ', 0, char)                             \
    F(203, Kurz1, "", 0, ShortString<6>)                      \
    F(210, Kurz2, "", 0, ShortString<10>)                     \
    F(221, Text1, "", 0, ShortString<40>)                     \
    F(262, Betrag2, 0.0, KW_TLKT_AMOUNT_, t_WaeBetrag)        \
    F(272, Text2, "", 0, ShortString<30>)                     \
    F(303, Guid, 0, 0, LeGuid)                                \
    F(319, Reserve, 0, 0, std::uint8_t)
KW_RECORD(TLktRecord, 320, KW_TLKT_FIELDS);

#define KW_TLKTKOSTEN_FIELDS(F)                                           \
    F(0, Header, 0, 0, TDbRecordHeader)                                   \
    F(48, IdLkt, DK_L_NULL, 0, le<std::int32_t>)                          \
    F(52, Kz, ' ', 0, char)                                               \
    F(53, Kosten, 0.0, KW_TLKT_AMOUNT_, std::array<t_WaeBetrag, 10>)
KW_RECORD(TLktKostenRecord, 153, KW_TLKTKOSTEN_FIELDS);

// Indexes '5' and '6' (texts through the module's key text rule) are written by the table; the
// list gives their lengths and decoding.
inline constexpr auto kLktKeys = MakeRecordKeys<TLktRecord>(
    KeyIndex('1', KeyNumber("Id", 11)),
    KeyIndex('2', KeyNumber("Nr", 6)),
    KeyIndex('3', KeyNumber("ZuLkt", 11), KeyNumber("NrZuLkt", 6)),
    KeyIndex('4', KeyNumber("IdEntity", 11), KeyNumber("IdDrawing", 6)),
    KeyIndex('5', KeyText("Kurz", 3), KeyChar("KzLevel")),
    KeyIndex('6', KeyText("Bezeichnung", 30)));
inline constexpr auto kLktKostenKeys = MakeRecordKeys<TLktKostenRecord>(KeyIndex('1', KeyNumber("IdLkt", 11)));
static_assert(kLktKeys.LenIndex('3') == 17 && kLktKeys.LenIndex('4') == 17 && kLktKeys.LenIndex('5') == 4 &&
              kLktKeys.LenIndex('6') == 30 && kLktKostenKeys.LenIndex('1') == 11);

// Localities (letter kTbLktLetter in dfTovan).
class TTbLkt : public TLayoutTable<TLktRecord, kLktKeys> {
public:
    using TLayoutTable::TLayoutTable;
    const char* ClassName() override { return "TTbLkt"; }
    TStdTbCore* CreateInstance(IStdDB* aDb, char aTyp, std::int32_t aDbLen, std::int32_t aTbLen) override
    {
        return new TTbLkt(aDb, aTyp, aDbLen, aTbLen);
    }
    // '5': Kurz as a 3-character key text + KzLevel; '6': Bezeichnung as a 30-character key
    // text; the others from the field list.
    string255 KeyString(char aIndex) override;
    // Both amounts without a currency take the database folder's; an empty Guid a new one.
    bool ValidateRecordBeforeUpdate(void* aDaten) override;
    // The locality with everything that refers to it. Another index than '1' first reads the
    // locality by aIndex and aFilterKey and goes on with its Id (none read: false). An empty or
    // fill-led Id key, or one the module hook reads as 1, deletes nothing and gives false. The
    // children's deletes run in their order whatever they answer (exceptions propagate); the
    // locality itself goes last through the base delete, whose result is returned.
    bool DeleteRec(char aIndex, const string255& aFilterKey) override;
    // The currency pass converts both amounts; records stored below kLktOldestVersion (and below
    // the database's version) are refused through RefuseRecordVersion.
    bool Convert(std::int32_t aVersion) override;
    using TStdTbCore::Convert;

    // The Id; the parent (a root gets a hint instead), group, codes, CAD identity and the
    // referenced locality. Results stored back.
    void DoValidateRecord(IDataCheck* DataCheck, IAvaRecord* AAvaRecord, IAvaRecord* AAvaRecordPred) override;

protected:
    ~TTbLkt() override = default;
};

// The cost amounts of a locality (letter kTbLktKostenLetter in dfTovan).
class TTbLktKosten : public TLayoutTable<TLktKostenRecord, kLktKostenKeys> {
public:
    using TLayoutTable::TLayoutTable;
    const char* ClassName() override { return "TTbLktKosten"; }
    TStdTbCore* CreateInstance(IStdDB* aDb, char aTyp, std::int32_t aDbLen, std::int32_t aTbLen) override
    {
        return new TTbLktKosten(aDb, aTyp, aDbLen, aTbLen);
    }
    // Keyed by its locality: the key given.
    string255 GetNewKey(void*, char, const string255& aKey) override { return aKey; }
    // Every amount without a currency takes the database folder's.
    bool ValidateRecordBeforeUpdate(void* aDaten) override;
    // The locality reference, which must be there.
    void DoValidateRecord(IDataCheck* DataCheck, IAvaRecord* AAvaRecord, IAvaRecord* AAvaRecordPred) override;

protected:
    ~TTbLktKosten() override = default;
};

extern const TStdTBClassInfo kTTbLktClass;
extern const TStdTBClassInfo kTTbLktKostenClass;

// The process-wide locality-link table (index '1': locality Id + the target's text as a key
// text of kLktLinkTextLength; index '2': that text key + the Id; the target's text stored at
// offset 52) and link-target table (index '1': the text key). The embedding program sets them
// when it opens the working quantity database and clears them before closing it; nil: none.
// The tables stay owned by the embedding.
TStdTB* GlobalTbLktLink();
TStdTB* GlobalTbLktLinkZiel();
void SetGlobalTbLktLink(TStdTB* aTable);
void SetGlobalTbLktLinkZiel(TStdTB* aTable);

// Deletes the costs aFilterKey selects on aIndex, each through its table's delete. True unless a
// delete failed; an empty or fill-led key deletes nothing and gives true.
bool DeleteAllLktKosten(char aIndex, const string255& aFilterKey);
// With aIndex '1': the link records whose index-'1' key begins with aKey (the engine's prefix
// rule: up to the first fill character) go, and every target they named that no remaining
// link names on index '2'. Nothing for another index, an empty or fill-led key or without both
// tables. Always false.
bool DeleteAllLktLinks(char aIndex, const string255& aKey);

}  // namespace kw
