// The payments of the invoicing database (dfRv; letter and record length from the table
// registry): account-statement lines, debit or credit, with an amount whose currency defaults
// to the one of the database's folder. A delete runs inside the database's write lock. Table
// objects are used by one thread.
#pragma once

#include <cstdint>

#include "Interfaces.h"
#include "QTypen.h"
#include "RecordKeys.h"
#include "RecordLayout.h"
#include "core/LayoutTable.h"

namespace kw {

// The record interface of a payment (a GUID of our own).
inline constexpr GUID kIAvaRechZahlungRecordGuid = MakeGuid("{AA3DEC02-0940-43DC-8326-A987EFB2DE4B}");

#define KW_TRECHZAHLUNG_FIELDS(F)                                                \
    F(0, Header, 0, 0, TDbRecordHeader)                                          \
    F(48, Id, DK_L_NULL, 0, le<std::int32_t>)                                    \
    F(52, Betrag, 0.0, kFieldAmount | kFieldCurrencyMarker, t_WaeBetrag)         \
    F(62, Wert1, 0, 0, le<std::int32_t>)                                         \
    F(66, Wert2, 0, 0, le<std::int32_t>)                                         \
    F(70, Text1, "", 0, ShortString<55>)                                         \
    F(126, Text2, "", 0, ShortString<55>)                                        \
    F(182, Text3, "", 0, ShortString<55>)                                        \
    F(238, IdRef, DK_L_NULL, 0, le<std::int32_t>)                                \
    F(242, Text4, "", 0, ShortString<55>)                                        \
    F(298, Wert3, 0, 0, le<std::int32_t>)                                        \
    F(302, Kurz1, "", 0, ShortString<10>)                                        \
    F(313, Art, ' ', 0, char)                                                    \
    F(314, Kurz2, "", 0, ShortString<10>)                                        \
    F(325, Kurz3, "", 0, ShortString<10>)
KW_RECORD(TRechZahlungRecord, 336, KW_TRECHZAHLUNG_FIELDS);

inline constexpr auto kRechZahlungKeys = MakeRecordKeys<TRechZahlungRecord>(KeyIndex('1', KeyNumber("Id", 11)));

// Debit or credit (Art), as the integrity check offers them.
inline constexpr char kRechZahlungArtCodes[] = "H=Haben, S=Soll";

class TTbRechZahlung : public TLayoutTable<TRechZahlungRecord, kRechZahlungKeys> {
public:
    using TLayoutTable::TLayoutTable;
    const char* ClassName() override { return "TTbRechZahlung"; }
    TStdTbCore* CreateInstance(IStdDB* aDb, char aTyp, std::int32_t aDbLen, std::int32_t aTbLen) override
    {
        return new TTbRechZahlung(aDb, aTyp, aDbLen, aTbLen);
    }

    // A currency of -1 in Betrag takes the currency of the database's folder; then the base.
    bool ValidateRecordBeforeUpdate(void* aDaten) override;
    // The base delete inside the database's write lock (LockDb(true) before it, UnLockDb after
    // it, also while an exception from it passes); its result.
    bool DeleteRec(char aIndex, const string255& aFilterKey) override;
    // kCurrencyConvertVersion: Betrag through the database's AssignCurrency. Nothing else to
    // convert: true.
    bool Convert(std::int32_t aVersion) override;
    using TStdTbCore::Convert;
    // The Id against the predecessor's; Art among kRechZahlungArtCodes (default ' ').
    void DoValidateRecord(IDataCheck* DataCheck, IAvaRecord* AAvaRecord, IAvaRecord* AAvaRecordPred) override;

protected:
    ~TTbRechZahlung() override = default;
};

extern const TStdTBClassInfo kTTbRechZahlungClass;

}  // namespace kw
