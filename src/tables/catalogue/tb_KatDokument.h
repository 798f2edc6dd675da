// The documents attached in the catalogue (catalogue database, letter 'I'): texts before or
// after and free documents, numbered by Id and ordered by their number; keys, the upgrade of
// old stored versions, the integrity check and the delete of the catalogue document that a
// project document's delete calls. Table objects are used by one thread; the cascade routine
// reaches GlobalDbKat.
#pragma once

#include <cstdint>

#include "Interfaces.h"
#include "RecordKeys.h"
#include "RecordLayout.h"
#include "core/LayoutTable.h"

namespace kw {

inline constexpr char kTbKatDokumentLetter = 'I';
// The record interface of a catalogue document (a GUID of our own).
inline constexpr GUID kIAvaKatDokumentRecordGuid = MakeGuid("{D10AED60-2203-450F-A090-CCEFDB2622A6}");

#define KW_TKATDOKUMENT_FIELDS(F)                      \
    F(0, Header, 0, 0, TDbRecordHeader)                \
    F(48, Id, DK_L_NULL, 0, le<std::int32_t>)          \
    F(52, Bezeichnung, "", 0, string20)                \
    F(73, Nr, DK_I_NULL - 1, 0, le<std::int16_t>)      \
    F(75, Titel, "", 0, ShortString<70>)               \
    F(146, Datei, "", 0, string255)                    \
    F(402, Typ, 'F', 0, char)                          \
    F(403, Wert1, 0, 0, le<std::int32_t>)              \
    F(407, IdRef1, DK_L_NULL, 0, le<std::int32_t>)     \
    F(411, Kurz1, "", 0, ShortString<10>)              \
    F(422, Wert2, 0, 0, le<std::int32_t>)              \
    F(426, IdRef2, DK_L_NULL, 0, le<std::int32_t>)     \
    F(430, Kurz2, "", 0, ShortString<10>)              \
    F(441, Wert3, 0, 0, le<std::int32_t>)              \
    F(445, Bemerkung, "", 0, string80)
KW_RECORD(TKatDokumentRecord, 526, KW_TKATDOKUMENT_FIELDS);

// Index '1' from the list; index '2' (Nr, 6 digits, a negative Nr as 65536 + Nr) is written by
// the table, the list gives its length and decoding (KeyToSmallInt wraps 65531 back to -5).
inline constexpr auto kKatDokumentKeys = MakeRecordKeys<TKatDokumentRecord>(
    KeyIndex('1', KeyNumber("Id", 11)), KeyIndex('2', KeyNumber("Nr", 6)));

// Legacy lengths (5-byte header): before the step below 764, and after it.
inline constexpr std::int32_t kKatDokumentLegacy763 = 398;
inline constexpr std::int32_t kKatDokumentLegacy764 = 483;
// The document kinds the integrity check knows.
inline constexpr char kKatDokumentTypCodes[] = "V=Vortext, N=Nachtext, F=Freies Dokument";

class TTbKatDokument : public TLayoutTable<TKatDokumentRecord, kKatDokumentKeys> {
public:
    using TLayoutTable::TLayoutTable;
    const char* ClassName() override { return "TTbKatDokument"; }
    TStdTbCore* CreateInstance(IStdDB* aDb, char aTyp, std::int32_t aDbLen, std::int32_t aTbLen) override
    {
        return new TTbKatDokument(aDb, aTyp, aDbLen, aTbLen);
    }

    // '2': IntToKey of Nr, of 65536 + Nr for a negative Nr ("065531" for -5); '1' from the list.
    string255 KeyString(char aIndex) override;
    bool ValidateRecordBeforeUpdate(void*) override { return true; }
    // An empty key or the initial-record key (fill-led) deletes nothing and gives false; another
    // key goes to the base delete, whose result is returned.
    bool DeleteRec(char aIndex, const string255& aFilterKey) override;
    // Below the database's version: below 764 a record of at most 398 legacy bytes grows to 483
    // (Wert3 0, Bemerkung empty); below 780 a negative Nr becomes 32766. Any other stored length
    // below 780 is refused (RefuseRecordVersion). True otherwise.
    bool Convert(std::int32_t aVersion) override;
    using TStdTbCore::Convert;
    // The Id against the predecessor's, then the document kind (default 'F').
    void DoValidateRecord(IDataCheck* DataCheck, IAvaRecord* AAvaRecord, IAvaRecord* AAvaRecordPred) override;

protected:
    ~TTbKatDokument() override = default;
};

extern const TStdTBClassInfo kTTbKatDokumentClass;

// Every catalogue document aFilterKey selects on aIndex (callers pass a document's Id key on
// '1') in GlobalDbKat, each deleted by its index-'1' key. True when all went (an empty or
// fill-led key deletes nothing and gives true); false when a delete failed or the database is
// not open.
bool DeleteAllKatDokument(char aIndex, const string255& aFilterKey);

}  // namespace kw
