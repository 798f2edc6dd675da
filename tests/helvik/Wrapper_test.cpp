#include <gtest/gtest.h>

#include "ComFrames.h"
#include "ComKwW32Wrapper.h"
#include "HelvikTestSupport.h"
#include "KwPdfDll.h"
#include "KwTextImportDll.h"
#include "Modules.h"
#include "TextCodec.h"
#include "UiRecorder.h"
#include "CommandLine.h"
#include "HelvikProgram.h"
#include "KwW32WrapperMainForm.h"

namespace kw {
namespace {

using kwtest::Bstr;
using kwtest::FakeFolder;
using kwtest::FakeJournal;
using kwtest::ScopedProgramFolder;

// Frees the process-wide bindings on every path.
struct BindingsReset {
    // Also runs when an ASSERT leaves the test early. Where a journal is used it is declared
    // before this object and so destroyed after it, which means that calls made while unloading
    // still find it.
    ~BindingsReset()
    {
        // PdfLibraryJournal has already freed the library when it gets here, so this call must
        // cope with nothing being loaded.
        KwPdfDll::FreePdfDll();
        TTamblin::Instance().Open(false);
        TTamblin::Instance().Release();
    }
};

TEST(HelvikWrapper, PdfLibraryJournal)
{
    FakeJournal journal;
    BindingsReset reset;
    ComPtr<IKwW32Wrapper> w = TKwW32Wrapper::Create();
    const std::u16string a = Utf8ToUtf16(FakeFolder("pdf_a") + "/PdfA.dll");
    const std::u16string b = Utf8ToUtf16(FakeFolder("pdf_b") + "/PdfB.dll");

    EXPECT_EQ(w->PdfOpen(Bstr(u"x")), -1);  // nothing loaded: no call
    EXPECT_EQ(w->LoadPdfDll(Bstr(u"sub/PdfA.dll")), VARIANT_FALSE);  // relative with a folder
    EXPECT_EQ(w->LoadPdfDll(Bstr(a.c_str())), VARIANT_TRUE);
    // The second load reports success although B is not taken: the journal lines further down all
    // begin with "A".
    EXPECT_EQ(w->LoadPdfDll(Bstr(b.c_str())), VARIANT_TRUE);  // A stays
    EXPECT_EQ(w->IsPdfDllLoaded(), VARIANT_TRUE);

    // PdfOpen gets single-byte text: ä becomes e4, € becomes 80, and the snowman, which has no
    // code there, becomes 3f, a question mark. The EMF and JPEG calls get 16-bit units instead, so
    // ä is 00e4 there.
    EXPECT_EQ(w->PdfOpen(Bstr(u"ä€☃")), 7);
    EXPECT_EQ(w->PdfPageCount(3), 7);
    // The null text arrives as an empty field, seen as two tabs in a row in the journal.
    EXPECT_EQ(w->PdfSaveAsEmf(3, Bstr(u"ä"), nullptr, 300), 7);
    // VARIANT_TRUE is -1 as a number, yet the library must receive 1, the last field of the
    // journal line.
    EXPECT_EQ(w->PdfSaveAsJpeg(3, Bstr(u"j"), Bstr(u"1-2"), 96, 24, 80, 2, VARIANT_TRUE), 7);
    EXPECT_EQ(w->PdfSaveAsJpeg(3, Bstr(u"j"), Bstr(u"1"), 96, 24, 80, 2, VARIANT_FALSE), 7);
    // Neither this call nor the next leaves a line in the journal. This one still returns S_OK,
    // while the next reports -1.
    EXPECT_EQ(w->PdfRenderToDc(3, 1, 2, 3, 1, 96, 96, 0, VARIANT_TRUE, VARIANT_FALSE), S_OK);
    EXPECT_EQ(w->PdfSavePageAsEmf(3, Bstr(u"p"), 1, 96), -1);
    EXPECT_EQ(w->PdfClose(3), 7);

    // Another object shares the library; its free unloads it for every object.
    ComPtr<IKwW32Wrapper> other = TKwW32Wrapper::Create();
    EXPECT_EQ(other->IsPdfDllLoaded(), VARIANT_TRUE);
    EXPECT_EQ(other->FreePdfDll(), S_OK);
    EXPECT_EQ(w->IsPdfDllLoaded(), VARIANT_FALSE);
    EXPECT_EQ(w->PdfOpen(Bstr(u"x")), -1);
    EXPECT_EQ(w->FreePdfDll(), S_OK);  // also when none is loaded

    // Fields are separated by tabs: library, function, then the arguments in order, with texts as
    // hex digits.
    const std::vector<std::string> expected = {
        "A\tPdfOpen\te4803f",
        "A\tPdfPageCount\t3",
        "A\tPdfSaveAsEmf\t3\t00e4\t\t300",
        "A\tPdfSaveAsJpeg\t3\t006a\t0031002d0032\t96\t24\t80\t2\t1",
        "A\tPdfSaveAsJpeg\t3\t006a\t0031\t96\t24\t80\t2\t0",
        "A\tPdfClose\t3",
    };
    EXPECT_EQ(journal.Lines(), expected);
}

TEST(HelvikWrapper, PdfExportsMissingAreNotCalled)
{
    FakeJournal journal;
    BindingsReset reset;
    ComPtr<IKwW32Wrapper> w = TKwW32Wrapper::Create();
    // The text-to-image stand-in exports none of the PDF functions.
    EXPECT_EQ(w->LoadPdfDll(Bstr(Utf8ToUtf16(FakeFolder("tamblin") + "/Tamblin.dll").c_str())), VARIANT_TRUE);
    EXPECT_EQ(w->PdfOpen(Bstr(u"x")), -1);
    EXPECT_EQ(w->PdfClose(1), -1);
    EXPECT_TRUE(journal.Lines().empty());
}

TEST(HelvikWrapper, TamblinInitAndFinalizeOncePerProcess)
{
    FakeJournal journal;
    BindingsReset reset;
    // TamblinOpen takes no path, so the program folder set here decides which Tamblin.dll is
    // found.
    ScopedProgramFolder program(FakeFolder("tamblin"));
    ComPtr<IKwW32Wrapper> w = TKwW32Wrapper::Create();
    EXPECT_EQ(w->TamblinOpen(VARIANT_FALSE), VARIANT_FALSE);  // nothing loaded: nothing called
    EXPECT_EQ(w->TamblinConvertTextFileToSwp(Bstr(u"a"), Bstr(u"b"), 1, 2, 3, 4, 0.5, Bstr(u"c"), VARIANT_TRUE), -1);
    EXPECT_TRUE(journal.Lines().empty());

    EXPECT_EQ(w->TamblinOpen(VARIANT_TRUE), VARIANT_TRUE);
    // Opening again while loaded succeeds without a second InitDll in the journal.
    EXPECT_EQ(w->TamblinOpen(VARIANT_TRUE), VARIANT_TRUE);
    EXPECT_EQ(w->TamblinConvertTextFileToSwp(Bstr(u"ä.txt"), Bstr(u"€"), 96, 640, 480, 100, 0.25, nullptr,
                                             VARIANT_TRUE),
              7);
    EXPECT_EQ(w->TamblinOpen(VARIANT_FALSE), VARIANT_FALSE);
    EXPECT_EQ(w->TamblinOpen(VARIANT_TRUE), VARIANT_TRUE);  // a later load is not the first
    // Two loads and one unload give one InitDll and one FinalizeDll. The comparison comes before
    // BindingsReset closes the library again, so that close cannot add to it.
    const std::vector<std::string> expected = {
        "Tamblin\tInitDll",
        "Tamblin\tConvertTextFileToSwp\te42e747874\t80\t96\t640\t480\t100\t0.25\t\t1",
        "Tamblin\tFinalizeDll",
    };
    EXPECT_EQ(journal.Lines(), expected);
}

TEST(HelvikWrapper, TamblinWithoutTheFileRaisesFromTheBoolMethod)
{
    kwtest::UiRecorder ui;
    BindingsReset reset;
    kwtest::TempDir empty;
    ScopedProgramFolder program(empty.path().string());
    ComPtr<IKwW32Wrapper> w = TKwW32Wrapper::Create();
    for (int attempt = 0; attempt < 2; ++attempt) {  // fails at once the second time too
        try {
            w->TamblinOpen(VARIANT_TRUE);
            ADD_FAILURE() << "no exception";
        } catch (const EDllCase& e) {
            // The doubled quotation marks are part of the message and are compared as they stand.
            EXPECT_EQ(e.Message(), "File \"\"Tamblin.dll\"\" not found or not loadable. Error: 126");
        }
    }
    // The failure reaches the caller as an exception only; no message box is shown.
    EXPECT_TRUE(ui.Calls().empty());
}

TEST(HelvikWrapper, ErrorConventionTable)
{
    struct Case {
        const char* what;
        std::function<void()> body;
        HRESULT expected;
        uint32_t helpContext;
    };
    // An HRESULT signals failure by being negative. Code 5 would read as success to the caller, so
    // it is replaced by E_UNEXPECTED, while E_INVALIDARG passes through unchanged.
    const Case cases[] = {
        {"plain exception", [] { throw Exception("plain"); }, E_UNEXPECTED, 0},
        {"OLE error, negative code", [] { throw EOleSysError("ole", E_INVALIDARG, 17); }, E_INVALIDARG, 17},
        {"OLE error, positive code", [] { throw EOleSysError("ole", 5, 0); }, E_UNEXPECTED, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SafeCall(c.body), c.expected) << c.what;
        const std::optional<TComErrorInfo> info = GetErrorInfo();
        // An ASSERT, because the lines below dereference the optional.
        ASSERT_TRUE(info) << c.what;
        EXPECT_FALSE(info->Description.empty()) << c.what;
        EXPECT_EQ(info->Source, "Helvik.KwW32Wrapper");
        EXPECT_TRUE(SameGuid(info->Guid, IKwW32Wrapper::iid));
        EXPECT_EQ(info->HelpContext, c.helpContext) << c.what;
    }
    EXPECT_EQ(SafeCall([] {}), S_OK);
}

TEST(HelvikWrapper, VersionMethods)
{
    ComPtr<IKwW32Wrapper> w = TKwW32Wrapper::Create();
    EXPECT_EQ(w->GetVersion(), 20200914);
    // ASSERT_* needs a function returning void, hence the results by reference. A failed ASSERT
    // leaves only this lambda, and the two strings then keep their former values.
    const auto context = [&](std::string& name, std::string& version) {
        TOleVariant n, v, i;
        i.get().vt = VT_I4;  // replaced by an empty text
        ASSERT_EQ(w->GetExeContext(&n.get(), &v.get(), &i.get()), S_OK);
        ASSERT_EQ(n.get().vt, VT_BSTR);
        ASSERT_EQ(v.get().vt, VT_BSTR);
        ASSERT_EQ(i.get().vt, VT_BSTR);
        EXPECT_EQ(SysStringLen(i.get().u.bstrVal), 0u);
        name = Utf16ToUtf8(std::u16string(n.get().u.bstrVal, SysStringLen(n.get().u.bstrVal)));
        version = Utf16ToUtf8(std::u16string(v.get().u.bstrVal, SysStringLen(v.get().u.bstrVal)));
    };
    std::string name, version;
    context(name, version);
    EXPECT_EQ(name, ExecutablePath());
    EXPECT_EQ(version, "1.0.0.0");

    struct Module {
        std::string path;
        const char* version;
    };
    const Module modules[] = {
        {FakeFolder("lacking") + "/Tamblin.dll", ""},  // block without translation
        {FakeFolder("pdf_a") + "/PdfA.dll", ""},       // no block at all
    };
    for (const Module& m : modules) {
        // The path stays in force until it is set again, so it has to be in place before
        // GetExeContext is called. Only the version is compared here, not the name.
        SetOwnModulePath(m.path);
        context(name, version);
        EXPECT_EQ(version, m.version) << m.path;
    }
    SetOwnModulePath("");
}

TEST(HelvikWrapper, TokenTable)
{
    TTokenTable t;
    // Only the addresses of a and b serve as table entries; their values play no part.
    int a = 0, b = 0;
    const uint32_t ta = t.Put(&a, TTokenKind::Slaps);
    EXPECT_NE(ta, 0u);
    // Putting the same pointer with the same kind again yields the existing token, not a second
    // one.
    EXPECT_EQ(t.Put(&a, TTokenKind::Slaps), ta);
    const uint32_t tb = t.Put(&b, TTokenKind::BalkenListe);
    EXPECT_NE(tb, ta);
    // Null and token 0 stand for each other in both directions: Put(nullptr) gives 0 and Get(0)
    // gives nullptr without an error.
    EXPECT_EQ(t.Put(nullptr, TTokenKind::Slaps), 0u);
    EXPECT_EQ(t.Get(ta, TTokenKind::Slaps), &a);
    EXPECT_EQ(t.Get(0, TTokenKind::Slaps), nullptr);
    EXPECT_THROW(t.Get(ta, TTokenKind::BalkenListe), EOleSysError);  // wrong kind
    EXPECT_THROW(t.Get(999, TTokenKind::Slaps), EOleSysError);       // unknown
    t.Remove(ta);
    // A removed token is treated like an unknown one: it throws and does not return nullptr.
    EXPECT_THROW(t.Get(ta, TTokenKind::Slaps), EOleSysError);
}

}  // namespace
}  // namespace kw

namespace kw {
namespace {

TEST(HelvikProgram, SwitchesAndStatusForm)
{
    // A switch needs a leading "-" or "/" and its full name, in upper or lower case. The bare
    // "Embedding" and the shortened "-Embed" therefore both give None.
    EXPECT_EQ(ParseHelvikSwitch("-Embedding"), THelvikSwitch::Embedding);
    EXPECT_EQ(ParseHelvikSwitch("/AUTOMATION"), THelvikSwitch::Automation);
    EXPECT_EQ(ParseHelvikSwitch("-regserverperuser"), THelvikSwitch::RegServerPerUser);
    EXPECT_EQ(ParseHelvikSwitch("/UnRegServer"), THelvikSwitch::UnregServer);
    EXPECT_EQ(ParseHelvikSwitch("Embedding"), THelvikSwitch::None);
    EXPECT_EQ(ParseHelvikSwitch("-Embed"), THelvikSwitch::None);

    kwtest::UiRecorder ui;
    uint32_t cookie = 0;
    // Registered before the status is read, so that FactoryCount is 1. The cookie is needed for
    // the revoke at the end, without which the registration would outlive the test.
    ASSERT_EQ(CoRegisterClassObject(CLASS_KwW32Wrapper, ComPtr<IClassFactory>(new TKwW32WrapperFactory).get(), &cookie),
              S_OK);
    TForm1 form;
    form.FormCreate();
    EXPECT_TRUE(form.RunMenuItem("Server Status"));
    const std::vector<std::string> expected = {
        ParamStr(0),
        "ServerFileName = " + ExecutablePath(),
        "ServerKey = LocalServer32",
        "ServerName = Helvik",
        "FactoryCount = 1",
        "ObjectCount = 0",
    };
    EXPECT_EQ(form.Lines(), expected);
    EXPECT_TRUE(form.RunMenuItem("Load PDF Dll"));  // creates an object, frees nothing: no error
    EXPECT_TRUE(ui.Calls().empty());
    EXPECT_FALSE(form.RunMenuItem("Nothing"));

    // Closing with a live object asks; No keeps the form, the default is Yes.
    ComPtr<IKwW32Wrapper> live = TKwW32Wrapper::Create();
    // One answer is scripted for two questions: the first close gets No, the second finds the
    // script used up and gets the default.
    ui.Script({IDNO});
    EXPECT_FALSE(form.CloseQuery());
    EXPECT_TRUE(form.CloseQuery());
    ASSERT_EQ(ui.Calls().size(), 2u);
    EXPECT_EQ(ui.Calls()[0].text, "There are still 1 active objects. Close anyway?");
    // The mask drops the icon and default-button bits, leaving just the set of buttons to compare.
    EXPECT_EQ(ui.Calls()[0].flags & MB_TYPEMASK, MB_YESNO);
    live = nullptr;
    EXPECT_TRUE(form.CloseQuery());
    CoRevokeClassObject(cookie);
}

}  // namespace
}  // namespace kw
