/*
 * Fills the bill-of-quantities value objects from the toolbox interfaces. Four row tables pair a
 * conversion with a value slot, an emptiness slot and the setter for the emptiness flag; the
 * shared loader works through them and the sub-lists follow. The component labels take a path of
 * their own: the information broker reads the count as a row, then hands its own toolbox object to
 * the label list, whose broker reads the count again and creates one element per label, each
 * loaded in turn from its own label object.
 */
#include "gaeb/c_GXmlBoQBroker.h"

#include <algorithm>

namespace kw {
namespace {

using TBoQInfoApply = TGXmlApply<IAvaGXml320BoQInfo>;
using TBkdnApply = TGXmlApply<IGXml320BoQBkdn>;
using TCtlgApply = TGXmlApply<IAvaGXml320Ctlg>;
using TAssignApply = TGXmlApply<IAvaGXml320CtlgAssign>;

// The number of components: the low byte of the number the text gives (0 when none).
void ApplyNoUpComps(IAvaGXml320BoQInfo& AValue, IGXmlDispatch* AToolbox, int ASlot)
{
    // A count above 255 wraps: a text of 258 (0x102) is stored as 2.
    const std::int32_t n = TCommonGXmlBroker::ReadTextAsInt(AToolbox, ASlot);
    AValue.SetNoUpComps(static_cast<TAvaNoUpComps>(static_cast<std::uint8_t>(n & 0xFF)));
}

using BI = IAvaGXml320BoQInfo;
// The emptiness slot lies two above the value slot in each row, for example 27 and 29 for the
// name. The component count must be among the rows, because AfterRows decides by the stored value
// whether labels are loaded.
constexpr TGXmlRow<BI> kBoQInfoRows[] = {
    {TBoQInfoApply::Text<&BI::SetName>, 27, 29, &BI::SetName_Empty},
    {TBoQInfoApply::Text<&BI::SetLblBoQ>, 30, 32, &BI::SetLblBoQ_Empty},
    {TBoQInfoApply::Number<&BI::SetCONo>, 37, 39, &BI::SetCONo_Empty},
    {TBoQInfoApply::Code<&BI::SetCOStatus, &CoStatusStringAsType>, 40, 42, &BI::SetCOStatus_Empty},
    {TBoQInfoApply::Date<&BI::GetDate, &BI::SetDate>, 43, 45, &BI::SetDate_Empty},
    {TBoQInfoApply::Code<&BI::SetOutlCompl, &OutlComplStringAsType>, 46, 48, &BI::SetOutlCompl_Empty},
    {ApplyNoUpComps, kGXmlBoQInfoNoUpCompsSlot, kGXmlBoQInfoNoUpCompsSlot + 2, &BI::SetNoUpComps_Empty},
    {TBoQInfoApply::Text<&BI::SetLbLTime>, 80, 82, &BI::SetLbLTime_Empty},
};

using BK = IGXml320BoQBkdn;
constexpr TGXmlRow<BK> kBoQBkdnRows[] = {
    {TBkdnApply::Code<&BK::SetTyp, &TypStringAsType>, 27, 29, &BK::SetTyp_Empty},
    {TBkdnApply::Text<&BK::SetLblBoQBkdn>, 30, 32, &BK::SetLblBoQBkdn_Empty},
    {TBkdnApply::Number<&BK::SetLength>, 33, 35, &BK::SetLength_Empty},
    {TBkdnApply::Code<&BK::SetNum, &TCommonGXmlBroker::GXmlYesToBoolean>, 36, 38, &BK::SetNum_Empty},
    {TBkdnApply::Code<&BK::SetAlignment, &AlignmentStringAsType>, 39, 41, &BK::SetAlignment_Empty},
};

using CT = IAvaGXml320Ctlg;
constexpr TGXmlRow<CT> kCtlgRows[] = {
    {TCtlgApply::Text<&CT::SetCtlgID>, 27, 29, &CT::SetCtlgID_Empty},
    {TCtlgApply::Code<&CT::SetCtlgType, &CtlgTypeStringAsType>, 30, 32, &CT::SetCtlgType_Empty},
    {TCtlgApply::Text<&CT::SetCtlgName>, 33, 35, &CT::SetCtlgName_Empty},
};

using CA = IAvaGXml320CtlgAssign;
constexpr TGXmlRow<CA> kCtlgAssignRows[] = {
    {TAssignApply::Text<&CA::SetCtlgID>, 27, 29, &CA::SetCtlgID_Empty},
    {TAssignApply::Text<&CA::SetCtlgCode>, 30, 32, &CA::SetCtlgCode_Empty},
};

}  // namespace

std::span<const TGXmlRow<IAvaGXml320BoQInfo>> TGXmlBoQInfoBroker::Table() { return kBoQInfoRows; }
std::span<const TGXmlRow<IGXml320BoQBkdn>> TGXmlBoqBkdnBroker::Table() { return kBoQBkdnRows; }
std::span<const TGXmlRow<IAvaGXml320Ctlg>> TGXmlCtlgBroker::Table() { return kCtlgRows; }
std::span<const TGXmlRow<IAvaGXml320CtlgAssign>> TGXmlCtlgAssignBroker::Table() { return kCtlgAssignRows; }

void TGXmlBoQInfoBroker::AfterRows(TAvaGXmlBoQInfo& AValue, IGXmlDispatch* AToolbox)
{
    // The label broker reads the count again itself.
    if (static_cast<std::uint8_t>(AValue.GetNoUpComps()) > static_cast<std::uint8_t>(TAvaNoUpComps::nucNotUsed)) {
        // The labels are members of this same toolbox interface, so the list receives AToolbox
        // itself and not a sub-object. Data and format must be set before Load, which works from
        // them.
        ComPtr<IAvaInterfaceList> labels = AValue.GetLblUPComps();
        labels->SetData(AToolbox);
        labels->SetLoadFormat(TAvaLoadFormat::alfGXml);
        labels->Load();
    }
    LoadSubObject(AValue.GetBoQBkdns().get(), AToolbox, 49);
    LoadSubObject(AValue.GetCtlgAssigns().get(), AToolbox, 83);
    LoadSubObject(AValue.GetTotals().get(), AToolbox, 87);
    LoadSubObject(AValue.GetCtlgs().get(), AToolbox, 91);
    LoadSubObject(AValue.GetCostTypes().get(), AToolbox, 95);
}

void TGXmlBoQQDBroker::LoadFrom(TAvaPersistent* AValue, IGXmlDispatch* AToolbox)
{
    auto& value = *dynamic_cast<TAvaGXmlBoQQD*>(AValue);
    LoadSubObject(value.GetBoQBkdns().get(), AToolbox, 27);
    LoadSubObject(value.GetCtlgs().get(), AToolbox, 31);
}

void TGXmlLblUpCompsBroker::LoadFrom(TAvaPersistent* AValue, IGXmlDispatch* AToolbox)
{
    auto* list = dynamic_cast<TAvaInterfaceList*>(AValue);
    // Clearing comes before the emptiness test, so that an information without a component count
    // ends with an empty list and not with the labels of an earlier load.
    list->Clear();
    if ((GXmlEmptiness(AToolbox, kGXmlBoQInfoNoUpCompsSlot) & 0xFF) != 0) return;
    // No label member lies beyond the sixth component.
    const std::int32_t n = std::min(ReadTextAsInt(AToolbox, kGXmlBoQInfoNoUpCompsSlot), kGXmlMaxLblUpComps);
    // A count of 0 or below gives no pass, and a count of 8 is cut to 6. Component 3 is read from
    // slot 56 + 4 * 2 = 64, component 6 from slot 76.
    for (std::int32_t i = 1; i <= n; ++i) {
        ComPtr<IGXmlDispatch> label =
            ReadObject(AToolbox, kGXmlBoQInfoFirstLabelSlot + kGXmlBoQInfoLabelStep * (i - 1));
        ComPtr<IInterface> element = AvaClassOf<TAvaGXmlLblUpCompItem>()->Create();
        // The element joins the list before it is loaded, so an error raised by Load leaves it
        // there, perhaps only partly filled.
        list->Add(element.get());
        ComPtr<IAvaPersistentInterface> value = element.As<IAvaPersistentInterface>();
        value->SetData(label.get());
        value->SetLoadFormat(TAvaLoadFormat::alfGXml);
        value->Load();
    }
}

void TGXmlLblUpCompBroker::LoadFrom(TAvaPersistent* AValue, IGXmlDispatch* AToolbox)
{
    auto& value = *dynamic_cast<TAvaGXmlLblUpCompItem*>(AValue);
    value.Setattr_Type(LblCompTypeStringAsType(ReadText(AToolbox, kGXmlLabelTypeSlot)));
    // The label text takes two steps: the slot gives a text object, and the plain text is a member
    // of that object.
    ComPtr<IGXmlDispatch> text = ReadObject(AToolbox, kGXmlLabelTextSlot);
    value.SetValue(ReadText(text.get(), kGXmlPlainTextSlot));
}

}  // namespace kw
