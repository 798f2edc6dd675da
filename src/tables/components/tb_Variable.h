// The variables of the quantity determination: named values owned by a locality, component,
// partial quantity, partial service or bill partial quantity; their keys, defaults, upgrade and
// the delete cascades the owners call. Table objects and cascade routines are used by one
// thread; the routines reach the process-wide databases (GlobalDbTovan, GlobalDbTovanKat).
#pragma once

#include <cstdint>

#include "QUtils.h"
#include "RecordKeys.h"
#include "RecordLayout.h"
#include "core/LayoutTable.h"
#include "kw_com.h"

namespace kw {

inline constexpr char kTbVariableLetter = 'E';
// The record interface the integrity checks expect of a variable's record objects.
inline constexpr GUID kIAvaVariableRecordGuid = MakeGuid("{422C0BD6-633B-4C0A-84EF-2191E7BF7307}");

#define KW_TVARIABLE_FIELDS(F)                                        \
    F(0, Header, 0, 0, TDbRecordHeader)                               \
    F(48, Id, DK_L_NULL, 0, le<std::int32_t>)                         \
    F(52, IdBezug, DK_L_NULL, 0, le<std::int32_t>)                    \
    F(56, KzBezug, DK_FILL_CHAR, 0, char)                             \
    F(57, Typ, ' ', 0, char)                                          \
    F(58, Name, "", 0, ShortString<20>)                               \
    F(79, Wert, 0.0, 0, le<double>)                                   \
    F(87, KzIntern1, 0, 0, std::uint8_t)                              \
    F(88, KzIntern2, 0, 0, std::uint8_t)                              \
    F(89, KzIntern3, 0, 0, std::uint8_t)                              \
    F(90, Reserve1, 0, 0, ByteArray<6>)                               \
    F(96, IdDrawing, DK_I_NULL, 0, le<std::int16_t>)                  \
    F(98, IdEntity, DK_L_NULL, 0, le<std::int32_t>)                   \
    F(102, Nr, DK_I_NULL - 1, 0, le<std::int16_t>)                    \
    F(104, NrIntern, DK_I_NULL, 0, le<std::int16_t>)                  \
    F(106, IdIntern, DK_L_NULL, 0, le<std::int32_t>)
KW_RECORD(TVariableRecord, 110, KW_TVARIABLE_FIELDS);

inline constexpr auto kVariableKeys = MakeRecordKeys<TVariableRecord>(
    KeyIndex('1', KeyNumber("Id", 11)),
    KeyIndex('2', KeyNumber("IdBezug", 11), KeyChar("KzBezug"), KeyChar("Typ")),
    KeyIndex('3', KeyNumber("IdBezug", 11), KeyChar("KzBezug"), KeyText("Name", 20), KeyNumber("IdEntity", 11),
             KeyNumber("IdDrawing", 6)),
    KeyIndex('4', KeyNumber("IdBezug", 11), KeyChar("KzBezug"), KeyNumber("Nr", 6)));
static_assert(kVariableKeys.LenIndex('2') == 13 && kVariableKeys.LenIndex('3') == 49 &&
              kVariableKeys.LenIndex('4') == 18);

// Stored versions before this one have layouts the upgrade cannot place: refused.
inline constexpr std::int32_t kVariableOldestVersion = 775;
// The version that added IdIntern.
inline constexpr std::int32_t kVariableIdInternVersion = 807;
// The first command-line parameter that makes the upgrade clean variable names.
inline constexpr char kVariableNameCleanParam[] = "ZXQWBSP";

// Variables (letter 'E').
class TTbVariable : public TLayoutTable<TVariableRecord, kVariableKeys> {
public:
    using TLayoutTable::TLayoutTable;
    const char* ClassName() override { return "TTbVariable"; }
    TStdTbCore* CreateInstance(IStdDB* aDb, char aTyp, std::int32_t aDbLen, std::int32_t aTbLen) override
    {
        return new TTbVariable(aDb, aTyp, aDbLen, aTbLen);
    }
    // Index '3': the name through the module's key text rule (20 characters), then the CAD
    // entity and drawing (a null drawing is fill characters, as every null key part).
    string255 KeyString(char aIndex) override;
    // A new Id on index '1' (the base's numbering); any other index keeps aKey.
    string255 GetNewKey(void* aDaten, char aIndex, const string255& aKey) override;
    bool ValidateRecordBeforeUpdate(void*) override { return true; }
    // Under the database's write lock over the whole cascade (released on every path): the
    // variable's texts, its area data, then the record through the base delete, whose result
    // is returned; the steps' own results are ignored.
    bool DeleteRec(char aIndex, const string255& aFilterKey) override;
    // The catalogue variable (GlobalDbTovanKat) the same way: its texts, then the record.
    bool DeleteKatRec(char aIndex, const string255& aFilterKey);
    // Records before kVariableOldestVersion (or of another stored length) are refused; with the
    // first command-line parameter exactly kVariableNameCleanParam the name loses '%' (to '$')
    // and its umlauts (CP1252 bytes folded to the plain vowel).
    bool Convert(std::int32_t aVersion) override;
    using TStdTbCore::Convert;
    // The inherited header conversion; below kVariableIdInternVersion IdIntern is set to null.
    bool ConvertRecord(std::int32_t aVersion, IRcrdHeader* AOld, IRcrdHeader* ANew) override;

    // The Id, the owner by its kind (a reference that does not fit the kind is cleared with a
    // note), the type code and the CAD identity; results stored back.
    void DoValidateRecord(IDataCheck* DataCheck, IAvaRecord* AAvaRecord, IAvaRecord* AAvaRecordPred) override;

protected:
    ~TTbVariable() override = default;
};

extern const TStdTBClassInfo kTTbVariableClass;

// Folds a stored variable name (CP1252 bytes) as the upgrade cleans it: '%' to '$', Ä Ö Ü ä ö ü
// to A O U a o u; other bytes stay.
void CleanVariableName(ShortString<20>& aName);

// The cascade routines: true unless a delete failed; an empty key or one starting with the fill
// character deletes nothing and gives true. The catalogue form deletes through DeleteKatRec.
bool DeleteAllVariable(char aIndex, const string255& aFilterKey);
bool DeleteAllKatVariable(char aIndex, const string255& aFilterKey);

}  // namespace kw
