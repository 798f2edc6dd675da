/*
 * Initialises, compares, deletes and checks company records. A new record gets a fresh Guid on top
 * of the field defaults. A delete by a whole Id key first clears the dependent rows in two other
 * tables and then removes the company itself. The check reads the record into a local copy, goes
 * through its foreign keys and writes the copy back.
 */
#include "addresses/tb_QFirma.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "QUtils_Guid.h"
#include "addresses/tb_QFirmaNB.h"
#include "addresses/tb_QFirmaQm.h"
#include "addresses/tb_QTyp.h"
#include "core/ForeignKeyChecks.h"
#include "core/OwnerCascade.h"
#include "core/RecordEquality.h"

namespace kw {
namespace {

// The fields whose change is a change of the company.
constexpr auto kCountingFields = MakeComparedFields<t_QFirma>({
    "Id", "SortNr", "Text1", "Text2", "Text3", "Text4", "Typ_ID", "Kz1", "Zahl1", "IdIntern1",
    "FirmaQM_ID", "Text5", "Text6", "Text8", "Text9", "Zahl2", "Text7", "Text10", "FirmaNB_ID", "Guid",
});

constexpr auto kQFirmaForeignKeys = MakeForeignKeys<t_QFirma>({
    {"Typ_ID", TAvaDBFileTyp::dfQOffice, &kTTbQTypClass},
    {"FirmaQM_ID", TAvaDBFileTyp::dfQOffice, &kTTbQFirmaQmClass},
    {"FirmaNB_ID", TAvaDBFileTyp::dfQOffice, &kTTbQFirmaNBClass},
});

}  // namespace

const TStdTBClassInfo kTTbQFirmaClass{"TTbQFirma", CreateTableOf<TTbQFirma>, TTbQFirma::InitRecordOf};

void TTbQFirma::InitRecordOf(void* aDaten, std::int32_t aSize)
{
    auto* r = static_cast<std::uint8_t*>(aDaten);
    // A negative size counts as 0; cast without the clamp it would become a huge unsigned length,
    // and the writes would run past the buffer.
    const auto size = static_cast<std::size_t>(std::max(aSize, 0));
    InitRecordFields(RecordFields<t_QFirma>(), r, size);
    // The Guid is written only when the buffer holds all 16 bytes of it, and after the defaults,
    // which would otherwise overwrite it.
    if (size >= offsetof(t_QFirma, Guid) + sizeof(LeGuid)) {
        LeGuid guid{};
        guid.set(TGuidEx::NewGuid());
        std::memcpy(r + offsetof(t_QFirma, Guid), &guid, sizeof guid);
    }
}

bool TTbQFirma::IsEqualRecord(const void* A, const void* B)
{
    return SameComparedFields(static_cast<const std::uint8_t*>(A), static_cast<const std::uint8_t*>(B), kCountingFields);
}

bool TTbQFirma::DeleteRec(char aIndex, const string255& aFilterKey)
{
    // This test has to precede the cascade: a refused key returns before any dependent row is
    // deleted.
    if (!IsDeleteKey(*this, aIndex, aFilterKey)) return false;
    // Only a whole Id key names one company's data and QM record; a shorter key would select those
    // of every company whose Id starts with it.
    if (IsOwnerIdKey(aIndex, aFilterKey, 11)) {
        DeleteAllQFirmaNB('2', aFilterKey);
        DeleteAllQFirmaQm('1', aFilterKey);
    }
    return TStdTbCore::DeleteRec(aIndex, aFilterKey);
}

void TTbQFirma::DoValidateRecord(IDataCheck* DataCheck, IAvaRecord* AAvaRecord, IAvaRecord* AAvaRecordPred)
{
    t_QFirma r;
    if (!ReadCheckedRecordWithId(DataCheck, AAvaRecord, AAvaRecordPred, r, &t_QFirma::Id)) return;
    // The keys are checked in the local copy's bytes, so a correction reaches the record object
    // only through the write below.
    CheckForeignKeys(DataCheck, reinterpret_cast<std::uint8_t*>(&r), kQFirmaForeignKeys);
    WriteCheckedRecord(AAvaRecord, r);
}

}  // namespace kw
