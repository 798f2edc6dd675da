/*
 * Implements a COM object that hands PDF calls to KwPdfDll and text conversion to TTamblin,
 * turning BSTRs and VARIANT_BOOLs into the types those expect. The factory builds each object
 * through TKwW32Wrapper::Create, which holds a reference before any further set-up. The file also
 * embeds a small version block in a section of the program; GetExeContext reads it back from the
 * module file through GetOwnFileVersion and VersionBlockValue, so writer and reader must agree on
 * the layout. TTokenTable stands apart from this and exchanges addresses for 32-bit tokens that
 * are checked by kind.
 */
#include "ComKwW32Wrapper.h"

#include <array>
#include <string_view>

#include "Format.h"
#include "KwPdfDll.h"
#include "KwTextImportDll.h"
#include "Modules.h"
#include "TextCodec.h"
#include "VersionRecord.h"

namespace kw {

namespace {

// --- the program's version block -------------------------------------------------------

constexpr std::string_view kTranslationPath = "\\VarFileInfo\\Translation";
// VersionBlockValue compares paths byte for byte, so the hex digits here must be spelled exactly
// as GetOwnVersionValue formats them.
constexpr std::string_view kFileVersionPath = "\\StringFileInfo\\040904E4\\FileVersion";
// Language and code page, each a little-endian 16-bit number.
constexpr std::string_view kTranslationValue("\x09\x04\xE4\x04", 4);
// The language and code page are also spelled out in the two literals above. Changing either
// constant stops the build here until those literals and this check are adapted.
static_assert(kHelvikVersionLanguage == 0x0409 && kHelvikVersionCodePage == 0x04E4);
// 8 bytes of magic, then for each entry 2 + path + 4 + value. The translation entry takes 2 + 24 +
// 4 + 4 = 34 and the version entry 2 + 36 + 4 = 42 plus the version text without its terminator,
// so a 7-character version gives 91 bytes. A new entry must be added to this sum as well as to
// MakeVersionBlock.
constexpr std::size_t kVersionBlockSize = 8 + (2 + kTranslationPath.size() + 4 + 4) +
                                          (2 + kFileVersionPath.size() + 4 + (sizeof kHelvikFileVersion - 1));

// Magic, then entries of {u16 path length, path, u32 value length, value}, little-endian.
constexpr std::array<unsigned char, kVersionBlockSize> MakeVersionBlock()
{
    std::array<unsigned char, kVersionBlockSize> b{};
    std::size_t at = 0;
    for (char c : std::string_view(kVersionInfoMagic)) b[at++] = static_cast<unsigned char>(c);
    // Lengths go out low byte first: the 24-character translation path starts with 18 00 and its
    // 4-byte value with 04 00 00 00. A write past the end of the array fails the build, because
    // the block is a constant expression.
    auto entry = [&](std::string_view path, std::string_view value) {
        b[at++] = static_cast<unsigned char>(path.size());
        b[at++] = static_cast<unsigned char>(path.size() >> 8);
        for (char c : path) b[at++] = static_cast<unsigned char>(c);
        for (int i = 0; i < 4; ++i) b[at++] = static_cast<unsigned char>(value.size() >> (8 * i));
        for (char c : value) b[at++] = static_cast<unsigned char>(c);
    };
    entry(kTranslationPath, kTranslationValue);
    entry(kFileVersionPath, kHelvikFileVersion);
    return b;
}

// No code refers to this array by name, as it is found by its section at run time; the used
// attribute keeps the compiler from dropping it.
[[gnu::used, gnu::section(".kw_verinfo")]] constexpr std::array<unsigned char, kVersionBlockSize>
    kVersionBlock = MakeVersionBlock();
// The attribute above needs a literal, so this check ties it to the constant that
// GetOwnVersionValue searches for.
static_assert(std::string_view(kVersionInfoSection) == ".kw_verinfo");

// Largest version block read from a module file.
constexpr std::size_t kMaxVersionBlock = 64 * 1024;

std::u16string AsWide(BSTR s)
{
    // The length comes from the BSTR itself, so embedded null characters survive; a null BSTR is
    // an empty string.
    return s == nullptr ? std::u16string() : std::u16string(s, SysStringLen(s));
}

void SetText(VARIANT* target, const std::string& utf8)
{
    if (target == nullptr) OleCheck(E_POINTER);
    const std::u16string wide = Utf8ToUtf16(utf8);
    // The new string is allocated before the old content is cleared, so running out of memory
    // leaves the target as it was. VariantClear reads the target's type, so the caller must pass
    // an initialised VARIANT. Once assigned, the string belongs to the target.
    BSTR s = SysAllocStringLen(wide.data(), static_cast<uint32_t>(wide.size()));
    if (s == nullptr) OleCheck(E_OUTOFMEMORY);
    const HRESULT hr = VariantClear(target);
    if (FAILED(hr)) {
        SysFreeString(s);
        OleCheck(hr);
    }
    target->vt = VT_BSTR;
    target->u.bstrVal = s;
}

}  // namespace

// Walks the entries from the front and returns the value of the first whose path matches. A wrong
// magic, an entry cut short before the match, or no match gives nullopt.
std::optional<std::string> VersionBlockValue(const std::vector<uint8_t>& block, std::string_view path)
{
    const std::size_t magic = sizeof kVersionInfoMagic - 1;
    if (block.size() < magic || std::string_view(reinterpret_cast<const char*>(block.data()), magic) != kVersionInfoMagic)
        return std::nullopt;
    std::size_t at = magic;
    while (at < block.size()) {
        // The checks keep at no greater than the block size, so these subtractions cannot wrap.
        // Comparing with the bytes left also avoids adding a length from the file to at before it
        // is checked.
        if (block.size() - at < 2) return std::nullopt;
        const std::size_t pathLen = block[at] | block[at + 1] << 8;
        at += 2;
        // Covers the path and the 4 length bytes after it, which are read without a further check.
        if (block.size() - at < pathLen + 4) return std::nullopt;
        const std::string_view entry(reinterpret_cast<const char*>(block.data() + at), pathLen);
        at += pathLen;
        // Widened before shifting, so that a top byte of 80 hex or more does not reach the sign
        // bit of an int.
        const std::size_t valueLen = std::size_t(block[at]) | std::size_t(block[at + 1]) << 8 |
                                     std::size_t(block[at + 2]) << 16 | std::size_t(block[at + 3]) << 24;
        at += 4;
        if (block.size() - at < valueLen) return std::nullopt;
        if (entry == path) return std::string(reinterpret_cast<const char*>(block.data() + at), valueLen);
        at += valueLen;
    }
    return std::nullopt;
}

// Looks up twice: the translation entry gives language and code page, and these form the path of
// the wanted value. The bytes 09 04 E4 04 give 0409 and 04E4, hence the folder 040904E4. Any step
// that fails returns an empty string.
std::string GetOwnVersionValue(std::string_view name)
{
    const std::optional<std::vector<uint8_t>> block =
        ReadModuleSection(OwnModulePath(), kVersionInfoSection, kMaxVersionBlock);
    if (!block) return {};
    const std::optional<std::string> translation = VersionBlockValue(*block, kTranslationPath);
    if (!translation || translation->size() < 4) return {};
    // Without the cast a byte such as E4 would be negative where char is signed, and would spoil
    // the combined number.
    const auto byte = [&](int i) { return static_cast<uint8_t>((*translation)[i]); };
    const int language = byte(0) | byte(1) << 8;
    const int codePage = byte(2) | byte(3) << 8;
    const std::string path = Format("\\StringFileInfo\\%.4x%.4x\\%s", {language, codePage, std::string(name)});
    return VersionBlockValue(*block, path).value_or(std::string());
}

std::string GetOwnFileVersion()
{
    return GetOwnVersionValue("FileVersion");
}

std::string BstrToAnsi(BSTR s)
{
    return Utf16ToCp1252(AsWide(s));
}

std::string BstrToUtf8(BSTR s)
{
    return Utf16ToUtf8(AsWide(s));
}

// --- tokens ----------------------------------------------------------------------------

uint32_t TTokenTable::Put(void* address, TTokenKind kind)
{
    // Null and token 0 stand for each other: Get returns null for 0 without a lookup.
    if (address == nullptr) return 0;
    // Putting the same address and kind again returns the token it already has; the same address
    // under another kind gets its own.
    for (const auto& [token, e] : entries_)
        if (e.Address == address && e.Kind == kind) return token;
    if (next_ == 0) OleCheck(E_OUTOFMEMORY);  // all 2^32 - 1 tokens used in this object's life
    // Removing entries does not turn next_ back, so a token is not given out twice and a stale one
    // raises in Get.
    const uint32_t token = next_++;
    entries_[token] = TEntry{address, kind};
    return token;
}

void* TTokenTable::Get(uint32_t token, TTokenKind kind) const
{
    if (token == 0) return nullptr;
    const auto it = entries_.find(token);
    // A token of another kind is treated like an unknown one, so a caller cannot receive an
    // address of the wrong type.
    if (it == entries_.end() || it->second.Kind != kind)
        throw EOleSysError(Format("Invalid token %u", {static_cast<int64_t>(token)}), E_INVALIDARG);
    return it->second.Address;
}

void TTokenTable::Remove(uint32_t token)
{
    // Drops the entry only; the object behind the address is not freed, and an unknown token is
    // ignored.
    entries_.erase(token);
}

void TTokenTable::RemoveKind(TTokenKind kind)
{
    std::erase_if(entries_, [kind](const auto& entry) { return entry.second.Kind == kind; });
}

// --- the object ------------------------------------------------------------------------

TKwW32Wrapper::TKwW32Wrapper()
{
    ComObjectCreated();
}

TKwW32Wrapper::~TKwW32Wrapper()
{
    BeforeDestruction();
    ComObjectDestroyed();
}

ComPtr<IKwW32Wrapper> TKwW32Wrapper::Create()
{
    TKwW32Wrapper* object = new TKwW32Wrapper;
    // Held before AfterConstruction runs, so that an exception there releases the object.
    ComPtr<IKwW32Wrapper> held(object);
    object->AfterConstruction();
    return held;
}

void TKwW32Wrapper::AfterConstruction()
{
    FO2cHelper.reset();
}

void TKwW32Wrapper::BeforeDestruction() noexcept
{
    // The method is noexcept, so an exception leaving it would end the program.
    try {
        FO2cHelper.reset();
        FColladaDll.reset();
        FreeRbDach();
    } catch (...) {
        // no exception leaves the destruction
    }
}

VARIANT_BOOL TKwW32Wrapper::LoadPdfDll(BSTR FileName)
{
    // This name goes on as UTF-8, while PdfOpen passes its file name in code page 1252.
    return VariantBool(KwPdfDll::LoadPdfDll(BstrToUtf8(FileName)));
}

HRESULT TKwW32Wrapper::FreePdfDll()
{
    return SafeCall([] { KwPdfDll::FreePdfDll(); });
}

VARIANT_BOOL TKwW32Wrapper::IsPdfDllLoaded()
{
    return VariantBool(KwPdfDll::IsPdfDllLoaded());
}

int32_t TKwW32Wrapper::PdfOpen(BSTR PdfFileName)
{
    return KwPdfDll::PdfOpen(BstrToAnsi(PdfFileName));
}

int32_t TKwW32Wrapper::PdfPageCount(int32_t Handle)
{
    return KwPdfDll::PdfPageCount(Handle);
}

int32_t TKwW32Wrapper::PdfSaveAsEmf(int32_t Handle, BSTR OutEmfFolder, BSTR Pages, int32_t DPI)
{
    // The BSTRs are passed on unconverted here, so KwPdfDll receives them as they came, null
    // included.
    return KwPdfDll::PdfSaveAsEmf(Handle, OutEmfFolder, Pages, DPI);
}

HRESULT TKwW32Wrapper::PdfRenderToDc(int32_t, uint32_t, uint32_t, uint32_t, int32_t, double, double, int32_t,
                                     VARIANT_BOOL, VARIANT_BOOL)
{
    return SafeCall([] {});
}

int32_t TKwW32Wrapper::PdfClose(int32_t Handle)
{
    return KwPdfDll::PdfClose(Handle);
}

int32_t TKwW32Wrapper::PdfSavePageAsEmf(int32_t, BSTR, int32_t, int32_t)
{
    return -1;
}

int32_t TKwW32Wrapper::PdfSaveAsJpeg(int32_t Handle, BSTR FileName, BSTR Pages, int32_t DPI, int32_t PixelFormat,
                                     int32_t Compression, int32_t Scale, VARIANT_BOOL Smoothing)
{
    // VARIANT_TRUE is -1, so flags are compared with 0 and not with 1.
    return KwPdfDll::PdfSaveAsJpeg(Handle, FileName, Pages, DPI, PixelFormat, Compression, Scale, Smoothing != 0);
}

VARIANT_BOOL TKwW32Wrapper::TamblinOpen(VARIANT_BOOL Value)
{
    return VariantBool(TTamblin::Instance().Open(Value != 0));
}

int32_t TKwW32Wrapper::TamblinConvertTextFileToSwp(BSTR aFileName, BSTR aSwapName, int32_t aPixelsPerInch,
                                                   int32_t aWidth, int32_t aHeight, int32_t aZoom,
                                                   double aScaleOnePoint, BSTR aColorTableFile,
                                                   VARIANT_BOOL aNoAdaptAspect)
{
    return TTamblin::Instance().ConvertTextFileToSwp(BstrToAnsi(aFileName), BstrToAnsi(aSwapName), aPixelsPerInch,
                                                     aWidth, aHeight, aZoom, aScaleOnePoint,
                                                     BstrToAnsi(aColorTableFile), aNoAdaptAspect != 0);
}

int32_t TKwW32Wrapper::GetVersion()
{
    return kHelvikVersion;
}

HRESULT TKwW32Wrapper::GetExeContext(VARIANT* ExeName, VARIANT* ExeVersion, VARIANT* Info)
{
    // SetText raises on a null target or a failed allocation, and SafeCall supplies the HRESULT.
    // The targets are filled in order, so those before the failing one keep their new text.
    return SafeCall([&] {
        SetText(ExeName, ExecutablePath());
        SetText(ExeVersion, GetOwnFileVersion());
        SetText(Info, std::string());
    });
}

// --- factory ---------------------------------------------------------------------------

HRESULT TKwW32WrapperFactory::CreateInstance(IInterface* outer, const GUID& riid, void** obj)
{
    if (obj == nullptr) return E_POINTER;
    *obj = nullptr;
    // The object cannot be part of an outer one, so aggregation is refused before anything is
    // created.
    if (outer != nullptr) return CLASS_E_NOAGGREGATION;
    try {
        ComPtr<IKwW32Wrapper> object = TKwW32Wrapper::Create();
        // QueryInterface gives the caller a reference of its own, while object drops its reference
        // on return. If riid is not supported, that was the last one and the new object goes away.
        return object->QueryInterface(riid, obj);
    } catch (...) {
        // Exceptions must not cross the COM boundary; whatever was raised during creation is
        // reported with this one code.
        return E_OUTOFMEMORY;
    }
}

HRESULT TKwW32WrapperFactory::LockServer(bool)
{
    return S_OK;
}

}  // namespace kw
