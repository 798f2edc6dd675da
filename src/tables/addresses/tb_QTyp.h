// The kinds of the address book (database kind dfQOffice): phone types, address types and
// company types, each a name under its kind code and Id. Letter and DB record length come from
// the table registry. A table object is used by one thread.
#pragma once

#include <cstdint>

#include "Interfaces.h"
#include "RecordKeys.h"
#include "RecordLayout.h"
#include "core/LayoutTable.h"

namespace kw {

// The record interface of a kind (a GUID of our own).
inline constexpr GUID kIAvaQTypRecordGuid = MakeGuid("{D2DC6948-FC29-4A23-A8E6-EEE1C65027E0}");
inline constexpr char kQTypKzCodes[] = "T=Telefontyp,A=Anschrifttyp,F=Firmatyp";

#define KW_TQTYP_FIELDS(F)                        \
    F(0, Header, 0, 0, TDbRecordHeader)           \
    F(48, Kz, DK_FILL_CHAR, 0, char)              \
    F(49, Id, DK_L_NULL, 0, le<std::int32_t>)     \
    F(53, Bezeichnung, "", 0, ShortString<20>)
KW_RECORD(t_QTyp, 74, KW_TQTYP_FIELDS);

inline constexpr auto kQTypKeys =
    MakeRecordKeys<t_QTyp>(KeyIndex('1', KeyNumber("Id", 11)), KeyIndex('2', KeyChar("Kz"), KeyNumber("Id", 11)));
static_assert(kQTypKeys.LenIndex('1') == 11 && kQTypKeys.LenIndex('2') == 12 && kQTypKeys.MaxIndex() == '2');

class TTbQTyp : public TLayoutTable<t_QTyp, kQTypKeys> {
public:
    using TLayoutTable::TLayoutTable;
    const char* ClassName() override { return "TTbQTyp"; }
    TStdTbCore* CreateInstance(IStdDB* aDb, char aTyp, std::int32_t aDbLen, std::int32_t aTbLen) override
    {
        return new TTbQTyp(aDb, aTyp, aDbLen, aTbLen);
    }
    // Every kind is written as it comes.
    bool ValidateRecordBeforeUpdate(void*) override { return true; }
    // The Id announced, the kind code (default the fill character) and the Id against the
    // predecessor's; results stored back.
    void DoValidateRecord(IDataCheck* DataCheck, IAvaRecord* AAvaRecord, IAvaRecord* AAvaRecordPred) override;

protected:
    ~TTbQTyp() override = default;
};

extern const TStdTBClassInfo kTTbQTypClass;

}  // namespace kw
