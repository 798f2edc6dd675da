// The address roles of the address book: which branch or person plays which role for which
// object of the tendering data (a bill, a project, a bidder, a contract, a document, a material
// ...) and for which project; their keys, defaults, upgrade and integrity checks, and the two
// delete routines the owners' deletes call. Table objects and routines are used by one thread;
// the routines work on the process-wide role table the embedding program assigns.
#pragma once

#include <cstdint>
#include <string_view>

#include "QUtils.h"
#include "RecordKeys.h"
#include "RecordLayout.h"
#include "core/LayoutTable.h"
#include "kw_com.h"

namespace kw {

inline constexpr char kTbBriselBezLetter = 'F';
// The record interface the integrity checks expect of a role's record objects.
inline constexpr GUID kIAvaBriselBezRecordGuid = MakeGuid("{EB31992F-2C2F-47D3-9404-F1C2CF28FE6C}");
// Width of the project's identification text, in the record and in the keys.
inline constexpr std::uint16_t kBriselBezProjektKeyWidth = 20;
// Records stored below this version are refused: which field of the old record named the
// project is not known, so the project text cannot be filled in.
inline constexpr std::int32_t kBriselBezOldestVersion = 757;
// The version that added the Guid.
inline constexpr std::int32_t kBriselBezGuidVersion = 806;

#define KW_TBRISELBEZ_FIELDS(F)                                \
    F(0, Header, 0, 0, TDbRecordHeader)                        \
    F(48, Adr_ID, DK_L_NULL, 0, le<std::int32_t>)              \
    F(52, Adr_Kz, 'G', 0, char)                                \
    F(53, Bezug_ID, DK_L_NULL, 0, le<std::int32_t>)            \
    F(57, Bezug_Kz, DK_FILL_CHAR, 0, char)                     \
    F(58, ProjektKey, "", 0, ShortString<20>)                  \
    F(79, BezugTyp, DK_FILL_CHAR, 0, char)                     \
    F(80, Guid, 0, 0, LeGuid)
KW_RECORD(TBriselBezRecord, 96, KW_TBRISELBEZ_FIELDS);

// The lengths and decoding of the indexes; the key texts themselves are written by the table
// (code characters and the project text through the module's key text rule).
inline constexpr auto kBriselBezKeys = MakeRecordKeys<TBriselBezRecord>(
    KeyIndex('1', KeyChar("Bezug_Kz"), KeyText("ProjektKey", kBriselBezProjektKeyWidth), KeyNumber("Bezug_ID", 11),
             KeyNumber("Adr_ID", 11), KeyChar("Adr_Kz")),
    KeyIndex('2', KeyNumber("Adr_ID", 11), KeyChar("Adr_Kz")),
    KeyIndex('3', KeyText("ProjektKey", kBriselBezProjektKeyWidth), KeyChar("Bezug_Kz"), KeyNumber("Bezug_ID", 11),
             KeyNumber("Adr_ID", 11), KeyChar("Adr_Kz")));
static_assert(kBriselBezKeys.LenIndex('1') == 44 && kBriselBezKeys.LenIndex('2') == 12 &&
              kBriselBezKeys.LenIndex('3') == 44);

// Address roles (letter kTbBriselBezLetter in dfQOffice).
class TTbBriselBez : public TLayoutTable<TBriselBezRecord, kBriselBezKeys> {
public:
    using TLayoutTable::TLayoutTable;
    using TStdTbCore::SetKeyFields;
    const char* ClassName() override { return "TTbBriselBez"; }
    TStdTbCore* CreateInstance(IStdDB* aDb, char aTyp, std::int32_t aDbLen, std::int32_t aTbLen) override
    {
        return new TTbBriselBez(aDb, aTyp, aDbLen, aTbLen);
    }
    // Code characters through the module's key text rule (width 1, flag 0), the project text
    // through it with width kBriselBezProjektKeyWidth and flag 1, numbers as 11 digits.
    string255 KeyString(char aIndex) override;
    // As the field list, except the project text: the key part read back with StrToKey keeping
    // blanks (an all-blank part stays blanks, so the key built back keeps its length).
    bool SetKeyFields(char aIndex, const string255& aKey) override;
    // Keyed by what it refers to: the key given.
    string255 GetNewKey(void*, char, const string255& aKey) override { return aKey; }
    bool ValidateRecordBeforeUpdate(void*) override { return true; }
    // Kept for the embedding program's callers; changes nothing.
    void AlterData() {}
    // Records stored below kBriselBezOldestVersion are refused; below kBriselBezGuidVersion the
    // record of exactly its former length grows by an empty Guid. Another stored length is
    // refused; a longer one fails the assertion "invalid record length" first. Refusals go
    // through RefuseRecordVersion (the record stays as it was).
    bool Convert(std::int32_t aVersion) override;
    using TStdTbCore::Convert;

    // The address kind, the object's kind, the object by the table of that kind, and the role
    // from the code list of that kind; results stored back.
    void DoValidateRecord(IDataCheck* DataCheck, IAvaRecord* AAvaRecord, IAvaRecord* AAvaRecordPred) override;

protected:
    ~TTbBriselBez() override = default;
};

extern const TStdTBClassInfo kTTbBriselBezClass;

// The process-wide role table the two routines work on. The embedding program sets it when it
// opens GlobalDbQOffice and clears it before closing that database; nil: none. The table stays
// owned by the embedding.
TStdTB* GlobalTbBriselBez();
void SetGlobalTbBriselBez(TStdTB* aTable);

// The index-'1' prefix of the roles of one object in the active project: aKind, the active
// project's identifier as a key text of kBriselBezProjektKeyWidth (flag 0; empty without an
// active project) and aIdKey (the object's Id as 11 digits).
string255 BriselBezObjectKey(char aKind, const string255& aIdKey);

// Deletes the roles aFilterKey selects on aFilterIndex ('1' or '2'), last key first, each under
// a Lock of GlobalDbQOffice's locker; stops at the first failed delete (false) or when a delete
// makes no progress (false). Another index, an empty or fill-led key: nothing, true. Without
// the role table or GlobalDbQOffice: false. Locks are released on every path.
bool DeleteAllBriselBez(char aFilterIndex, const string255& aFilterKey);

// Deletes the roles of project aProjektKey (CP1252 bytes): for each object kind L P H B A D K V
// M G R S in turn it walks index '1' over the kind + the project's key text (the engine's
// prefix rule) and collects the roles whose project text, trimmed, is aProjektKey or empty;
// then, after one Lock of GlobalDbQOffice's locker, deletes the collected keys. The result of
// the last delete (true when none); false without the role table or GlobalDbQOffice. Locks are
// released on every path.
bool DeleteBriselBezOfProjekt(std::string_view aProjektKey);

}  // namespace kw
