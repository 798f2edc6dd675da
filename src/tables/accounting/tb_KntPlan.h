// The charts of accounts of the invoicing database (dfRv; letter and record length from the
// table registry): a name, a value, two flags and the format charts are exported in. Table
// objects are used by one thread.
#pragma once

#include <cstdint>

#include "Interfaces.h"
#include "RecordKeys.h"
#include "RecordLayout.h"
#include "core/LayoutTable.h"

namespace kw {

// The record interface of a chart of accounts (a GUID of our own).
inline constexpr GUID kIAvaKntPlanRecordGuid = MakeGuid("{80E46D98-E1DF-4092-B395-1D7D258C5509}");

#define KW_TKNTPLAN_FIELDS(F)                          \
    F(0, Header, 0, 0, TDbRecordHeader)                \
    F(48, Id, DK_L_NULL, 0, le<std::int32_t>)          \
    F(52, Bezeichnung, "", 0, ShortString<40>)         \
    F(93, Wert, 5, 0, le<std::int16_t>)                \
    F(95, Kz1, 0, 0, std::uint8_t)                     \
    F(96, Kz2, 0, 0, std::uint8_t)                     \
    F(97, TypAusgabe, '1', 0, char)
KW_RECORD(TKntPlanRecord, 98, KW_TKNTPLAN_FIELDS);

inline constexpr auto kKntPlanKeys = MakeRecordKeys<TKntPlanRecord>(KeyIndex('1', KeyNumber("Id", 11)));

// The export formats of TypAusgabe, as the integrity check offers them.
inline constexpr char kKntPlanTypAusgabeCodes[] = "1=ASCII-Datei,2=DATEV";

class TTbKntPlan : public TLayoutTable<TKntPlanRecord, kKntPlanKeys> {
public:
    using TLayoutTable::TLayoutTable;
    const char* ClassName() override { return "TTbKntPlan"; }
    TStdTbCore* CreateInstance(IStdDB* aDb, char aTyp, std::int32_t aDbLen, std::int32_t aTbLen) override
    {
        return new TTbKntPlan(aDb, aTyp, aDbLen, aTbLen);
    }

    // The Id against the predecessor's; TypAusgabe among kKntPlanTypAusgabeCodes (default '1').
    void DoValidateRecord(IDataCheck* DataCheck, IAvaRecord* AAvaRecord, IAvaRecord* AAvaRecordPred) override;

protected:
    ~TTbKntPlan() override = default;
};

extern const TStdTBClassInfo kTTbKntPlanClass;

}  // namespace kw
