// The company data per contract and project in the address book (database kind dfQOffice,
// letter 'I'): five long texts, an amount, twelve numbers and the company, contract and project
// they belong to; its upgrade from old stored versions and the delete routine the company's
// cascade calls. Table objects and the routine are used by one thread; the routine reaches
// GlobalDbQOffice.
#pragma once

#include <cstdint>

#include "Interfaces.h"
#include "RecordKeys.h"
#include "RecordLayout.h"
#include "addresses/tb_QFirmaQm.h"
#include "core/LayoutTable.h"

namespace kw {

inline constexpr char kTbQFirmaNBLetter = 'I';
// The currency a new record's amount starts with; no write fills it.
inline constexpr std::int16_t kQFirmaNBInitialCurrency = 32766;
// The record interface of a company-data record (a GUID of our own).
inline constexpr GUID kIAvaQFirmaNBRecordGuid = MakeGuid("{BE599A60-DFB1-4275-9BB2-D7A9B4B52BC6}");

// Zahl holds Zahl1..Zahl4, Nr holds Nr1..Nr12. The amount is converted by the currency pass
// only: no currency marker.
#define KW_TQFIRMANB_FIELDS(F)                                  \
    F(0, Header, 0, 0, TDbRecordHeader)                         \
    F(48, Id, DK_L_NULL, 0, le<std::int32_t>)                   \
    F(52, Zahl, -1, 0, std::array<le<std::int32_t>, 4>)         \
    F(68, Text1, "", 0, ShortString<255>)                       \
    F(324, Text2, "", 0, ShortString<255>)                      \
    F(580, Text3, "", 0, ShortString<255>)                      \
    F(836, Text4, "", 0, ShortString<255>)                      \
    F(1092, Text5, "", 0, ShortString<255>)                     \
    F(1348, Betrag, 0.0, kFieldAmount, t_WaeBetrag)             \
    F(1358, Text6, "", 0, ShortString<255>)                     \
    F(1614, Nr, 0, 0, std::array<le<std::uint16_t>, 12>)        \
    F(1638, IdFirma, DK_L_NULL, 0, le<std::int32_t>)            \
    F(1642, IdVertrag, DK_L_NULL, 0, le<std::int32_t>)          \
    F(1646, IdProjekt, DK_L_NULL, 0, le<std::int32_t>)          \
    F(1650, Guid, 0, 0, LeGuid)                                 \
    F(1666, Reserve1, 0, 0, ByteArray<6>)
KW_RECORD(t_QFirmaNB, 1672, KW_TQFIRMANB_FIELDS);

inline constexpr auto kQFirmaNBKeys = MakeRecordKeys<t_QFirmaNB>(
    KeyIndex('1', KeyNumber("Id", 11)), KeyIndex('2', KeyNumber("IdFirma", 11), KeyNumber("Id", 11)),
    KeyIndex('3', KeyNumber("IdFirma", 11), KeyNumber("IdVertrag", 11), KeyNumber("IdProjekt", 11),
             KeyNumber("Id", 11)));
static_assert(kQFirmaNBKeys.LenIndex('2') == 22 && kQFirmaNBKeys.LenIndex('3') == 44 &&
              kQFirmaNBKeys.MaxIndex() == '3');

class TTbQFirmaNB : public TLayoutTable<t_QFirmaNB, kQFirmaNBKeys> {
public:
    using TLayoutTable::TLayoutTable;
    // The table on an address-book database with its own letter and lengths.
    explicit TTbQFirmaNB(IStdDB* aDb) : TLayoutTable(aDb, kTbQFirmaNBLetter, kQOfficeDbRecLen, kRecLen) {}
    const char* ClassName() override { return "TTbQFirmaNB"; }
    TStdTbCore* CreateInstance(IStdDB* aDb, char aTyp, std::int32_t aDbLen, std::int32_t aTbLen) override
    {
        return new TTbQFirmaNB(aDb, aTyp, aDbLen, aTbLen);
    }
    // The field list's values; the amount's currency kQFirmaNBInitialCurrency, the Guid empty.
    void InitRecord(void* aDaten) override { InitRecordOf(aDaten, TbRecLen()); }
    static void InitRecordOf(void* aDaten, std::int32_t aSize);
    // kCurrencyConvertVersion: the amount through the database's AssignCurrency. Below
    // kQFirmaGuidVersion (and below the database's version) the stored record, at most as long
    // as the form without the GUID, grows to the current length with the Guid empty and a
    // cleared reserve. A longer record fails the assertion "invalid record length" and is
    // refused (RefuseRecordVersion), as is one too short to hold its header. True otherwise.
    bool Convert(std::int32_t aVersion) override;
    using TStdTbCore::Convert;
    // The Id announced and checked against the predecessor's; the company, contract and project
    // references; results stored back.
    void DoValidateRecord(IDataCheck* DataCheck, IAvaRecord* AAvaRecord, IAvaRecord* AAvaRecordPred) override;

protected:
    ~TTbQFirmaNB() override = default;
};

extern const TStdTBClassInfo kTTbQFirmaNBClass;

// Deletes the company data aFilterKey selects on aIndex (on GlobalDbQOffice), each through its
// table's delete. True unless a delete failed; an empty key or one starting with the fill
// character deletes nothing and gives true.
bool DeleteAllQFirmaNB(char aIndex, const string255& aFilterKey);

}  // namespace kw
