/*
 * Looks up, lists, checks and upgrades user records and changes their password value. GetName is
 * also what MitarbeiterNameLookup calls on a short-lived table object, and the start-up step hands
 * that function to the table base. Names and short texts are stored as CP1252 and leave here as
 * UTF-8.
 */
#include "projects/Tb_Mitarbeiter.h"

#include <algorithm>
#include <cstring>

#include "Format.h"
#include "QUtils.h"
#include "TextCodec.h"
#include "addresses/tb_BriselBez.h"
#include "c_AvaDBType.h"
#include "core/ForeignKeyChecks.h"
#include "projects/Tb_GruppenRechte.h"

namespace kw {

const TStdTBClassInfo kTTbMitarbeiterClass{"TTbMitarbeiter", CreateTableOf<TTbMitarbeiter>,
                                           TTbMitarbeiter::InitRecordOf};

namespace {
std::string Utf8(const ShortString<80>& s) { return Cp1252ToUtf8(s.bytes()); }
}  // namespace

bool TTbMitarbeiter::IsPasswordEqual(const TAvaPassword& A, const TAvaPassword& B)
{
    // The XOR of each byte pair is gathered with OR and the loop has no early exit, so diff stays
    // 0 only when every pair matches.
    std::uint8_t diff = 0;
    for (std::size_t i = 0; i < A.size(); ++i) diff |= static_cast<std::uint8_t>(A[i] ^ B[i]);
    return diff == 0;
}

bool TTbMitarbeiter::SetPassword(std::int32_t UserId, const TAvaPassword& aPassword)
{
    TMitarbeiterRecord r;
    GetRec(&r, '1', IdKey(UserId));
    // The id comparison proves that the read found this user. DK_L_NULL is turned away separately
    // because it is also the default of the Id field, so a match on it would prove nothing.
    if (r.Id != UserId || UserId == DK_L_NULL) return false;
    TAvaPassword stored;
    std::memcpy(stored.data(), r.Passwort, stored.size());
    if (IsPasswordEqual(stored, aPassword)) return false;
    std::memcpy(r.Passwort, aPassword.data(), aPassword.size());
    r.Zeilenart = 'N';
    UpDateRec(&r, '1', IdKey(UserId));
    return true;
}

std::string TTbMitarbeiter::GetName(std::int32_t ID)
{
    if (ID == DK_L_NULL) return {};
    TMitarbeiterRecord r;
    // The key returned may belong to another record, so the id read is compared as well before its
    // name is used.
    const string255 key = GetFirstKey(&r, '1', '1', IdKey(ID), true);
    if (key.empty() || r.Id != ID) return {};
    return Utf8(r.Name);
}

bool TTbMitarbeiter::GetMitarbeiterList(std::vector<std::string>* AList)
{
    if (!AList) return false;
    AList->clear();
    TMitarbeiterRecord r;
    const string255 all{};
    for (string255 key = GetFirstKey(&r, '1', '2', all, true); !key.empty(); key = GetNextKey(&r, '1', '2', all, true))
        AList->push_back(Cp1252ToUtf8(r.Kurzzeichen.bytes()) + "|" + Utf8(r.Name) + "|" +
                         Cp1252ToUtf8(r.Kennung.bytes()) + "|" + std::to_string(r.Id));
    return !AList->empty();
}

bool TTbMitarbeiter::Convert(std::int32_t aVersion)
{
    std::uint8_t* r = GetDbRecord();
    if (!r || aVersion >= kMitarbeiterTextsVersion) return true;
    // The record is widened to at least 726 bytes before anything is written, and its pointer is
    // fetched again after the length change. With 700 stored bytes, 700 to 725 are zeroed; only
    // then is the length set to exactly 726, which also cuts a longer record.
    SetTbVarRecLen(std::max(GetTbVarRecLen(), kMitarbeiterOldLength));
    r = GetDbRecord();
    const std::int32_t stored = std::clamp(GetTbPhysRecLen(), 0, kMitarbeiterOldLength);
    std::memset(r + stored, 0, static_cast<std::size_t>(kMitarbeiterOldLength - stored));
    SetTbVarRecLen(kMitarbeiterOldLength);
    PutAt<std::int32_t>(r, 0, kMitarbeiterOldLength);
    // The two text areas meet without a gap and fill the tail: 214 + 256 = 470 and 470 + 256 =
    // 726.
    std::memset(r + 214, 0, 256);
    std::memset(r + 470, 0, 256);
    return true;
}

namespace {
constexpr auto kMitarbeiterForeignKeys =
    MakeForeignKeys<TMitarbeiterRecord>({{"IdAdresse", TAvaDBFileTyp::dfQOffice, &kTTbBriselBezClass}});
}  // namespace

void TTbMitarbeiter::DoValidateRecord(IDataCheck* DataCheck, IAvaRecord* AAvaRecord, IAvaRecord* AAvaRecordPred)
{
    TMitarbeiterRecord r;
    if (!ReadCheckedRecordWithId(DataCheck, AAvaRecord, AAvaRecordPred, r, &TMitarbeiterRecord::Id)) return;
    const ComPtr<IAvaDBType> contro = CoAvaDBType::Create(TAvaDBFileTyp::dfContro);
    // The slots are checked in a copy under their own names, UGruppe[0] to UGruppe[9], and each
    // takes the value the check returns; the copy then replaces the array in the record.
    std::array<le<std::int32_t>, 10> groups = r.UGruppe;
    for (std::size_t i = 0; i < groups.size(); ++i)
        groups[i] = DataCheck->CheckForeignKey(Format("UGruppe[%d]", {static_cast<int>(i)}), groups[i], DK_L_NULL,
                                               contro.get(), &kTTbGruppenRechteClass);
    r.UGruppe = groups;
    r.Zeilenart = DataCheck->CheckCode("Zeilenart", r.Zeilenart, 'N', "N=N", "");
    CheckForeignKeys(DataCheck, reinterpret_cast<std::uint8_t*>(&r), kMitarbeiterForeignKeys);
    WriteCheckedRecord(AAvaRecord, r);
}

std::string MitarbeiterNameLookup(IStdDB* aUsersDb, std::int32_t aUserId)
{
    if (!aUsersDb) return {};
    // The table's destructor is protected, so it cannot be a plain local; the owner holds it for
    // this one lookup.
    TOwnedTable owned(new TTbMitarbeiter(aUsersDb));
    return static_cast<TTbMitarbeiter*>(owned.get())->GetName(aUserId);
}

void MitarbeiterInitialization() noexcept { SetOverwriteUserNameLookup(MitarbeiterNameLookup); }

void MitarbeiterFinalization() noexcept
{
    // Only this unit's own lookup is removed; one that other code has installed since stays in
    // place.
    if (GetOverwriteUserNameLookup() == MitarbeiterNameLookup) SetOverwriteUserNameLookup(nullptr);
}

}  // namespace kw
