// The quality-management record of a company in the address book (database kind dfQOffice,
// letter 'E'): one per company under the company's Id, with four amounts in the folder's
// currency and five long texts; its upgrade from old stored versions and the delete routine
// the company's cascade calls. Table objects and the routine are used by one thread; the
// routine reaches GlobalDbQOffice.
#pragma once

#include <cstdint>

#include "Interfaces.h"
#include "RecordKeys.h"
#include "RecordLayout.h"
#include "core/LayoutTable.h"

namespace kw {

inline constexpr char kTbQFirmaQmLetter = 'E';
// The DB record length of every record of the address book.
inline constexpr std::int32_t kQOfficeDbRecLen = 1676;
// Records stored before this version are grown to the current layout with a new GUID.
inline constexpr std::int32_t kQFirmaGuidVersion = 806;
// The record interface of a QM record (a GUID of our own).
inline constexpr GUID kIAvaQFirmaQMRecordGuid = MakeGuid("{173AA7CA-8742-42C9-8EA4-B411087B2425}");

#define KW_TQFIRMAQM_AMOUNT_ (kFieldAmount | kFieldCurrencyMarker)
#define KW_TQFIRMAQM_FIELDS(F)                                  \
    F(0, Header, 0, 0, TDbRecordHeader)                         \
    F(48, Id, DK_L_NULL, 0, le<std::int32_t>)                   \
    F(52, Zahl1, -1, 0, le<std::int32_t>)                       \
    F(56, Nr1, 0, 0, le<std::uint16_t>)                         \
    F(58, IdIntern1, DK_L_NULL, 0, le<std::int32_t>)            \
    F(62, IdIntern2, DK_L_NULL, 0, le<std::int32_t>)            \
    F(66, Betrag1, 0.0, KW_TQFIRMAQM_AMOUNT_, t_WaeBetrag)      \
    F(76, Zahl2, -1, 0, le<std::int32_t>)                       \
    F(80, Nr2, 0, 0, le<std::uint16_t>)                         \
    F(82, Nr3, 0, 0, le<std::uint16_t>)                         \
    F(84, Zahl3, -1, 0, le<std::int32_t>)                       \
    F(88, Betrag2, 0.0, KW_TQFIRMAQM_AMOUNT_, t_WaeBetrag)      \
    F(98, Betrag3, 0.0, KW_TQFIRMAQM_AMOUNT_, t_WaeBetrag)      \
    F(108, Betrag4, 0.0, KW_TQFIRMAQM_AMOUNT_, t_WaeBetrag)     \
    F(118, IdIntern3, DK_L_NULL, 0, le<std::int32_t>)           \
    F(122, Kz1, 0, 0, std::uint8_t)                             \
    F(123, Kz2, 0, 0, std::uint8_t)                             \
    F(124, Kz3, 0, 0, std::uint8_t)                             \
    F(125, Kz4, 0, 0, std::uint8_t)                             \
    F(126, Text1, "", 0, ShortString<255>)                      \
    F(382, Text2, "", 0, ShortString<255>)                      \
    F(638, Text3, "", 0, ShortString<255>)                      \
    F(894, Text4, "", 0, ShortString<255>)                      \
    F(1150, Text5, "", 0, ShortString<255>)                     \
    F(1406, Guid, 0, 0, LeGuid)                                 \
    F(1422, Reserve1, 0, 0, ByteArray<2>)
KW_RECORD(t_QFirmaQM, 1424, KW_TQFIRMAQM_FIELDS);

inline constexpr auto kQFirmaQmKeys = MakeRecordKeys<t_QFirmaQM>(KeyIndex('1', KeyNumber("Id", 11)));

class TTbQFirmaQm : public TLayoutTable<t_QFirmaQM, kQFirmaQmKeys> {
public:
    using TLayoutTable::TLayoutTable;
    // The table on an address-book database with its own letter and lengths.
    explicit TTbQFirmaQm(IStdDB* aDb) : TLayoutTable(aDb, kTbQFirmaQmLetter, kQOfficeDbRecLen, kRecLen) {}
    const char* ClassName() override { return "TTbQFirmaQm"; }
    TStdTbCore* CreateInstance(IStdDB* aDb, char aTyp, std::int32_t aDbLen, std::int32_t aTbLen) override
    {
        return new TTbQFirmaQm(aDb, aTyp, aDbLen, aTbLen);
    }
    // The field list's values and a new Guid.
    void InitRecord(void* aDaten) override { InitRecordOf(aDaten, TbRecLen()); }
    static void InitRecordOf(void* aDaten, std::int32_t aSize);
    // Every write: the four amounts take the currency of the database's folder, whatever they
    // held; then the base check, whose result is returned.
    bool ValidateRecordBeforeUpdate(void* aDaten) override;
    // kCurrencyConvertVersion: the four amounts through the database's AssignCurrency. Below
    // kQFirmaGuidVersion (and below the database's version) the stored record, at most as long
    // as the form without the GUID, grows to the current length with a new Guid and a cleared
    // reserve. A longer record fails the assertion "invalid record length" and is refused
    // (RefuseRecordVersion), as is one too short to hold its header. True otherwise.
    bool Convert(std::int32_t aVersion) override;
    using TStdTbCore::Convert;
    // The Id announced and checked against the predecessor's; result stored back.
    void DoValidateRecord(IDataCheck* DataCheck, IAvaRecord* AAvaRecord, IAvaRecord* AAvaRecordPred) override;

protected:
    ~TTbQFirmaQm() override = default;
};

extern const TStdTBClassInfo kTTbQFirmaQmClass;

// Deletes the QM records aFilterKey selects on index '1' (on GlobalDbQOffice), each through
// its table's delete. True unless a delete failed; another index, an empty key or one starting
// with the fill character deletes nothing and gives true.
bool DeleteAllQFirmaQm(char aIndex, const string255& aFilterKey);

// The growth step of both company tables below kQFirmaGuidVersion, on aTable's record buffer in
// its legacy form (5-byte header), when aVersion is also below the database's version: a stored
// record of at most aGuidAt bytes (the form without the GUID) grows to aFullLength, the added
// bytes zero, and with bNewGuid gets a new GUID at aGuidAt. A longer record fails the assertion
// "invalid record length"; it and one too short for its header are refused
// (RefuseRecordVersion raises), the buffer left as it was.
void GrowQFirmaRecord(TStdTbCore& aTable, std::int32_t aVersion, std::int32_t aGuidAt, std::int32_t aFullLength,
                      bool bNewGuid);

}  // namespace kw
