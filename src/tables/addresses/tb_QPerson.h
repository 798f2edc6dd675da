// The persons of the address book's branches (database kind dfQOffice): the record, its keys
// (digits of the magnitude, as the system writes them), the identity GUID given on the first
// write, the comparison that decides whether an update writes, the upgrade of old stored records
// and the integrity check. Table objects are used by one thread.
#pragma once

#include <cstdint>

#include "QTypen.h"
#include "QUtils.h"
#include "RecordKeys.h"
#include "RecordLayout.h"
#include "core/LayoutTable.h"
#include "kw_com.h"

namespace kw {

inline constexpr char kTbQPersonLetter = 'C';
// The record interface of a person (ours: none was given).
inline constexpr GUID kIAvaQPersonRecordGuid = MakeGuid("{EB7B918E-10E7-4C8F-97FB-3550BBC9A456}");
// A new person belongs to no branch yet.
inline constexpr std::int32_t kQPersonNoBranch = DK_L_NULL - 1;

#define KW_TQPERSON_FIELDS(F)                                          \
    F(0, Header, 0, 0, TDbRecordHeader)                                \
    F(48, Id, DK_L_NULL, 0, le<std::int32_t>)                          \
    F(52, SortNr, 64000, 0, le<std::int32_t>)                          \
    F(56, Text1, "", 0, ShortString<40>)                               \
    F(97, Text2, "", 0, ShortString<40>)                               \
    F(138, Text3, "", 0, ShortString<40>)                              \
    F(179, Zahl1, -1, 0, le<std::int32_t>)                             \
    F(183, QGeschaeftsstelle_ID, kQPersonNoBranch, 0, le<std::int32_t>) \
    F(187, Text4, "", 0, ShortString<40>)                              \
    F(228, Text5, "", 0, ShortString<40>)                              \
    F(269, Guid, 0, 0, LeGuid)                                         \
    F(285, Guid2, 0, 0, LeGuid)                                        \
    F(301, Reserve1, 0, 0, ByteArray<3>)
KW_RECORD(TQPersonRecord, 304, KW_TQPERSON_FIELDS);

// '1': the Id; '2': the branch. Both written by TTbQPerson::KeyString; the list gives their
// lengths and decoding.
inline constexpr auto kQPersonKeys = MakeRecordKeys<TQPersonRecord>(
    KeyIndex('1', KeyNumber("Id", 11)),
    KeyIndex('2', KeyNumber("QGeschaeftsstelle_ID", 11)));
static_assert(kQPersonKeys.LenIndex('1') == 11 && kQPersonKeys.LenIndex('2') == 11);

// Lengths of the stored legacy record (5-byte header): before Text5, before the GUID area, and
// whole.
inline constexpr std::int32_t kQPersonLegacy758 = 185;
inline constexpr std::int32_t kQPersonLegacy805 = 226;
inline constexpr std::int32_t kQPersonLegacyFull = 261;

// Persons (letter kTbQPersonLetter).
class TTbQPerson : public TLayoutTable<TQPersonRecord, kQPersonKeys> {
public:
    using TLayoutTable::TLayoutTable;
    const char* ClassName() override { return "TTbQPerson"; }
    TStdTbCore* CreateInstance(IStdDB* aDb, char aTyp, std::int32_t aDbLen, std::int32_t aTbLen) override
    {
        return new TTbQPerson(aDb, aTyp, aDbLen, aTbLen);
    }

    // '1' and '2': the Id or the branch as 11 digits of its magnitude (fill characters for the
    // null value); "" for another index.
    string255 KeyString(char aIndex) override;
    // An empty Guid gets a new one; then the base check, whose answer is returned.
    bool ValidateRecordBeforeUpdate(void* aDaten) override;
    // Equal when every field but Reserve1 is (texts by length and characters); records shorter
    // than the layout compare as the base compares them.
    bool IsEqualRecord(const void* A, const void* B) override;
    // The upgrade of the record in the buffer, stored in its legacy form: below 759 from 185
    // bytes by Text5 (cleared); below 806 from 226 bytes to the whole 261 with a new Guid, an
    // empty Guid2 and Reserve1 cleared. A record longer than 226 bytes there fails the assertion
    // "invalid record length"; that and any other length a step does not expect is refused
    // (RefuseRecordVersion), the buffer left as it was. True otherwise.
    bool Convert(std::int32_t aVersion) override;
    using TStdTbCore::Convert;
    // The Id against the predecessor's; the branch reference.
    void DoValidateRecord(IDataCheck* DataCheck, IAvaRecord* AAvaRecord, IAvaRecord* AAvaRecordPred) override;

protected:
    ~TTbQPerson() override = default;
};

extern const TStdTBClassInfo kTTbQPersonClass;

}  // namespace kw
