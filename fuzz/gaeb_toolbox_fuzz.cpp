#include "gaeb_toolbox_fuzz.h"

#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "ReferenceGaebToolbox.h"
#include "gaeb/GXmlSlotCall.h"
#include "gaeb/c_GXmlWrapper.h"

namespace kw {

namespace {

[[noreturn]] void Broken(const char* APromise)
{
    std::fprintf(stderr, "gaeb_toolbox_fuzz: %s\n", APromise);
    std::abort();
}

void Load(IAvaPersistentInterface* AValue, IGXmlDispatch* AToolbox)
{
    AValue->SetData(AToolbox);
    AValue->SetLoadFormat(TAvaLoadFormat::alfGXml);
    AValue->Load();
}

}  // namespace

TGaebToolboxFuzzResult FuzzGaebToolbox(const std::uint8_t* data, std::size_t size)
{
    TGaebToolboxFuzzResult result;
    TReferenceGaebToolbox toolbox;
    try {
        toolbox.Parse(std::string_view(reinterpret_cast<const char*>(data), size));
    } catch (const EGaebXmlRefused&) {
        result.Refused = true;
        return result;
    }
    const ComPtr<IBoQInfo> boq = toolbox.BoQInfo();
    const ComPtr<IBoQQD> qd = toolbox.BoQQD();
    ComPtr<TAvaGXmlBoQInfo> info(new TAvaGXmlBoQInfo);
    ComPtr<TAvaGXmlBoQQD> quantities(new TAvaGXmlBoQQD);
    try {
        Load(info.get(), boq.get());
        Load(quantities.get(), qd.get());
    } catch (const EGXmlToolboxError& e) {
        if (e.ErrorCode() != DISP_E_TYPEMISMATCH && e.ErrorCode() != DISP_E_OVERFLOW)
            Broken("a member failed with something other than a malformed or too large number");
        result.MemberFailed = true;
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
