/*
 * Fills the project, award, cash discount, address, party and quantity determination objects from
 * the toolbox interfaces. Plain members stand in row tables, while LoadFrom adds what a row cannot
 * express: sub-objects, whole-length texts and choices between two members. Where a sub-object
 * lies between scalars, the table is cut into spans around it, so row order and the row-count
 * constants belong together. The coded values are converted by class functions that pass on to
 * free functions of the same name.
 */
#include "gaeb/c_GXmlProjectBroker.h"

#include "KwTextConvert.h"
#include "QUtils_Guid.h"
#include "TextCodec.h"

namespace kw {
namespace {

// The text member at ASlot as UTF-8, whole (texts of any length).
std::string ReadFullText(IGXmlDispatch* AToolbox, int ASlot)
{
    return Utf16ToUtf8(GXmlGet<std::u16string>(AToolbox, ASlot));
}

// Loads the value object behind AObject from the sub-object at ASlot (rule of sub-objects).
template <class I>
void LoadSubObjectOf(const ComPtr<I>& AObject, IGXmlDispatch* AToolbox, int ASlot)
{
    // Single sub-objects are held by their own interface type, while LoadSubObject wants the
    // persistent interface, which is therefore asked for here.
    TCommonGXmlBroker::LoadSubObject(AObject.template As<IAvaPersistentInterface>().get(), AToolbox, ASlot);
}

// The conversions of the rows beyond the shared ones.
template <class I>
struct TApply : TGXmlApply<I> {
    // A time; the current value stays when the text is unreadable.
    template <auto Get, auto Set>
    static void Time(I& AValue, IGXmlDispatch* AToolbox, int ASlot)
    {
        (AValue.*Set)(TCommonGXmlBroker::GXmlTimeToTime(TCommonGXmlBroker::ReadText(AToolbox, ASlot), (AValue.*Get)()));
    }
    // A Double member, stored as delivered.
    template <auto Set>
    static void Real(I& AValue, IGXmlDispatch* AToolbox, int ASlot)
    {
        (AValue.*Set)(GXmlGet<double>(AToolbox, ASlot));
    }
    // The text in braces read as a GUID; EConvertError when it is none.
    template <auto Set>
    static void Guid(I& AValue, IGXmlDispatch* AToolbox, int ASlot)
    {
        (AValue.*Set)(TGuidEx::FromString("{" + TCommonGXmlBroker::ReadText(AToolbox, ASlot) + "}"));
    }
};

using PI = IAvaGXml320PrjInfo;
using PA = TApply<PI>;
// LoadFrom cuts this table after the second and the sixth row, where the slot numbers jump from 30
// to 37 and from 46 to 57 to leave room for the description and the additional texts. A row added
// or moved before a cut needs kPrjInfoRowsBeforeDescrip and kPrjInfoRowsBeforeAddTexts changed
// with it.
constexpr TGXmlRow<PI> kPrjInfoRows[] = {
    {PA::Text<&PI::SetNamePrj>, 27, 29, &PI::SetNamePrj_Empty},
    {PA::Text<&PI::SetLblPrj>, 30, 32, &PI::SetLblPrj_Empty},
    {PA::Text<&PI::SetCur>, 37, 39, &PI::SetCur_Empty},
    {PA::Text<&PI::SetCurLbl>, 40, 42, &PI::SetCurLbl_Empty},
    {PA::Code<&PI::SetBidCommPerm, &TCommonGXmlBroker::GXmlYesToBoolean>, 43, 45, &PI::SetBidCommPerm_Empty},
    {PA::Code<&PI::SetAlterBidPerm, &TCommonGXmlBroker::GXmlYesToBoolean>, 46, 48, &PI::SetAlterBidPerm_Empty},
    {PA::Number<&PI::SetUPFracDig>, 57, 59, &PI::SetUPFracDig_Empty},
};

using AI = IAvaGXml320AwardInfo;
using AA = TApply<AI>;
using AB = TGXmlAwardInfoBroker;
// The 21 rows run without a gap in steps of three, from slot 27 to 27 + 3 * 20 = 87, and the
// sub-lists begin at 90. The time row takes the getter as well as the setter, because an
// unreadable text writes the current value back. BoQID is the one row here whose conversion throws
// on a malformed text.
constexpr TGXmlRow<AI> kAwardInfoRows[] = {
    {AA::Guid<&AI::SetBoQID>, 27, 29, &AI::SetBoQID_Empty},
    {AA::Code<&AI::SetCat, &AB::CatStringAsType>, 30, 32, &AI::SetCat_Empty},
    {AA::Code<&AI::SetSpecialType, &AB::SpecialStringAsType>, 33, 35, &AI::SetSpecialType_Empty},
    {AA::Text<&AI::SetCur>, 36, 38, &AI::SetCur_Empty},
    {AA::Text<&AI::SetCurLbl>, 39, 41, &AI::SetCurLbl_Empty},
    {AA::Date<&AI::GetBidDate, &AI::SetBidDate>, 42, 44, &AI::SetBidDate_Empty},
    {AA::Date<&AI::GetOpenDate, &AI::SetOpenDate>, 45, 47, &AI::SetOpenDate_Empty},
    {AA::Time<&AI::GetOpenTime, &AI::SetOpenTime>, 48, 50, &AI::SetOpenTime_Empty},
    {AA::Date<&AI::GetEvalEnd, &AI::SetEvalEnd>, 51, 53, &AI::SetEvalEnd_Empty},
    {AA::Text<&AI::SetSubmLoc>, 54, 56, &AI::SetSubmLoc_Empty},
    {AA::Date<&AI::GetCnstStart, &AI::SetCnstStart>, 57, 59, &AI::SetCnstStart_Empty},
    {AA::Date<&AI::GetCnstEnd, &AI::SetCnstEnd>, 60, 62, &AI::SetCnstEnd_Empty},
    {AA::Text<&AI::SetContrNo>, 63, 65, &AI::SetContrNo_Empty},
    {AA::Date<&AI::GetContrDate, &AI::SetContrDate>, 66, 68, &AI::SetContrDate_Empty},
    {AA::Text<&AI::SetAcceptType>, 69, 71, &AI::SetAcceptType_Empty},
    {AA::Date<&AI::GetAcceptDate, &AI::SetAcceptDate>, 72, 74, &AI::SetAcceptDate_Empty},
    {AA::Number<&AI::SetWarrDur>, 75, 77, &AI::SetWarrDur_Empty},
    {AA::Code<&AI::SetWarrUnit, &AB::WarrUnitStringAsType>, 78, 80, &AI::SetWarrUnit_Empty},
    {AA::Date<&AI::GetWarrEnd, &AI::SetWarrEnd>, 81, 83, &AI::SetWarrEnd_Empty},
    {AA::Real<&AI::SetPerformPcnt>, 84, 86, &AI::SetPerformPcnt_Empty},
    {AA::Real<&AI::SetWarrantPcnt>, 87, 89, &AI::SetWarrantPcnt_Empty},
};

using BA = IAvaGXml320Bank;
using BankApply = TApply<BA>;
// The bank broker has no LoadFrom of its own: its base class reads these rows with Skip, so an
// empty member keeps the value it had.
constexpr TGXmlRow<BA> kBankRows[] = {
    {BankApply::Text<&BA::SetLblBank>, 27, 29, &BA::SetLblBank_Empty},
    {BankApply::Text<&BA::SetBRNo>, 30, 32, &BA::SetBRNo_Empty},
    {BankApply::Text<&BA::SetAcctNo>, 33, 35, &BA::SetAcctNo_Empty},
    {BankApply::Text<&BA::SetBIC>, 36, 38, &BA::SetBIC_Empty},
    {BankApply::Text<&BA::SetIBAN>, 39, 41, &BA::SetIBAN_Empty},
};

using AD = IAvaGXml320Address;
using AdA = TApply<AD>;
// The table is cut after the ninth row, ILN, where the slots jump from 51 to 58 around the
// catalogue assignments at 54. A row inserted before that point needs
// kAddressRowsBeforeCtlgAssigns raised, or Contact would be read before the sub-list.
constexpr TGXmlRow<AD> kAddressRows[] = {
    {AdA::Text<&AD::SetName1>, 27, 29, &AD::SetName1_Empty},
    {AdA::Text<&AD::SetName2>, 30, 32, &AD::SetName2_Empty},
    {AdA::Text<&AD::SetName3>, 33, 35, &AD::SetName3_Empty},
    {AdA::Text<&AD::SetName4>, 36, 38, &AD::SetName4_Empty},
    {AdA::Text<&AD::SetStreet>, 39, 41, &AD::SetStreet_Empty},
    {AdA::Text<&AD::SetPCode>, 42, 44, &AD::SetPCode_Empty},
    {AdA::Text<&AD::SetCity>, 45, 47, &AD::SetCity_Empty},
    {AdA::Text<&AD::SetCountry>, 48, 50, &AD::SetCountry_Empty},
    {AdA::Text<&AD::SetILN>, 51, 53, &AD::SetILN_Empty},
    {AdA::Text<&AD::SetContact>, 58, 60, &AD::SetContact_Empty},
    {AdA::Text<&AD::SetPhone>, 61, 63, &AD::SetPhone_Empty},
    {AdA::Text<&AD::SetFax>, 64, 66, &AD::SetFax_Empty},
    {AdA::Text<&AD::SetEmail>, 67, 69, &AD::SetEmail_Empty},
    {AdA::Text<&AD::SetVATID>, 70, 72, &AD::SetVATID_Empty},
};

using OW = IAvaGXml320OWN;
using OA = TApply<OW>;
// The rows start at 31 because the address sub-object stands first, at 27.
constexpr TGXmlRow<OW> kOWNRows[] = {
    {OA::Text<&OW::SetDPNo>, 31, 33, &OW::SetDPNo_Empty},
    {OA::Text<&OW::SetAwardNo>, 34, 36, &OW::SetAwardNo_Empty},
    {OA::Text<&OW::SetAcctRecNo>, 37, 39, &OW::SetAcctRecNo_Empty},
    {OA::Code<&OW::SetCntryType, &TGXmlOWNCTRCommonBroker::CntryTypeStringAsType>, 40, 42, &OW::SetCntryType_Empty},
    {OA::Text<&OW::SetCntryName>, 43, 45, &OW::SetCntryName_Empty},
};

using CT = IAvaGXml320CTR;
using CA = TApply<CT>;
using CB = TGXmlCTRBroker;
// This table cannot be shared with the other party. The first three rows use the same slots, but
// the bidder number at 40 moves the country type from 40 to 43 and the country name from 43 to 46.
constexpr TGXmlRow<CT> kCTRRows[] = {
    {CA::Text<&CT::SetDPNo>, 31, 33, &CT::SetDPNo_Empty},
    {CA::Text<&CT::SetAwardNo>, 34, 36, &CT::SetAwardNo_Empty},
    {CA::Text<&CT::SetAcctsPayNo>, 37, 39, &CT::SetAcctsPayNo_Empty},
    {CA::Text<&CT::SetBidderNo>, 40, 42, &CT::SetBidderNo_Empty},
    {CA::Code<&CT::SetCntryType, &TGXmlOWNCTRCommonBroker::CntryTypeStringAsType>, 43, 45, &CT::SetCntryType_Empty},
    {CA::Text<&CT::SetCntryName>, 46, 48, &CT::SetCntryName_Empty},
    {CA::Code<&CT::SetSectorType, &CB::SectorTypeStringAsType>, 49, 51, &CT::SetSectorType_Empty},
    {CA::Code<&CT::SetPrefBidType, &CB::PrefBidTypeStringAsType>, 52, 54, &CT::SetPrefBidType_Empty},
    {CA::Code<&CT::SetScType, &CB::ScTypeStringAsType>, 55, 57, &CT::SetScType_Empty},
};

using QI = IAvaGXml320QtyDetermInfo;
using QA = TApply<QI>;
// The method description has no setter for an emptiness flag, hence the nullptr. It must stay the
// first row, since LoadFrom reads exactly one row with Skip and the rest with Copy, which has a
// flag to store.
constexpr TGXmlRow<QI> kQtyDetermInfoRows[] = {
    {QA::Code<&QI::SetMethodDescription, &TGXmlQtyDetermInfoBroker::MethodDescriptionStringAsType>, 27, 29, nullptr},
    {QA::Text<&QI::SetOrdDescr>, 30, 32, &QI::SetOrdDescr_Empty},
    {QA::Text<&QI::SetProjDescr>, 33, 35, &QI::SetProjDescr_Empty},
    {QA::Date<&QI::GetServiceProvisionStartDate, &QI::SetServiceProvisionStartDate>, 36, 38,
     &QI::SetServiceProvisionStartDate_Empty},
    {QA::Date<&QI::GetServiceProvisionEndDate, &QI::SetServiceProvisionEndDate>, 39, 41,
     &QI::SetServiceProvisionEndDate_Empty},
};

}  // namespace

// --- project and award information ------------------------------------------------------------

std::span<const TGXmlRow<IAvaGXml320PrjInfo>> TGXmlPrjInfoBroker::Table() { return kPrjInfoRows; }

// The members are read in slot order: two rows, the description at 33, four rows, the additional
// texts at 53, and the last row at 57. The same emptiness mode applies to all three spans.
void TGXmlPrjInfoBroker::LoadFrom(TAvaPersistent* AValue, IGXmlDispatch* AToolbox)
{
    auto& value = *dynamic_cast<TAvaGXmlPrjInfo*>(AValue);
    const auto rows = Table();
    constexpr auto mode = TGXmlEmptiness::CopyOne;
    LoadRows<PI>(value, AToolbox, rows.first(kPrjInfoRowsBeforeDescrip), mode);
    // The description has no emptiness slot like the rows; whether it is empty follows from the
    // count of its text object. A count of 0 sets the flag to true and SetDescrip is not called;
    // with any other count the flag is false and the text is read whole.
    const bool noDescription = GXmlCount(ReadObject(AToolbox, kGXmlPrjInfoDescripSlot).get()) == 0;
    value.SetDescrip_Empty(noDescription);
    if (!noDescription) value.SetDescrip(ReadFullText(ReadObject(AToolbox, kGXmlPrjInfoDescripSlot).get(), kGXmlTextSlot));
    // The second argument of subspan is a length, not an end: 6 - 2 = 4 rows, from Cur to
    // AlterBidPerm.
    LoadRows<PI>(value, AToolbox,
                 rows.subspan(kPrjInfoRowsBeforeDescrip, kPrjInfoRowsBeforeAddTexts - kPrjInfoRowsBeforeDescrip), mode);
    LoadSubObject(value.GetAddTexts().get(), AToolbox, kGXmlPrjInfoAddTextsSlot);
    // Starting at index 6, this span holds the single row UPFracDig.
    LoadRows<PI>(value, AToolbox, rows.subspan(kPrjInfoRowsBeforeAddTexts), mode);
}

std::span<const TGXmlRow<IAvaGXml320AwardInfo>> TGXmlAwardInfoBroker::Table() { return kAwardInfoRows; }

void TGXmlAwardInfoBroker::LoadFrom(TAvaPersistent* AValue, IGXmlDispatch* AToolbox)
{
    auto& value = *dynamic_cast<TAvaGXmlAwardInfo*>(AValue);
    LoadRows<AI>(value, AToolbox, Table(), TGXmlEmptiness::Copy);
    // The sub-lists follow the scalars, so an error thrown by a row, such as a BoQID that is no
    // GUID, leaves all four of them unloaded.
    LoadSubObject(value.GetCOInfos().get(), AToolbox, kGXmlAwardInfoCOInfosSlot);
    LoadSubObject(value.GetMaintInfos().get(), AToolbox, kGXmlAwardInfoMaintInfosSlot);
    LoadSubObject(value.GetMastAgrInfos().get(), AToolbox, kGXmlAwardInfoMastAgrInfosSlot);
    LoadSubObject(value.GetCashDiscounts().get(), AToolbox, kGXmlAwardInfoCashDiscountsSlot);
}

// The kw:: qualifier is needed in this forwarder and those below: without it the name would find
// the class function itself, which would then call itself without end. The class functions give
// the row tables their conversions, so the text tables are kept in one place.
TAwardInfoCatType TGXmlAwardInfoBroker::CatStringAsType(std::string_view AText) { return kw::CatStringAsType(AText); }
TAwardInfoSpecialType TGXmlAwardInfoBroker::SpecialStringAsType(std::string_view AText)
{
    return kw::SpecialStringAsType(AText);
}
TAwardInfoWarrUnit TGXmlAwardInfoBroker::WarrUnitStringAsType(std::string_view AText)
{
    return kw::WarrUnitStringAsType(AText);
}
std::string TGXmlAwardInfoBroker::WarrUnitAsGXmlString(std::string_view AValue)
{
    return kw::WarrUnitAsGXmlString(AValue);
}
std::string TGXmlAwardInfoBroker::WarrUnitAsLocalizedString(std::string_view AValue)
{
    return kw::WarrUnitAsLocalizedString(AValue);
}
std::uint16_t TGXmlAwardInfoBroker::GetWarrDurAsMonth(std::int32_t AWarrDur, std::string_view AWarrUnit)
{
    return kw::GetWarrDurAsMonth(AWarrDur, AWarrUnit);
}
std::uint16_t TGXmlAwardInfoBroker::GetWarrDurAsWarrUnit(std::int32_t AWarrDurr, std::string_view AWarrUnit)
{
    return kw::GetWarrDurAsWarrUnit(AWarrDurr, AWarrUnit);
}

// --- cash discounts -------------------------------------------------------------------------

void TGXmlCashDiscountBroker::LoadFrom(TAvaPersistent* AValue, IGXmlDispatch* AToolbox)
{
    auto& value = *dynamic_cast<TAvaGXmlCashDiscountItem*>(AValue);
    // A discount is given either as a date or as a number of days, and the date's emptiness
    // decides. The whole value is compared with 0 here, while the percentage below looks at the
    // low byte only: 0x100 would count as empty for the date but as filled for the percentage.
    if (GXmlEmptiness(AToolbox, kGXmlCashDiscDateSlot) != 0) {
        value.SetCashDiscDate_Empty(true);
        // The days object is loaded step by step and not through LoadSubObject, which would leave
        // out an object that counts 0. Data and format have to be set before Load.
        ComPtr<IAvaPersistentInterface> days = value.GetCashDiscDays().As<IAvaPersistentInterface>();
        const ComPtr<IGXmlDispatch> object = ReadObject(AToolbox, kGXmlCashDiscDaysSlot);
        days->SetData(object.get());
        days->SetLoadFormat(TAvaLoadFormat::alfGXml);
        days->Load();
    } else {
        // Each branch only raises the flag of the member it does not read; the flag of the member
        // that is read is not set here.
        value.SetCashDiscDays_Empty(true);
        value.SetCashDiscDate(GXmlDateToDate(ReadText(AToolbox, kGXmlCashDiscDateSlot), value.GetCashDiscDate()));
    }
    // This is the Skip rule written out by hand: an empty percentage leaves the stored value alone
    // and no flag is set.
    if ((GXmlEmptiness(AToolbox, kGXmlDiscountPcntSlot) & 0xFF) == 0)
        value.SetDiscountPcnt(GXmlGet<double>(AToolbox, kGXmlDiscountPcntSlot));
}

void TGXmlCashDiscDaysBroker::LoadFrom(TAvaPersistent* AValue, IGXmlDispatch* AToolbox)
{
    auto& value = *dynamic_cast<TAvaGXmlCashDiscDays*>(AValue);
    // An empty text leaves TypeOfDays at its present value, so no code is derived from nothing.
    // Days has no such test and is overwritten in each load, with 0 when there is no number.
    if (!ReadText(AToolbox, kGXmlTypeOfDaysSlot).empty())
        value.SetTypeOfDays(TypeOfDaysStringAsType(ReadText(AToolbox, kGXmlTypeOfDaysSlot)));
    value.SetDays(ReadTextAsInt(AToolbox, kGXmlDaysSlot));
}

TCashDiscDaysTypeOfDays TGXmlCashDiscDaysBroker::TypeOfDaysStringAsType(std::string_view AText)
{
    return kw::TypeOfDaysStringAsType(AText);
}

// --- additional texts, banks, addresses -------------------------------------------------------

void TGXmlAddTextBroker::LoadFrom(TAvaPersistent* AValue, IGXmlDispatch* AToolbox)
{
    auto& value = *dynamic_cast<TAvaGXmlAddTextItem*>(AValue);
    // The four texts are set without any test, so values from an earlier load are replaced. They
    // go through ReadFullText because additional texts may be of any length.
    value.SetOutlineAddText(ReadFullText(AToolbox, kGXmlOutlineAddTextSlot));
    value.SetOutlineAddTextAsANSI(ReadFullText(AToolbox, kGXmlOutlineAddTextAsANSISlot));
    value.SetDetailAddText(ReadFullText(AToolbox, kGXmlDetailAddTextSlot));
    value.SetDetailAddTextAsANSI(ReadFullText(AToolbox, kGXmlDetailAddTextAsANSISlot));
}

std::span<const TGXmlRow<IAvaGXml320Bank>> TGXmlBankBroker::Table() { return kBankRows; }

std::span<const TGXmlRow<IAvaGXml320Address>> TGXmlAddressBroker::Table() { return kAddressRows; }

void TGXmlAddressBroker::LoadFrom(TAvaPersistent* AValue, IGXmlDispatch* AToolbox)
{
    auto& value = *dynamic_cast<TAvaGXmlAddress*>(AValue);
    const auto rows = Table();
    // The first nine rows, Name1 to ILN, come before the catalogue assignments. With Skip, a
    // member that is empty in the file does not overwrite what the address already holds.
    LoadRows<AD>(value, AToolbox, rows.first(kAddressRowsBeforeCtlgAssigns), TGXmlEmptiness::Skip);
    LoadSubObject(value.GetCtlgAssigns().get(), AToolbox, kGXmlAddressCtlgAssignsSlot);
    // The remaining five rows, Contact to VATID; the banks come last, at slot 73.
    LoadRows<AD>(value, AToolbox, rows.subspan(kAddressRowsBeforeCtlgAssigns), TGXmlEmptiness::Skip);
    LoadSubObject(value.GetBanks().get(), AToolbox, kGXmlAddressBanksSlot);
}

// --- parties ----------------------------------------------------------------------------------

TAvaCntryType TGXmlOWNCTRCommonBroker::CntryTypeStringAsType(std::string_view AText)
{
    // Both party tables use this conversion, each at its own slot.
    return kw::CntryTypeStringAsType(AText);
}

// Shared by both parties, since the address stands at the same slot in either interface. The slot
// is passed to the rule for sub-objects, so an address that counts 0 is not loaded.
void TGXmlOWNCTRCommonBroker::LoadAddress(IAvaGXml320Address* AAddress, IGXmlDispatch* AToolbox)
{
    LoadSubObjectOf(ComPtr<IAvaGXml320Address>(AAddress), AToolbox, kGXmlPartyAddressSlot);
}

std::span<const TGXmlRow<IAvaGXml320OWN>> TGXmlOWNBroker::Table() { return kOWNRows; }

void TGXmlOWNBroker::LoadFrom(TAvaPersistent* AValue, IGXmlDispatch* AToolbox)
{
    auto& value = *dynamic_cast<TAvaGXmlOWN*>(AValue);
    // What GetAddress returns lives until the end of this statement, so the raw pointer stays
    // valid for the whole call.
    LoadAddress(value.GetAddress().get(), AToolbox);
    LoadRows<OW>(value, AToolbox, Table(), TGXmlEmptiness::Skip);
    LoadSubObject(value.GetAddTexts().get(), AToolbox, kGXmlOWNAddTextsSlot);
}

std::span<const TGXmlRow<IAvaGXml320CTR>> TGXmlCTRBroker::Table() { return kCTRRows; }

void TGXmlCTRBroker::LoadFrom(TAvaPersistent* AValue, IGXmlDispatch* AToolbox)
{
    auto& value = *dynamic_cast<TAvaGXmlCTR*>(AValue);
    // The order is the same as for the other party: address, scalars, then sub-lists, here two of
    // them at 58 and 62.
    LoadAddress(value.GetAddress().get(), AToolbox);
    LoadRows<CT>(value, AToolbox, Table(), TGXmlEmptiness::Skip);
    LoadSubObject(value.GetInsAss().get(), AToolbox, kGXmlCTRInsAssSlot);
    LoadSubObject(value.GetAddTexts().get(), AToolbox, kGXmlCTRAddTextsSlot);
}

// The three conversions below serve only the last rows of kCTRRows; again kw:: selects the free
// function and not the class function.
TSectorType TGXmlCTRBroker::SectorTypeStringAsType(std::string_view AText) { return kw::SectorTypeStringAsType(AText); }
TPrefBidType TGXmlCTRBroker::PrefBidTypeStringAsType(std::string_view AText)
{
    return kw::PrefBidTypeStringAsType(AText);
}
TSCType TGXmlCTRBroker::ScTypeStringAsType(std::string_view AText) { return kw::ScTypeStringAsType(AText); }

// --- quantity determination -------------------------------------------------------------------

std::span<const TGXmlRow<IAvaGXml320QtyDetermInfo>> TGXmlQtyDetermInfoBroker::Table() { return kQtyDetermInfoRows; }

void TGXmlQtyDetermInfoBroker::LoadFrom(TAvaPersistent* AValue, IGXmlDispatch* AToolbox)
{
    auto& value = *dynamic_cast<TAvaGXmlQtyDetermInfo*>(AValue);
    const auto rows = Table();
    // Skip is used for this one row because it has no flag to copy the emptiness to.
    LoadRows<QI>(value, AToolbox, rows.first(1), TGXmlEmptiness::Skip);
    // The other four rows, two texts and two dates, do have flags, so their emptiness is carried
    // over to the value object.
    LoadRows<QI>(value, AToolbox, rows.subspan(1), TGXmlEmptiness::Copy);
    // Creator and Profiler are single objects with their own interface type, so they go through
    // LoadSubObjectOf, while the list members of the other brokers are handed to LoadSubObject
    // directly.
    LoadSubObjectOf(value.GetCreator(), AToolbox, kGXmlQtyDetermCreatorSlot);
    LoadSubObjectOf(value.GetProfiler(), AToolbox, kGXmlQtyDetermProfilerSlot);
}

TQtyDetermMethodDescription TGXmlQtyDetermInfoBroker::MethodDescriptionStringAsType(std::string_view AText)
{
    return kw::MethodDescriptionStringAsType(AText);
}

}  // namespace kw
