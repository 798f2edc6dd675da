// The GAEB exchange value objects of a bill of quantities: the BoQ information (a copy of the
// bill header with the exchange's own fields, its breakdown, catalogues, catalogue assignments
// and unit-price component labels) and the BoQ part of a quantity determination, with their
// list and element classes; and the start-up registration of their brokers with both
// registries of the persistence framework. Texts are UTF-8 (capacities count characters);
// only the header copy holds CP1252. Value objects belong to the thread that uses them.
#pragma once

#include <span>

#include "LvRecordLayout.h"
#include "gaeb/GXmlValueProps.h"
#include "gaeb/c_GaebXmlToolbox.h"

namespace kw {

struct IAvaLvRecord;

// --- lists ----------------------------------------------------------------------------------

#define KW_GXML_LIST_CLASS_(Name)                                 \
    class Name : public TAvaInterfaceList {                       \
    public:                                                       \
        static constexpr char kClassName[] = #Name;               \
                                                                  \
    protected:                                                    \
        ~Name() override = default;                               \
    };
KW_GXML_LIST_CLASS_(TBoqBkdnList)
KW_GXML_LIST_CLASS_(TCtlgList)
KW_GXML_LIST_CLASS_(TLblUpCompList)
KW_GXML_LIST_CLASS_(TCtlgAssignList)
KW_GXML_LIST_CLASS_(TCostTypeList)
KW_GXML_LIST_CLASS_(TCPVCodeList)
KW_GXML_LIST_CLASS_(TTotalList)
#undef KW_GXML_LIST_CLASS_

// --- accessor tables (slot order) -------------------------------------------------------------

#define KW_GXML_BOQINFO_ACCESSORS(X)              \
    X(BoQBkdns, LIST, TBoqBkdnList, 1)            \
    X(CONo, OWN, std::int32_t, 0)                 \
    X(CONo_Empty, EMPTY, bool, 0)                 \
    X(COStatus, OWN, TCOStatus, 0)                \
    X(COStatus_Empty, EMPTY, bool, 0)             \
    X(CostTypes, LIST, TCostTypeList, 0)          \
    X(CPVCodes, LIST, TCPVCodeList, 0)            \
    X(CtlgAssigns, LIST, TCtlgAssignList, 0)      \
    X(Ctlgs, LIST, TCtlgList, 1)                  \
    X(Date, OWN, std::int32_t, 0)                 \
    X(Date_Empty, EMPTY, bool, 0)                 \
    X(LblBoQ, TEXT, std::string, 60)              \
    X(LblBoQ_Empty, EMPTY, bool, 0)               \
    X(LbLTime, TEXT, std::string, 20)             \
    X(LbLTime_Empty, EMPTY, bool, 0)              \
    X(LblUPComps, LIST, TLblUpCompList, 1)        \
    X(Name, OWN, std::string, 0)                  \
    X(Name_Empty, EMPTY, bool, 0)                 \
    X(NoUpComps, OWN, TAvaNoUpComps, 0)           \
    X(NoUpComps_Empty, EMPTY, bool, 0)            \
    X(OutlCompl, VALUE, TOutlComplType, 0)        \
    X(OutlCompl_Empty, EMPTY, bool, 0)            \
    X(Totals, LIST, TTotalList, 0)

#define KW_GXML_BOQQD_ACCESSORS(X)     \
    X(BoQBkdns, LIST, TBoqBkdnList, 1) \
    X(Ctlgs, LIST, TCtlgList, 1)

#define KW_GXML_BOQBKDN_ACCESSORS(X)                \
    X(Alignment, VALUE, TBoQBkdnAligment, 0)        \
    X(Alignment_Empty, EMPTY, bool, 0)              \
    X(LblBoQBkdn, TEXT, std::string, 40)            \
    X(LblBoQBkdn_Empty, EMPTY, bool, 0)             \
    X(Length, VALUE, TBoQBkdnLength, 0)             \
    X(Length_Empty, EMPTY, bool, 0)                 \
    X(Num, VALUE, bool, 0)                          \
    X(Num_Empty, EMPTY, bool, 0)                    \
    X(Typ, VALUE, TBoQBkdnType, 0)                  \
    X(Typ_Empty, EMPTY, bool, 0)

#define KW_GXML_CTLG_ACCESSORS(X)            \
    X(CtlgID, TEXT, std::string, 100)        \
    X(CtlgID_Empty, EMPTY, bool, 0)          \
    X(CtlgName, TEXT, std::string, 80)       \
    X(CtlgName_Empty, EMPTY, bool, 0)        \
    X(CtlgType, VALUE, TExtCtlgType, 0)      \
    X(CtlgType_Empty, EMPTY, bool, 0)

#define KW_GXML_CTLGASSIGN_ACCESSORS(X)      \
    X(CtlgCode, TEXT, std::string, 100)      \
    X(CtlgCode_Empty, EMPTY, bool, 0)        \
    X(CtlgID, TEXT, std::string, 100)        \
    X(CtlgID_Empty, EMPTY, bool, 0)

#define KW_GXML_LBLUPCOMP_ACCESSORS(X)              \
    X(attr_Type, VALUE0, TLblUpCompType, 0)         \
    X(attr_TypeAsString, RO, std::string, 0)        \
    X(Value, TEXT0, std::string, 20)

KW_GXML_INTERFACE(IAvaGXml320BoQInfo, "{99D3DAB5-71DD-4C93-80B7-4676DFE921AD}", KW_GXML_BOQINFO_ACCESSORS);
KW_GXML_INTERFACE(IAvaGXmlBoQQD, "{F6F1A7B2-F4F7-4236-BF71-BCF3DFC20190}", KW_GXML_BOQQD_ACCESSORS);
KW_GXML_INTERFACE(IGXml320BoQBkdn, "{0CE116B9-CFF8-4AED-916D-F8C22C067590}", KW_GXML_BOQBKDN_ACCESSORS);
KW_GXML_INTERFACE(IAvaGXml320Ctlg, "{27320304-46EF-4AC3-B92E-DCC7E6E5327C}", KW_GXML_CTLG_ACCESSORS);
KW_GXML_INTERFACE(IAvaGXml320CtlgAssign, "{48E29D7C-315E-4CD8-B9D7-6A0C0CA4F675}", KW_GXML_CTLGASSIGN_ACCESSORS);
KW_GXML_INTERFACE(IAvaGXml320LblUpComp, "{1886A5C2-F84E-4557-A05B-FA6BDC1DF411}", KW_GXML_LBLUPCOMP_ACCESSORS);

// Location tag of a list's failing save while a value object goes.
inline constexpr char kGXmlWrapperDestroyTag[] = "c_GXmlWrapper(Destroy)";
// The label-type text of a code outside 1..6.
inline constexpr char kLblUpCompTypeUnknownText[] = "Unknown";
// The unit-price component labels a BoQ information carries at most.
inline constexpr int kGXmlMaxLblUpComps = 6;

// --- the BoQ information ----------------------------------------------------------------------

// Mirrors the bill header: Name, Date, NoUpComps, CONo and COStatus live in the copy Lv (Name
// as CP1252, cut to 20 characters); the other values are fields of their own. Every companion
// is True after Create. Lists are made on their first read; BoQBkdns, Ctlgs and LblUPComps get
// the object's Data then (GetData: without assigned Data a fresh record object over a copy of
// Lv, one per call).
class TAvaGXmlBoQInfo : public TGXmlValueObject<TAvaPersistent, IAvaGXml320BoQInfo> {
public:
    static constexpr char kClassName[] = "TAvaGXmlBoQInfo";

    TAvaGXmlBoQInfo();

    KW_GXML_BOQINFO_ACCESSORS(KW_GXML_IMPL)

    // Data when assigned; otherwise a new TAvaLvRecord holding a copy of Lv.
    ComPtr<IInterface> GetData() override;

    const t_Lv_DB_VERSION_201601& GetLv() const { return fLv; }
    // Nothing when AValue equals Lv (the 48-byte record header is not compared). Otherwise
    // Save, clear and drop LblUPComps (made again on its next read), copy AValue, Load. Errors
    // of Save and Load propagate.
    void SetLv(const t_Lv_DB_VERSION_201601& AValue);

    // Follows the host's current bill (TransferRecords.ActiveLv) and its header record while
    // attached. Nothing without a host or a current bill; EIntfCastError when one of them does
    // not offer ISubject. Detach before the object is released: the subjects hold it.
    void AttachToTransferRecords();
    void DetachFromTransferRecords();

protected:
    ~TAvaGXmlBoQInfo() override = default;

    // Content changes only (2): the record of a current bill, else of a header record object,
    // becomes Lv through SetLv.
    void ObserverUpdate(IInterface* Subject, std::uint8_t Change) override;
    // Clears and releases the made lists (LblUPComps, BoQBkdns, Ctlgs, CtlgAssigns, CPVCodes,
    // CostTypes; Totals is only released). A failing save is shown, not raised.
    void BeforeDestruction() noexcept override;

private:
    void Subscribe(bool AAttach);
    void ClearAndReleaseLabels();

    t_Lv_DB_VERSION_201601 fLv{};
    KW_GXML_BOQINFO_ACCESSORS(KW_GXML_FIELD)
};

// The BoQ part of a quantity determination: its breakdown and its catalogues, both receiving
// the object's Data.
class TAvaGXmlBoQQD : public TGXmlValueObject<TAvaPersistent, IAvaGXmlBoQQD> {
public:
    static constexpr char kClassName[] = "TAvaGXmlBoQQD";

    KW_GXML_BOQQD_ACCESSORS(KW_GXML_IMPL)

protected:
    ~TAvaGXmlBoQQD() override = default;
    // Clears and releases BoQBkdns, then Ctlgs.
    void BeforeDestruction() noexcept override;

private:
    KW_GXML_BOQQD_ACCESSORS(KW_GXML_FIELD)
};

// --- elements -------------------------------------------------------------------------------

#define KW_GXML_ELEMENT_CLASS_(Name, Intf, Table)                                \
    class Name : public TGXmlValueObject<TAvaInterfaceListItem, Intf> {          \
    public:                                                                      \
        static constexpr char kClassName[] = #Name;                              \
        Table(KW_GXML_IMPL)                                                      \
                                                                                 \
    protected:                                                                   \
        ~Name() override = default;                                              \
                                                                                 \
    private:                                                                     \
        Table(KW_GXML_FIELD)                                                     \
    };
KW_GXML_ELEMENT_CLASS_(TAvaGXmlBoQBkdnItem, IGXml320BoQBkdn, KW_GXML_BOQBKDN_ACCESSORS)
KW_GXML_ELEMENT_CLASS_(TAvaGXmlCtlgItem, IAvaGXml320Ctlg, KW_GXML_CTLG_ACCESSORS)
KW_GXML_ELEMENT_CLASS_(TAvaGXmlCtlgAssignItem, IAvaGXml320CtlgAssign, KW_GXML_CTLGASSIGN_ACCESSORS)
#undef KW_GXML_ELEMENT_CLASS_

// The label of one unit-price component: Value (20 characters) and its type code (2 wages,
// 3 materials, 4 plant, 5 miscellaneous, 6 unknown; 0 until set on an element made without
// arguments).
class TAvaGXmlLblUpCompItem : public TGXmlValueObject<TAvaInterfaceListItem, IAvaGXml320LblUpComp> {
public:
    static constexpr char kClassName[] = "TAvaGXmlLblUpCompItem";

    TAvaGXmlLblUpCompItem() = default;
    // Value := ACaption (cut, Modified untouched); type ATypInt when it is 2..5, else 6.
    TAvaGXmlLblUpCompItem(std::string_view ACaption, std::int32_t ATypInt);
    // Value := ACaption; type of the first of 2..6 whose text equals ATypStr ignoring case, else 6.
    TAvaGXmlLblUpCompItem(std::string_view ACaption, std::string_view ATypStr);

    KW_GXML_LBLUPCOMP_ACCESSORS(KW_GXML_IMPL)

protected:
    ~TAvaGXmlLblUpCompItem() override = default;

private:
    KW_GXML_LBLUPCOMP_ACCESSORS(KW_GXML_FIELD)
};

// --- start-up -------------------------------------------------------------------------------

// One registration: the value-object class, its record broker (nil: none) and its XML broker.
struct TGXmlBrokerRow {
    TAvaClass DataClass;
    TAvaClass DBBroker;
    TAvaClass XmlBroker;
};

// The rows the start-up step registers, in order.
std::span<const TGXmlBrokerRow> GXmlBrokerRows();

// Registers each row in order: RegisterBrokers when it has a record broker, else
// RegisterXmlBroker alone.
void RegisterGXmlBrokerRows(std::span<const TGXmlBrokerRow> ARows);

// Start-up step: registers GXmlBrokerRows(). Catches everything; false when a registration
// failed (an assertion answered with Abort).
bool GXmlWrapperInitialization() noexcept;

}  // namespace kw
