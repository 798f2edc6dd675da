// The GAEB exchange value objects above the bill of quantities: project information, award
// information with its cash discounts, additional texts, the owner and contractor parties with
// their addresses and banks, and the information of a quantity determination; with their list
// and element classes. They follow the conventions of GXmlValueProps.h; where a class departs
// from the standard setter its comment says so. Texts are UTF-8 (capacities count characters).
// Value objects belong to the thread that uses them.
#pragma once

#include <cstddef>
#include <limits>

#include "gaeb/c_GXmlWrapper.h"

namespace kw {

// The capacity of a text "of any length".
inline constexpr std::size_t kGXmlAnyLength = std::numeric_limits<std::size_t>::max();

// --- lists ----------------------------------------------------------------------------------

#define KW_GXML_PROJECT_LIST_CLASS_(Name)                         \
    class Name : public TAvaInterfaceList {                       \
    public:                                                       \
        static constexpr char kClassName[] = #Name;               \
                                                                  \
    protected:                                                    \
        ~Name() override = default;                               \
    };
KW_GXML_PROJECT_LIST_CLASS_(TAddTextList)
KW_GXML_PROJECT_LIST_CLASS_(TCashDiscountList)
KW_GXML_PROJECT_LIST_CLASS_(TBankList)
KW_GXML_PROJECT_LIST_CLASS_(TCOInfoList)
KW_GXML_PROJECT_LIST_CLASS_(TMaintInfoList)
KW_GXML_PROJECT_LIST_CLASS_(TMastAgrInfoList)
KW_GXML_PROJECT_LIST_CLASS_(TInsAsList)
#undef KW_GXML_PROJECT_LIST_CLASS_

// --- accessor tables (slot order) -------------------------------------------------------------

#define KW_GXML_CASHDISCDAYS_ACCESSORS(X)             \
    X(Days, VALUE, std::int32_t, 0)                   \
    X(Days_Empty, EMPTY, bool, 0)                     \
    X(TypeOfDays, VALUE, TCashDiscDaysTypeOfDays, 0)  \
    X(TypeOfDays_Empty, EMPTY, bool, 0)

KW_GXML_INTERFACE(IAvaGXml320CashDiscDays, "{4C6B786E-3A07-41EE-8951-C026433EE050}", KW_GXML_CASHDISCDAYS_ACCESSORS);

#define KW_GXML_ADDRESS_ACCESSORS(X)             \
    X(Banks, LIST, TBankList, 0)                 \
    X(City, TEXT, std::string, 40)               \
    X(City_Empty, EMPTY, bool, 0)                \
    X(Contact, TEXT, std::string, 40)            \
    X(Contact_Empty, EMPTY, bool, 0)             \
    X(Country, TEXT, std::string, 40)            \
    X(Country_Empty, EMPTY, bool, 0)             \
    X(CtlgAssigns, LIST, TCtlgAssignList, 0)     \
    X(Email, TEXT, std::string, 255)             \
    X(Email_Empty, EMPTY, bool, 0)               \
    X(Fax, TEXT, std::string, 20)                \
    X(Fax_Empty, EMPTY, bool, 0)                 \
    X(ILN, TEXT, std::string, 20)                \
    X(ILN_Empty, EMPTY, bool, 0)                 \
    X(Name1, TEXT, std::string, 40)              \
    X(Name1_Empty, EMPTY, bool, 0)               \
    X(Name2, TEXT, std::string, 40)              \
    X(Name2_Empty, EMPTY, bool, 0)               \
    X(Name3, TEXT, std::string, 40)              \
    X(Name3_Empty, EMPTY, bool, 0)               \
    X(Name4, TEXT, std::string, 40)              \
    X(Name4_Empty, EMPTY, bool, 0)               \
    X(PCode, TEXT, std::string, 20)              \
    X(PCode_Empty, EMPTY, bool, 0)               \
    X(Phone, TEXT, std::string, 20)              \
    X(Phone_Empty, EMPTY, bool, 0)               \
    X(Street, TEXT, std::string, 40)             \
    X(Street_Empty, EMPTY, bool, 0)              \
    X(VATID, TEXT, std::string, 80)              \
    X(VATID_Empty, EMPTY, bool, 0)

KW_GXML_INTERFACE(IAvaGXml320Address, "{697EC636-6700-419C-9183-F173AE92944A}", KW_GXML_ADDRESS_ACCESSORS);

#define KW_GXML_PRJINFO_ACCESSORS(X)                 \
    X(AddTexts, LIST, TAddTextList, 0)               \
    X(AlterBidPerm, VALUE, bool, 0)                  \
    X(AlterBidPerm_Empty, EMPTY, bool, 0)            \
    X(BidCommPerm, VALUE, bool, 0)                   \
    X(BidCommPerm_Empty, EMPTY, bool, 0)             \
    X(Cur, TEXT, std::string, 4)                     \
    X(CurLbl, TEXT, std::string, 50)                 \
    X(CurLbl_Empty, EMPTY, bool, 0)                  \
    X(Cur_Empty, EMPTY, bool, 0)                     \
    X(Descrip, TEXT, std::string, kGXmlAnyLength)    \
    X(Descrip_Empty, EMPTY, bool, 0)                 \
    X(LblPrj, TEXT, std::string, 100)                \
    X(LblPrj_Empty, EMPTY, bool, 0)                  \
    X(NamePrj, TEXT, std::string, 60)                \
    X(NamePrj_Empty, EMPTY, bool, 0)                 \
    X(UPFracDig, VALUE, TUPFracDig, 0)               \
    X(UPFracDig_Empty, EMPTY, bool, 0)

KW_GXML_INTERFACE(IAvaGXml320PrjInfo, "{13551A74-7CC5-4607-8793-50F461B87649}", KW_GXML_PRJINFO_ACCESSORS);

#define KW_GXML_AWARDINFO_ACCESSORS(X)                  \
    X(AcceptDate, VALUE, std::int32_t, 0)               \
    X(AcceptDate_Empty, EMPTY, bool, 0)                 \
    X(AcceptType, TEXT, std::string, 60)                \
    X(AcceptType_Empty, EMPTY, bool, 0)                 \
    X(BidDate, VALUE, std::int32_t, 0)                  \
    X(BidDate_Empty, EMPTY, bool, 0)                    \
    X(BoQID, OWN, GUID, 0)                              \
    X(BoQID_Empty, EMPTY, bool, 0)                      \
    X(CashDiscounts, LIST, TCashDiscountList, 0)        \
    X(Cat, VALUE, TAwardInfoCatType, 0)                 \
    X(Cat_Empty, EMPTY, bool, 0)                        \
    X(CnstEnd, VALUE, std::int32_t, 0)                  \
    X(CnstEnd_Empty, EMPTY, bool, 0)                    \
    X(CnstStart, VALUE, std::int32_t, 0)                \
    X(CnstStart_Empty, EMPTY, bool, 0)                  \
    X(COInfos, LIST, TCOInfoList, 0)                    \
    X(ContrDate, VALUE, std::int32_t, 0)                \
    X(ContrDate_Empty, EMPTY, bool, 0)                  \
    X(ContrNo, TEXT, std::string, 20)                   \
    X(ContrNo_Empty, EMPTY, bool, 0)                    \
    X(Cur, TEXT, std::string, 4)                        \
    X(CurLbl, TEXT, std::string, 50)                    \
    X(CurLbl_Empty, EMPTY, bool, 0)                     \
    X(Cur_Empty, EMPTY, bool, 0)                        \
    X(EvalEnd, VALUE, std::int32_t, 0)                  \
    X(EvalEnd_Empty, EMPTY, bool, 0)                    \
    X(MaintInfos, LIST, TMaintInfoList, 0)              \
    X(MastAgrInfos, LIST, TMastAgrInfoList, 0)          \
    X(OpenDate, VALUE, std::int32_t, 0)                 \
    X(OpenDate_Empty, EMPTY, bool, 0)                   \
    X(OpenTime, VALUE, std::int32_t, 0)                 \
    X(OpenTime_Empty, EMPTY, bool, 0)                   \
    X(PerformPcnt, VALUE, double, 0)                    \
    X(PerformPcnt_Empty, EMPTY, bool, 0)                \
    X(SpecialType, VALUE, TAwardInfoSpecialType, 0)     \
    X(SpecialType_Empty, EMPTY, bool, 0)                \
    X(SubmLoc, TEXT, std::string, 60)                   \
    X(SubmLoc_Empty, EMPTY, bool, 0)                    \
    X(WarrantPcnt, VALUE, double, 0)                    \
    X(WarrantPcnt_Empty, EMPTY, bool, 0)                \
    X(WarrDur, VALUE, TAwardInfoWarrDur, 0)             \
    X(WarrDur_Empty, EMPTY, bool, 0)                    \
    X(WarrEnd, VALUE, std::int32_t, 0)                  \
    X(WarrEnd_Empty, EMPTY, bool, 0)                    \
    X(WarrUnit, VALUE, TAwardInfoWarrUnit, 0)           \
    X(WarrUnit_Empty, EMPTY, bool, 0)

KW_GXML_INTERFACE(IAvaGXml320AwardInfo, "{8FCDFD74-18AD-4291-BABB-5ED1E2C46D80}", KW_GXML_AWARDINFO_ACCESSORS);

#define KW_GXML_OWN_ACCESSORS(X)                           \
    X(AcctRecNo, TEXT, std::string, 20)                    \
    X(AcctRecNo_Empty, EMPTY, bool, 0)                     \
    X(Address, RO, ComPtr<IAvaGXml320Address>, 0)          \
    X(AddTexts, LIST, TAddTextList, 0)                     \
    X(AwardNo, TEXT, std::string, 60)                      \
    X(AwardNo_Empty, EMPTY, bool, 0)                       \
    X(CntryName, TEXT, std::string, 3)                     \
    X(CntryName_Empty, EMPTY, bool, 0)                     \
    X(CntryType, VALUE, TAvaCntryType, 0)                  \
    X(CntryType_Empty, EMPTY, bool, 0)                     \
    X(DPNo, TEXT, std::string, 60)                         \
    X(DPNo_Empty, EMPTY, bool, 0)

KW_GXML_INTERFACE(IAvaGXml320OWN, "{175A0D16-5585-41B0-ADFE-A0A2450D09B4}", KW_GXML_OWN_ACCESSORS);

#define KW_GXML_CTR_ACCESSORS(X)                           \
    X(AcctsPayNo, TEXT, std::string, 20)                   \
    X(AcctsPayNo_Empty, EMPTY, bool, 0)                    \
    X(Address, RO, ComPtr<IAvaGXml320Address>, 0)          \
    X(AddTexts, LIST, TAddTextList, 0)                     \
    X(AwardNo, TEXT, std::string, 60)                      \
    X(AwardNo_Empty, EMPTY, bool, 0)                       \
    X(BidderNo, TEXT, std::string, 8)                      \
    X(BidderNo_Empty, EMPTY, bool, 0)                      \
    X(CntryName, TEXT, std::string, 3)                     \
    X(CntryName_Empty, EMPTY, bool, 0)                     \
    X(CntryType, VALUE, TAvaCntryType, 0)                  \
    X(CntryType_Empty, EMPTY, bool, 0)                     \
    X(DPNo, TEXT, std::string, 60)                         \
    X(DPNo_Empty, EMPTY, bool, 0)                          \
    X(InsAss, LIST, TInsAsList, 0)                         \
    X(PrefBidType, VALUE, TPrefBidType, 0)                 \
    X(PrefBidType_Empty, EMPTY, bool, 0)                   \
    X(ScType, VALUE, TSCType, 0)                           \
    X(ScType_Empty, EMPTY, bool, 0)                        \
    X(SectorType, VALUE, TSectorType, 0)                   \
    X(SectorType_Empty, EMPTY, bool, 0)

KW_GXML_INTERFACE(IAvaGXml320CTR, "{2C4D1E47-FAEC-4960-99F8-735266089FF7}", KW_GXML_CTR_ACCESSORS);

// The values carry no companion of their own here: the setters store only (see the class).
#define KW_GXML_QTYDETERMINFO_ACCESSORS(X)                             \
    X(AngleDegreeValues, VALUE0, bool, 0)                              \
    X(Creator, RO, ComPtr<IAvaGXml320Address>, 0)                      \
    X(MethodDescription, VALUE0, TQtyDetermMethodDescription, 0)       \
    X(OrdDescr, TEXT0, std::string, 40)                                \
    X(OrdDescr_Empty, EMPTY, bool, 0)                                  \
    X(Profiler, RO, ComPtr<IAvaGXml320Address>, 0)                     \
    X(ProjDescr, TEXT0, std::string, 80)                               \
    X(ProjDescr_Empty, EMPTY, bool, 0)                                 \
    X(ServiceProvisionEndDate, VALUE0, std::int32_t, 0)                \
    X(ServiceProvisionEndDate_Empty, EMPTY, bool, 0)                   \
    X(ServiceProvisionStartDate, VALUE0, std::int32_t, 0)              \
    X(ServiceProvisionStartDate_Empty, EMPTY, bool, 0)

KW_GXML_INTERFACE(IAvaGXml320QtyDetermInfo, "{8B6D75C7-E811-4D3D-8197-BDE87DB62796}",
                  KW_GXML_QTYDETERMINFO_ACCESSORS);

#define KW_GXML_ADDTEXT_ACCESSORS(X)                               \
    X(DetailAddText, TEXT, std::string, kGXmlAnyLength)            \
    X(DetailAddTextAsANSI, OWN, std::string, 0)                    \
    X(DetailAddText_Empty, EMPTY, bool, 0)                         \
    X(Empty, VALUE0, bool, 0)                                      \
    X(OutlineAddText, TEXT, std::string, kGXmlAnyLength)           \
    X(OutlineAddTextAsANSI, OWN, std::string, 0)                   \
    X(OutlineAddText_Empty, EMPTY, bool, 0)

KW_GXML_INTERFACE(IAvaGXml320AddText, "{25B481AC-C2CF-438D-AAFA-A4E4BFF4386C}", KW_GXML_ADDTEXT_ACCESSORS);

#define KW_GXML_CASHDISCOUNT_ACCESSORS(X)                           \
    X(CashDiscDate, VALUE, std::int32_t, 0)                         \
    X(CashDiscDate_Empty, EMPTY, bool, 0)                           \
    X(CashDiscDays, RO, ComPtr<IAvaGXml320CashDiscDays>, 0)         \
    X(CashDiscDays_Empty, EMPTY, bool, 0)                           \
    X(DiscountPcnt, VALUE, double, 0)                               \
    X(DiscountPcnt_Empty, EMPTY, bool, 0)                           \
    X(Empty, VALUE0, bool, 0)

KW_GXML_INTERFACE(IAvaGXml320CashDiscount, "{CB67278A-8EF1-4813-AFC1-3C28579EED76}", KW_GXML_CASHDISCOUNT_ACCESSORS);

#define KW_GXML_BANK_ACCESSORS(X)            \
    X(AcctNo, TEXT, std::string, 20)         \
    X(AcctNo_Empty, EMPTY, bool, 0)          \
    X(BIC, TEXT, std::string, 12)            \
    X(BIC_Empty, EMPTY, bool, 0)             \
    X(BRNo, TEXT, std::string, 30)           \
    X(BRNo_Empty, EMPTY, bool, 0)            \
    X(IBAN, TEXT, std::string, 34)           \
    X(IBAN_Empty, EMPTY, bool, 0)            \
    X(LblBank, TEXT, std::string, 80)        \
    X(LblBank_Empty, EMPTY, bool, 0)

KW_GXML_INTERFACE(IAvaGXml320Bank, "{54E2FDD0-C58B-4ECD-AB9C-62BDF7F3EE1D}", KW_GXML_BANK_ACCESSORS);

// --- top-level objects ------------------------------------------------------------------------

// Project information; every companion True after Create. Going: AddTexts is cleared (a
// modified list saves first) and released.
class TAvaGXmlPrjInfo : public TGXmlValueObject<TAvaPersistent, IAvaGXml320PrjInfo> {
public:
    static constexpr char kClassName[] = "TAvaGXmlPrjInfo";
    KW_GXML_PRJINFO_ACCESSORS(KW_GXML_IMPL)

protected:
    ~TAvaGXmlPrjInfo() override = default;
    void BeforeDestruction() noexcept override;

private:
    KW_GXML_PRJINFO_ACCESSORS(KW_GXML_FIELD)
};

// Award information; every companion True after Create. BoQID compares its 16 bytes, the
// percentages compare as numbers. Going: COInfos, MaintInfos, MastAgrInfos, CashDiscounts are
// cleared and released in this order.
class TAvaGXmlAwardInfo : public TGXmlValueObject<TAvaPersistent, IAvaGXml320AwardInfo> {
public:
    static constexpr char kClassName[] = "TAvaGXmlAwardInfo";
    KW_GXML_AWARDINFO_ACCESSORS(KW_GXML_IMPL)

protected:
    ~TAvaGXmlAwardInfo() override = default;
    void BeforeDestruction() noexcept override;

private:
    GUID fBoQID{};
    KW_GXML_AWARDINFO_ACCESSORS(KW_GXML_FIELD)
};

// The period of a cash discount given in days; both companions True after Create.
class TAvaGXmlCashDiscDays : public TGXmlValueObject<TAvaPersistent, IAvaGXml320CashDiscDays> {
public:
    static constexpr char kClassName[] = "TAvaGXmlCashDiscDays";
    KW_GXML_CASHDISCDAYS_ACCESSORS(KW_GXML_IMPL)

protected:
    ~TAvaGXmlCashDiscDays() override = default;

private:
    KW_GXML_CASHDISCDAYS_ACCESSORS(KW_GXML_FIELD)
};

// The address of a party; all 14 companions True after Create. Going: CtlgAssigns, then Banks
// are cleared and released.
class TAvaGXmlAddress : public TGXmlValueObject<TAvaPersistent, IAvaGXml320Address> {
public:
    static constexpr char kClassName[] = "TAvaGXmlAddress";
    KW_GXML_ADDRESS_ACCESSORS(KW_GXML_IMPL)

protected:
    ~TAvaGXmlAddress() override = default;
    void BeforeDestruction() noexcept override;

private:
    KW_GXML_ADDRESS_ACCESSORS(KW_GXML_FIELD)
};

// The owner (client) party; its five companions True after Create. CntryName is cut to 3
// characters before it is compared. Address is made on its first read (no Data). Going:
// AddTexts is cleared and released.
class TAvaGXmlOWN : public TGXmlValueObject<TAvaPersistent, IAvaGXml320OWN> {
public:
    static constexpr char kClassName[] = "TAvaGXmlOWN";
    KW_GXML_OWN_ACCESSORS(KW_GXML_IMPL)

protected:
    ~TAvaGXmlOWN() override = default;
    void BeforeDestruction() noexcept override;

private:
    ComPtr<TAvaGXmlAddress> fAddress;
    KW_GXML_OWN_ACCESSORS(KW_GXML_FIELD)
};

// The contractor party. Made by the constructor it inherits: every companion False after
// Create. Address is made on its first read (no Data); what it holds is only released.
class TAvaGXmlCTR : public TGXmlValueObject<TAvaPersistent, IAvaGXml320CTR> {
public:
    static constexpr char kClassName[] = "TAvaGXmlCTR";
    TAvaGXmlCTR();
    KW_GXML_CTR_ACCESSORS(KW_GXML_IMPL)

protected:
    ~TAvaGXmlCTR() override = default;

private:
    ComPtr<TAvaGXmlAddress> fAddress;
    KW_GXML_CTR_ACCESSORS(KW_GXML_FIELD)
};

// The information of a quantity determination; the companions of OrdDescr, ProjDescr and the
// two dates True after Create. Departure: every value setter stores (texts cut) and does
// nothing else, neither Modified nor a companion. Creator and Profiler are made on their first
// read (no Data).
class TAvaGXmlQtyDetermInfo : public TGXmlValueObject<TAvaPersistent, IAvaGXml320QtyDetermInfo> {
public:
    static constexpr char kClassName[] = "TAvaGXmlQtyDetermInfo";
    KW_GXML_QTYDETERMINFO_ACCESSORS(KW_GXML_IMPL)

protected:
    ~TAvaGXmlQtyDetermInfo() override = default;
    // The standard setter's change mark, made a no-op for this class.
    void Changed() {}

private:
    ComPtr<TAvaGXmlAddress> fCreator;
    ComPtr<TAvaGXmlAddress> fProfiler;
    KW_GXML_QTYDETERMINFO_ACCESSORS(KW_GXML_FIELD)
};

// --- elements -------------------------------------------------------------------------------

// An additional text, formatted and as plain text, outline and detail; every companion False
// after Create. Departure: the ...AsANSI setters clear the companion of the formatted text of
// their kind (they have none of their own). Empty is a flag of the application's.
class TAvaGXmlAddTextItem : public TGXmlValueObject<TAvaInterfaceListItem, IAvaGXml320AddText> {
public:
    static constexpr char kClassName[] = "TAvaGXmlAddTextItem";
    TAvaGXmlAddTextItem();
    KW_GXML_ADDTEXT_ACCESSORS(KW_GXML_IMPL)

protected:
    ~TAvaGXmlAddTextItem() override = default;

private:
    std::string fDetailAddTextAsANSI;
    std::string fOutlineAddTextAsANSI;
    KW_GXML_ADDTEXT_ACCESSORS(KW_GXML_FIELD)
};

// A cash discount, by a period in days or by a date; every companion False after Create.
// CashDiscDays is made on its first read (no Data). Empty is a flag of the application's.
class TAvaGXmlCashDiscountItem : public TGXmlValueObject<TAvaInterfaceListItem, IAvaGXml320CashDiscount> {
public:
    static constexpr char kClassName[] = "TAvaGXmlCashDiscountItem";
    TAvaGXmlCashDiscountItem();
    KW_GXML_CASHDISCOUNT_ACCESSORS(KW_GXML_IMPL)

protected:
    ~TAvaGXmlCashDiscountItem() override = default;

private:
    ComPtr<TAvaGXmlCashDiscDays> fCashDiscDays;
    KW_GXML_CASHDISCOUNT_ACCESSORS(KW_GXML_FIELD)
};

// A bank account; every companion True after Create. Departure: a changed value marks the
// element only, never the list that holds it.
class TAvaGXmlBankItem : public TGXmlValueObject<TAvaInterfaceListItem, IAvaGXml320Bank> {
public:
    static constexpr char kClassName[] = "TAvaGXmlBankItem";
    KW_GXML_BANK_ACCESSORS(KW_GXML_IMPL)

protected:
    ~TAvaGXmlBankItem() override = default;
    // The standard setter's change mark, without the owner.
    void Changed() { SetModified(true); }

private:
    KW_GXML_BANK_ACCESSORS(KW_GXML_FIELD)
};

}  // namespace kw
