/*
 * Gives the tests a small table whose records they can fill, read back and find by two keys, and
 * writes the same rows in the older file layout. Field access copies the whole record out of the
 * current buffer, and SetFields copies a changed one back. Key building and key parsing work
 * directly on that buffer, bounded by RecordBytes. The two Register functions let an embedding
 * create the tables by kind and letter, while WriteOldProbeDatabase builds its data file byte by
 * byte without any table object.
 */
#include "ProbeTable.h"

#include <algorithm>
#include <cstring>

#include "QUtils.h"
#include "TempDir.h"
#include "TextCodec.h"
#include "kernel/DbBanners.h"
#include "kernel/DbKernelHandles.h"
#include "kernel/DbKeyFile.h"
#include "tb_Info.h"

namespace kwtest {
namespace {

kw::TStdTB* CreateProbe(kw::IStdDB* aDb, char aTableTyp, std::int32_t VariantRecordSize,
                        std::int32_t StaticRecordSize)
{
    // The registry passes the letter second, the constructor takes it last. Both knobs keep their
    // defaults here.
    return new TTbProbe(aDb, VariantRecordSize, StaticRecordSize, aTableTyp);
}

}  // namespace

const kw::TStdTBClassInfo kProbeClass{"TTbProbe", CreateProbe, TTbProbe::InitRecordOf};

// A static size below kProbeRecLen is raised to it, so 40 becomes 80 and 200 stays 200; Record and
// SetRecord need room for a whole TProbeRecord.
TTbProbe::TTbProbe(kw::IStdDB* aDb, std::int32_t VariantRecordSize, std::int32_t StaticRecordSize, char aTableTyp)
    : TStdTbCore(aDb, aTableTyp, VariantRecordSize, std::max(StaticRecordSize, kProbeRecLen))
{
}

// Carries the knobs over to the new object; without that, a further instance would accept reads
// its source refuses, or use the fixed record length.
kw::TStdTbCore* TTbProbe::CreateInstance(kw::IStdDB* aDb, char aTableTyp, std::int32_t VariantRecordSize,
                                         std::int32_t StaticRecordSize)
{
    auto* probe = new TTbProbe(aDb, VariantRecordSize, StaticRecordSize, aTableTyp);
    probe->RefuseRead = RefuseRead;
    probe->VariableLength = VariableLength;
    return probe;
}

// The keys work on the current record length of whichever buffer the engine points the table at.
std::int32_t TTbProbe::GetLenIndex(char aIndex) { return kProbeKeys.LenIndex(aIndex); }

kw::string255 TTbProbe::KeyString(char aIndex)
{
    return kProbeKeys.KeyString(GetDbRecord(), RecordBytes(), aIndex);
}

bool TTbProbe::SetKeyFields(char aIndex, const kw::string255& aKey)
{
    return kProbeKeys.SetKeyFields(GetDbRecord(), RecordBytes(), aIndex, aKey, GetLastRecPos());
}

// A negative length counts as 0, because the cast to an unsigned type would turn it into a huge
// buffer size.
std::size_t TTbProbe::RecordBytes() { return static_cast<std::size_t>(std::max(GetTbVarRecLen(), 0)); }

TProbeRecord TTbProbe::Record() { return RecordAs<TProbeRecord>(); }

void TTbProbe::SetRecord(const TProbeRecord& r) { SetRecordAs(r); }

std::int32_t TTbProbe::Id() { return Record().Id; }
std::int32_t TTbProbe::Grp() { return Record().Grp; }
std::string TTbProbe::Name()
{
    // A name of all 20 bytes has no terminating NUL, so the length is bounded by the field width.
    const TProbeRecord r = Record();
    return std::string(r.Name, strnlen(r.Name, kProbeNameWidth));
}
std::int32_t TTbProbe::Payload() { return Record().Payload; }

void TTbProbe::SetFields(std::int32_t AId, std::int32_t AGrp, const std::string& AName, std::int32_t APayload)
{
    // Starts from the current record so that header fields other than the letter survive.
    TProbeRecord r = Record();
    r.Header.CoreHeader.RecTyp = TbTyp();
    r.Id = AId;
    r.Grp = AGrp;
    // Clears the whole field first, so that a shorter name leaves no tail of the previous one in
    // the record or its key.
    std::memset(r.Name, 0, kProbeNameWidth);
    std::memcpy(r.Name, AName.data(), std::min(AName.size(), kProbeNameWidth));
    r.Payload = APayload;
    SetRecord(r);
}

void RegisterProbeTable(kw::TReferenceEmbedding& AEmbedding, char aKind, std::int32_t RecordLength)
{
    kw::TReferenceTableEntry entry;
    entry.DbKind = aKind;
    entry.TableLetter = kProbeLetter;
    entry.RecordLength = RecordLength;
    entry.TableClass = &kProbeClass;
    AEmbedding.Tables().Register(entry);
}

void RegisterInfoTable(kw::TReferenceEmbedding& AEmbedding, char aKind)
{
    kw::TReferenceTableEntry info;
    info.DbKind = aKind;
    info.TableLetter = kw::kTbInfoLetter;
    info.RecordLength = kw::kTbInfoRecLen;
    info.CreateTable = [](kw::IStdDB* aDb, std::int32_t DbRecLen, std::int32_t RecLen) -> kw::TStdTB* {
        return new kw::TTbInfo(aDb, kw::kTbInfoLetter, DbRecLen, RecLen);
    };
    AEmbedding.Tables().Register(info);
}

namespace {

void AppendI32(std::string& bytes, std::int32_t value)
{
    std::uint8_t b[4];
    kw::StoreU32(b, static_cast<std::uint32_t>(value));
    bytes.append(reinterpret_cast<const char*>(b), sizeof b);
}

}  // namespace

std::string OldProbeRecord(const TProbeFields& aFields)
{
    // 5 header bytes plus the 80-byte record without its 48-byte header: 37, which is also 5 + 4 +
    // 4 + 20 + 4 as appended below.
    constexpr std::int32_t length = 5 + kProbeRecLen - 48;
    std::string bytes;
    bytes.reserve(length);
    AppendI32(bytes, length);
    bytes += kProbeLetter;
    AppendI32(bytes, aFields.Id);
    AppendI32(bytes, aFields.Grp);
    std::string name = aFields.Name.substr(0, kProbeNameWidth);
    // Padding to the full width keeps Payload at offset 33 for names of every length.
    name.resize(kProbeNameWidth, '\0');
    bytes += name;
    AppendI32(bytes, aFields.Payload);
    return bytes;
}

bool WriteOldProbeDatabase(const std::string& aBase, char aKind, std::int32_t aKeyLength, std::int32_t aVersion,
                           const std::vector<TProbeFields>& aRows)
{
    std::int32_t handle = -1;
    if (kw::iDK_DbCreate(aKind, kw::Utf8ToCp1252(aBase).c_str(), static_cast<std::uint8_t>(aKeyLength), 0, handle) != 0)
        return false;
    // The create call is there for the key file; its data file is replaced below, after the handle
    // is closed.
    kw::iDK_DbClose(handle);
    const auto& banner = kw::kOldBanners[0];  // the 2016 format
    std::string bytes(reinterpret_cast<const char*>(banner.Bytes.data()), banner.Bytes.size());
    // Brings the banner to exactly 80 bytes, so the first record starts at offset 80.
    bytes.resize(80, '\0');
    // The info record: length 17, 'V', the data version, the creation time.
    AppendI32(bytes, 17);
    bytes += kw::kTbInfoLetter;
    AppendI32(bytes, aVersion);
    std::uint8_t created[8];
    kw::StoreF64(created, 45000.5);
    bytes.append(reinterpret_cast<const char*>(created), sizeof created);
    for (const TProbeFields& row : aRows) bytes += OldProbeRecord(row);
    WriteFileBytes(aBase + "0", bytes);
    return true;
}

}  // namespace kwtest
