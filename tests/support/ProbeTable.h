// The probe table of the engine's tests and benchmarks: letter 'P', a record of the 48-byte
// header, Id, Grp, a 20-byte Name and Payload (80 bytes; the benchmark uses 200), index '1' on
// Id and index '2' on Grp + Name, declared through the record-layout mechanism as every table. Knobs let a test refuse every record read and switch to
// variable-length records. Single-threaded test use.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "LeField.h"
#include "QTypen.h"
#include "QUtils.h"
#include "RecordKeys.h"
#include "RecordLayout.h"
#include "ReferenceEmbedding.h"
#include "c_StdTbCore.h"

namespace kwtest {

inline constexpr char kProbeLetter = 'P';
inline constexpr std::int32_t kProbeRecLen = 80;
inline constexpr std::int32_t kProbeBenchRecLen = 200;
inline constexpr std::uint16_t kProbeIdWidth = 11;
inline constexpr std::size_t kProbeNameWidth = 20;
inline constexpr std::int32_t kProbeKey1Len = kProbeIdWidth;
inline constexpr std::int32_t kProbeKey2Len = kProbeIdWidth + static_cast<std::int32_t>(kProbeNameWidth);

// The stored layout: Id and Grp start null, Name is NUL-padded text.
#define KW_TPROBERECORD_FIELDS(F)                              \
    F(0, Header, 0, 0, kw::TDbRecordHeader)                    \
    F(48, Id, kw::DK_L_NULL, 0, kw::le<std::int32_t>)          \
    F(52, Grp, kw::DK_L_NULL, 0, kw::le<std::int32_t>)         \
    F(56, Name, "", 0, kw::CharArray<kProbeNameWidth>)         \
    F(76, Payload, 0, 0, kw::le<std::int32_t>)
KW_RECORD(TProbeRecord, kProbeRecLen, KW_TPROBERECORD_FIELDS);

// Index '1' on Id, index '2' on Grp + Name.
inline constexpr auto kProbeKeys = kw::MakeRecordKeys<TProbeRecord>(
    kw::KeyIndex('1', kw::KeyNumber("Id", kProbeIdWidth)),
    kw::KeyIndex('2', kw::KeyNumber("Grp", kProbeIdWidth), kw::KeyText("Name", kProbeNameWidth)));
static_assert(kProbeKeys.LenIndex('1') == kProbeKey1Len && kProbeKeys.LenIndex('2') == kProbeKey2Len);

class TTbProbe : public kw::TStdTbCore {
public:
    // StaticRecordSize: kProbeRecLen or more (the bytes after Payload are filler).
    explicit TTbProbe(kw::IStdDB* aDb, std::int32_t VariantRecordSize = kProbeRecLen,
                      std::int32_t StaticRecordSize = kProbeRecLen, char aTableTyp = kProbeLetter);

    kw::TStdTbCore* CreateInstance(kw::IStdDB* aDb, char aTableTyp, std::int32_t VariantRecordSize,
                                   std::int32_t StaticRecordSize) override;
    const char* ClassName() override { return "TTbProbe"; }
    char GetMaxIndex() override { return kProbeKeys.MaxIndex(); }
    std::int32_t GetLenIndex(char aIndex) override;
    kw::string255 KeyString(char aIndex) override;
    // Fields the key does not cover become null (Id, Grp: DK_L_NULL; Name: empty).
    bool SetKeyFields(char aIndex, const kw::string255& aKey) override;
    // The initial values of the field list (Id, Grp null; Name empty; Payload 0) over the
    // current record length; the header follows in InitRec.
    void InitRecord(void* aDaten) override { InitRecordOf(aDaten, static_cast<std::int32_t>(RecordBytes())); }
    // The same over the first aSize bytes of a buffer, without a table object (the class's
    // InitRecord in the table registry).
    static void InitRecordOf(void* aDaten, std::int32_t aSize)
    {
        kw::InitRecordFields(kw::RecordFields<TProbeRecord>(), static_cast<std::uint8_t*>(aDaten),
                             static_cast<std::size_t>(std::max(aSize, 0)));
    }
    bool ValidateRecordAfterRead(const void*) override { return !RefuseRead; }
    bool IsVarRec() override { return VariableLength; }
    // Variable-length records are as long as the current record length.
    std::int32_t TbRecLen() override { return VariableLength ? GetTbVarRecLen() : TStdTbCore::TbRecLen(); }

    // The fields of the record buffer.
    std::int32_t Id();
    std::int32_t Grp();
    std::string Name();
    std::int32_t Payload();
    // Fills the fields of the record buffer (the header keeps letter 'P').
    void SetFields(std::int32_t AId, std::int32_t AGrp, const std::string& AName, std::int32_t APayload);

    // Knobs.
    bool RefuseRead = false;
    bool VariableLength = false;

protected:
    ~TTbProbe() override = default;

private:
    std::size_t RecordBytes();
    TProbeRecord Record();
    void SetRecord(const TProbeRecord& r);
};

// The probe's class as the table registry keeps it.
extern const kw::TStdTBClassInfo kProbeClass;

// Registers the probe table under (aKind, 'P') with the record length in the embedding's table
// registry; tables it creates are TTbProbe objects of that length.
void RegisterProbeTable(kw::TReferenceEmbedding& AEmbedding, char aKind = 'A',
                        std::int32_t RecordLength = kProbeRecLen);

// Registers the database info table ('V') under aKind, as an embedding does: repairs make a
// table object per record letter through the registry.
void RegisterInfoTable(kw::TReferenceEmbedding& AEmbedding, char aKind = 'A');

// One probe record's fields.
struct TProbeFields {
    std::int32_t Id = 0;
    std::int32_t Grp = 0;
    std::string Name;
    std::int32_t Payload = 0;
};

// The bytes of a probe record of the old generation: its 5-byte header (length, letter 'P')
// and the fields behind it (37 bytes).
std::string OldProbeRecord(const TProbeFields& aFields);

// Writes the database aBase (folder + name + ".Q" + kind, UTF-8) as a file of the old
// generation that an older program left: the 2016 banner, the info record of data version
// aVersion and one probe record per row, every record under a 5-byte header, and the empty key
// file the kernel makes with aKeyLength. False when the kernel cannot create it.
bool WriteOldProbeDatabase(const std::string& aBase, char aKind, std::int32_t aKeyLength, std::int32_t aVersion,
                           const std::vector<TProbeFields>& aRows);

}  // namespace kwtest
