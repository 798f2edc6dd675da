// The reference embedding program's tables behind the exchange lookups: catalogue definitions
// ('D' in a catalogue database), their short texts ('S' in a texts database), the catalogue
// mapping of a project folder ('I' in the kind of GlobalDbCtlgMapping, a cross-database data
// base) and the unit-price component labels ('K' in a bill database). Each on the record-layout
// mechanism, stored under the key it is given. Table objects are used by one thread.
#pragma once

#include <cstdint>

#include "LayoutTable.h"
#include "QTypen.h"
#include "RecordKeys.h"
#include "RecordLayout.h"
#include "gaeb/c_AvaDBBroker.h"

namespace kw {

KW_RECORD_LAYOUT_OF(TCtlgDefinition, 424, KW_TCTLGDEFINITION_FIELDS);
KW_RECORD_LAYOUT_OF(TShortText, 311, KW_TSHORTTEXT_FIELDS);

// A catalogue-mapping record: the column (56) and the definition id (57, unaligned) are what the
// catalogue mapping reads; the rest is ours.
#define KW_TCTLGMAPPINGRECORD_FIELDS(F)                       \
    F(0, Header, 0, 0, TDbRecordHeader)                       \
    F(48, Id, DK_L_NULL, 0, le<std::int32_t>)                 \
    F(52, Sort, 0, 0, le<std::int32_t>)                       \
    F(56, Column, 0, 0, TIntCtlgColumnType)                   \
    F(57, IdCtlgDefinition, DK_L_NULL, 0, le<std::int32_t>)   \
    F(61, Reserve1, 0, 0, ByteArray<3>)
KW_RECORD(TCtlgMappingRecord, 64, KW_TCTLGMAPPINGRECORD_FIELDS);

inline constexpr auto kCtlgDefinitionKeys = MakeRecordKeys<TCtlgDefinition>(KeyIndex('1', KeyNumber("ID", 11)));
inline constexpr auto kShortTextKeys = MakeRecordKeys<TShortText>(
    KeyIndex('1', KeyNumber("IdRef", 11), KeyNumber("RefType", 1), KeyNumber("IdLang", 6)));
// '3' finds the first record of a column: an initial Id is fill characters, so a key built from
// an initial record with only the column set ends after the column. '2' lists the mapping
// records of a definition.
inline constexpr auto kCtlgMappingKeys = MakeRecordKeys<TCtlgMappingRecord>(
    KeyIndex('1', KeyNumber("Id", 11)),
    KeyIndex('2', KeyNumber("IdCtlgDefinition", 11), KeyNumber("Id", 11)),
    KeyIndex('3', KeyNumber("Column", 3), KeyNumber("Id", 11)));
static_assert(kShortTextKeys.LenIndex('1') == 18 && kCtlgMappingKeys.LenIndex('3') == 14);

// The table letters, each unused by the other tables of its database kind.
inline constexpr char kCtlgDefinitionLetter = 'D';  // catalogue database (dfKat)
inline constexpr char kShortTextLetter = 'S';       // texts database (dfTexte)
inline constexpr char kUpCompLabelLetter = 'K';     // bill database (dfLV)
// The catalogue mapping's letter is the one the value mapper asks for (kCtlgMappingLetter).

// A stand-in table of record R and key table Keys: records are written under the key the
// caller gives (the base would number index '1' by its first 11 characters).
template <class R, const auto& Keys>
class TReferenceGaebTable : public TLayoutTable<R, Keys> {
public:
    TReferenceGaebTable(IStdDB* aDb, char aTableTyp, std::int32_t aDbReclen, std::int32_t aTbReclen)
        : TLayoutTable<R, Keys>(aDb, aTableTyp, aDbReclen, aTbReclen)
    {
    }
    string255 GetNewKey(void*, char, const string255& aKey) override { return aKey; }

protected:
    ~TReferenceGaebTable() override = default;
};

#define KW_REFERENCE_GAEB_TABLE_(Name, Record, Keys)                                                 \
    class Name : public TReferenceGaebTable<Record, Keys> {                                          \
    public:                                                                                          \
        using TReferenceGaebTable::TReferenceGaebTable;                                              \
        TStdTbCore* CreateInstance(IStdDB* aDb, char aTableTyp, std::int32_t VariantRecordSize,      \
                                   std::int32_t StaticRecordSize) override                           \
        {                                                                                            \
            return new Name(aDb, aTableTyp, VariantRecordSize, StaticRecordSize);                   \
        }                                                                                            \
        const char* ClassName() override { return #Name; }                                           \
                                                                                                     \
    protected:                                                                                       \
        ~Name() override = default;                                                                  \
    };
KW_REFERENCE_GAEB_TABLE_(TTbCtlgDefinition, TCtlgDefinition, kCtlgDefinitionKeys)
KW_REFERENCE_GAEB_TABLE_(TTbShortText, TShortText, kShortTextKeys)
KW_REFERENCE_GAEB_TABLE_(TTbCtlgMapping, TCtlgMappingRecord, kCtlgMappingKeys)
KW_REFERENCE_GAEB_TABLE_(TTbUpCompLabel, TUpCompLabelRecord, kUpCompLabelKeys)
#undef KW_REFERENCE_GAEB_TABLE_

extern const TStdTBClassInfo kTTbCtlgDefinitionClass;
extern const TStdTBClassInfo kTTbShortTextClass;
extern const TStdTBClassInfo kTTbCtlgMappingClass;
extern const TStdTBClassInfo kTTbUpCompLabelClass;

}  // namespace kw
