// The bookings of the invoicing database (dfRv; letter and record length from the table
// registry): an amount of an invoice booked against a payment and an account, of one of the
// booking kinds. Its one-line texts go with it; its currency defaults to the one of the
// database's folder. Table objects are used by one thread; a delete reaches GlobalDbTexte.
#pragma once

#include <cstdint>

#include "Interfaces.h"
#include "QTypen.h"
#include "RecordKeys.h"
#include "RecordLayout.h"
#include "core/LayoutTable.h"

namespace kw {

// The record interface of a booking (a GUID of our own).
inline constexpr GUID kIAvaBuchungRecordGuid = MakeGuid("{A5C81703-BECD-46D6-807E-4885024615EE}");
// The invoice of a booking that has none yet.
inline constexpr std::int32_t kBuchungNoRechnung = DK_L_NULL - 1;

#define KW_TBUCHUNG_FIELDS(F)                                                    \
    F(0, Header, 0, 0, TDbRecordHeader)                                          \
    F(48, Id, DK_L_NULL, 0, le<std::int32_t>)                                    \
    F(52, IdRechnung, kBuchungNoRechnung, 0, le<std::int32_t>)                   \
    F(56, KzBuchArt, ' ', 0, char)                                               \
    F(57, IdZahlung, DK_L_NULL, 0, le<std::int32_t>)                             \
    F(61, IdKonto, DK_L_NULL, 0, le<std::int32_t>)                               \
    F(65, Betrag, 0.0, kFieldAmount | kFieldCurrencyMarker, t_WaeBetrag)         \
    F(75, Wert, 0, 0, le<std::int32_t>)
KW_RECORD(TBuchungRecord, 79, KW_TBUCHUNG_FIELDS);

// '1' Id; '2' the invoice, then the Id; '3' the payment, then the Id.
inline constexpr auto kBuchungKeys = MakeRecordKeys<TBuchungRecord>(
    KeyIndex('1', KeyNumber("Id", 11)),
    KeyIndex('2', KeyNumber("IdRechnung", 11), KeyNumber("Id", 11)),
    KeyIndex('3', KeyNumber("IdZahlung", 11), KeyNumber("Id", 11)));
static_assert(kBuchungKeys.LenIndex('2') == 22 && kBuchungKeys.LenIndex('3') == 22 && kBuchungKeys.MaxIndex() == '3');

// The booking kinds of KzBuchArt, as the integrity check offers them.
inline constexpr char kBuchungArtCodes[] =
    "F=sofort nachforderbar,E=forderbar bei Schlußrechnung,A=Ausbuchung,Z=Zahlung,S=Skonto";
// The kind of a booking's one-line texts.
inline constexpr char kBuchungTextKind = 'Y';
// Records stored before this version book cash discounts under 'S' where they now use 'E'.
inline constexpr std::int32_t kBuchungArtVersion = 730;

class TTbBuchung : public TLayoutTable<TBuchungRecord, kBuchungKeys> {
public:
    using TLayoutTable::TLayoutTable;
    const char* ClassName() override { return "TTbBuchung"; }
    TStdTbCore* CreateInstance(IStdDB* aDb, char aTyp, std::int32_t aDbLen, std::int32_t aTbLen) override
    {
        return new TTbBuchung(aDb, aTyp, aDbLen, aTbLen);
    }

    // A currency of -1 in Betrag takes the currency of the database's folder; then the base.
    bool ValidateRecordBeforeUpdate(void* aDaten) override;
    // The one-line texts (kind kBuchungTextKind) of the booking whose Id aFilterKey holds on
    // aIndex go first (on '1' the key followed by the kind; on '2' and '3' the Id after the
    // first number); a key without a whole Id takes no texts. Then the base delete, whose
    // result is returned.
    bool DeleteRec(char aIndex, const string255& aFilterKey) override;
    // kCurrencyConvertVersion: Betrag through the database's AssignCurrency. Below
    // kBuchungArtVersion and the database's version: a KzBuchArt of 'S' becomes 'E' in the
    // legacy record; one of another stored length than the legacy layout's is refused
    // (RefuseRecordVersion). Otherwise true.
    bool Convert(std::int32_t aVersion) override;
    using TStdTbCore::Convert;
    // The Id against the predecessor's; the invoice against the quantities-and-billing
    // database's invoices (its null value: kBuchungNoRechnung), KzBuchArt among kBuchungArtCodes (default ' '), then the payment and
    // the account against their tables in the invoicing database.
    void DoValidateRecord(IDataCheck* DataCheck, IAvaRecord* AAvaRecord, IAvaRecord* AAvaRecordPred) override;

protected:
    ~TTbBuchung() override = default;
};

extern const TStdTBClassInfo kTTbBuchungClass;

}  // namespace kw
