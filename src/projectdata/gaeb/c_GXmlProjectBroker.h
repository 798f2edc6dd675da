// The GAEB XML brokers of the project, award and party value objects: each reads one toolbox
// interface into one value-object class, by its member tables handed to the rules all XML
// brokers share (TCommonGXmlBroker); the text tables of their coded values are their class
// functions. Made by the framework for one Load; the thread that loads.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "gaeb/c_GXmlBoQBroker.h"
#include "gaeb/c_GXmlWrapper_Project.h"

namespace kw {

// The toolbox slots the brokers read beyond their row tables.
inline constexpr int kGXmlPrjInfoDescripSlot = 33;      // text object; its text at kGXmlTextSlot
inline constexpr int kGXmlTextSlot = 27;                // a text object: its text
inline constexpr int kGXmlPrjInfoAddTextsSlot = 53;
inline constexpr int kGXmlAwardInfoCOInfosSlot = 90;
inline constexpr int kGXmlAwardInfoMaintInfosSlot = 94;
inline constexpr int kGXmlAwardInfoMastAgrInfosSlot = 98;
inline constexpr int kGXmlAwardInfoCashDiscountsSlot = 102;
inline constexpr int kGXmlCashDiscDaysSlot = 27;        // days object, read without a count test
inline constexpr int kGXmlCashDiscDateSlot = 31;        // emptiness at 33 decides days or date
inline constexpr int kGXmlDiscountPcntSlot = 34;        // a Double, emptiness at 36
inline constexpr int kGXmlTypeOfDaysSlot = 27;
inline constexpr int kGXmlDaysSlot = 29;                // a text read as a number
inline constexpr int kGXmlDetailAddTextSlot = 27;
inline constexpr int kGXmlOutlineAddTextSlot = 28;
inline constexpr int kGXmlDetailAddTextAsANSISlot = 30;
inline constexpr int kGXmlOutlineAddTextAsANSISlot = 31;
inline constexpr int kGXmlAddressCtlgAssignsSlot = 54;
inline constexpr int kGXmlAddressBanksSlot = 73;
inline constexpr int kGXmlPartyAddressSlot = 27;
inline constexpr int kGXmlOWNAddTextsSlot = 46;
inline constexpr int kGXmlCTRInsAssSlot = 58;
inline constexpr int kGXmlCTRAddTextsSlot = 62;
inline constexpr int kGXmlQtyDetermCreatorSlot = 42;
inline constexpr int kGXmlQtyDetermProfilerSlot = 46;

#define KW_GXML_BROKER_NAME_(Name) static constexpr char kClassName[] = #Name

// Copy-one: NamePrj, LblPrj; Descrip (empty when its text object counts 0, else the text of
// the object asked for again, any length); Cur, CurLbl, BidCommPerm, AlterBidPerm; the
// sub-list AddTexts; UPFracDig.
class TGXmlPrjInfoBroker : public TGXmlBrokerOf<TAvaGXmlPrjInfo, IPrjInfo> {
public:
    KW_GXML_BROKER_NAME_(TGXmlPrjInfoBroker);
    // The rows in order; Descrip and AddTexts stand after the rows kPrjInfoRowsBeforeDescrip
    // and kPrjInfoRowsBeforeAddTexts.
    static std::span<const TGXmlRow<IAvaGXml320PrjInfo>> Table();
    static constexpr std::size_t kPrjInfoRowsBeforeDescrip = 2;
    static constexpr std::size_t kPrjInfoRowsBeforeAddTexts = 6;

protected:
    void LoadFrom(TAvaPersistent* AValue, IGXmlDispatch* AToolbox) override;
};

// Copy: the 21 scalars (BoQID: the text in braces as a GUID, EConvertError when it is none,
// which ends the load; WarrDur keeps the low byte), then the sub-lists COInfos, MaintInfos,
// MastAgrInfos (no broker: they stay empty) and CashDiscounts.
class TGXmlAwardInfoBroker : public TGXmlBrokerOf<TAvaGXmlAwardInfo, IAwardInfo> {
public:
    KW_GXML_BROKER_NAME_(TGXmlAwardInfoBroker);
    static std::span<const TGXmlRow<IAvaGXml320AwardInfo>> Table();

    static TAwardInfoCatType CatStringAsType(std::string_view AText);
    static TAwardInfoSpecialType SpecialStringAsType(std::string_view AText);
    static TAwardInfoWarrUnit WarrUnitStringAsType(std::string_view AText);
    // The warranty-unit helpers (see c_GaebXmlToolbox.h); no broker calls them.
    static std::string WarrUnitAsGXmlString(std::string_view AValue);
    static std::string WarrUnitAsLocalizedString(std::string_view AValue);
    static std::uint16_t GetWarrDurAsMonth(std::int32_t AWarrDur, std::string_view AWarrUnit);
    static std::uint16_t GetWarrDurAsWarrUnit(std::int32_t AWarrDurr, std::string_view AWarrUnit);

protected:
    void LoadFrom(TAvaPersistent* AValue, IGXmlDispatch* AToolbox) override;
};

// List cursors: Clear, then one element per element of the cursor.
class TGXmlCashDiscountsBroker : public TGXmlListBroker<ICashDiscount, TAvaGXmlCashDiscountItem> {
public:
    KW_GXML_BROKER_NAME_(TGXmlCashDiscountsBroker);
};
class TGXmlBanksBroker : public TGXmlListBroker<IBank, TAvaGXmlBankItem> {
public:
    KW_GXML_BROKER_NAME_(TGXmlBanksBroker);
};
class TGXmlAddTextsBroker : public TGXmlListBroker<IAddText, TAvaGXmlAddTextItem> {
public:
    KW_GXML_BROKER_NAME_(TGXmlAddTextsBroker);
};

// A cash discount: when the date's emptiness (33) is not 0, CashDiscDate_Empty := True and the
// days object loads from 27 (no count test); else CashDiscDays_Empty := True and the date is
// read from 31. Then DiscountPcnt (34) with skip.
class TGXmlCashDiscountBroker : public TGXmlBrokerOf<TAvaGXmlCashDiscountItem, ICashDiscount> {
public:
    KW_GXML_BROKER_NAME_(TGXmlCashDiscountBroker);

protected:
    void LoadFrom(TAvaPersistent* AValue, IGXmlDispatch* AToolbox) override;
};

// No emptiness members: TypeOfDays from the text at 27 (asked for again) when it is not empty;
// Days := the text at 29 as a number (0 when none).
class TGXmlCashDiscDaysBroker : public TGXmlBrokerOf<TAvaGXmlCashDiscDays, ICashDiscDays> {
public:
    KW_GXML_BROKER_NAME_(TGXmlCashDiscDaysBroker);
    static TCashDiscDaysTypeOfDays TypeOfDaysStringAsType(std::string_view AText);

protected:
    void LoadFrom(TAvaPersistent* AValue, IGXmlDispatch* AToolbox) override;
};

// No emptiness members; texts of any length: OutlineAddText (28), OutlineAddTextAsANSI (31),
// DetailAddText (27), DetailAddTextAsANSI (30), in this order.
class TGXmlAddTextBroker : public TGXmlBrokerOf<TAvaGXmlAddTextItem, IAddText> {
public:
    KW_GXML_BROKER_NAME_(TGXmlAddTextBroker);

protected:
    void LoadFrom(TAvaPersistent* AValue, IGXmlDispatch* AToolbox) override;
};

// Skip: LblBank, BRNo, AcctNo, BIC, IBAN.
class TGXmlBankBroker : public TGXmlRowBroker<TAvaGXmlBankItem, IAvaGXml320Bank, IBank, TGXmlEmptiness::Skip> {
public:
    KW_GXML_BROKER_NAME_(TGXmlBankBroker);
    static std::span<const TGXmlRow<IAvaGXml320Bank>> Table();

protected:
    std::span<const TGXmlRow<IAvaGXml320Bank>> Rows() const override { return Table(); }
};

// Skip: Name1 .. ILN, the sub-list CtlgAssigns (54), Contact .. VATID, the sub-list Banks (73).
class TGXmlAddressBroker : public TGXmlBrokerOf<TAvaGXmlAddress, IAddress> {
public:
    KW_GXML_BROKER_NAME_(TGXmlAddressBroker);
    // The rows in order; CtlgAssigns stands after the first kAddressRowsBeforeCtlgAssigns.
    static std::span<const TGXmlRow<IAvaGXml320Address>> Table();
    static constexpr std::size_t kAddressRowsBeforeCtlgAssigns = 9;

protected:
    void LoadFrom(TAvaPersistent* AValue, IGXmlDispatch* AToolbox) override;
};

// The base of the two party brokers: the address first (the sub-object at 27, loaded when it
// counts more than 0), then each party's scalars with skip.
class TGXmlOWNCTRCommonBroker : public TCommonGXmlBroker {
public:
    static TAvaCntryType CntryTypeStringAsType(std::string_view AText);

protected:
    ~TGXmlOWNCTRCommonBroker() override = default;
    static void LoadAddress(IAvaGXml320Address* AAddress, IGXmlDispatch* AToolbox);
};

// Address; DPNo, AwardNo, AcctRecNo, CntryType, CntryName (skip); the sub-list AddTexts (46).
class TGXmlOWNBroker : public TGXmlBrokerOf<TAvaGXmlOWN, IOWN, TGXmlOWNCTRCommonBroker> {
public:
    KW_GXML_BROKER_NAME_(TGXmlOWNBroker);
    static std::span<const TGXmlRow<IAvaGXml320OWN>> Table();

protected:
    void LoadFrom(TAvaPersistent* AValue, IGXmlDispatch* AToolbox) override;
};

// Address; DPNo, AwardNo, AcctsPayNo, BidderNo, CntryType, CntryName, SectorType,
// PrefBidType, ScType (skip); the sub-lists InsAss (58, no broker: stays empty) and AddTexts (62).
class TGXmlCTRBroker : public TGXmlBrokerOf<TAvaGXmlCTR, ICTR, TGXmlOWNCTRCommonBroker> {
public:
    KW_GXML_BROKER_NAME_(TGXmlCTRBroker);
    static std::span<const TGXmlRow<IAvaGXml320CTR>> Table();

    static TSectorType SectorTypeStringAsType(std::string_view AText);
    static TPrefBidType PrefBidTypeStringAsType(std::string_view AText);
    static TSCType ScTypeStringAsType(std::string_view AText);

protected:
    void LoadFrom(TAvaPersistent* AValue, IGXmlDispatch* AToolbox) override;
};

// MethodDescription with skip; OrdDescr, ProjDescr and the two dates with copy; then the
// sub-objects Creator (42) and Profiler (46). AngleDegreeValues is not read.
class TGXmlQtyDetermInfoBroker : public TGXmlBrokerOf<TAvaGXmlQtyDetermInfo, IQtyDetermInfo> {
public:
    KW_GXML_BROKER_NAME_(TGXmlQtyDetermInfoBroker);
    // The first row is read with skip, the others with copy.
    static std::span<const TGXmlRow<IAvaGXml320QtyDetermInfo>> Table();
    static TQtyDetermMethodDescription MethodDescriptionStringAsType(std::string_view AText);

protected:
    void LoadFrom(TAvaPersistent* AValue, IGXmlDispatch* AToolbox) override;
};

#undef KW_GXML_BROKER_NAME_

}  // namespace kw
