// The accounts of the invoicing database (dfRv; letter and record length from the table
// registry): an account of a chart of accounts, with its texts, kind, tax key and cost centre.
// Table objects are used by one thread.
#pragma once

#include <cstdint>

#include "Interfaces.h"
#include "RecordKeys.h"
#include "RecordLayout.h"
#include "core/LayoutTable.h"

namespace kw {

// The record interface of an account (a GUID of our own).
inline constexpr GUID kIAvaKontoRecordGuid = MakeGuid("{CAE2CC7E-2F57-49BB-BAEF-4E6F76EA9BD5}");

#define KW_TKONTO_FIELDS(F)                            \
    F(0, Header, 0, 0, TDbRecordHeader)                \
    F(48, Id, DK_L_NULL, 0, le<std::int32_t>)          \
    F(52, IdKntPlan, DK_L_NULL, 0, le<std::int32_t>)   \
    F(56, IdRef, DK_L_NULL, 0, le<std::int32_t>)       \
    F(60, Text1, "", 0, ShortString<70>)               \
    F(131, Text2, "", 0, ShortString<70>)              \
    F(202, Art, ' ', 0, char)                          \
    F(203, Kurz, "", 0, ShortString<10>)               \
    F(214, Kz, 0, 0, std::uint8_t)                     \
    F(215, IdSteuer, DK_L_NULL, 0, le<std::int32_t>)   \
    F(219, IdKoSt, DK_L_NULL, 0, le<std::int32_t>)
KW_RECORD(TKontoRecord, 223, KW_TKONTO_FIELDS);

// '1' Id; '2' the chart, then the Id.
inline constexpr auto kKontoKeys = MakeRecordKeys<TKontoRecord>(
    KeyIndex('1', KeyNumber("Id", 11)), KeyIndex('2', KeyNumber("IdKntPlan", 11), KeyNumber("Id", 11)));
static_assert(kKontoKeys.LenIndex('2') == 22 && kKontoKeys.MaxIndex() == '2');

// The account kinds of Art, as the integrity check offers them.
inline constexpr char kKontoArtCodes[] = "1=1,2=2,3=3,4=4,5=5,6=6,7=7";

class TTbKonto : public TLayoutTable<TKontoRecord, kKontoKeys> {
public:
    using TLayoutTable::TLayoutTable;
    const char* ClassName() override { return "TTbKonto"; }
    TStdTbCore* CreateInstance(IStdDB* aDb, char aTyp, std::int32_t aDbLen, std::int32_t aTbLen) override
    {
        return new TTbKonto(aDb, aTyp, aDbLen, aTbLen);
    }

    // The Id against the predecessor's; the chart, then Art among kKontoArtCodes (default ' '),
    // then the tax key and the cost centre, each against its table in the invoicing database.
    void DoValidateRecord(IDataCheck* DataCheck, IAvaRecord* AAvaRecord, IAvaRecord* AAvaRecordPred) override;

protected:
    ~TTbKonto() override = default;
};

extern const TStdTBClassInfo kTTbKontoClass;

}  // namespace kw
