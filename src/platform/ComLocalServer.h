// Local servers of our COM stand-in: the class registration files, the private socket
// folder, the server's listening end (a thread per connection, each owning the objects it
// created) and the client's create call that connects to a running server or starts the
// registered program. Both ends admit only peers of their own user. Any thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <list>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "Interfaces.h"

namespace kw {

// How long a client waits for a started server's readiness byte, and at most for another
// client's start lock.
inline constexpr int kComServerReadyWaitMs = 30000;
// Replaces that wait (tests); 0 or less returns to kComServerReadyWaitMs.
void SetComServerReadyWaitMs(int ms);
// Environment variable naming the descriptor a started server writes its readiness byte to.
inline constexpr char kComReadyFdVariable[] = "KW_COM_READY_FD";
// Longest socket path (sun_path holds 108 bytes with the NUL); longer ones are refused.
inline constexpr std::size_t kComMaxSocketPath = 107;

// --- registration ----------------------------------------------------------------------

struct TComClassRegistration {
    std::string ProgId;
    std::string LocalServer32;  // the program's absolute path
    std::string TypeLib;        // LIBID text
    std::string Version;        // "1.0"
};

// Path of the registration file of clsid: kwcom/classes/<CLSID>.ini below the common
// application-data folder (all users) or the user's data folder (per user).
std::string ComRegistrationPath(const GUID& clsid, bool perUser);
// Writes the registration (folders made as needed, 0755): the file is written privately
// beside the name, made 0644 and renamed over the name, so whatever was planted there is
// replaced and nothing is followed. 0 or a Windows error code; 5 when kwcom or
// kwcom/classes is refused (see ComFindRegistration).
int ComRegisterClass(const GUID& clsid, const TComClassRegistration& reg, bool perUser);
// Removes the registration file; 0 also when there was none.
int ComUnregisterClass(const GUID& clsid, bool perUser);
// The registration that counts: per user first, then all users. The folders kwcom and
// kwcom/classes and the file must each be owned by the user or root and not be writable by
// group or others, and none may be a link; the file must be a regular file naming an
// absolute LocalServer32. The file is opened once and read whole from that descriptor.
std::optional<TComClassRegistration> ComFindRegistration(const GUID& clsid);

// --- socket folder ---------------------------------------------------------------------

// The private folder of the sockets: $XDG_RUNTIME_DIR/kwcom, else kwcom-<uid> below the
// temp folder; made 0700 when missing. nullopt (why says it) when it is not a folder of
// ours with mode 0700, or is a link.
std::optional<std::string> ComSocketFolder(std::string* why = nullptr);
// The socket path of clsid; nullopt when the folder is refused or the path too long.
std::optional<std::string> ComSocketPath(const GUID& clsid, std::string* why = nullptr);

// --- server ----------------------------------------------------------------------------

// Listens on the socket of clsid and serves each admitted connection on a thread of its
// own with a TComConnection. Stop (or the destructor) closes the socket, ends every
// connection and waits for the threads.
class TComLocalServer {
public:
    TComLocalServer() = default;
    ~TComLocalServer();
    TComLocalServer(const TComLocalServer&) = delete;
    TComLocalServer& operator=(const TComLocalServer&) = delete;

    // Binds and listens (a stale socket of ours that nobody answers is replaced); false
    // and why when the folder, the path or the socket is refused, or a live server holds it.
    bool Start(const GUID& clsid, std::string* why = nullptr);
    void Stop();
    // Connections admitted so far, and those still open.
    int Accepted() const { return accepted_.load(); }
    int OpenConnections();

private:
    void AcceptLoop();
    void Serve(int fd);

    GUID clsid_{};
    std::string path_;
    int listenFd_ = -1;
    int wakeFd_[2] = {-1, -1};
    std::thread acceptor_;
    struct TWorker {
        int Fd;  // -1 once the connection is closed
        std::thread Thread;
    };
    std::mutex lock_;
    std::list<TWorker> workers_;
    std::atomic<int> accepted_{0};
};

// Writes the readiness byte to the descriptor named by kComReadyFdVariable (when set)
// and closes it. Called by a started server once it listens.
void ComSignalReady();

// --- client ----------------------------------------------------------------------------

// Creates an object of clsid and hands out its interface iid: from this process's class
// table when the class is registered here, else through the local server (connecting to a
// running one, else starting the registered program with "-Embedding" and waiting for its
// readiness). REGDB_E_CLASSNOTREG without a registration that counts,
// CO_E_SERVER_EXEC_FAILURE when the server cannot be started or reached (a started program
// that ends or does not signal within the wait is ended: SIGTERM, then reaped), or when
// another client's start lock outlasts the wait; E_ACCESSDENIED when the server is another
// user's.
HRESULT CoCreateInstance(const GUID& clsid, const GUID& iid, void** obj);

// Connects to the running server of clsid and checks that it is ours: the descriptor, or
// -1 (and the HRESULT in hr).
int ComConnectLocalServer(const GUID& clsid, HRESULT& hr);

// Reaps the servers this process started that have ended since (no zombie stays behind
// them); called at every start and when a channel closes.
void ComReapEndedServers();

// The process id of the peer of a connected socket, -1 when unknown.
int ComPeerProcessId(int fd);

}  // namespace kw
