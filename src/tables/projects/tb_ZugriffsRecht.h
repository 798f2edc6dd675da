// The access rights of users to projects, bills of quantities and menu commands: one table
// class in the project-list database and in every bill database, records stored under their
// full key (object, kind of object, user), the upgrade of the old 25-byte form and the delete of
// every right of an object in either database. A table object is used by one thread.
#pragma once

#include <cstdint>

#include "core/DeleteAllLoop.h"
#include "core/LayoutTable.h"

namespace kw {

#define KW_TZUGRIFFSRECHT_FIELDS(F)                 \
    F(0, Header, 0, 0, TDbRecordHeader)             \
    F(48, IdUser, DK_L_NULL, 0, le<std::int32_t>)   \
    F(52, ExtraDaten, 0, 0, ByteArray<10>)          \
    F(62, Recht, ' ', 0, char)                      \
    F(63, IdBezug, DK_L_NULL, 0, le<std::int32_t>)  \
    F(67, KzBezug, ' ', 0, char)
KW_RECORD(TZugriffsRechtRecord, 68, KW_TZUGRIFFSRECHT_FIELDS);

// Index '1': the object, its kind, the user.
inline constexpr auto kZugriffsRechtKeys = MakeRecordKeys<TZugriffsRechtRecord>(
    KeyIndex('1', KeyNumber("IdBezug", 11), KeyChar("KzBezug"), KeyNumber("IdUser", 11)));
static_assert(kZugriffsRechtKeys.LenIndex('1') == 23);

inline constexpr char kZugriffsRechtLetter = 'Z';
inline constexpr std::int32_t kZugriffsRechtRecLen = 68;
// The stored form of versions below kZugriffsRechtOldVersion: 25 bytes behind the old header.
inline constexpr std::int32_t kZugriffsRechtOldVersion = 778;
inline constexpr std::int32_t kZugriffsRechtOldLength = 25;

class TTbZugriffsRecht : public TLayoutTable<TZugriffsRechtRecord, kZugriffsRechtKeys> {
public:
    TTbZugriffsRecht(IStdDB* aDb, char aTableTyp, std::int32_t aDbReclen, std::int32_t aTbReclen)
        : TLayoutTable(aDb, aTableTyp, aDbReclen, aTbReclen)
    {
    }
    TStdTbCore* CreateInstance(IStdDB* aDb, char aTableTyp, std::int32_t VariantRecordSize,
                               std::int32_t StaticRecordSize) override
    {
        return new TTbZugriffsRecht(aDb, aTableTyp, VariantRecordSize, StaticRecordSize);
    }
    const char* ClassName() override { return "TTbZugriffsRecht"; }

    // Rights are stored under the key they are given, not numbered.
    string255 GetNewKey(void*, char, const string255& aKey) override { return aKey; }
    bool ValidateRecordBeforeUpdate(void*) override { return true; }
    // Below kZugriffsRechtOldVersion (and below the database's version) the old 25-byte record:
    // in a bill database a project right ('P' at 24) gets the object id 2147483646 (the Integer
    // at 20); the length becomes 25 (bytes it adds are zero). Always true.
    bool Convert(std::int32_t aVersion) override;
    using TStdTbCore::Convert;
    // The user must exist in the users database; the right and the kind of object are codes.
    void DoValidateRecord(IDataCheck* DataCheck, IAvaRecord* AAvaRecord, IAvaRecord* AAvaRecordPred) override;

protected:
    ~TTbZugriffsRecht() override = default;
};

extern const TStdTBClassInfo kTTbZugriffsRechtClass;
// The loop tables: the rights of the bill database and of the project-list database.
inline constexpr TDeleteAllTable kZugriffsRechtOnLv{&kTTbZugriffsRechtClass, kZugriffsRechtLetter, 1796,
                                                    kZugriffsRechtRecLen};
inline constexpr TDeleteAllTable kZugriffsRechtOnQProjekt{&kTTbZugriffsRechtClass, kZugriffsRechtLetter, 756,
                                                          kZugriffsRechtRecLen};

// Delete every right aFilterKey selects on aIndex in the bill database (GlobalDbLV) or in the
// project-list database (GlobalDbQProjekt), each by its index-'1' key. True when all went (also
// for a key that selects everything: nothing is deleted); false at the first failed delete or
// while the database is not open.
bool DeleteAllZugriffsRecht(char aIndex, const string255& aFilterKey);
bool DeleteAllPrjZugriffsRecht(char aIndex, const string255& aFilterKey);

}  // namespace kw
