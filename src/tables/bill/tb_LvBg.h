// The sections of a bill of quantities in the bill database: the record (the first part both
// sections and positions share, then the section's own amounts), its Id key, the delete of every
// section a key selects (the structure table's delete calls it) and the integrity checks. A
// table object is used by one thread.
#pragma once

#include <cstdint>

#include "RecordKeys.h"
#include "RecordLayout.h"
#include "bill/LvBgBeschrParts.h"

namespace kw {

inline constexpr char kTbLvBgLetter = 'D';

// The section's own part, t_LvBg2 (bytes 824 to 991).
#define KW_T_LVBG2_FIELDS(F)                                                \
    F(824, Betrag7, 0.0, KW_LVBGBESCHR_AMOUNT_, t_WaeBetrag)                \
    F(834, Betrag8, 0.0, KW_LVBGBESCHR_AMOUNT_, t_WaeBetrag)                \
    F(844, Wert6, 0.0, 0, le<double>)                                       \
    F(852, Betrag9, 0.0, KW_LVBGBESCHR_AMOUNT_, t_WaeBetrag)                \
    F(862, Betrag10, 0.0, KW_LVBGBESCHR_AMOUNT_, t_WaeBetrag)               \
    F(872, Betrag11, 0.0, KW_LVBGBESCHR_AMOUNT_, t_WaeBetrag)               \
    F(882, Betrag12, 0.0, KW_LVBGBESCHR_AMOUNT_, t_WaeBetrag)               \
    F(892, Betrag13, 0.0, KW_LVBGBESCHR_AMOUNT_, t_WaeBetrag)               \
    F(902, Betrag14, 0.0, KW_LVBGBESCHR_AMOUNT_, t_WaeBetrag)               \
    F(912, Betrag15, 0.0, KW_LVBGBESCHR_AMOUNT_, t_WaeBetrag)               \
    F(922, Betrag16, 0.0, KW_LVBGBESCHR_AMOUNT_, t_WaeBetrag)               \
    F(932, Betrag17, 0.0, KW_LVBGBESCHR_AMOUNT_, t_WaeBetrag)               \
    F(942, Betrag18, 0.0, KW_LVBGBESCHR_AMOUNT_, t_WaeBetrag)               \
    F(952, Betrag19, 0.0, KW_LVBGBESCHR_AMOUNT_, t_WaeBetrag)               \
    F(962, Betrag20, 0.0, KW_LVBGBESCHR_AMOUNT_, t_WaeBetrag)               \
    F(972, Betrag21, 0.0, KW_LVBGBESCHR_AMOUNT_, t_WaeBetrag)               \
    F(982, Betrag22, 0.0, KW_LVBGBESCHR_AMOUNT_, t_WaeBetrag)

#define KW_TLVBG_FIELDS(F)                                                  \
    F(0, Header, 0, 0, TDbRecordHeader)                                     \
    KW_T_LVBGBESCHR1_FIELDS_FROM(F, 0)                                      \
    KW_T_LVBG2_FIELDS(F)
KW_RECORD(TLvBgRecord, 992, KW_TLVBG_FIELDS);

inline constexpr auto kLvBgKeys = MakeRecordKeys<TLvBgRecord>(KeyIndex('1', KeyNumber("Id", 11)));
static_assert(kLvBgKeys.LenIndex('1') == 11 && kLvBgKeys.MaxIndex() == '1');

// The oldest stored version converted. Before it the steps give lengths only: where the step to
// 802 puts the section's new amounts and the step to 803 its widened texts is not known. Older
// records are refused, and the conversion keeps the source.
inline constexpr std::int32_t kLvBgOldestVersion = 803;

// Sections of a bill (letter kTbLvBgLetter).
class TTbLvBg : public TLvBgBeschrTable<TLvBgRecord, kLvBgKeys, kLvBgOldestVersion> {
public:
    using TLvBgBeschrTable::TLvBgBeschrTable;
    const char* ClassName() override { return "TTbLvBg"; }
    TStdTbCore* CreateInstance(IStdDB* aDb, char aTyp, std::int32_t aDbLen, std::int32_t aTbLen) override
    {
        return new TTbLvBg(aDb, aTyp, aDbLen, aTbLen);
    }

    // Reads the section aFilterKey selects on aIndex; its description goes (DeleteAllBeschr on
    // the key of IDBeschr: nothing for a null one), then the section through the base delete,
    // whose result is returned.
    bool DeleteRec(char aIndex, const string255& aFilterKey) override;

    // The Id against the predecessor's and the first part's checks; results stored back.
    void DoValidateRecord(IDataCheck* DataCheck, IAvaRecord* AAvaRecord, IAvaRecord* AAvaRecordPred) override;

protected:
    ~TTbLvBg() override = default;
};

extern const TStdTBClassInfo kTTbLvBgClass;

// Deletes every section aFilterKey selects on aIndex in the process-wide bill database. True
// unless a delete failed or the database is not open; an empty or fill-led key deletes nothing
// (true).
bool DeleteAllLvBg(char aIndex, const string255& aFilterKey);

}  // namespace kw
