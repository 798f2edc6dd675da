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

// The name part of key '2': the name padded with blanks, or fill characters for no name.
std::string NameKey(const std::string& name)
{
    if (name.empty()) return std::string(kProbeNameWidth, kw::DK_FILL_CHAR);
    std::string key = name.substr(0, kProbeNameWidth);
    key.resize(kProbeNameWidth, ' ');
    return key;
}

}  // namespace

const kw::TStdTBClassInfo kProbeClass{"TTbProbe", CreateProbe};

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

std::int32_t TTbProbe::GetLenIndex(char aIndex)
{
    switch (aIndex) {
    case '1': return kProbeKey1Len;
    case '2': return kProbeKey2Len;
    default: return 0;
    }
}

kw::string255 TTbProbe::KeyString(char aIndex)
{
    const TProbeRecord r = Record();
    switch (aIndex) {
    case '1': return kw::string255::From(kw::IntToKey(kProbeIdWidth, r.Id));
    case '2':
        return kw::string255::FromBytes(kw::IntToKey(kProbeIdWidth, r.Grp).bytes() + NameKey(Name()));
    default: return {};
    }
}

bool TTbProbe::SetKeyFields(char aIndex, const kw::string255& aKey)
{
    TProbeRecord r = Record();
    switch (aIndex) {
    case '0': r.Header.CoreHeader.RecLen = GetLastRecPos(); break;
    case '1': r.Id = kw::KeyToInt(aKey, kProbeIdWidth, 1); break;
    case '2': {
        r.Grp = kw::KeyToInt(aKey, kProbeIdWidth, 1);
        std::string name;
        if (aKey.size() > kProbeIdWidth) {
            name = std::string(aKey.bytes().substr(kProbeIdWidth, kProbeNameWidth));
            if (!name.empty() && name[0] == kw::DK_FILL_CHAR) name.clear();
            while (!name.empty() && (name.back() == ' ' || name.back() == kw::DK_FILL_CHAR)) name.pop_back();
        }
        std::memset(r.Name, 0, kProbeNameWidth);
        std::memcpy(r.Name, name.data(), std::min(name.size(), kProbeNameWidth));
        break;
    }
    default: return false;
    }
    SetRecord(r);
    return true;
}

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
