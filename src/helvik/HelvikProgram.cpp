/*
 * Runs the process in one of three ways, chosen by command-line switch: it registers or
 * unregisters the COM class and exits, serves COM clients, or drives the form from stdin. Both
 * serving and manual runs first pass the start-up list, register the class factory and start the
 * local server. TQuit links the last-object handler to the waiting main thread. Teardown detaches
 * that handler, stops the server, revokes the factory and finalizes the start-up list.
 */
#include "HelvikProgram.h"

#include <chrono>
#include <condition_variable>
#include <iostream>
#include <mutex>

#include "ComKwW32Wrapper.h"
#include "ComLocalServer.h"
#include "CommandLine.h"
#include "DebugOutput.h"
#include "HelvikMarshal.h"
#include "KwTextImportDll.h"
#include "KwW32WrapperMainForm.h"
#include "Modules.h"
#include "SameText.h"
#include "StartupList.h"
#include "UiHook.h"

namespace kw {

namespace {

struct TSwitchName {
    const char* Name;
    THelvikSwitch Switch;
};
constexpr TSwitchName kSwitches[] = {
    {"AUTOMATION", THelvikSwitch::Automation},     {"EMBEDDING", THelvikSwitch::Embedding},
    {"REGSERVER", THelvikSwitch::RegServer},       {"UNREGSERVER", THelvikSwitch::UnregServer},
    {"REGSERVERPERUSER", THelvikSwitch::RegServerPerUser},
    {"UNREGSERVERPERUSER", THelvikSwitch::UnregServerPerUser},
};

// Being noexcept, this step must catch everything itself, since an escaping exception would end
// the process. False lets HelvikMain report the step by name and return 1.
bool MarshallingInitialize() noexcept
{
    try {
        RegisterHelvikMarshalling();
        return true;
    } catch (...) {
        return false;
    }
}

// The program's start-up list.
constexpr TStartupStep kHelvikSteps[] = {
    {"HelvikMarshal", &MarshallingInitialize, nullptr},
    {"KwTextImportDll", &KwTextImportDll_Initialize, &KwTextImportDll_Finalize},
};

// Quit request of the main thread (the message loop's quit message).
struct TQuit {
    std::mutex Lock;
    std::condition_variable Wake;
    bool Requested = false;

    void Post()
    {
        std::lock_guard<std::mutex> guard(Lock);
        // Requested stays true once set, so a request posted before ServeEmbedded begins waiting
        // is not lost: the wait checks the flag first.
        Requested = true;
        Wake.notify_all();
    }
};

int Register(bool unregister, bool perUser)
{
    const int error = unregister
                          ? ComUnregisterClass(CLASS_KwW32Wrapper, perUser)
                          : ComRegisterClass(CLASS_KwW32Wrapper,
                                             TComClassRegistration{kHelvikProgId, ExecutablePath(),
                                                                   GuidToString(LIBID_Helvik), "1.0"},
                                             perUser);
    if (error != 0) OutputDebugString("Helvik: registration failed, error " + std::to_string(error));
    return error == 0 ? 0 : 1;
}

// Serves COM clients until the last object is released, or until a whole idle period
// passes with neither an object nor a connection.
int ServeEmbedded(TComLocalServer& server, TQuit& quit)
{
    ComSignalReady();
    std::unique_lock<std::mutex> lock(quit.Lock);
    for (;;) {
        // True means quit was requested; false means a full period of kEmbeddingIdleExitMs passed
        // without it. The idle check then exits only if both counts are 0, so one open connection
        // is enough to start another period.
        if (quit.Wake.wait_for(lock, std::chrono::milliseconds(kEmbeddingIdleExitMs), [&] { return quit.Requested; }))
            return 0;
        if (ComObjectCount() == 0 && server.OpenConnections() == 0) return 0;
    }
}

// The form by hand: menu captions from stdin, "close" or the end of input closes.
int ServeByHand()
{
    TForm1 form;
    form.SetEcho(true);
    form.FormCreate();
    for (std::string line; std::getline(std::cin, line);) {
        // Input with CRLF line ends leaves a '\r' after getline, which would keep "close" from
        // matching.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line == "close") {
            // A refused CloseQuery keeps the loop running; the end of input leaves it without
            // asking.
            if (form.CloseQuery()) break;
            continue;
        }
        if (!form.RunMenuItem(line)) form.SendMsg("Unknown command: " + line);
    }
    return 0;
}

}  // namespace

THelvikSwitch ParseHelvikSwitch(std::string_view arg)
{
    // The size test comes first so that an empty argument is never indexed; it also rejects a bare
    // "-" or "/".
    if (arg.size() < 2 || (arg[0] != '-' && arg[0] != '/')) return THelvikSwitch::None;
    for (const TSwitchName& s : kSwitches)
        if (SameText(arg.substr(1), s.Name)) return s.Switch;
    return THelvikSwitch::None;
}

int HelvikMain()
{
    THelvikSwitch mode = THelvikSwitch::None;
    // A later recognized switch replaces an earlier one, and unknown arguments are skipped:
    // "-EMBEDDING x -REGSERVER" registers.
    for (int i = 1; i <= ParamCount(); ++i)
        if (const THelvikSwitch s = ParseHelvikSwitch(ParamStr(i)); s != THelvikSwitch::None) mode = s;
    switch (mode) {
    case THelvikSwitch::RegServer: return Register(false, false);
    case THelvikSwitch::UnregServer: return Register(true, false);
    case THelvikSwitch::RegServerPerUser: return Register(false, true);
    case THelvikSwitch::UnregServerPerUser: return Register(true, true);
    default: break;
    }
    const bool forCom = mode == THelvikSwitch::Automation || mode == THelvikSwitch::Embedding;

    TStartupList startup(kHelvikSteps, std::size(kHelvikSteps));
    if (!startup.Initialize()) {
        OutputDebugString(std::string("Helvik: start-up step failed: ") + startup.FailedStep());
        // Finalize also runs after a failed Initialize, before the early return.
        startup.Finalize();
        return 1;
    }
    // 1. the class factory, serving every client of the process
    uint32_t cookie = 0;
    CoRegisterClassObject(CLASS_KwW32Wrapper, ComPtr<IClassFactory>(new TKwW32WrapperFactory).get(), &cookie);
    // 2. the application object: title only here
    SetApplicationTitle(kHelvikLibraryName);
    TQuit quit;
    SetLastObjectGoneHandler([&quit] { quit.Post(); });
    TComLocalServer server;
    std::string why;
    const bool listening = server.Start(CLASS_KwW32Wrapper, &why);
    if (!listening) OutputDebugString("Helvik: " + why);

    // 3./4. the status form: hidden for COM, shown (run from stdin) by hand
    int exitCode = 0;
    if (forCom)
        exitCode = listening ? ServeEmbedded(server, quit) : 1;
    else
        exitCode = ServeByHand();

    // The handler holds a reference to the local quit, so it is detached before quit goes out of
    // scope.
    SetLastObjectGoneHandler(nullptr);
    server.Stop();
    CoRevokeClassObject(cookie);
    startup.Finalize();
    return exitCode;
}

}  // namespace kw
