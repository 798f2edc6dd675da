/*
 * Keeps the status form's memo and runs its menu items. SendMsg is the way in for memo lines: the
 * program path at start and the counts of the status item pass through it, with an optional echo
 * to stdout. RunMenuItem turns a caption into a click method, and the two load items create a COM
 * object for a single call, with errors shown in a dialog. CloseQuery reads the same object count
 * as the status item.
 */
#include "KwW32WrapperMainForm.h"

#include <cstdio>

#include "ComLocalServer.h"
#include "ComRuntime.h"
#include "CommandLine.h"
#include "Format.h"
#include "Helvik_TLB.h"
#include "Modules.h"
#include "UiHook.h"

namespace kw {

namespace {

// The creator class of the coclass.
struct CoKwW32Wrapper {
    static ComPtr<IKwW32Wrapper> Create()
    {
        ComPtr<IKwW32Wrapper> object;
        OleCheck(CoCreateInstance(CLASS_KwW32Wrapper, IKwW32Wrapper::iid, object.put_void()));
        return object;
    }
};

// Catches what derives from std::exception; anything else passes through to the caller.
template <class F>
void Guarded(F body)
{
    try {
        body();
    } catch (const std::exception& e) {
        ShowExceptionDialog(e.what());
    }
}

}  // namespace

void TForm1::FormCreate()
{
    ShowInfo();
}

void TForm1::ShowInfo()
{
    SendMsg(ParamStr(0));
}

void TForm1::SendMsg(std::string_view line)
{
    mmo1.emplace_back(line);
    if (echo_) {
        // Written by length, because a string_view need not end in a null character.
        std::fwrite(line.data(), 1, line.size(), stdout);
        std::fputc('\n', stdout);
        std::fflush(stdout);
    }
}

void TForm1::LoadPDFDll1Click()
{
    // The temporary pointer lives to the end of the full expression, so the object is held until
    // the result is checked.
    Guarded([] { OleCheck(CoKwW32Wrapper::Create()->FreePdfDll()); });
}

void TForm1::LoadRTFDll1Click()
{
    Guarded([] { CoKwW32Wrapper::Create()->TamblinOpen(VARIANT_TRUE); });
}

void TForm1::ServerStatus1Click()
{
    SendMsg(Format("ServerFileName = %s", {ExecutablePath()}));
    SendMsg(Format("ServerKey = %s", {"LocalServer32"}));
    SendMsg(Format("ServerName = %s", {kHelvikLibraryName}));
    SendMsg(Format("FactoryCount = %d", {ComFactoryCount()}));
    SendMsg(Format("ObjectCount = %d", {ComObjectCount()}));
}

bool TForm1::RunMenuItem(std::string_view caption)
{
    if (caption == kMenuLoadPdfDll) LoadPDFDll1Click();
    else if (caption == kMenuLoadRtfDll) LoadRTFDll1Click();
    else if (caption == kMenuServerStatus) ServerStatus1Click();
    else return false;
    return true;
}

bool TForm1::CloseQuery()
{
    // Read once, so the number in the question is the one that was tested.
    const int objects = ComObjectCount();
    if (objects == 0) return true;
    return MessageBox(0, Format(kCloseWithObjectsQuery, {objects}), GetApplicationTitle(),
                      MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON1) == IDYES;
}

}  // namespace kw
