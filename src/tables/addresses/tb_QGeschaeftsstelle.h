// The branch offices of the address book's companies (database kind dfQOffice): the record, its
// keys, the identity GUID given on creation and on the first write, the comparison that decides
// whether an update writes, the upgrade of old stored records and the integrity check. Table
// objects are used by one thread; the upgrade flag may be read from any thread.
#pragma once

#include <cstdint>

#include "QTypen.h"
#include "QUtils.h"
#include "RecordKeys.h"
#include "RecordLayout.h"
#include "core/LayoutTable.h"
#include "kw_com.h"

namespace kw {

inline constexpr char kTbQGeschaeftsstelleLetter = 'B';
// The record interface of a branch (ours: none was given).
inline constexpr GUID kIAvaQGeschaeftsstelleRecordGuid = MakeGuid("{28C49C6D-1B08-47CF-8CC9-50AE343ED0A0}");
// The position a new branch takes among its company's branches.
inline constexpr std::int32_t kQGeschaeftsstelleSortNr = 64000;

#define KW_TQGESCHAEFTSSTELLE_FIELDS(F)                          \
    F(0, Header, 0, 0, TDbRecordHeader)                          \
    F(48, Id, DK_L_NULL, 0, le<std::int32_t>)                    \
    F(52, SortNr, kQGeschaeftsstelleSortNr, 0, le<std::int32_t>) \
    F(56, Text1, "", 0, ShortString<40>)                         \
    F(97, Firma_ID, DK_L_NULL, 0, le<std::int32_t>)              \
    F(101, Kz, 0, 0, std::array<std::uint8_t, 10>)               \
    F(111, Text2, "", 0, ShortString<255>)                       \
    F(367, Text3, "", 0, ShortString<40>)                        \
    F(408, Guid, 0, 0, LeGuid)                                   \
    F(424, Guid2, 0, 0, LeGuid)                                  \
    F(440, Reserve1, 0, 0, ByteArray<104>)
KW_RECORD(TQGeschaeftsstelleRecord, 544, KW_TQGESCHAEFTSSTELLE_FIELDS);

// '1': the Id; '2': the company, then the sort position (11 digits each).
inline constexpr auto kQGeschaeftsstelleKeys = MakeRecordKeys<TQGeschaeftsstelleRecord>(
    KeyIndex('1', KeyNumber("Id", 11)),
    KeyIndex('2', KeyNumber("Firma_ID", 11), KeyNumber("SortNr", 11)));
static_assert(kQGeschaeftsstelleKeys.LenIndex('1') == 11 && kQGeschaeftsstelleKeys.LenIndex('2') == 22);

// Lengths of the stored legacy record (5-byte header): before Text3, before the GUID area, and
// whole.
inline constexpr std::int32_t kQGeschaeftsstelleLegacy758 = 324;
inline constexpr std::int32_t kQGeschaeftsstelleLegacy759 = 365;
inline constexpr std::int32_t kQGeschaeftsstelleLegacyFull = 501;

// Branch offices (letter kTbQGeschaeftsstelleLetter).
class TTbQGeschaeftsstelle : public TLayoutTable<TQGeschaeftsstelleRecord, kQGeschaeftsstelleKeys> {
public:
    using TLayoutTable::TLayoutTable;
    const char* ClassName() override { return "TTbQGeschaeftsstelle"; }
    TStdTbCore* CreateInstance(IStdDB* aDb, char aTyp, std::int32_t aDbLen, std::int32_t aTbLen) override
    {
        return new TTbQGeschaeftsstelle(aDb, aTyp, aDbLen, aTbLen);
    }

    // The field list's values and a new Guid.
    void InitRecord(void* aDaten) override { InitRecordOf(aDaten, TbRecLen()); }
    static void InitRecordOf(void* aDaten, std::int32_t aSize);
    // An empty Guid gets a new one; then the base check, whose answer is returned.
    bool ValidateRecordBeforeUpdate(void* aDaten) override;
    // Equal when every field but Reserve1 is (texts by length and characters); records shorter
    // than the layout compare as the base compares them.
    bool IsEqualRecord(const void* A, const void* B) override;
    // The upgrade of the record in the buffer, stored in its legacy form: below 759 from 324 bytes
    // by Text3 (cleared); below 760 from 365 bytes to the whole 501 (the GUID area and Reserve1
    // cleared) with GlobalQGeschaeftsstelleUpgraded set; below 806 a record of 365 to 501 bytes
    // reaches 501 with a new Guid, an empty Guid2 and Reserve1 cleared. A record longer than 501
    // bytes fails the assertion "invalid record length"; that and any other length a step does
    // not expect is refused (RefuseRecordVersion), the buffer left as it was. True otherwise.
    bool Convert(std::int32_t aVersion) override;
    using TStdTbCore::Convert;
    // The Id against the predecessor's; the company reference.
    void DoValidateRecord(IDataCheck* DataCheck, IAvaRecord* AAvaRecord, IAvaRecord* AAvaRecordPred) override;

protected:
    ~TTbQGeschaeftsstelle() override = default;
};

extern const TStdTBClassInfo kTTbQGeschaeftsstelleClass;

// Set once a branch record from before version 760 was upgraded (its GUID area added); nothing
// in the library reads it, the embedding program may. Stays set until reset (tests).
bool GlobalQGeschaeftsstelleUpgraded();
void ResetGlobalQGeschaeftsstelleUpgraded();

}  // namespace kw
