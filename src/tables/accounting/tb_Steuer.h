// The tax keys of the invoicing database (dfRv; letter and record length from the table
// registry): a two-character key, a name, a rate and its kind. Index '2' (key, then Id) is
// composed and read back, but the engine keeps only index '1' for this table. Table objects
// are used by one thread.
#pragma once

#include <cstdint>

#include "Interfaces.h"
#include "RecordKeys.h"
#include "RecordLayout.h"
#include "core/LayoutTable.h"

namespace kw {

// The record interface of a tax key (a GUID of our own).
inline constexpr GUID kIAvaSteuerRecordGuid = MakeGuid("{B0D78F74-A683-40A7-B276-9DFED5C2E1E0}");

#define KW_TSTEUER_FIELDS(F)                           \
    F(0, Header, 0, 0, TDbRecordHeader)                \
    F(48, Id, DK_L_NULL, 0, le<std::int32_t>)          \
    F(52, Schluessel, "", 0, ShortString<2>)           \
    F(55, Bezeichnung, "", 0, ShortString<70>)         \
    F(126, Wert, 0.0, 0, le<double>)                   \
    F(134, typ, ' ', 0, char)
KW_RECORD(TSteuerRecord, 135, KW_TSTEUER_FIELDS);

// The key takes one character more in the index than the field holds.
inline constexpr std::uint16_t kSteuerSchluesselKeyWidth = 3;
inline constexpr auto kSteuerKeys = MakeRecordKeys<TSteuerRecord>(
    KeyIndex('1', KeyNumber("Id", 11)),
    KeyIndex('2', KeyText("Schluessel", kSteuerSchluesselKeyWidth), KeyNumber("Id", 11)));
static_assert(kSteuerKeys.LenIndex('2') == 14);

// The kinds of typ, as the integrity check offers them.
inline constexpr char kSteuerTypCodes[] = "1=Mwst, 2=Vorsteuer";

class TTbSteuer : public TLayoutTable<TSteuerRecord, kSteuerKeys> {
public:
    using TLayoutTable::TLayoutTable;
    const char* ClassName() override { return "TTbSteuer"; }
    TStdTbCore* CreateInstance(IStdDB* aDb, char aTyp, std::int32_t aDbLen, std::int32_t aTbLen) override
    {
        return new TTbSteuer(aDb, aTyp, aDbLen, aTbLen);
    }

    // Only index '1' is stored: a higher one would change the key files of existing databases.
    char GetMaxIndex() override { return '1'; }
    // '2': the key through ModulFormatKeyText (kSteuerSchluesselKeyWidth characters, flag 0),
    // then the Id as 11 digits; the others from the key list. SetKeyFields reads the key back
    // cut to the field's 2 characters and the Id right after the text part.
    string255 KeyString(char aIndex) override;
    // The Id against the predecessor's; typ among kSteuerTypCodes (default ' ').
    void DoValidateRecord(IDataCheck* DataCheck, IAvaRecord* AAvaRecord, IAvaRecord* AAvaRecordPred) override;

protected:
    ~TTbSteuer() override = default;
};

extern const TStdTBClassInfo kTTbSteuerClass;

}  // namespace kw
