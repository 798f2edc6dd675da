/*
 * Creates, compares, deletes and checks company records. Each new record gets its own Guid, and
 * the comparison looks only at a fixed choice of fields, whose descriptions are picked from the
 * record's field list at compile time. Deleting a company first deletes the records of two
 * dependent tables.
 */
#include "tb_QFirma.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "ForeignKeyChecks.h"
#include "QUtils_Guid.h"
#include "tb_QFirmaNB.h"
#include "tb_QFirmaQm.h"
#include "tb_QTyp.h"

namespace kw {
namespace {

// The fields whose change is a change of the company.
constexpr const char* kCountingFieldNames[] = {
    "Id", "SortNr", "Text1", "Text2", "Text3", "Text4", "Typ_ID", "Kz1", "Zahl1", "IdIntern1",
    "FirmaQM_ID", "Text5", "Text6", "Text8", "Text9", "Zahl2", "Text7", "Text10", "FirmaNB_ID", "Guid",
};
constexpr std::size_t kCountingFieldCount = std::size(kCountingFieldNames);

// Turns the names into offsets, widths and kinds during compilation, so comparing records needs no
// search by name. A field missing from the name list does not count as a change.
consteval std::array<TFieldDesc, kCountingFieldCount> CountingFields()
{
    std::array<TFieldDesc, kCountingFieldCount> out{};
    const std::span<const TFieldDesc> fields = RecordFields<t_QFirma>();
    for (std::size_t i = 0; i < kCountingFieldCount; ++i) out[i] = fields[FieldIndex(fields, kCountingFieldNames[i])];
    return out;
}
constexpr std::array<TFieldDesc, kCountingFieldCount> kCountingFields = CountingFields();

bool SameField(const TFieldDesc& f, const std::uint8_t* a, const std::uint8_t* b)
{
    a += f.Offset;
    b += f.Offset;
    if (f.Kind != TFieldKind::fkShortString) return std::memcmp(a, b, f.Width) == 0;
    // A text is its length and that many characters; what lies behind them does not count.
    if (a[0] != b[0]) return false;
    // The length byte is limited to the field's room: with a width of 31 and a length byte of 200,
    // 30 characters are compared.
    const std::size_t n = std::min<std::size_t>(a[0], f.Width - 1);
    return std::memcmp(a + 1, b + 1, n) == 0;
}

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
    const auto size = static_cast<std::size_t>(std::max(aSize, 0));
    InitRecordFields(RecordFields<t_QFirma>(), r, size);
    // A size that ends before or inside the Guid leaves that field without a new value.
    if (size >= offsetof(t_QFirma, Guid) + sizeof(LeGuid)) {
        LeGuid guid{};
        guid.set(TGuidEx::NewGuid());
        std::memcpy(r + offsetof(t_QFirma, Guid), &guid, sizeof guid);
    }
}

// Both pointers must lead to complete records. As the Guid is among the compared fields, two
// freshly initialised records are not equal.
bool TTbQFirma::IsEqualRecord(const void* A, const void* B)
{
    const auto* a = static_cast<const std::uint8_t*>(A);
    const auto* b = static_cast<const std::uint8_t*>(B);
    return std::all_of(kCountingFields.begin(), kCountingFields.end(),
                       [&](const TFieldDesc& f) { return SameField(f, a, b); });
}

bool TTbQFirma::DeleteRec(char aIndex, const string255& aFilterKey)
{
    // The same key serves index '2' of one dependent table and index '1' of the other, whatever
    // aIndex is, so it must suit all three tables. Only the company's own delete decides the
    // result.
    DeleteAllQFirmaNB('2', aFilterKey);
    DeleteAllQFirmaQm('1', aFilterKey);
    return TStdTbCore::DeleteRec(aIndex, aFilterKey);
}

void TTbQFirma::DoValidateRecord(IDataCheck* DataCheck, IAvaRecord* AAvaRecord, IAvaRecord* AAvaRecordPred)
{
    t_QFirma r;
    if (!ReadCheckedRecordWithId(DataCheck, AAvaRecord, AAvaRecordPred, r, &t_QFirma::Id)) return;
    CheckForeignKeys(DataCheck, reinterpret_cast<std::uint8_t*>(&r), kQFirmaForeignKeys);
    WriteCheckedRecord(AAvaRecord, r);
}

}  // namespace kw
