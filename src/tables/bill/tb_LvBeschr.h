// The positions of a bill of quantities in the bill database: the record (the first part both
// positions and sections share, then the position's own part), its Id key, the delete of a
// position with what belongs to it, the delete of every position a key selects (the structure
// table's delete calls it) and the integrity checks. A table object is used by one thread; the
// cascade reaches the process-wide databases (GlobalDbLV, GlobalDbLvEx, GlobalDbTexte).
#pragma once

#include <cstdint>

#include "RecordKeys.h"
#include "RecordLayout.h"
#include "bill/LvBgBeschrParts.h"

namespace kw {

// The record interface of a position.
inline constexpr GUID kIAvaLVBeschrRecordGuid = MakeGuid("{3D307D7C-4FFF-4D9F-A61C-177F89BF5229}");

inline constexpr char kTbLvBeschrLetter = 'E';

// The position's own part, t_LvBeschr2 (bytes 824 to 999).
#define KW_T_LVBESCHR2_FIELDS(F)                                            \
    F(824, Flags2, 0, 0, ByteArray<6>)                                      \
    F(830, ZuschArt, ' ', 0, char)                                          \
    F(831, IdBezug, DK_L_NULL, 0, le<std::int32_t>)                         \
    F(835, Werte4, 0, 0, ByteArray<24>)                                     \
    F(859, Betrag7, 0.0, KW_LVBGBESCHR_AMOUNT_, t_WaeBetrag)                \
    F(869, Betrag8, 0.0, KW_LVBGBESCHR_AMOUNT_, t_WaeBetrag)                \
    F(879, Betrag9, 0.0, KW_LVBGBESCHR_AMOUNT_, t_WaeBetrag)                \
    F(889, Betrag10, 0.0, KW_LVBGBESCHR_AMOUNT_, t_WaeBetrag)               \
    F(899, Betrag11, 0.0, KW_LVBGBESCHR_AMOUNT_, t_WaeBetrag)               \
    F(909, Betrag12, 0.0, KW_LVBGBESCHR_AMOUNT_, t_WaeBetrag)               \
    F(919, Betrag13, 0.0, KW_LVBGBESCHR_AMOUNT_, t_WaeBetrag)               \
    F(929, Betrag14, 0.0, KW_LVBGBESCHR_AMOUNT_, t_WaeBetrag)               \
    F(939, Betrag15, 0.0, KW_LVBGBESCHR_AMOUNT_, t_WaeBetrag)               \
    F(949, Betrag16, 0.0, KW_LVBGBESCHR_AMOUNT_, t_WaeBetrag)               \
    F(959, Flag3, 0, 0, std::uint8_t)                                       \
    F(960, Betrag17, 0.0, KW_LVBGBESCHR_AMOUNT_, t_WaeBetrag)               \
    F(970, Wert6, 0.0, 0, le<double>)                                       \
    F(978, Faktor, 1.0, 0, le<double>)                                      \
    F(986, Reserve, 0, 0, ByteArray<14>)

#define KW_TLVBESCHR_FIELDS(F)                                              \
    F(0, Header, 0, 0, TDbRecordHeader)                                     \
    KW_T_LVBGBESCHR1_FIELDS_FROM(F, 0)                                      \
    KW_T_LVBESCHR2_FIELDS(F)
KW_RECORD(TLvBeschrRecord, 1000, KW_TLVBESCHR_FIELDS);

inline constexpr auto kLvBeschrKeys = MakeRecordKeys<TLvBeschrRecord>(KeyIndex('1', KeyNumber("Id", 11)));
static_assert(kLvBeschrKeys.LenIndex('1') == 11 && kLvBeschrKeys.MaxIndex() == '1');

// The oldest stored version converted. The steps before it cannot be rebuilt byte by byte: the
// step to 802 grows 387 bytes by an amount and 13 bytes to 412, not to the 413 it states, and
// places a 10-byte amount into a 12-byte gap; where the step to 803 puts the widened texts is not
// known. Older records are refused, and the conversion keeps the source.
inline constexpr std::int32_t kLvBeschrOldestVersion = 803;

class TTbLvBeschr : public TLvBgBeschrTable<TLvBeschrRecord, kLvBeschrKeys, kLvBeschrOldestVersion> {
public:
    using TLvBgBeschrTable::TLvBgBeschrTable;
    const char* ClassName() override { return "TTbLvBeschr"; }
    TStdTbCore* CreateInstance(IStdDB* aDb, char aTyp, std::int32_t aDbLen, std::int32_t aTbLen) override
    {
        return new TTbLvBeschr(aDb, aTyp, aDbLen, aTbLen);
    }

    // DeleteRecEx with the description.
    bool DeleteRec(char aIndex, const string255& aFilterKey) override;
    // Reads the position aFilterKey selects on aIndex. Only when that found it with a
    // description (IDBeschr neither 0 nor null): with AWithBeschr the description (with its
    // cascade), then its measurements (each with its own cascade) go, its partial quantities, its
    // formula lines ('L', 'V') and its markups, and the steps of the tables built later keyed by
    // the position's Id. Then the position
    // through the base delete, whose result is returned; a failed step does not stop it. A
    // position without a description goes without any cascade.
    bool DeleteRecEx(char aIndex, const string255& aFilterKey, bool AWithBeschr);

    // The Id against the predecessor's, the first part's checks, then the surcharge kind and the
    // related description; results stored back.
    void DoValidateRecord(IDataCheck* DataCheck, IAvaRecord* AAvaRecord, IAvaRecord* AAvaRecordPred) override;

protected:
    ~TTbLvBeschr() override = default;
};

extern const TStdTBClassInfo kTTbLvBeschrClass;

// Deletes every position aFilterKey selects on aIndex in the process-wide bill database, each
// through its cascade. True unless a delete failed or the database is not open; an empty or
// fill-led key deletes nothing (true).
bool DeleteAllLvBeschr(char aIndex, const string255& aFilterKey);

}  // namespace kw
