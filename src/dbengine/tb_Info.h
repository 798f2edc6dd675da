// The info table of every database: letter 'V', one record t_DbInfo with the version of the
// stored records and the creation time, under the constant key "INFO" of index '1'. The
// database object makes it for itself through NewInfoTable and reaches it as a table (TStdTB);
// this unit defines both NewInfoTable and TStdDb::InfoTable (declared in std_db.h), the only
// places that know the class. Used on the kernel's one thread.
#pragma once

#include <cstdint>

#include "c_StdTbCore.h"

namespace kw {

inline constexpr char kTbInfoKey[] = "INFO";
inline constexpr std::int32_t kTbInfoKeyLength = 4;

class TTbInfo : public TStdTbCore {
public:
    // Letter kTbInfoLetter with the database record length kTbInfoDbRecLen and the record
    // length kTbInfoRecLen.
    explicit TTbInfo(IStdDB* aDb);
    TTbInfo(IStdDB* aDb, char aTableTyp, std::int32_t VariantRecordSize, std::int32_t StaticRecordSize);

    TStdTbCore* CreateInstance(IStdDB* aDb, char aTableTyp, std::int32_t VariantRecordSize,
                               std::int32_t StaticRecordSize) override;
    const char* ClassName() override { return "TTbInfo"; }
    char GetMaxIndex() override { return '1'; }
    std::int32_t GetLenIndex(char aIndex) override;
    string255 KeyString(char aIndex) override;
    bool SetKeyFields(char aIndex, const string255& aKey) override;

    // A new info record: Version kStdDbCurrentVersion, CreateDate now (the injectable clock).
    void InitRecord(void* aDaten) override;
    void NotUsedInitRec(void* aDaten) { InitRecord(aDaten); }
    // The converted record carries the database's current version.
    bool ConvertRecord(std::int32_t aVersion, IRcrdHeader* AOld, IRcrdHeader* ANew) override;
    // The info record has nothing to check: the checker hears so (SetNotChecked), so that an
    // integrity pass lists the table as one without rules rather than passing it silently.
    void DoValidateRecord(IDataCheck* DataCheck, IAvaRecord* AAvaRecord, IAvaRecord* AAvaRecordPred) override;

    // The record in the buffer as t_DbInfo (a copy) and back.
    t_DbInfo Record();
    void SetRecord(const t_DbInfo& aRecord);

protected:
    ~TTbInfo() override = default;
};

}  // namespace kw
