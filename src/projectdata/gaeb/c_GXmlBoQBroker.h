// The GAEB XML brokers of the bill-of-quantities value objects: each reads one toolbox
// interface into one value-object class, by a table of rows; the rules all XML brokers share
// stand in TCommonGXmlBroker. Registered for alfGXml by the c_GXmlWrapper start-up; made by
// the framework for one Load. The thread that loads.
#pragma once

#include <span>

#include "gaeb/c_GXmlWrapper.h"

namespace kw {

// The toolbox slots the brokers read beyond their row tables.
inline constexpr int kGXmlBoQInfoNoUpCompsSlot = 53;  // text, emptiness at 55
inline constexpr int kGXmlBoQInfoFirstLabelSlot = 56;  // component i: 56 + 4 (i - 1)
inline constexpr int kGXmlBoQInfoLabelStep = 4;
inline constexpr int kGXmlLabelTypeSlot = 27;  // ILblUPComp: type text
inline constexpr int kGXmlLabelTextSlot = 19;  // ILblUPComp: text object
inline constexpr int kGXmlPlainTextSlot = 18;  // text object: its plain text

// A broker that reads the rows of its table, emptiness as Mode says, then anything else its
// value class needs (AfterRows).
template <class V, class I, class Tb, TGXmlEmptiness Mode = TGXmlEmptiness::Copy>
class TGXmlRowBroker : public TGXmlBrokerOf<V, Tb> {
protected:
    ~TGXmlRowBroker() override = default;

    virtual std::span<const TGXmlRow<I>> Rows() const = 0;
    virtual void AfterRows(V&, IGXmlDispatch*) {}

    void LoadFrom(TAvaPersistent* AValue, IGXmlDispatch* AToolbox) override
    {
        V& value = *dynamic_cast<V*>(AValue);
        TCommonGXmlBroker::LoadRows<I>(value, AToolbox, Rows(), Mode);
        AfterRows(value, AToolbox);
    }
};

// A list broker: Clear, then one element of class E per element of the cursor Tb.
template <class Tb, class E>
class TGXmlListBroker : public TGXmlBrokerOf<TAvaInterfaceList, Tb> {
protected:
    ~TGXmlListBroker() override = default;

    void LoadFrom(TAvaPersistent* AValue, IGXmlDispatch* AToolbox) override
    {
        TCommonGXmlBroker::LoadList(dynamic_cast<TAvaInterfaceList*>(AValue), AToolbox, AvaClassOf<E>());
    }
};

#define KW_GXML_BROKER_NAME_(Name) static constexpr char kClassName[] = #Name

// Name, LblBoQ, CONo, COStatus, Date, OutlCompl, NoUpComps, LbLTime (copy); then the labels
// when NoUpComps reads above nucNotUsed (no count test), and the sub-lists BoQBkdns (49),
// CtlgAssigns (83), Totals (87), Ctlgs (91), CostTypes (95). CPVCodes is not read.
class TGXmlBoQInfoBroker : public TGXmlRowBroker<TAvaGXmlBoQInfo, IAvaGXml320BoQInfo, IBoQInfo> {
public:
    KW_GXML_BROKER_NAME_(TGXmlBoQInfoBroker);
    static std::span<const TGXmlRow<IAvaGXml320BoQInfo>> Table();

protected:
    std::span<const TGXmlRow<IAvaGXml320BoQInfo>> Rows() const override { return Table(); }
    void AfterRows(TAvaGXmlBoQInfo& AValue, IGXmlDispatch* AToolbox) override;
};

// The sub-lists BoQBkdns (27) and Ctlgs (31).
class TGXmlBoQQDBroker : public TGXmlBrokerOf<TAvaGXmlBoQQD, IBoQQD> {
public:
    KW_GXML_BROKER_NAME_(TGXmlBoQQDBroker);

protected:
    void LoadFrom(TAvaPersistent* AValue, IGXmlDispatch* AToolbox) override;
};

class TGXmlBoqBkdnsBroker : public TGXmlListBroker<IBoQBkdn, TAvaGXmlBoQBkdnItem> {
public:
    KW_GXML_BROKER_NAME_(TGXmlBoqBkdnsBroker);
};
class TGXmlCtlgsBroker : public TGXmlListBroker<ICtlg, TAvaGXmlCtlgItem> {
public:
    KW_GXML_BROKER_NAME_(TGXmlCtlgsBroker);
};
class TGXmlCtlgAssignsBroker : public TGXmlListBroker<ICtlgAssign, TAvaGXmlCtlgAssignItem> {
public:
    KW_GXML_BROKER_NAME_(TGXmlCtlgAssignsBroker);
};

// Typ, LblBoQBkdn, Length, Num, Alignment (copy).
class TGXmlBoqBkdnBroker : public TGXmlRowBroker<TAvaGXmlBoQBkdnItem, IGXml320BoQBkdn, IBoQBkdn> {
public:
    KW_GXML_BROKER_NAME_(TGXmlBoqBkdnBroker);
    static std::span<const TGXmlRow<IGXml320BoQBkdn>> Table();

protected:
    std::span<const TGXmlRow<IGXml320BoQBkdn>> Rows() const override { return Table(); }
};

// CtlgID, CtlgType, CtlgName (copy).
class TGXmlCtlgBroker : public TGXmlRowBroker<TAvaGXmlCtlgItem, IAvaGXml320Ctlg, ICtlg> {
public:
    KW_GXML_BROKER_NAME_(TGXmlCtlgBroker);
    static std::span<const TGXmlRow<IAvaGXml320Ctlg>> Table();

protected:
    std::span<const TGXmlRow<IAvaGXml320Ctlg>> Rows() const override { return Table(); }
};

// CtlgID, CtlgCode (copy).
class TGXmlCtlgAssignBroker : public TGXmlRowBroker<TAvaGXmlCtlgAssignItem, IAvaGXml320CtlgAssign, ICtlgAssign> {
public:
    KW_GXML_BROKER_NAME_(TGXmlCtlgAssignBroker);
    static std::span<const TGXmlRow<IAvaGXml320CtlgAssign>> Table();

protected:
    std::span<const TGXmlRow<IAvaGXml320CtlgAssign>> Rows() const override { return Table(); }
};

// The labels of a BoQ information (any list; the toolbox's IBoQInfo): Clear; when the low byte
// of the NoUpComps emptiness (55) is 0, n := the NoUpComps text (53) as a number (0 when none);
// labels 1..min(n, 6) from slots 56, 60, ... 76, each a new element loaded from its label object.
class TGXmlLblUpCompsBroker : public TGXmlBrokerOf<TAvaInterfaceList, IBoQInfo> {
public:
    KW_GXML_BROKER_NAME_(TGXmlLblUpCompsBroker);

protected:
    void LoadFrom(TAvaPersistent* AValue, IGXmlDispatch* AToolbox) override;
};

// One label: attr_Type from the type text (27), Value from the plain text (18) of the text
// object (19). No emptiness is read.
class TGXmlLblUpCompBroker : public TGXmlBrokerOf<TAvaGXmlLblUpCompItem, ILblUPComp> {
public:
    KW_GXML_BROKER_NAME_(TGXmlLblUpCompBroker);

protected:
    void LoadFrom(TAvaPersistent* AValue, IGXmlDispatch* AToolbox) override;
};

#undef KW_GXML_BROKER_NAME_

}  // namespace kw
