#include "ProbeTable.h"

#include <algorithm>
#include <cstring>

#include "QUtils.h"
#include "tb_Info.h"

namespace kwtest {
namespace {

kw::TStdTB* CreateProbe(kw::IStdDB* aDb, char aTableTyp, std::int32_t VariantRecordSize,
                        std::int32_t StaticRecordSize)
{
    return new TTbProbe(aDb, VariantRecordSize, StaticRecordSize, aTableTyp);
}

}  // namespace

const kw::TStdTBClassInfo kProbeClass{"TTbProbe", CreateProbe, TTbProbe::InitRecordOf};

TTbProbe::TTbProbe(kw::IStdDB* aDb, std::int32_t VariantRecordSize, std::int32_t StaticRecordSize, char aTableTyp)
    : TStdTbCore(aDb, aTableTyp, VariantRecordSize, std::max(StaticRecordSize, kProbeRecLen))
{
}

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

std::size_t TTbProbe::RecordBytes() { return static_cast<std::size_t>(std::max(GetTbVarRecLen(), 0)); }

TProbeRecord TTbProbe::Record() { return RecordAs<TProbeRecord>(); }

void TTbProbe::SetRecord(const TProbeRecord& r) { SetRecordAs(r); }

std::int32_t TTbProbe::Id() { return Record().Id; }
std::int32_t TTbProbe::Grp() { return Record().Grp; }
std::string TTbProbe::Name()
{
    const TProbeRecord r = Record();
    return std::string(r.Name, strnlen(r.Name, kProbeNameWidth));
}
std::int32_t TTbProbe::Payload() { return Record().Payload; }

void TTbProbe::SetFields(std::int32_t AId, std::int32_t AGrp, const std::string& AName, std::int32_t APayload)
{
    TProbeRecord r = Record();
    r.Header.CoreHeader.RecTyp = TbTyp();
    r.Id = AId;
    r.Grp = AGrp;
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

}  // namespace kwtest
