/*
 * Compares two postal addresses by content and runs their integrity check. The check works on a
 * local copy: it verifies the address type, settles the owner's kind, and then looks the owner up
 * in the table that kind selects. The copy is written back last.
 */
#include "addresses/tb_QAnschrift.h"

#include "addresses/tb_QGeschaeftsstelle.h"
#include "addresses/tb_QPerson.h"
#include "addresses/tb_QTyp.h"
#include "c_AvaDBType.h"
#include "core/RecordEquality.h"

namespace kw {

const TStdTBClassInfo kTTbQAnschriftClass{"TTbQAnschrift", CreateTableOf<TTbQAnschrift>, TTbQAnschrift::InitRecordOf};

namespace {

constexpr char kOwnerKindCodes[] = "G=Geschäftsstelle,P=Person";

// A change confined to a field not named here leaves two records equal, so a new field that
// matters has to be added.
constexpr auto kCompared = MakeComparedFields<TQAnschriftRecord>({"Bezug_ID", "Bezug_Kz", "Typ_ID", "Text1", "Text7",
                                                                  "Text2", "Text3", "Text4", "Text5", "Text6", "Land",
                                                                  "Guid"});

}  // namespace

bool TTbQAnschrift::IsEqualRecord(const void* A, const void* B)
{
    if (!A || !B || GetTbVarRecLen() < kRecLen) return TStdTbCore::IsEqualRecord(A, B);
    return SameComparedFields(static_cast<const std::uint8_t*>(A), static_cast<const std::uint8_t*>(B), kCompared);
}

void TTbQAnschrift::DoValidateRecord(IDataCheck* DataCheck, IAvaRecord* AAvaRecord, IAvaRecord*)
{
    TQAnschriftRecord r;
    if (!DataCheck || !ReadCheckedRecord(AAvaRecord, r)) return;
    // The record has no Id of its own, so the owner's is used, taken before the lookup below can
    // replace it.
    DataCheck->SetRecordId(r.Bezug_ID);
    r.Typ_ID = DataCheck->CheckForeignKey("Typ_ID", r.Typ_ID, DK_L_NULL,
                                          CoAvaDBType::Create(TAvaDBFileTyp::dfQOffice).get(), &kTTbQTypClass);
    r.Bezug_Kz = DataCheck->CheckCode("Bezug_Kz", r.Bezug_Kz, kQAnschriftOfBranch, kOwnerKindCodes, "");
    if (!DataCheck->IsNullCode("Bezug_Kz", r.Bezug_Kz, DK_FILL_CHAR)) {
        // With Bezug_ID 12, kind 'P' looks for person 12 and 'G' for branch 12; another kind
        // selects no table, and the owner becomes DK_L_NULL.
        const TStdTBClassInfo* owner = r.Bezug_Kz == kQAnschriftOfBranch   ? &kTTbQGeschaeftsstelleClass
                                       : r.Bezug_Kz == kQAnschriftOfPerson ? &kTTbQPersonClass
                                                                           : nullptr;
        if (owner)
            r.Bezug_ID = DataCheck->CheckForeignKey("Bezug_ID", r.Bezug_ID, DK_L_NULL,
                                                    CoAvaDBType::Create(TAvaDBFileTyp::dfQOffice).get(), owner);
        else
            r.Bezug_ID = DK_L_NULL;
        DataCheck->IsNullKey("Bezug_ID", r.Bezug_ID, DK_L_NULL);
    }
    WriteCheckedRecord(AAvaRecord, r);
}

}  // namespace kw
