// The reference embedding program's locality-link tables, the process-wide pair the locality
// cascade cleans up: link records ('P' in a quantity database: a locality Id and the text of the
// target it links to) and link targets ('Q': the text alone). Each on the record-layout
// mechanism, stored under the key it is given; texts are keyed through the module's key text
// rule. Table objects are used by one thread.
#pragma once

#include <cstdint>

#include "QUtils.h"
#include "RecordKeys.h"
#include "RecordLayout.h"
#include "components/tb_Lkt.h"
#include "core/LayoutTable.h"

namespace kw {

inline constexpr char kTbLktLinkLetter = 'P';
inline constexpr char kTbLktLinkZielLetter = 'Q';

#define KW_TLKTLINK_FIELDS(F)                            \
    F(0, Header, 0, 0, TDbRecordHeader)                  \
    F(48, IdLkt, DK_L_NULL, 0, le<std::int32_t>)         \
    F(52, Ziel, "", 0, ShortString<22>)
KW_RECORD(TLktLinkRecord, 75, KW_TLKTLINK_FIELDS);
#define KW_TLKTLINKZIEL_FIELDS(F)                        \
    F(0, Header, 0, 0, TDbRecordHeader)                  \
    F(48, Ziel, "", 0, ShortString<22>)
KW_RECORD(TLktLinkZielRecord, 71, KW_TLKTLINKZIEL_FIELDS);
static_assert(offsetof(TLktLinkRecord, Ziel) == 52 && sizeof(TLktLinkRecord{}.Ziel) == 1 + kLktLinkTextLength);

// Index '1' of the links: IdLkt + the target's key text; '2': the key text + IdLkt. Index '1'
// of the targets: the key text.
inline constexpr auto kLktLinkKeys = MakeRecordKeys<TLktLinkRecord>(
    KeyIndex('1', KeyNumber("IdLkt", 11), KeyText("Ziel", kLktLinkTextLength)),
    KeyIndex('2', KeyText("Ziel", kLktLinkTextLength), KeyNumber("IdLkt", 11)));
inline constexpr auto kLktLinkZielKeys =
    MakeRecordKeys<TLktLinkZielRecord>(KeyIndex('1', KeyText("Ziel", kLktLinkTextLength)));

class TTbLktLink : public TLayoutTable<TLktLinkRecord, kLktLinkKeys> {
public:
    using TLayoutTable::TLayoutTable;
    using TStdTbCore::SetKeyFields;
    const char* ClassName() override { return "TTbLktLink"; }
    TStdTbCore* CreateInstance(IStdDB* aDb, char aTyp, std::int32_t aDbLen, std::int32_t aTbLen) override
    {
        return new TTbLktLink(aDb, aTyp, aDbLen, aTbLen);
    }
    string255 GetNewKey(void*, char, const string255& aKey) override { return aKey; }
    bool ValidateRecordBeforeUpdate(void*) override { return true; }
    string255 KeyString(char aIndex) override;
    // As the field list; a text part that is missing or starts with the fill character keeps
    // that character, so that the key built back from the record ends its prefix there.
    bool SetKeyFields(char aIndex, const string255& aKey) override;

protected:
    ~TTbLktLink() override = default;
};

class TTbLktLinkZiel : public TLayoutTable<TLktLinkZielRecord, kLktLinkZielKeys> {
public:
    using TLayoutTable::TLayoutTable;
    using TStdTbCore::SetKeyFields;
    const char* ClassName() override { return "TTbLktLinkZiel"; }
    TStdTbCore* CreateInstance(IStdDB* aDb, char aTyp, std::int32_t aDbLen, std::int32_t aTbLen) override
    {
        return new TTbLktLinkZiel(aDb, aTyp, aDbLen, aTbLen);
    }
    string255 GetNewKey(void*, char, const string255& aKey) override { return aKey; }
    bool ValidateRecordBeforeUpdate(void*) override { return true; }
    string255 KeyString(char aIndex) override;
    bool SetKeyFields(char aIndex, const string255& aKey) override;

protected:
    ~TTbLktLinkZiel() override = default;
};

extern const TStdTBClassInfo kTTbLktLinkClass;
extern const TStdTBClassInfo kTTbLktLinkZielClass;

}  // namespace kw
