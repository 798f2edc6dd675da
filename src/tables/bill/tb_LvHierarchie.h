// The hierarchy entries of a bill of quantities in the bill database: one record per entry,
// keyed by the bill's Id and the entry's number; the delete of an entry with its short texts,
// the delete of every entry of a bill (part of the bill's delete) and the upgrade of records
// stored before version 802. A table object is used by one thread.
#pragma once

#include <cstdint>

#include "core/LayoutTable.h"

namespace kw {

// The record interface of a hierarchy entry.
inline constexpr GUID kIAvaLvHierarchieRecordGuid = MakeGuid("{D4FEF13C-A9FD-483F-8552-A7F2C469CCDF}");

#define KW_TLVHIERARCHIE_FIELDS(F)                        \
    F(0, Header, 0, 0, TDbRecordHeader)                   \
    F(48, IdLv, DK_L_NULL, 0, le<std::int32_t>)           \
    F(52, HierarchieNr, DK_L_NULL, 0, le<std::int32_t>)   \
    F(56, Reserve1, 0, 0, ByteArray<51>)                  \
    F(107, HierarchieFlag, 1, 0, ByteBool)                \
    F(108, HierarchieWert, 0, 0, std::uint8_t)            \
    F(109, Reserve2, 0, 0, ByteArray<3>)
KW_RECORD(TLvHierarchieRecord, 112, KW_TLVHIERARCHIE_FIELDS);

// Index '1': the bill's Id, the entry's number.
inline constexpr auto kLvHierarchieKeys = MakeRecordKeys<TLvHierarchieRecord>(
    KeyIndex('1', KeyNumber("IdLv", 11), KeyNumber("HierarchieNr", 11)));
static_assert(kLvHierarchieKeys.LenIndex('1') == 22 && kLvHierarchieKeys.MaxIndex() == '1');

inline constexpr char kTbLvHierarchieLetter = 'B';
inline constexpr std::int32_t kTbLvHierarchieRecLen = 112;
// The kind of an entry's short texts in the texts table.
inline constexpr char kLvHierarchieTextKind = 'H';
// An entry number whose low 16 bits are this is written as fill characters in the text key.
inline constexpr std::uint16_t kLvHierarchieNoTextNr = 0xFFFF;
// Records stored before this version may be the short legacy form without the flag bytes.
inline constexpr std::int32_t kLvHierarchieFlagVersion = 802;
// The legacy record (5-byte header) before and after it gained the flag bytes.
inline constexpr std::int32_t kLvHierarchieLegacyShortLen = 68;
inline constexpr std::int32_t kLvHierarchieLegacyLen = 69;

class TTbLvHierarchie : public TLayoutTable<TLvHierarchieRecord, kLvHierarchieKeys> {
public:
    using TLayoutTable::TLayoutTable;
    TStdTbCore* CreateInstance(IStdDB* aDb, char aTableTyp, std::int32_t VariantRecordSize,
                               std::int32_t StaticRecordSize) override
    {
        return new TTbLvHierarchie(aDb, aTableTyp, VariantRecordSize, StaticRecordSize);
    }
    const char* ClassName() override { return "TTbLvHierarchie"; }

    // The key handed in: the table gives no keys of its own.
    string255 GetNewKey(void* aDaten, char aIndex, const string255& aKey) override;
    // Accepts every record unchanged.
    bool ValidateRecordBeforeUpdate(void*) override { return true; }
    // Reads the entry; when it is found, deletes its short texts (kind kLvHierarchieTextKind,
    // keyed by the bill, the entry's number in 6 digits and the active project's language in
    // 6 digits; none without a number, see kLvHierarchieNoTextNr). Then the entry through the
    // base delete, whose result is returned; the text step never changes it.
    bool DeleteRec(char aIndex, const string255& aFilterKey) override;
    // Stored versions below the database's and below kLvHierarchieFlagVersion: a legacy record
    // of at most kLvHierarchieLegacyShortLen bytes grows to kLvHierarchieLegacyLen with the flag
    // set and the value and the reserve zero. Always true.
    bool Convert(std::int32_t aVersion) override;
    using TStdTbCore::Convert;
    // The bill the entry names, unless IdLv marks one of the special entries (DK_L_NULL - 1 to
    // DK_L_NULL - 3); the checker's answer is stored back.
    void DoValidateRecord(IDataCheck* DataCheck, IAvaRecord* AAvaRecord, IAvaRecord* AAvaRecordPred) override;

    // The key prefix of an entry's short texts in the texts table for language aSprache;
    // "" when the number has no text key (its low 16 bits are kLvHierarchieNoTextNr).
    static string255 TextKey(std::int32_t IdLv, std::int32_t HierarchieNr, std::int16_t aSprache);

protected:
    ~TTbLvHierarchie() override = default;
};

extern const TStdTBClassInfo kTTbLvHierarchieClass;

// Deletes every hierarchy entry whose key on aIndex begins with aKey in the process-wide bill
// database, each through the entry's own delete (nothing for an empty or fill-led key). False
// when a delete failed or the database is not open; the remaining entries then stay.
bool DeleteAllLvHierarchie(char aIndex, const string255& aKey);

}  // namespace kw
