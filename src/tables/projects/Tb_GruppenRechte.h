// The user groups of the users database with their rights (500 entries of right id and level),
// and the search for the default group. A table object is used by one thread.
#pragma once

#include <cstdint>

#include "core/LayoutTable.h"

namespace kw {

// One right of a group: its id (-1: empty entry) and the level granted.
#define KW_TRECHT_FIELDS(F)                 \
    F(0, ID, -1, 0, le<std::int32_t>)       \
    F(4, Recht, 100, 0, std::uint8_t)
KW_RECORD(TRechtRecord, 5, KW_TRECHT_FIELDS);

#define KW_TGRUPPE_FIELDS(F)                            \
    F(0, Header, 0, 0, TDbRecordHeader)                 \
    F(48, ID, DK_L_NULL, 0, le<std::int32_t>)           \
    F(52, Version, 70, 0, std::uint8_t)                 \
    F(53, Name, "", 0, TUserGroupName)                  \
    F(74, isDef, 0, 0, ByteBool)                        \
    F(75, Rechte, 0, 0, std::array<TRechtRecord, 500>)
KW_RECORD(TGruppeRecord, 2575, KW_TGRUPPE_FIELDS);
static_assert(sizeof(TGruppeRecord) == sizeof(t_Gruppe));

inline constexpr auto kGruppeKeys = MakeRecordKeys<TGruppeRecord>(KeyIndex('1', KeyNumber("ID", 11)));

// The group table's place: the registry gives its letter and length; the reference embedding
// registers it as 'G' in the users database.
inline constexpr char kGruppenRechteLetter = 'G';
inline constexpr std::int32_t kGruppenRechteRecLen = 2575;

class TTbGruppenRechte : public TLayoutTable<TGruppeRecord, kGruppeKeys> {
public:
    TTbGruppenRechte(IStdDB* aDb, char aTableTyp, std::int32_t aDbReclen, std::int32_t aTbReclen)
        : TLayoutTable(aDb, aTableTyp, aDbReclen, aTbReclen)
    {
    }
    TStdTbCore* CreateInstance(IStdDB* aDb, char aTableTyp, std::int32_t VariantRecordSize,
                               std::int32_t StaticRecordSize) override
    {
        return new TTbGruppenRechte(aDb, aTableTyp, VariantRecordSize, StaticRecordSize);
    }
    const char* ClassName() override { return "TTbGruppenRechte"; }
    bool ValidateRecordBeforeUpdate(void*) override { return true; }
    // The field list's values and every right entry empty (ID -1, Recht 100).
    void InitRecord(void* aDaten) override { InitRecordOf(aDaten, TbRecLen()); }
    static void InitRecordOf(void* aDaten, std::int32_t aSize);

    // The first group in index-'1' order whose isDef is set, read into aGroup; false when none.
    bool FindDefaultGroup(TGruppeRecord& aGroup);
    // ID against the predecessor's.
    void DoValidateRecord(IDataCheck* DataCheck, IAvaRecord* AAvaRecord, IAvaRecord* AAvaRecordPred) override;

protected:
    ~TTbGruppenRechte() override = default;
};

extern const TStdTBClassInfo kTTbGruppenRechteClass;

}  // namespace kw
