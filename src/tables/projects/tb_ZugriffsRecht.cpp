/*
 * Upgrades, checks and bulk-deletes access rights. Convert works in place on the table's own
 * record buffer, while the data check works on a copy that it writes back at the end. The two
 * delete routines run the same loop over the same class and differ only in the database slot and
 * its table description.
 */
#include "projects/tb_ZugriffsRecht.h"

#include <algorithm>
#include <cstring>

#include "QUtils.h"
#include "c_AvaDBType.h"
#include "core/ForeignKeyChecks.h"
#include "projects/Tb_Mitarbeiter.h"

namespace kw {

const TStdTBClassInfo kTTbZugriffsRechtClass{"TTbZugriffsRecht", CreateTableOf<TTbZugriffsRecht>,
                                             TTbZugriffsRecht::InitRecordOf};

bool TTbZugriffsRecht::Convert(std::int32_t aVersion)
{
    ComPtr<IStdDB> db = Db();
    std::uint8_t* r = GetDbRecord();
    if (!db || !r || aVersion >= kZugriffsRechtOldVersion || aVersion >= db->GetDBVersion()) return true;
    const std::int32_t stored = std::max(GetTbPhysRecLen(), 0);
    // The missing tail is zeroed before byte 24 is tested, so a record of 20 stored bytes reads 0
    // there and is not taken for a project right.
    if (stored < kZugriffsRechtOldLength) std::memset(r + stored, 0, static_cast<std::size_t>(kZugriffsRechtOldLength - stored));
    if (db->GetDbTyp() == AvaDBFileTypInfo(TAvaDBFileTyp::dfLV).Key && r[24] == 'P') PutAt<std::int32_t>(r, 20, DK_L_NULL - 1);
    SetTbVarRecLen(kZugriffsRechtOldLength);
    // The length is also kept in the record's first four bytes and must agree with the table's own
    // length.
    PutAt<std::int32_t>(r, 0, kZugriffsRechtOldLength);
    return true;
}

namespace {
constexpr auto kZugriffsRechtForeignKeys =
    MakeForeignKeys<TZugriffsRechtRecord>({{"IdUser", TAvaDBFileTyp::dfContro, &kTTbMitarbeiterClass}});
}  // namespace

void TTbZugriffsRecht::DoValidateRecord(IDataCheck* DataCheck, IAvaRecord* AAvaRecord, IAvaRecord*)
{
    TZugriffsRechtRecord r;
    if (!DataCheck || !ReadCheckedRecord(AAvaRecord, r)) return;
    DataCheck->SetRecordId(r.IdUser);
    CheckForeignKeys(DataCheck, reinterpret_cast<std::uint8_t*>(&r), kZugriffsRechtForeignKeys);
    // CheckCode's result replaces the field, so whatever it returns reaches the record through
    // WriteCheckedRecord.
    r.Recht = DataCheck->CheckCode("Recht", r.Recht, ' ', "S=Schreiben, L=Lesen", "");
    r.KzBezug = DataCheck->CheckCode("KzBezug", r.KzBezug, ' ', "P=Projekt, L=LV, M=Menubefehl", "");
    WriteCheckedRecord(AAvaRecord, r);
}

bool DeleteAllZugriffsRecht(char aIndex, const string255& aFilterKey)
{
    return TDeleteAllLoop<TTbZugriffsRecht>(TGlobalDbSlot::GlobalDbLV, kZugriffsRechtOnLv).Run(aIndex, aFilterKey);
}

bool DeleteAllPrjZugriffsRecht(char aIndex, const string255& aFilterKey)
{
    return TDeleteAllLoop<TTbZugriffsRecht>(TGlobalDbSlot::GlobalDbQProjekt, kZugriffsRechtOnQProjekt)
        .Run(aIndex, aFilterKey);
}

}  // namespace kw
