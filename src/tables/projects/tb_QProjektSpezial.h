// One special-data record per project in the project-list database, stored under the project's
// id, with the table object's defaults for country, system and client filled in before a write.
// A table object is used by one thread.
#pragma once

#include <cstdint>
#include <string>

#include "core/DeleteAllLoop.h"
#include "core/LayoutTable.h"

namespace kw {

#define KW_TQPROJEKTSPEZIAL_FIELDS(F)             \
    F(0, Header, 0, 0, TDbRecordHeader)           \
    F(48, IdPrj, DK_L_NULL, 0, le<std::int32_t>)  \
    F(52, KzSpezial, "EX", 0, ShortString<2>)     \
    F(55, NrSpezial, "0000", 0, ShortString<4>)   \
    F(60, KzLand, "", 0, ShortString<2>)          \
    F(63, SAPSystem, "", 0, ShortString<3>)       \
    F(67, Mandant, -1, 0, le<std::int32_t>)
KW_RECORD(TQProjektSpezialRecord, 71, KW_TQPROJEKTSPEZIAL_FIELDS);

// Index '1': the project id as 11 digits (null: 11 fill characters).
inline constexpr auto kQProjektSpezialKeys =
    MakeRecordKeys<TQProjektSpezialRecord>(KeyIndex('1', KeyNumber("IdPrj", 11)));

inline constexpr char kQProjektSpezialLetter = 'F';
inline constexpr std::int32_t kQProjektSpezialRecLen = 71;

class TTbQProjektSpezial : public TLayoutTable<TQProjektSpezialRecord, kQProjektSpezialKeys> {
public:
    TTbQProjektSpezial(IStdDB* aDb, char aTableTyp, std::int32_t aDbReclen, std::int32_t aTbReclen)
        : TLayoutTable(aDb, aTableTyp, aDbReclen, aTbReclen)
    {
    }
    TStdTbCore* CreateInstance(IStdDB* aDb, char aTableTyp, std::int32_t VariantRecordSize,
                               std::int32_t StaticRecordSize) override
    {
        auto* t = new TTbQProjektSpezial(aDb, aTableTyp, VariantRecordSize, StaticRecordSize);
        t->SetDefaults(FKzLand, FSAPSystem, FMandant);
        return t;
    }
    const char* ClassName() override { return "TTbQProjektSpezial"; }
    string255 GetNewKey(void*, char, const string255& aKey) override { return aKey; }
    // An empty KzLand or SAPSystem and a Mandant of -1 take the table object's defaults; true.
    bool ValidateRecordBeforeUpdate(void* aDaten) override;
    // The project must exist in the project-list database.
    void DoValidateRecord(IDataCheck* DataCheck, IAvaRecord* AAvaRecord, IAvaRecord* AAvaRecordPred) override;

    // The defaults (UTF-8 texts, cut to 2 and 3 characters when used); empty, empty and 0 until
    // the application sets them.
    void SetDefaults(const std::string& aKzLand, const std::string& aSAPSystem, std::int32_t aMandant)
    {
        FKzLand = aKzLand;
        FSAPSystem = aSAPSystem;
        FMandant = aMandant;
    }

protected:
    ~TTbQProjektSpezial() override = default;

private:
    std::string FKzLand;
    std::string FSAPSystem;
    std::int32_t FMandant = 0;
};

extern const TStdTBClassInfo kTTbQProjektSpezialClass;
inline constexpr TDeleteAllTable kQProjektSpezialOnQProjekt{&kTTbQProjektSpezialClass, kQProjektSpezialLetter, 756,
                                                            kQProjektSpezialRecLen};

// Deletes every special-data record aFilterKey selects on aIndex in GlobalDbQProjekt, deleting
// on aIndex. True when all went or none was selected (or the key selects everything: nothing is
// deleted); false at the first failed delete or while the database is not open.
bool DeleteAllQProjektSpezial(char aIndex, const string255& aFilterKey);

}  // namespace kw
