// One summary record per project in the project-list database (13 numbered entries of two
// values each), stored under the project's id; unset entry numbers take the first entry's
// number before a write. A table object is used by one thread.
#pragma once

#include <cstdint>

#include "core/DeleteAllLoop.h"
#include "core/LayoutTable.h"

namespace kw {

// One entry: its number (-1: not set) and two values.
#define KW_TQPROJEKTSUMMARYEINTRAG_FIELDS(F)  \
    F(0, Nr, -1, 0, le<std::int16_t>)         \
    F(2, Wert1, 0, 0, le<std::int32_t>)       \
    F(6, Wert2, 0, 0, le<std::int32_t>)
KW_RECORD(TQProjektSummaryEintrag, 10, KW_TQPROJEKTSUMMARYEINTRAG_FIELDS);

inline constexpr std::size_t kQProjektSummaryEntries = 13;

#define KW_TQPROJEKTSUMMARY_FIELDS(F)                                                   \
    F(0, Header, 0, 0, TDbRecordHeader)                                                 \
    F(48, IdPrj, DK_L_NULL, 0, le<std::int32_t>)                                        \
    F(52, Eintrag, 0, 0, std::array<TQProjektSummaryEintrag, kQProjektSummaryEntries>)  \
    F(182, Zusatz1, 0, 0, le<std::int32_t>)                                             \
    F(186, Zusatz2, 0, 0, le<std::int32_t>)
KW_RECORD(TQProjektSummaryRecord, 190, KW_TQPROJEKTSUMMARY_FIELDS);

inline constexpr auto kQProjektSummaryKeys =
    MakeRecordKeys<TQProjektSummaryRecord>(KeyIndex('1', KeyNumber("IdPrj", 11)));

inline constexpr char kQProjektSummaryLetter = 'D';
inline constexpr std::int32_t kQProjektSummaryRecLen = 190;

class TTbQProjektSummary : public TLayoutTable<TQProjektSummaryRecord, kQProjektSummaryKeys> {
public:
    TTbQProjektSummary(IStdDB* aDb, char aTableTyp, std::int32_t aDbReclen, std::int32_t aTbReclen)
        : TLayoutTable(aDb, aTableTyp, aDbReclen, aTbReclen)
    {
    }
    TStdTbCore* CreateInstance(IStdDB* aDb, char aTableTyp, std::int32_t VariantRecordSize,
                               std::int32_t StaticRecordSize) override
    {
        return new TTbQProjektSummary(aDb, aTableTyp, VariantRecordSize, StaticRecordSize);
    }
    const char* ClassName() override { return "TTbQProjektSummary"; }
    // The field list's values with every entry number -1.
    void InitRecord(void* aDaten) override { InitRecordOf(aDaten, TbRecLen()); }
    static void InitRecordOf(void* aDaten, std::int32_t aSize);
    string255 GetNewKey(void*, char, const string255& aKey) override { return aKey; }
    // When the first entry's number is set, every other unset number takes it; then the base.
    bool ValidateRecordBeforeUpdate(void* aDaten) override;
    // The project must exist in the project-list database.
    void DoValidateRecord(IDataCheck* DataCheck, IAvaRecord* AAvaRecord, IAvaRecord* AAvaRecordPred) override;

protected:
    ~TTbQProjektSummary() override = default;
};

extern const TStdTBClassInfo kTTbQProjektSummaryClass;
inline constexpr TDeleteAllTable kQProjektSummaryOnQProjekt{&kTTbQProjektSummaryClass, kQProjektSummaryLetter, 756,
                                                            kQProjektSummaryRecLen};

// As DeleteAllQProjektSpezial for the summary records.
bool DeleteAllQProjektSummary(char aIndex, const string255& aFilterKey);

}  // namespace kw
