// Directed relations between two objects of the project (each given by a kind code and an Id)
// in the quantity database, and the delete routine the owners' cascades call. Table objects and
// the routine are used by one thread; the routine reaches GlobalDbTovan.
#pragma once

#include <cstdint>

#include "QUtils.h"
#include "RecordKeys.h"
#include "RecordLayout.h"
#include "core/LayoutTable.h"
#include "kw_com.h"

namespace kw {

inline constexpr char kTbBeziehungLetter = 'H';
inline constexpr GUID kIAvaBeziehungRecordGuid = MakeGuid("{B375D173-6620-4D7C-B013-9EED98652D27}");

#define KW_TBEZIEHUNG_FIELDS(F)                                       \
    F(0, Header, 0, 0, TDbRecordHeader)                               \
    F(48, IdQuelle, DK_L_NULL, 0, le<std::int32_t>)                   \
    F(52, KzQuelle, ' ', 0, char)                                     \
    F(53, IdZiel, DK_L_NULL, 0, le<std::int32_t>)                     \
    F(57, KzZiel, ' ', 0, char)
KW_RECORD(TBeziehungRecord, 58, KW_TBEZIEHUNG_FIELDS);

inline constexpr auto kBeziehungKeys = MakeRecordKeys<TBeziehungRecord>(
    KeyIndex('1', KeyNumber("IdQuelle", 11), KeyChar("KzQuelle"), KeyNumber("IdZiel", 11), KeyChar("KzZiel")),
    KeyIndex('2', KeyNumber("IdZiel", 11), KeyChar("KzZiel")));
static_assert(kBeziehungKeys.LenIndex('1') == 24 && kBeziehungKeys.LenIndex('2') == 12);

// Relations (letter 'H').
class TTbBeziehung : public TLayoutTable<TBeziehungRecord, kBeziehungKeys> {
public:
    using TLayoutTable::TLayoutTable;
    const char* ClassName() override { return "TTbBeziehung"; }
    TStdTbCore* CreateInstance(IStdDB* aDb, char aTyp, std::int32_t aDbLen, std::int32_t aTbLen) override
    {
        return new TTbBeziehung(aDb, aTyp, aDbLen, aTbLen);
    }
    string255 GetNewKey(void*, char, const string255& aKey) override { return aKey; }
    bool ValidateRecordBeforeUpdate(void*) override { return true; }

    // Source then target: each kind code checked; a blank kind or a null Id ends the check; the
    // Id of a known kind is checked against its table, of an unknown kind cleared.
    void DoValidateRecord(IDataCheck* DataCheck, IAvaRecord* AAvaRecord, IAvaRecord* AAvaRecordPred) override;

protected:
    ~TTbBeziehung() override = default;
};

extern const TStdTBClassInfo kTTbBeziehungClass;

// True unless a delete failed; an empty key or one starting with the fill character deletes
// nothing and gives true.
bool DeleteAllBeziehung(char aIndex, const string255& aFilterKey);

}  // namespace kw
