/*
 * Runs one input through the well-formedness check in both encodings, then through a toolbox parse
 * whose objects are loaded into value objects. Refusals and number errors are expected and only
 * recorded in the result, while a broken promise ends the process through Broken. The project
 * group loads before the BoQ group, so its fields are filled even when a BoQ member fails.
 */
#include "gaeb_toolbox_fuzz.h"

#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "ReferenceGaebToolbox.h"
#include "TextCodec.h"
#include "XmlWellFormed.h"
#include "gaeb/GXmlSlotCall.h"
#include "ConvertError.h"
#include "gaeb/c_GXmlWrapper.h"
#include "gaeb/c_GXmlWrapper_Project.h"

namespace kw {

namespace {

[[noreturn]] void Broken(const char* APromise)
{
    std::fprintf(stderr, "gaeb_toolbox_fuzz: %s\n", APromise);
    std::abort();
}

void Load(IAvaPersistentInterface* AValue, IGXmlDispatch* AToolbox)
{
    // Load takes no arguments: it relies on the source and the format set before it.
    AValue->SetData(AToolbox);
    AValue->SetLoadFormat(TAvaLoadFormat::alfGXml);
    AValue->Load();
}

void CheckMemberFailure(const EGXmlToolboxError& AError)
{
    if (AError.ErrorCode() != DISP_E_TYPEMISMATCH && AError.ErrorCode() != DISP_E_OVERFLOW)
        Broken("a member failed with something other than a malformed or too large number");
}

// The check reads UTF-8 where it lies with the grammar of its UTF-16 form: on any valid UTF-8 both
// give the same verdict, and a refusal the same fault at the same line and column, inside the text.
void CheckBothForms(std::string_view AText)
{
    TXmlFault utf8;
    const bool accepted = IsWellFormedXml(AText, utf8);
    // Offset may equal the text's size, for a fault at its very end; Line and Column count from 1,
    // so 0 means that they were not set.
    if (!accepted && (utf8.Offset > AText.size() || utf8.Line == 0 || utf8.Column == 0 || utf8.Reason.empty()))
        Broken("a refusal points outside the text or names nothing");
    // Invalid UTF-8 has no UTF-16 counterpart to compare with.
    if (!accepted && utf8.Kind == TXmlFaultKind::Encoding) return;
    TXmlFault utf16;
    // Kind, Line and Column must match for accepted text too. Offset is not compared, because the
    // two forms differ in length: U+00E4 takes two bytes in UTF-8 but one unit in UTF-16.
    if (IsWellFormedXml(Utf8ToUtf16(AText), utf16) != accepted || utf16.Kind != utf8.Kind ||
        utf16.Line != utf8.Line || utf16.Column != utf8.Column)
        Broken("the UTF-8 and UTF-16 forms of the check disagree");
}

// The project, award and party objects of the document; what they hold, as far as they got.
void LoadProject(const TReferenceGaebToolbox& AToolbox, TGaebToolboxFuzzResult& AResult)
{
    ComPtr<TAvaGXmlPrjInfo> project(new TAvaGXmlPrjInfo);
    ComPtr<TAvaGXmlAwardInfo> award(new TAvaGXmlAwardInfo);
    ComPtr<TAvaGXmlOWN> owner(new TAvaGXmlOWN);
    ComPtr<TAvaGXmlCTR> contractor(new TAvaGXmlCTR);
    ComPtr<TAvaGXmlQtyDetermInfo> quantities(new TAvaGXmlQtyDetermInfo);
    // The five loads share one try, so the first failure skips those after it: when the owner
    // fails, the contractor, quantities and award objects stay unloaded.
    try {
        Load(project.get(), AToolbox.PrjInfo().get());
        Load(owner.get(), AToolbox.OWN().get());
        Load(contractor.get(), AToolbox.CTR().get());
        Load(quantities.get(), AToolbox.QtyDetermInfo().get());
        Load(award.get(), AToolbox.AwardInfo().get());
    } catch (const EGXmlToolboxError& e) {
        CheckMemberFailure(e);
        AResult.ProjectMemberFailed = true;
    } catch (const EConvertError&) {
        AResult.NoGuid = true;
    }
    // Read after a failed load as well, so these values can come from objects that are only partly
    // loaded or not loaded at all.
    AResult.ProjectName = project->GetNamePrj();
    AResult.ProjectTexts = project->GetAddTexts()->GetCount();
    AResult.CashDiscounts = award->GetCashDiscounts()->GetCount();
    AResult.OwnerBanks = owner->GetAddress()->GetBanks()->GetCount();
    AResult.OwnerName = owner->GetAddress()->GetName1();
    AResult.ContractorName = contractor->GetAddress()->GetName1();
    AResult.ProfilerName = quantities->GetProfiler()->GetName1();
    // Must hold whatever the document contains, and after a failed load too.
    if (contractor->GetInsAss()->GetCount() != 0 || award->GetCOInfos()->GetCount() != 0 ||
        award->GetMaintInfos()->GetCount() != 0 || award->GetMastAgrInfos()->GetCount() != 0)
        Broken("a list without a broker received elements");
}

}  // namespace

TGaebToolboxFuzzResult FuzzGaebToolbox(const std::uint8_t* data, std::size_t size)
{
    TGaebToolboxFuzzResult result;
    CheckBothForms(std::string_view(reinterpret_cast<const char*>(data), size));
    TReferenceGaebToolbox toolbox;
    try {
        // Only a refusal ends the run quietly; an unrelated exception type is not caught here and
        // leaves the function.
        toolbox.Parse(std::string_view(reinterpret_cast<const char*>(data), size));
    } catch (const EGaebXmlRefused&) {
        result.Refused = true;
        return result;
    }
    const ComPtr<IBoQInfo> boq = toolbox.BoQInfo();
    const ComPtr<IBoQQD> qd = toolbox.BoQQD();
    ComPtr<TAvaGXmlBoQInfo> info(new TAvaGXmlBoQInfo);
    ComPtr<TAvaGXmlBoQQD> quantities(new TAvaGXmlBoQQD);
    LoadProject(toolbox, result);
    try {
        Load(info.get(), boq.get());
        Load(quantities.get(), qd.get());
    } catch (const EGXmlToolboxError& e) {
        CheckMemberFailure(e);
        result.MemberFailed = true;
        // Name and the BoQ counts keep their defaults here, so a caller must look at MemberFailed
        // before reading them.
        return result;
    }
    result.Name = info->GetName();
    result.Breakdowns = info->GetBoQBkdns()->GetCount();
    result.Catalogues = info->GetCtlgs()->GetCount();
    result.Assignments = info->GetCtlgAssigns()->GetCount();
    result.Labels = info->GetLblUPComps()->GetCount();
    result.QDBreakdowns = quantities->GetBoQBkdns()->GetCount();
    result.QDCatalogues = quantities->GetCtlgs()->GetCount();
    if (result.Labels > 6) Broken("more labels than components");
    return result;
}

}  // namespace kw
