// Run-time binding of outside libraries: TDllCase (a base class whose descendant binds its
// exports in BindProcs, failures shown in message boxes) and TDllWrapper (a shared record
// around IDllWrapper that binds one export at a time and raises EDllCase in exception
// mode). Each binding object is used by one thread at a time; its owner guards it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "Exception.h"
#include "Interfaces.h"
#include "Modules.h"
#include "WinError.h"

namespace kw {

// Raised by TDllWrapper in exception mode and by Helvik's own checks.
class EDllCase : public Exception {
public:
    using Exception::Exception;
};

// Texts of the program's string table, by resource id.
inline constexpr int SDllCaseFileNotLoadable = 65177;
inline constexpr int SDllCaseFunctionNotFound = 65178;
// The text of a string resource of the program; empty for an id it lacks.
std::string LoadResString(int id);

// Texts of the failures of a method whose binding or export is missing (nothing is called).
inline constexpr char kRoofBindingMissing[] = "Roof library binding not created";
inline constexpr char kColladaBindingMissing[] = "Collada library binding not created";
inline constexpr char kO2cNoExport[] = "No O2C export in progress";
inline constexpr char kO2cExportFailed[] = "O2C export failed";
inline constexpr char kO2cFewerColours[] = "Fewer colours than polygon packets";
inline constexpr char kO2cNegativePacket[] = "Negative polygon packet size";
inline constexpr char kFunctionNotBound[] = "Function \"%s\" is not bound";  // export name
// Raises EDllCase with kFunctionNotBound for name.
[[noreturn]] void RaiseNotBound(const char* name);
// fn; raises EDllCase with kFunctionNotBound for name when fn is null.
template <class F>
F BoundOrRaise(F fn, const char* name)
{
    if (fn == nullptr) RaiseNotBound(name);
    return fn;
}

// Raises EAssertionFailed with exactly text when condition is false (always on).
void HelvikAssert(bool condition, const char* text);

// Folder of the running program without a trailing '/' (where its libraries lie); a
// folder set by SetProgramFolder comes first (tests).
std::string GetProgramFolder();
void SetProgramFolder(std::string_view folder);

// Where the loader looks for name: an absolute path as given; a bare name in the
// program folder (any letter case), then in each absolute folder of KW_DLL_PATH (':'
// between folders), never in the current folder. Empty when nothing is found or name is
// a relative path with a folder.
std::string ResolveLibraryPath(std::string_view name);

// Loads name by ResolveLibraryPath. A library found through the program folder or
// KW_DLL_PATH is loaded only when it and its folder are ours or root's and closed to writes
// of others, through the descriptor that was checked (LoadTrustedModule). On failure returns
// nullptr and sets error to 126 (no such file) or 193 (the file is no loadable module, or
// was refused); the loader's text or the reason goes to the debug output only.
HMODULE LoadLibraryByName(std::string_view name, uint32_t& error);

class TDllCase {
public:
    explicit TDllCase(std::string dllName);
    // Calls Close.
    virtual ~TDllCase();
    TDllCase(const TDllCase&) = delete;
    TDllCase& operator=(const TDllCase&) = delete;

    // Loads and binds; true when the file loaded (missing exports each show a box and
    // stay unbound). A failed load shows the box of SDllCaseFileNotLoadable and gives
    // false. A second Open loads again and then releases the earlier reference.
    virtual bool Open();
    // True when nothing is loaded; else releases the library and reports the release.
    virtual bool Close();

    HMODULE DllHandle() const { return FDllHandle; }
    const std::string& DllName() const { return FDllName; }

protected:
    // Resolves every export of the descendant with GetProc.
    virtual void BindProcs() = 0;
    // 0 and the library bound, or the load error.
    uint32_t TryOpen();
    // The export's address, or nullptr; a missing one with mustExist shows the box of
    // SDllCaseFunctionNotFound.
    void* GetProc(const char* name, bool mustExist);
    // Typed form: stores the export's address in field.
    template <class F>
    void Bind(F& field, const char* name)
    {
        field = reinterpret_cast<F>(GetProc(name, true));
    }

    HMODULE FDllHandle = nullptr;
    std::string FDllName;
};

// A binding whose export fields (the struct Exports, all null at first) are cleared again
// when Close releases the library, so that no call reaches an unloaded one.
template <class Base, class Exports>
class TDllCaseWithExports : public Base, public Exports {
public:
    using Base::Base;
    bool Close() override
    {
        const bool result = Base::Close();
        if (this->FDllHandle == nullptr) static_cast<Exports&>(*this) = Exports{};
        return result;
    }
};

// Flags of TDllWrapperState, bit n = ordinal n.
enum TDllWrapperFlag : uint8_t {
    dwfLoaded,
    dwfLoadError,
    dwfFunctionLoadError,
    dwfNotFirstOpen,
    dwfExceptionOnError,
    dwfExceptionOnErrorWhenDebbuging
};
using TDllWrapperState = uint8_t;
constexpr TDllWrapperState DllFlag(TDllWrapperFlag f) { return static_cast<TDllWrapperState>(1u << f); }

struct IDllWrapper : IInterface {
    static constexpr GUID iid = MakeGuid("{AD475792-153A-40B7-8A74-643D869A5274}");
    virtual std::string GetDllName() = 0;
    virtual HMODULE GetHandle() = 0;
    virtual bool GetIsOpen() = 0;
    virtual TDllWrapperState GetState() = 0;
    virtual int32_t GetDllLoadErrorCode() = 0;
    virtual bool Open() = 0;
    virtual void Close() = 0;
    virtual void* GetProcAddr(const char* name) = 0;
};

class TDllWrapperImp : public TInterfacedImpl<IDllWrapper> {
public:
    // mode may hold only the two exception flags, else the assertion
    // "TDllWrapperImp.Create: Mode flag not allowed" is raised.
    TDllWrapperImp(std::string dllName, TDllWrapperState mode);
    ~TDllWrapperImp() override;

    std::string GetDllName() override { return FDllName; }
    HMODULE GetHandle() override { return FDllHandle; }
    bool GetIsOpen() override { return FDllHandle != nullptr; }
    TDllWrapperState GetState() override { return FState; }
    int32_t GetDllLoadErrorCode() override { return FDllLoadErrorCode; }
    bool Open() override;
    void Close() override;
    void* GetProcAddr(const char* name) override;

private:
    HMODULE FDllHandle = nullptr;
    std::string FDllName;
    TDllWrapperState FState = 0;
    int32_t FDllLoadErrorCode = 0;
};

// A value whose copies share one wrapper.
struct TDllWrapper {
    ComPtr<IDllWrapper> FWrapper;

    static TDllWrapper Create(std::string_view dllName, TDllWrapperState mode);
    // Creates the wrapper when the record holds none; then the name must be dllName
    // ("Assertion failure" otherwise).
    void Init(std::string_view dllName, TDllWrapperState mode);
    // True when loaded; on failure raises EDllCase in exception mode, else false.
    bool Open();
    void Close();
    // nullptr when not open (never raises then); a missing export raises EDllCase in
    // exception mode, else nullptr.
    void* GetProcAddr(const char* name);
    template <class F>
    F GetProc(const char* name)
    {
        return reinterpret_cast<F>(GetProcAddr(name));
    }
    ComPtr<IDllWrapper> GetWrapper() const { return FWrapper; }
    bool GetIsFirstOpen();
    void SetIsOpen(bool value);
    bool GetIsOpen();
};

}  // namespace kw
