// The postal addresses of the address book (database kind dfQOffice), one per owner (a branch or
// a person) and address type: the record, its key, the comparison that decides whether an update
// writes and the integrity check of the owner by its kind. Table objects are used by one thread.
#pragma once

#include <cstdint>

#include "QTypen.h"
#include "QUtils.h"
#include "RecordKeys.h"
#include "RecordLayout.h"
#include "core/LayoutTable.h"
#include "kw_com.h"

namespace kw {

inline constexpr char kTbQAnschriftLetter = 'D';
inline constexpr GUID kIAvaQAnschriftRecordGuid = MakeGuid("{4095596A-2796-4131-AB13-E25C072BC451}");
// The owner kinds of an address.
inline constexpr char kQAnschriftOfBranch = 'G';
inline constexpr char kQAnschriftOfPerson = 'P';

#define KW_TQANSCHRIFT_FIELDS(F)                       \
    F(0, Header, 0, 0, TDbRecordHeader)                \
    F(48, Typ_ID, DK_L_NULL, 0, le<std::int32_t>)      \
    F(52, Bezug_ID, DK_L_NULL, 0, le<std::int32_t>)    \
    F(56, Bezug_Kz, DK_FILL_CHAR, 0, char)             \
    F(57, Text1, "", 0, ShortString<20>)               \
    F(78, Guid, 0, 0, LeGuid)                          \
    F(94, Reserve1, 0, 0, ByteArray<5>)                \
    F(99, Text2, "", 0, ShortString<4>)                \
    F(104, Text3, "", 0, ShortString<20>)              \
    F(125, Text4, "", 0, ShortString<40>)              \
    F(166, Text5, "", 0, ShortString<40>)              \
    F(207, Text6, "", 0, ShortString<12>)              \
    F(220, Land, "D", 0, ShortString<3>)               \
    F(224, Reserve2, 0, 0, std::uint8_t)               \
    F(225, Text7, "", 0, ShortString<46>)
KW_RECORD(TQAnschriftRecord, 272, KW_TQANSCHRIFT_FIELDS);

// '1': the owner's kind, the owner, the address type.
inline constexpr auto kQAnschriftKeys = MakeRecordKeys<TQAnschriftRecord>(
    KeyIndex('1', KeyChar("Bezug_Kz"), KeyNumber("Bezug_ID", 11), KeyNumber("Typ_ID", 11)));
static_assert(kQAnschriftKeys.LenIndex('1') == 23);

// Addresses (letter kTbQAnschriftLetter).
class TTbQAnschrift : public TLayoutTable<TQAnschriftRecord, kQAnschriftKeys> {
public:
    using TLayoutTable::TLayoutTable;
    const char* ClassName() override { return "TTbQAnschrift"; }
    TStdTbCore* CreateInstance(IStdDB* aDb, char aTyp, std::int32_t aDbLen, std::int32_t aTbLen) override
    {
        return new TTbQAnschrift(aDb, aTyp, aDbLen, aTbLen);
    }

    // Keyed by its owner and type: the key given.
    string255 GetNewKey(void*, char, const string255& aKey) override { return aKey; }
    bool ValidateRecordBeforeUpdate(void*) override { return true; }
    // Equal when the owner, its kind, the type, the seven texts, Land and Guid are (texts by
    // length and characters); the reserves do not count. Records shorter than the layout compare
    // as the base compares them.
    bool IsEqualRecord(const void* A, const void* B) override;
    // Nothing to upgrade.
    bool Convert(std::int32_t) override { return true; }
    using TStdTbCore::Convert;
    // The address type; the owner's kind and, by it, the owner (a branch or a person; another kind
    // loses its owner); a missing owner is reported.
    void DoValidateRecord(IDataCheck* DataCheck, IAvaRecord* AAvaRecord, IAvaRecord* AAvaRecordPred) override;

protected:
    ~TTbQAnschrift() override = default;
};

extern const TStdTBClassInfo kTTbQAnschriftClass;

}  // namespace kw
