/*
 * Carries object calls over a socket, with both ends in one place. On the server, a loop reads
 * request frames, lets the connection act on its table of numbered objects and writes back one
 * reply for each decoded request. On the client, a channel sends a request and waits for its
 * reply, and a create call turns the returned object number into a proxy. Stubs and proxy
 * factories come from process-wide registries keyed by IID, so an interface must be registered
 * before it can be called or created remotely.
 */
#include "ComServer.h"
#include "ComLocalServer.h"

#include "TestPoint.h"

#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace kw {

namespace {

struct TRegistries {
    std::mutex Lock;
    std::vector<TInterfaceStubs> Stubs;
    std::vector<std::pair<GUID, TProxyFactory>> Proxies;
};

TRegistries& Registries()
{
    static TRegistries* r = new TRegistries;  // outlives every static object
    return *r;
}

void Fail(TReplyFrame& reply, HRESULT status)
{
    reply.Status = status;
}

}  // namespace

// Keeps one entry per IID: registering the same interface again overwrites its entry, so the first
// match of a lookup is also the latest registration.
void RegisterInterfaceStubs(const TInterfaceStubs& stubs)
{
    TRegistries& r = Registries();
    std::lock_guard<std::mutex> guard(r.Lock);
    for (TInterfaceStubs& s : r.Stubs) {
        if (SameGuid(s.Info->Iid, stubs.Info->Iid)) {
            s = stubs;
            return;
        }
    }
    r.Stubs.push_back(stubs);
}

const TInterfaceStubs* FindInterfaceStubs(const GUID& iid)
{
    TRegistries& r = Registries();
    std::lock_guard<std::mutex> guard(r.Lock);
    for (const TInterfaceStubs& s : r.Stubs)
        if (SameGuid(s.Info->Iid, iid)) return &s;
    return nullptr;
}

void RegisterProxyFactory(const GUID& iid, TProxyFactory factory)
{
    TRegistries& r = Registries();
    std::lock_guard<std::mutex> guard(r.Lock);
    for (auto& [key, f] : r.Proxies) {
        if (SameGuid(key, iid)) {
            f = factory;
            return;
        }
    }
    r.Proxies.emplace_back(iid, factory);
}

TProxyFactory FindProxyFactory(const GUID& iid)
{
    TRegistries& r = Registries();
    std::lock_guard<std::mutex> guard(r.Lock);
    for (const auto& [key, f] : r.Proxies)
        if (SameGuid(key, iid)) return f;
    return nullptr;
}

// --- server side -----------------------------------------------------------------------

TComConnection::~TComConnection()
{
    ReleaseAll();
}

void TComConnection::ReleaseAll()
{
    // Released one by one outside the map, so that an object's destructor sees a
    // consistent table.
    std::map<uint32_t, TEntry> gone = std::move(objects_);
    objects_.clear();
    gone.clear();
}

void TComConnection::Handle(TRequestFrame& request, TReplyFrame& reply)
{
    // The client compares this number with the one it sent and drops the channel if they differ,
    // so it is set before any path can return.
    reply.CallId = request.CallId;
    reply.Status = S_OK;
    // One thread serves many requests in turn; error information left by an earlier one must not
    // be taken for this one's.
    ClearErrorInfo();
    if (request.Kind == TComCallKind::Create) {
        ComPtr<IClassFactory> factory;
        if (const HRESULT hr = CoGetClassObject(clsid_, factory); FAILED(hr)) return Fail(reply, hr);
        void* raw = nullptr;
        if (const HRESULT hr = factory->CreateInstance(nullptr, request.Iid, &raw); FAILED(hr)) return Fail(reply, hr);
        ComPtr<IInterface> object;
        // Attach takes over the reference CreateInstance handed out, without adding another; the
        // table entry then owns it.
        object.Attach(static_cast<IInterface*>(raw));
        const uint32_t id = nextId_++;
        // The entry starts with one client reference. Create followed by a successful
        // QueryInterface makes Refs 2, so it takes two Release requests to remove the object.
        objects_[id] = TEntry{std::move(object), 1};
        reply.Result.get().vt = VT_UI4;
        reply.Result.get().u.ulVal = id;
        return;
    }
    const auto it = objects_.find(request.ObjectId);
    // Covers numbers never given out as well as objects already released; only this request fails
    // and the connection goes on.
    if (it == objects_.end()) return Fail(reply, RPC_E_INVALID_DATA);
    switch (request.Kind) {
    case TComCallKind::Release:
        if (--it->second.Refs == 0) {
            // Taken out of the entry first, so the object's destructor runs after the erase and no
            // longer finds itself in the table.
            ComPtr<IInterface> last = std::move(it->second.Object);
            objects_.erase(it);
        }
        return;
    case TComCallKind::QueryInterface: {
        void* raw = nullptr;
        if (const HRESULT hr = it->second.Object->QueryInterface(request.Iid, &raw); FAILED(hr)) return Fail(reply, hr);
        static_cast<IInterface*>(raw)->Release();  // the connection's count stands for it
        ++it->second.Refs;
        return;
    }
    case TComCallKind::Call: {
        const TInterfaceStubs* stubs = FindInterfaceStubs(request.Iid);
        if (stubs == nullptr) return Fail(reply, E_NOINTERFACE);
        const TMethodRow* row = FindMethodRow(stubs->Info->Rows, request.DispId);
        if (row == nullptr) return Fail(reply, DISP_E_MEMBERNOTFOUND);
        // The table holds the pointer asked for at creation, so the interface named in the request
        // is fetched anew for each call and released when intf goes out of scope.
        void* raw = nullptr;
        if (const HRESULT hr = it->second.Object->QueryInterface(request.Iid, &raw); FAILED(hr)) return Fail(reply, hr);
        ComPtr<IInterface> intf;
        intf.Attach(static_cast<IInterface*>(raw));
        // Stubs runs parallel to Rows, so the row's distance from the first row is the stub's
        // index: the third row calls Stubs[2]. Both lists must keep the same order.
        stubs->Stubs[static_cast<std::size_t>(row - stubs->Info->Rows.data())](intf.get(), request, reply);
        return;
    }
    case TComCallKind::Create: break;
    }
}

namespace {
void SendError(int fd, std::optional<uint32_t> callId)
{
    TReplyFrame reply;
    // 0 stands in when no call number could be read from the request.
    reply.CallId = callId.value_or(0);
    reply.Status = RPC_E_INVALID_DATA;
    std::vector<uint8_t> bytes;
    if (SUCCEEDED(EncodeReply(reply, bytes))) WriteFrame(fd, bytes);
}
}  // namespace

// Runs until the peer closes, a frame cannot be read or a reply cannot be written. Every way out
// of the loop reaches the release below, so a client that vanishes leaves no objects behind.
void ServeComConnection(int fd, TComConnection& connection)
{
    std::vector<uint8_t> body, bytes;
    for (;;) {
        const TFrameRead read = ReadFrame(fd, body);
        if (read == TFrameRead::Closed) break;
        if (read != TFrameRead::Ok) {
            SendError(fd, std::nullopt);  // no call id can be trusted in an unread frame
            break;
        }
        TRequestFrame request;
        std::optional<uint32_t> callId;
        if (FAILED(DecodeRequest(body.data(), body.size(), request, callId))) {
            SendError(fd, callId);
            // The frame was read whole, so the next read starts at a frame boundary and the
            // connection can continue.
            continue;
        }
        TReplyFrame reply;
        connection.Handle(request, reply);
        HRESULT hr = S_OK;
        try {
            hr = EncodeReply(reply, bytes);
        } catch (const std::length_error&) {
            hr = E_OUTOFMEMORY;
        }
        if (FAILED(hr)) {
            // A result that cannot be encoded is replaced by a bare reply with the same call
            // number and the failure status, so the waiting client still gets an answer.
            TReplyFrame failed;
            failed.CallId = request.CallId;
            failed.Status = hr;
            EncodeReply(failed, bytes);
        }
        if (!WriteFrame(fd, bytes)) break;
    }
    ::shutdown(fd, SHUT_RDWR);  // the peer sees the end at once; the caller closes fd
    connection.ReleaseAll();
}

// --- client side -----------------------------------------------------------------------

TComChannel::~TComChannel()
{
    if (fd_ >= 0) ::close(fd_);
    ComReapEndedServers();
}

bool TComChannel::Connected()
{
    std::lock_guard<std::mutex> guard(lock_);
    return fd_ >= 0;
}

HRESULT TComChannel::Exchange(TRequestFrame& request, TReplyFrame& reply)
{
    // Held from sending to receiving, so a channel has one call under way at a time and other
    // threads wait their turn.
    std::lock_guard<std::mutex> guard(lock_);
    if (fd_ < 0) return RPC_E_DISCONNECTED;
    request.CallId = nextCallId_++;
    std::vector<uint8_t> bytes;
    HRESULT hr = S_OK;
    try {
        hr = EncodeRequest(request, bytes);
    } catch (const std::length_error&) {
        hr = E_OUTOFMEMORY;
    }
    // Nothing has been sent yet, so the channel stays open for further calls.
    if (FAILED(hr)) return hr;
    // After a failed write, read or decode the stream can no longer be matched to calls. Closing
    // it and setting -1 makes every later Exchange return RPC_E_DISCONNECTED, and the destructor
    // does not close it twice.
    const auto drop = [this](HRESULT status) {
        ::close(fd_);
        fd_ = -1;
        return status;
    };
    if (!WriteFrame(fd_, bytes)) return drop(RPC_E_DISCONNECTED);
    TestPoint("ComChannelAwaitReply");
    std::vector<uint8_t> body;
    switch (ReadFrame(fd_, body)) {
    case TFrameRead::Ok: break;
    case TFrameRead::TooLong: return drop(RPC_E_INVALID_DATA);
    default: return drop(RPC_E_DISCONNECTED);
    }
    if (FAILED(DecodeReply(body.data(), body.size(), reply)) || reply.CallId != request.CallId)
        return drop(RPC_E_INVALID_DATA);
    return S_OK;
}

HRESULT CreateRemoteInstance(const std::shared_ptr<TComChannel>& channel, const GUID& iid, void** obj)
{
    if (obj == nullptr) return E_POINTER;
    *obj = nullptr;
    // Looked up before anything is sent, so the server creates no object that this side could not
    // wrap.
    const TProxyFactory factory = FindProxyFactory(iid);
    if (factory == nullptr) return E_NOINTERFACE;
    TRequestFrame request;
    request.Kind = TComCallKind::Create;
    request.Iid = iid;
    TReplyFrame reply;
    // Exchange reports only whether the reply arrived; whether the server created the object is in
    // reply.Status, checked next.
    if (const HRESULT hr = channel->Exchange(request, reply); FAILED(hr)) return hr;
    if (FAILED(reply.Status)) {
        // Moves the server's error details to the calling thread, where GetErrorInfo finds them as
        // after a local call.
        if (reply.Error) SetErrorInfo(*reply.Error);
        return reply.Status;
    }
    if (reply.Result.get().vt != VT_UI4) return RPC_E_INVALID_DATA;
    *obj = factory(channel, reply.Result.get().u.ulVal);
    return S_OK;
}

}  // namespace kw
