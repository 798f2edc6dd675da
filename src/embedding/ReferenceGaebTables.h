// The reference embedding program's tables behind the exchange lookups: catalogue definitions
// ('D' in a catalogue database), their short texts ('S' in a texts database), the catalogue
// mapping of a project folder ('I' in the kind of GlobalDbCtlgMapping, a cross-database data
// base) and the unit-price component labels ('K' in a bill database). Each on the record-layout
// mechanism, stored under the key it is given. Table objects are used by one thread.
#pragma once

#include <cstdint>

#include "QTypen.h"
#include "RecordKeys.h"
#include "RecordLayout.h"
#include "core/LayoutTable.h"
#include "gaeb/c_AvaDBBroker.h"

namespace kw {

// The descriptors of the two records of the lookup (declared with their fields in QTypen.h):
// names, offsets and lengths are checked against them.
#define KW_TCTLGDEFINITION_FIELDS(F)                     \
    F(0, Header, 0, 0, TDbRecordHeader)                  \
    F(48, ID, DK_L_NULL, 0, le<std::int32_t>)            \
    F(52, Sort, 0, 0, le<std::int32_t>)                  \
    F(56, CtlgID, "", 0, string100)                      \
    F(157, CtlgType, 0, 0, TExtCtlgType)                 \
    F(158, CtlgNameID, DK_L_NULL, 0, le<std::int32_t>)   \
    F(162, Link, "", 0, string255)                       \
    F(418, SizePadding, 0, 0, ByteArray<6>)
KW_RECORD_LAYOUT_OF(TCtlgDefinition, 424, KW_TCTLGDEFINITION_FIELDS);
#define KW_TSHORTTEXT_FIELDS(F)                          \
    F(0, Header, 0, 0, TDbRecordHeader)                  \
    F(48, IdRef, DK_L_NULL, 0, le<std::int32_t>)         \
    F(52, RefType, 0, 0, TShortTextType)                 \
    F(53, IdLang, 0, 0, le<std::int16_t>)                \
    F(55, Text, "", 0, string255)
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

// The key parts on one-byte fields (the short text's RefType, the mapping's column) are written
// by the tables themselves (IntToKey of the byte); the key lists hold the rest.
inline constexpr auto kCtlgDefinitionKeys = MakeRecordKeys<TCtlgDefinition>(KeyIndex('1', KeyNumber("ID", 11)));
inline constexpr auto kShortTextIdKeys = MakeRecordKeys<TShortText>(KeyIndex('1', KeyNumber("IdRef", 11)));
inline constexpr auto kCtlgMappingKeys = MakeRecordKeys<TCtlgMappingRecord>(
    KeyIndex('1', KeyNumber("Id", 11)), KeyIndex('2', KeyNumber("IdCtlgDefinition", 11), KeyNumber("Id", 11)));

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

#define KW_REFERENCE_GAEB_TABLE_HEAD_(Name, Record, Keys)                                            \
    class Name : public TReferenceGaebTable<Record, Keys> {                                          \
    public:                                                                                          \
        using TReferenceGaebTable::TReferenceGaebTable;                                              \
        TStdTbCore* CreateInstance(IStdDB* aDb, char aTableTyp, std::int32_t VariantRecordSize,      \
                                   std::int32_t StaticRecordSize) override                           \
        {                                                                                            \
            return new Name(aDb, aTableTyp, VariantRecordSize, StaticRecordSize);                   \
        }                                                                                            \
        const char* ClassName() override { return #Name; }

#define KW_REFERENCE_GAEB_TABLE_TAIL_(Name) \
                                            \
    protected:                              \
        ~Name() override = default;         \
    };

KW_REFERENCE_GAEB_TABLE_HEAD_(TTbCtlgDefinition, TCtlgDefinition, kCtlgDefinitionKeys)
KW_REFERENCE_GAEB_TABLE_TAIL_(TTbCtlgDefinition)

// Index '1': IdRef (11 digits), RefType (1), IdLang (SmallIntToKey, 6).
KW_REFERENCE_GAEB_TABLE_HEAD_(TTbShortText, TShortText, kShortTextIdKeys)
    std::int32_t GetLenIndex(char aIndex) override;
    string255 KeyString(char aIndex) override;
    bool SetKeyFields(char aIndex, const string255& aKey) override;
    using TStdTbCore::SetKeyFields;
KW_REFERENCE_GAEB_TABLE_TAIL_(TTbShortText)

// Index '3': the column (3 digits), then Id: a record whose Id is the initial one (fill
// characters) gives the prefix of its column, so a read from an initial record with only the
// column set finds the column's first record. '1' Id, '2' definition and Id.
KW_REFERENCE_GAEB_TABLE_HEAD_(TTbCtlgMapping, TCtlgMappingRecord, kCtlgMappingKeys)
    char GetMaxIndex() override { return '3'; }
    std::int32_t GetLenIndex(char aIndex) override;
    string255 KeyString(char aIndex) override;
    bool SetKeyFields(char aIndex, const string255& aKey) override;
    using TStdTbCore::SetKeyFields;
KW_REFERENCE_GAEB_TABLE_TAIL_(TTbCtlgMapping)

KW_REFERENCE_GAEB_TABLE_HEAD_(TTbUpCompLabel, TUpCompLabelRecord, kUpCompLabelKeys)
KW_REFERENCE_GAEB_TABLE_TAIL_(TTbUpCompLabel)
#undef KW_REFERENCE_GAEB_TABLE_HEAD_
#undef KW_REFERENCE_GAEB_TABLE_TAIL_

extern const TStdTBClassInfo kTTbCtlgDefinitionClass;
extern const TStdTBClassInfo kTTbShortTextClass;
extern const TStdTBClassInfo kTTbCtlgMappingClass;
extern const TStdTBClassInfo kTTbUpCompLabelClass;

}  // namespace kw
