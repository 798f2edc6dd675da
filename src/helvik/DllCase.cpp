/*
 * Finds, loads and releases outside libraries and looks up their exports by name, for two kinds of
 * binding. Both load through LoadLibraryByName, which turns a name into a path, checks that the
 * path exists and reports failure as an error number. TDllCase binds its descendant's exports as
 * part of opening and tells the user of failures in message boxes. TDllWrapper forwards to a
 * shared TDllWrapperImp, which records failures as state bits, and decides from those bits whether
 * to raise EDllCase or return a plain failure. The program folder override is process-wide and
 * guarded by its own mutex.
 */
#include "DllCase.h"

#include <mutex>

#include "DebugOutput.h"
#include "ErrorClasses.h"
#include "FixedNames.h"
#include "Format.h"
#include "PathInfo.h"
#include "PathText.h"
#include "UiHook.h"

namespace kw {

namespace {

struct TResString {
    int Id;
    const char* Text;
};
// The program's string table.
constexpr TResString kStringTable[] = {
    {SDllCaseFileNotLoadable, "File \"\"%s\"\" not found or not loadable. Error: %d"},
    {SDllCaseFunctionNotFound, "Function \"\"%s\"\" not found in \"\"%s\"\"."},
};

// A function-local static is built on first use, so the lock also works when called from another
// file's static initialisation.
std::mutex& FolderLock()
{
    static std::mutex lock;
    return lock;
}
// Hold FolderLock for as long as the returned reference is in use. An empty string means that no
// override is set.
std::string& FolderOverride()
{
    static std::string folder;
    return folder;
}

void ShowError(const std::string& text)
{
    MessageBox(0, text, "", MB_ICONERROR);
}

}  // namespace

std::string LoadResString(int id)
{
    for (const TResString& r : kStringTable)
        if (r.Id == id) return r.Text;
    return {};
}

void RaiseNotBound(const char* name)
{
    throw EDllCase(Format(kFunctionNotBound, {std::string(name)}));
}

void HelvikAssert(bool condition, const char* text)
{
    if (!condition) throw EAssertionFailed(text);
}

std::string GetProgramFolder()
{
    {
        std::lock_guard<std::mutex> guard(FolderLock());
        // The copy to return is made before the guard lets go of the lock.
        if (!FolderOverride().empty()) return FolderOverride();
    }
    const std::string exe = ExecutablePath();
    const std::size_t slash = exe.rfind('/');
    // "/opt/app/prog" has its last slash at 8, so substr gives "/opt/app/" and the result is
    // "/opt/app". Without any slash the folder is empty, and ResolveLibraryPath skips it.
    return slash == std::string::npos ? std::string() : StripTrailingSlashes(exe.substr(0, slash + 1));
}

void SetProgramFolder(std::string_view folder)
{
    std::lock_guard<std::mutex> guard(FolderLock());
    FolderOverride() = StripTrailingSlashes(folder);
    // An empty argument removes the override, so GetProgramFolder goes back to the executable's
    // folder.
    if (folder.empty()) FolderOverride().clear();
}

std::string ResolveLibraryPath(std::string_view name)
{
    if (name.empty()) return {};
    // An absolute path is not checked for existence here; LoadLibraryByName does that with
    // PathStat.
    if (name.front() == '/') return std::string(name);
    if (name.find('/') != std::string_view::npos) return {};
    std::vector<std::string> folders{GetProgramFolder()};
    for (std::string& f : LibrarySearchFolders()) folders.push_back(std::move(f));
    for (const std::string& folder : folders) {
        if (folder.empty()) continue;
        if (std::optional<std::string> found = FindFixedName(folder, name)) return *found;
    }
    return {};
}

HMODULE LoadLibraryByName(std::string_view name, uint32_t& error)
{
    error = 0;
    const std::string path = ResolveLibraryPath(name);
    TPathStat st{};
    if (path.empty() || PathStat(path, st) != 0) {
        error = ERROR_MOD_NOT_FOUND;
        return nullptr;
    }
    // A library found by search lies in a folder others may share: it is loaded only when
    // no one else can have put it there (see LoadTrustedModule). A full path is the
    // caller's choice.
    const bool searched = name.front() != '/';
    // For "/opt/app/libx.so" the slash is at 8, which splits the path into "/opt/app" and
    // "libx.so".
    const std::size_t slash = path.rfind('/');
    HMODULE module =
        searched ? LoadTrustedModule(path.substr(0, slash), path.substr(slash + 1)) : LoadModule(path);
    if (module == nullptr) {
        const std::string why = LastModuleError();
        OutputDebugString(Format("LoadLibrary(%s): %s", {path, why}));
        // The file is there: the loader or the ownership check refused it.
        error = ERROR_BAD_EXE_FORMAT;
    }
    return module;
}

// --- TDllCase --------------------------------------------------------------------------

TDllCase::TDllCase(std::string dllName) : FDllName(std::move(dllName)) {}

TDllCase::~TDllCase()
{
    try {
        Close();
    } catch (...) {
        // no exception leaves a destructor
    }
}

// A failed load returns before FDllHandle changes, so a library opened earlier stays loaded and
// bound.
uint32_t TDllCase::TryOpen()
{
    uint32_t error = 0;
    HMODULE module = LoadLibraryByName(FDllName, error);
    if (module == nullptr) return error;
    // A second Open keeps one reference only: the new load replaces the earlier one.
    HMODULE earlier = FDllHandle;
    // The handle must be stored before BindProcs runs, because GetProc looks exports up through
    // FDllHandle.
    FDllHandle = module;
    if (earlier != nullptr) ReleaseModule(earlier);
    BindProcs();
    return 0;
}

bool TDllCase::Open()
{
    const uint32_t error = TryOpen();
    if (error == 0) return true;
    ShowError(Format(LoadResString(SDllCaseFileNotLoadable), {FDllName, static_cast<int64_t>(error)}));
    return false;
}

// The handle is cleared even when the release reports failure, so a second Close cannot release it
// twice. TDllCaseWithExports relies on the null handle to clear its export fields.
bool TDllCase::Close()
{
    if (FDllHandle == nullptr) return true;
    const bool released = ReleaseModule(FDllHandle);
    FDllHandle = nullptr;
    return released;
}

// A missing export does not stop the binding: the caller gets nullptr and BindProcs goes on to its
// next export.
void* TDllCase::GetProc(const char* name, bool mustExist)
{
    void* address = BindFunction(FDllHandle, name);
    if (address == nullptr && mustExist)
        ShowError(Format(LoadResString(SDllCaseFunctionNotFound), {std::string(name), FDllName}));
    return address;
}

// --- TDllWrapperImp --------------------------------------------------------------------

TDllWrapperImp::TDllWrapperImp(std::string dllName, TDllWrapperState mode) : FDllName(std::move(dllName))
{
    const TDllWrapperState allowed = DllFlag(dwfExceptionOnError) | DllFlag(dwfExceptionOnErrorWhenDebbuging);
    HelvikAssert((mode & ~allowed) == 0, "TDllWrapperImp.Create: Mode flag not allowed");
    FState = mode;
    // The debugging flag switches exceptions on by itself: a mode of 32 (bit 5) is stored as 48,
    // with bit 4 added. Callers therefore test dwfExceptionOnError alone.
    if (FState & DllFlag(dwfExceptionOnErrorWhenDebbuging)) FState |= DllFlag(dwfExceptionOnError);
}

TDllWrapperImp::~TDllWrapperImp()
{
    Close();
}

// Opening an open wrapper loads nothing more, so a single Close releases the library however often
// Open was called.
bool TDllWrapperImp::Open()
{
    if (FDllHandle != nullptr) {
        FState |= DllFlag(dwfNotFirstOpen);
        return true;
    }
    // dwfLoadError is never cleared, so after one failed load each later Open fails at once and
    // FDllLoadErrorCode keeps the first error.
    if (FState & DllFlag(dwfLoadError)) return false;
    uint32_t error = 0;
    FDllHandle = LoadLibraryByName(FDllName, error);
    if (FDllHandle == nullptr) {
        FDllLoadErrorCode = static_cast<int32_t>(error);
        FState |= DllFlag(dwfLoadError);
        return false;
    }
    FDllLoadErrorCode = 0;
    return true;
}

void TDllWrapperImp::Close()
{
    if (FDllHandle == nullptr) return;
    ReleaseModule(FDllHandle);
    FDllHandle = nullptr;
    // Every later load of this wrapper is not its first.
    FState |= DllFlag(dwfNotFirstOpen);
}

void* TDllWrapperImp::GetProcAddr(const char* name)
{
    return FDllHandle == nullptr ? nullptr : BindFunction(FDllHandle, name);
}

// --- TDllWrapper -----------------------------------------------------------------------

TDllWrapper TDllWrapper::Create(std::string_view dllName, TDllWrapperState mode)
{
    TDllWrapper w;
    w.Init(dllName, mode);
    return w;
}

void TDllWrapper::Init(std::string_view dllName, TDllWrapperState mode)
{
    // A wrapper that already exists keeps the mode it was created with; the mode passed here is
    // then ignored.
    if (!FWrapper) FWrapper = ComPtr<IDllWrapper>(new TDllWrapperImp(std::string(dllName), mode));
    // The comparison is exact, including letter case and any folder part.
    HelvikAssert(FWrapper->GetDllName() == dllName, "Assertion failure");
}

// Init or Create must have run first, as FWrapper is used unchecked here and in Close.
bool TDllWrapper::Open()
{
    if (FWrapper->Open()) return true;
    if (FWrapper->GetState() & DllFlag(dwfExceptionOnError))
        throw EDllCase(Format(LoadResString(SDllCaseFileNotLoadable),
                              {FWrapper->GetDllName(), static_cast<int64_t>(FWrapper->GetDllLoadErrorCode())}));
    return false;
}

// Copies of the record share the wrapper, so this closes the library for all of them.
void TDllWrapper::Close()
{
    FWrapper->Close();
}

void* TDllWrapper::GetProcAddr(const char* name)
{
    if (!GetIsOpen()) return nullptr;
    void* address = FWrapper->GetProcAddr(name);
    if (address == nullptr && (FWrapper->GetState() & DllFlag(dwfExceptionOnError)))
        throw EDllCase(Format(LoadResString(SDllCaseFunctionNotFound), {std::string(name), FWrapper->GetDllName()}));
    return address;
}

// True from the first successful Open until Open is called again or the library is closed; a
// reload after Close does not count as first.
bool TDllWrapper::GetIsFirstOpen()
{
    return GetIsOpen() && !(FWrapper->GetState() & DllFlag(dwfNotFirstOpen));
}

void TDllWrapper::SetIsOpen(bool value)
{
    if (value)
        Open();
    else
        Close();
}

// Also false for a record without a wrapper, which lets GetProcAddr and GetIsFirstOpen be called
// before Init.
bool TDllWrapper::GetIsOpen()
{
    return FWrapper && FWrapper->GetIsOpen();
}

}  // namespace kw
