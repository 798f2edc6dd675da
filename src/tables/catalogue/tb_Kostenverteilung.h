// The numbered cost-distribution lines of a catalogue description (catalogue database, letter
// 'M') and the deletes of a description's lines; besides, the deletes of a description's records
// in the catalogue database's table 'T' (a table of the embedding program, known here only by
// its index '1' and the description's Id in its records). Table objects are used by one thread;
// the cascade routines reach GlobalDbKat and GlobalDbKatalog.
#pragma once

#include <cstdint>

#include "Interfaces.h"
#include "RecordKeys.h"
#include "RecordLayout.h"
#include "core/LayoutTable.h"

namespace kw {

inline constexpr char kTbKostenverteilungLetter = 'M';
inline constexpr GUID kIAvaKostenverteilungRecordGuid = MakeGuid("{7EE4FA9C-18FD-489B-AEA6-BD93B311F8FA}");

// The embedding program's table 'T' of the catalogue database: its records carry the
// description's Id as an Integer at this offset, and index '1' is that Id as 11 digits.
inline constexpr char kKatTableTLetter = 'T';
inline constexpr std::size_t kKatTableTIdOffset = 56;

#define KW_TKOSTENVERTEILUNG_FIELDS(F)                \
    F(0, Header, 0, 0, TDbRecordHeader)               \
    F(48, IdBeschr, DK_L_NULL, 0, le<std::int32_t>)   \
    F(52, Nr, DK_I_NULL, 0, le<std::int16_t>)         \
    F(54, Bezeichnung, "", 0, string20)               \
    F(75, Wert1, 0, 0, le<std::int32_t>)              \
    F(79, Wert2, 0, 0, le<std::int32_t>)
KW_RECORD(TKostenverteilungRecord, 83, KW_TKOSTENVERTEILUNG_FIELDS);

inline constexpr auto kKostenverteilungKeys =
    MakeRecordKeys<TKostenverteilungRecord>(KeyIndex('1', KeyNumber("IdBeschr", 11), KeyNumber("Nr", 6)));
static_assert(kKostenverteilungKeys.LenIndex('1') == 17);

class TTbKostenverteilung : public TLayoutTable<TKostenverteilungRecord, kKostenverteilungKeys> {
public:
    using TLayoutTable::TLayoutTable;
    const char* ClassName() override { return "TTbKostenverteilung"; }
    TStdTbCore* CreateInstance(IStdDB* aDb, char aTyp, std::int32_t aDbLen, std::int32_t aTbLen) override
    {
        return new TTbKostenverteilung(aDb, aTyp, aDbLen, aTbLen);
    }

    // The key is the description's and the line's number: the given key, unchanged.
    string255 GetNewKey(void*, char, const string255& aKey) override { return aKey; }
    bool ValidateRecordBeforeUpdate(void*) override { return true; }
    // SetRecordId (IdBeschr); IdBeschr against the descriptions, then IsNullKey on it.
    void DoValidateRecord(IDataCheck* DataCheck, IAvaRecord* AAvaRecord, IAvaRecord* AAvaRecordPred) override;

protected:
    ~TTbKostenverteilung() override = default;
};

extern const TStdTBClassInfo kTTbKostenverteilungClass;

// Every line aFilterKey selects on aIndex (callers pass the description's Id key on '1') in
// GlobalDbKat, each deleted by its index-'1' key. True when all went (an empty or fill-led key
// deletes nothing and gives true); false when a delete failed or the database is not open.
bool DeleteAllKostenverteilung(char aIndex, const string255& aFilterKey);

// Every record aFilterKey selects on aIndex (callers pass the description's Id key on '1') in
// table kKatTableTLetter of the catalogue database in the folder of GlobalDbKat /
// GlobalDbKatalog, found through the database provider. The records are read as one batch and
// deleted one by one on index '1' by the Id at kKatTableTIdOffset; above
// kDeleteAllBatchThreshold records the database's write lock is held over the run. True when all
// went, also when there is no such database or table or the key is empty or fill-led (nothing
// deleted); false at the first failed delete. The provider's database and table references and
// every lock are released on every path; exceptions propagate.
bool DeleteAllTableT(char aIndex, const string255& aFilterKey);
bool DeleteAllKatTableT(char aIndex, const string255& aFilterKey);

}  // namespace kw
