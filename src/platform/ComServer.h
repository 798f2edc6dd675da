// Calls between processes: the server side keeps the objects each connection created and
// dispatches a call by (IID, dispid) to the stub table registered for the interface; the
// client side sends frames over a channel and makes proxies through the factory
// registered for the interface. Tables are registered once at start-up; a connection and
// a channel each serve one thread at a time (a channel serialises its callers).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <span>

#include "ComFrames.h"
#include "ComTypeInfo.h"
#include "Interfaces.h"

namespace kw {

// Runs one call of a method on intf (the interface the request names): decodes the
// arguments, calls, and fills the reply's status, result, in/out values and error info.
using TStubFn = void (*)(IInterface* intf, TRequestFrame& request, TReplyFrame& reply);

struct TInterfaceStubs {
    const TInterfaceInfo* Info;
    std::span<const TStubFn> Stubs;  // one per row, in row order
};

// Registers the stubs of an interface (static data; a later registration of the same IID
// replaces the earlier one).
void RegisterInterfaceStubs(const TInterfaceStubs& stubs);
const TInterfaceStubs* FindInterfaceStubs(const GUID& iid);

// The objects one client connection created, and their dispatch. Releasing the
// connection releases every object it still holds.
class TComConnection {
public:
    explicit TComConnection(const GUID& clsid) : clsid_(clsid) {}
    TComConnection(const TComConnection&) = delete;
    TComConnection& operator=(const TComConnection&) = delete;
    ~TComConnection();

    // Runs the request and fills the reply (its CallId included).
    void Handle(TRequestFrame& request, TReplyFrame& reply);
    std::size_t ObjectCount() const { return objects_.size(); }
    // Drops every object now.
    void ReleaseAll();

private:
    struct TEntry {
        ComPtr<IInterface> Object;
        uint32_t Refs = 0;
    };
    GUID clsid_;
    std::map<uint32_t, TEntry> objects_;
    uint32_t nextId_ = 1;
};

// Serves one connected stream: reads request frames, answers each; a frame that fails
// decoding gets an RPC_E_INVALID_DATA reply and serving goes on; an over-long or broken
// frame gets that reply and ends serving. Returns when the peer has gone or serving
// ended; the stream is shut down (not closed) and the connection's objects are released
// before the return.
void ServeComConnection(int fd, TComConnection& connection);

// The client end of a connection: one call at a time on the stream.
class TComChannel {
public:
    // Adopts fd (closed with the channel).
    explicit TComChannel(int fd) : fd_(fd) {}
    ~TComChannel();
    TComChannel(const TComChannel&) = delete;
    TComChannel& operator=(const TComChannel&) = delete;

    // Sends the request (its CallId is assigned here) and reads the reply. RPC_E_DISCONNECTED
    // when the stream is gone, RPC_E_INVALID_DATA for a reply that does not decode or
    // answers another call (the stream is closed then); else S_OK and the reply filled.
    HRESULT Exchange(TRequestFrame& request, TReplyFrame& reply);
    bool Connected();

private:
    std::mutex lock_;
    int fd_;
    uint32_t nextCallId_ = 1;
};

// Makes the proxy of an interface for an object of a channel; the proxy takes over the
// object's server reference and answers the interface (AddRef'd, count 1).
using TProxyFactory = IInterface* (*)(std::shared_ptr<TComChannel> channel, uint32_t objectId);
void RegisterProxyFactory(const GUID& iid, TProxyFactory factory);
TProxyFactory FindProxyFactory(const GUID& iid);

// Creates an object of the server behind channel and hands out its interface iid as a
// proxy in *obj: the create call's HRESULT, E_NOINTERFACE when no proxy is registered.
HRESULT CreateRemoteInstance(const std::shared_ptr<TComChannel>& channel, const GUID& iid, void** obj);

}  // namespace kw
