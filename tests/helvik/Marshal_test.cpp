/*
 * Checks the marshalling layer end to end over socket pairs. A proxy packs a call into a frame, a
 * server thread decodes it, a stub calls the real object, and the reply takes the same way back. A
 * small test interface covers the argument and result kinds; Helvik's own object, hand-made bad
 * frames, lost replies and the method tables follow. Stubs and proxies have to be registered
 * before a remote object is made, and the class has to stay registered while its connection is
 * served.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include "ComKwW32Wrapper.h"
#include "ComServer.h"
#include "ComStubProxy.h"
#include "HelvikMarshal.h"
#include "HelvikTestSupport.h"
#include "KwTextImportDll.h"
#include "KwVariantBuffer.h"
#include "TextCodec.h"

namespace kw {

// A test interface with every argument and result kind, in table form like Helvik's.
struct ITestAll : IInterface {
    static constexpr GUID iid = MakeGuid("{5E0C2D51-8E63-4D8A-9C0B-1D2E3F405162}");
    // The declaration order is part of the table's contract: this method has slot 3, after the
    // three of IInterface, and later ones count up from there.
    virtual HRESULT AllIn(BSTR s, int32_t i4, uint32_t u, int32_t n, double r, VARIANT_BOOL b, const VARIANT* v) = 0;
    virtual HRESULT AllInOut(BSTR* s, int32_t* i4, uint32_t* u, int32_t* n, double* r, VARIANT_BOOL* b,
                             VARIANT* v) = 0;
    virtual VARIANT_BOOL BoolResult(VARIANT_BOOL b) = 0;
    virtual int32_t I4Result(int32_t i) = 0;
    virtual uint32_t UI4Result(uint32_t u) = 0;
    virtual int32_t IntResult(int32_t n) = 0;
    virtual HRESULT Fails() = 0;

protected:
    // Protected and not virtual: an object cannot be deleted through this interface and ends by
    // its reference count.
    ~ITestAll() = default;
};

namespace {
using K = TArgKind;
// A row holds name, slot, dispatch id, result kind, argument count and the arguments, where true
// marks one passed by pointer for in and out. A row's index is also the number given to StubCall
// and Call below, so a row moved or inserted here has to be moved there too.
constexpr TMethodRow kTestRows[] = {
    {"AllIn", 3, 1, TResultKind::HResult, 7,
     {{K::Bstr, false}, {K::I4, false}, {K::UI4, false}, {K::Int, false}, {K::R8, false}, {K::Bool, false},
      {K::Variant, false}}},
    {"AllInOut", 4, 2, TResultKind::HResult, 7,
     {{K::Bstr, true}, {K::I4, true}, {K::UI4, true}, {K::Int, true}, {K::R8, true}, {K::Bool, true},
      {K::Variant, true}}},
    {"BoolResult", 5, 3, TResultKind::Bool, 1, {{K::Bool, false}}},
    {"I4Result", 6, 4, TResultKind::I4, 1, {{K::I4, false}}},
    {"UI4Result", 7, 5, TResultKind::UI4, 1, {{K::UI4, false}}},
    {"IntResult", 8, 6, TResultKind::Int, 1, {{K::Int, false}}},
    {"Fails", 9, 7, TResultKind::HResult, 0, {}},
};
constexpr TInterfaceInfo kTestInfo{"ITestAll", ITestAll::iid, kTestRows};
}  // namespace

// A specialisation has to stand in the template's own namespace, so the unnamed namespace is
// closed before it and opened again after. It also has to come before the stubs and the proxy that
// use the traits.
template <>
struct TInterfaceTraits<ITestAll> {
    static constexpr const TInterfaceInfo& Info = kTestInfo;
};

namespace {

constexpr GUID kTestClsid = MakeGuid("{5E0C2D51-8E63-4D8A-9C0B-1D2E3F405163}");

// AllIn fills this by position: n comes before u here, although u comes first in the method's
// arguments.
struct TSeen {
    std::u16string s;
    int32_t i4 = 0, n = 0;
    uint32_t u = 0;
    double r = 0;
    VARIANT_BOOL b = 0;
    std::vector<uint8_t> bytes;
};
// Written on the server thread and read on the test thread without a lock. That holds because a
// test reads it after the call has returned, when the reply has already crossed the socket.
TSeen gSeen;

class TTestAll : public TInterfacedImpl<ITestAll> {
public:
    HRESULT AllIn(BSTR s, int32_t i4, uint32_t u, int32_t n, double r, VARIANT_BOOL b, const VARIANT* v) override
    {
        // Copies the text, since the BSTR belongs to the caller and need not outlive the call.
        // Starting from a fresh TSeen also empties the bytes left by an earlier call.
        gSeen = TSeen{std::u16string(s, SysStringLen(s)), i4, n, u, r, b, {}};
        // Reads v without a null check, so the stub has to supply a VARIANT even when the client
        // passed a null pointer, as one call below does.
        if (v->vt == (VT_ARRAY | VT_UI1)) {
            const uint8_t* p = static_cast<const uint8_t*>(v->u.parray->pvData);
            gSeen.bytes.assign(p, p + KwSafeArrayByteCount(v->u.parray));
        }
        return S_OK;
    }
    HRESULT AllInOut(BSTR* s, int32_t* i4, uint32_t* u, int32_t* n, double* r, VARIANT_BOOL* b, VARIANT* v) override
    {
        // The old text is copied before its BSTR is freed; the new one then belongs to the caller.
        std::u16string t(*s, SysStringLen(*s));
        SysFreeString(*s);
        t += u"!";
        *s = SysAllocStringLen(t.data(), static_cast<uint32_t>(t.size()));
        *i4 = -*i4;
        *u += 1;
        *n *= 2;
        *r /= 2;
        *b = *b ? VARIANT_FALSE : VARIANT_TRUE;
        const uint8_t data[2] = {0xAB, 0xCD};
        // Frees what the VARIANT held, such as the BSTR the test puts in; overwriting the type
        // first would lose it.
        VariantClear(v);
        v->vt = VT_ARRAY | VT_UI1;
        v->u.parray = SafeArrayCreateVector(VT_UI1, 0, 2);
        std::memcpy(v->u.parray->pvData, data, 2);
        return S_OK;
    }
    VARIANT_BOOL BoolResult(VARIANT_BOOL b) override { return b ? VARIANT_FALSE : VARIANT_TRUE; }
    int32_t I4Result(int32_t i) override { return i + 1; }
    uint32_t UI4Result(uint32_t u) override { return u + 1; }
    int32_t IntResult(int32_t n) override
    {
        // A value result has no room for a status, so the failure leaves as an exception and the
        // stub has to turn it into a fault reply.
        if (n == 0) throw Exception("zero is refused");
        return n * 3;
    }
    HRESULT Fails() override
    {
        // SafeCall turns the exception into the HRESULT E_INVALIDARG and keeps message and help
        // context 5 as error info.
        return SafeCall([] { throw EOleSysError("it failed", E_INVALIDARG, 5); });
    }
};

class TTestFactory : public TInterfacedImpl<IClassFactory> {
public:
    // QueryInterface takes the caller's reference; the local pointer gives up its own on return,
    // so the caller's is the one that remains.
    HRESULT CreateInstance(IInterface*, const GUID& riid, void** obj) override
    {
        ComPtr<ITestAll> o(new TTestAll);
        return o->QueryInterface(riid, obj);
    }
    HRESULT LockServer(bool) override { return S_OK; }
};

// Entry n serves row n of kTestRows, and the template number repeats that index. The three have to
// agree, or a call reaches the wrong method.
constexpr TStubFn kTestStubs[] = {
    &StubCall<ITestAll, 0, &ITestAll::AllIn>,     &StubCall<ITestAll, 1, &ITestAll::AllInOut>,
    &StubCall<ITestAll, 2, &ITestAll::BoolResult>, &StubCall<ITestAll, 3, &ITestAll::I4Result>,
    &StubCall<ITestAll, 4, &ITestAll::UI4Result>,  &StubCall<ITestAll, 5, &ITestAll::IntResult>,
    &StubCall<ITestAll, 6, &ITestAll::Fails>,
};

// The client's side of the interface: each method hands its arguments to Call with the row's
// index. In-out arguments go as the caller's pointers, so that the reply can be written back
// through them.
class TTestAllProxy final : public TProxyImpl<ITestAll> {
public:
    using TProxyImpl::TProxyImpl;
    HRESULT AllIn(BSTR s, int32_t i4, uint32_t u, int32_t n, double r, VARIANT_BOOL b, const VARIANT* v) override
    {
        return Call<0>(s, i4, u, n, r, b, v);
    }
    HRESULT AllInOut(BSTR* s, int32_t* i4, uint32_t* u, int32_t* n, double* r, VARIANT_BOOL* b, VARIANT* v) override
    {
        return Call<1>(s, i4, u, n, r, b, v);
    }
    VARIANT_BOOL BoolResult(VARIANT_BOOL b) override { return Call<2>(b); }
    int32_t I4Result(int32_t i) override { return Call<3>(i); }
    uint32_t UI4Result(uint32_t u) override { return Call<4>(u); }
    int32_t IntResult(int32_t n) override { return Call<5>(n); }
    HRESULT Fails() override { return Call<6>(); }
};

// A server thread serving one end of a socket pair for clsid; the test holds the channel.
class Loopback {
public:
    explicit Loopback(const GUID& clsid) : connection_(clsid)
    {
        int fds[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) throw std::runtime_error("socketpair");
        server_ = fds[0];
        channel = std::make_shared<TComChannel>(fds[1]);
        // Started last, because the thread uses server_ and connection_ at once. A failed
        // socketpair throws before this, with no thread to join.
        thread_ = std::thread([this] { ServeComConnection(server_, connection_); });
    }
    ~Loopback()
    {
        // Works if this is the last owner: another holder of the channel would keep the client end
        // open and the join waiting. Tests therefore declare their proxies after the Loopback, so
        // that they go first.
        channel.reset();  // closes the client end: the server ends
        // The join comes before the close, so the descriptor is not closed while the thread still
        // reads from it.
        thread_.join();
        ::close(server_);
    }
    std::shared_ptr<TComChannel> channel;

private:
    TComConnection connection_;
    int server_ = -1;
    std::thread thread_;
};

// Keeps a class object registered for a scope. Declared before the Loopback, it is revoked after
// the server thread has ended.
class RegisteredClass {
public:
    RegisteredClass(const GUID& clsid, IClassFactory* factory) { CoRegisterClassObject(clsid, factory, &cookie_); }
    ~RegisteredClass() { CoRevokeClassObject(cookie_); }

private:
    uint32_t cookie_ = 0;
};

class HelvikMarshalTest : public ::testing::Test {
protected:
    // Runs once, before the first test of the suite; without it neither stubs nor proxies would be
    // found for the interfaces.
    static void SetUpTestSuite()
    {
        RegisterInterface<ITestAll, TTestAllProxy>(kTestStubs);
        RegisterHelvikMarshalling();
    }
};

TEST_F(HelvikMarshalTest, EveryKindInAndInOut)
{
    RegisteredClass cls(kTestClsid, new TTestFactory);
    Loopback loop(kTestClsid);
    ComPtr<ITestAll> p;
    ASSERT_EQ(CreateRemoteInstance(loop.channel, ITestAll::iid, p.put_void()), S_OK);

    BSTR text = SysAllocString(u"Grüße");
    TOleVariant bytes;
    // The length 3 leaves out the literal's terminating zero.
    BufferToVariant("\x01\x02\x03", 3, bytes.get());
    // 0xFFFFFFF0 does not fit a signed 32-bit value, so it shows that the unsigned kind keeps its
    // full range.
    ASSERT_EQ(p->AllIn(text, -5, 0xFFFFFFF0u, 42, 2.5, VARIANT_TRUE, &bytes.get()), S_OK);
    EXPECT_EQ(gSeen.s, u"Grüße");
    EXPECT_EQ(gSeen.i4, -5);
    EXPECT_EQ(gSeen.u, 0xFFFFFFF0u);
    EXPECT_EQ(gSeen.n, 42);
    EXPECT_EQ(gSeen.r, 2.5);
    EXPECT_EQ(gSeen.b, VARIANT_TRUE);
    EXPECT_EQ(gSeen.bytes, (std::vector<uint8_t>{1, 2, 3}));
    ASSERT_EQ(p->AllIn(nullptr, 0, 0, 0, 0, 0, nullptr), S_OK);  // absent BSTR: empty text
    EXPECT_EQ(gSeen.s, u"");

    int32_t i4 = 7, n = 21;
    uint32_t u = 9;
    double r = 3;
    VARIANT_BOOL b = VARIANT_FALSE;
    TOleVariant v;
    v.get().vt = VT_BSTR;  // replaced by the array without a leak
    v.get().u.bstrVal = SysAllocString(u"replaced");
    ASSERT_EQ(p->AllInOut(&text, &i4, &u, &n, &r, &b, &v.get()), S_OK);
    // The proxy has replaced the caller's BSTR, so the pointer now names the new text, and the
    // single free below is enough.
    EXPECT_EQ(std::u16string(text, SysStringLen(text)), u"Grüße!");
    EXPECT_EQ(i4, -7);
    EXPECT_EQ(u, 10u);
    EXPECT_EQ(n, 42);
    EXPECT_EQ(r, 1.5);
    EXPECT_EQ(b, VARIANT_TRUE);
    ASSERT_EQ(v.get().vt, VT_ARRAY | VT_UI1);
    EXPECT_EQ(static_cast<uint8_t*>(v.get().u.parray->pvData)[1], 0xCD);
    SysFreeString(text);

    EXPECT_EQ(p->BoolResult(VARIANT_TRUE), VARIANT_FALSE);
    EXPECT_EQ(p->I4Result(-2), -1);
    EXPECT_EQ(p->UI4Result(0xFFFFFFFEu), 0xFFFFFFFFu);
    EXPECT_EQ(p->IntResult(5), 15);

    // A value method that raises: server fault with the message, the proxy raises.
    try {
        p->IntResult(0);
        ADD_FAILURE() << "no exception";
    } catch (const EOleSysError& e) {
        // The code is the general server fault, since a plain Exception carries no HRESULT; the
        // message is what tells the cause.
        EXPECT_EQ(e.ErrorCode(), RPC_E_SERVERFAULT);
        EXPECT_EQ(e.Message(), "zero is refused");
    }
    // An HRESULT method's failure and its error info cross over.
    EXPECT_EQ(p->Fails(), E_INVALIDARG);
    const std::optional<TComErrorInfo> info = GetErrorInfo();
    ASSERT_TRUE(info);
    EXPECT_EQ(info->Description, "it failed");
    EXPECT_EQ(info->HelpContext, 5u);
    EXPECT_EQ(info->Source, "Helvik.KwW32Wrapper");
    EXPECT_EQ(p->I4Result(1), 2);  // serves on
}

TEST_F(HelvikMarshalTest, HelvikObjectRemote)
{
    kwtest::TempDir empty;
    // An empty program folder and no search path make TamblinOpen below fail in a known way.
    kwtest::ScopedProgramFolder program(empty.path().string());
    RegisteredClass cls(CLASS_KwW32Wrapper, new TKwW32WrapperFactory);
    Loopback loop(CLASS_KwW32Wrapper);
    ComPtr<IKwW32Wrapper> w;
    ASSERT_EQ(CreateRemoteInstance(loop.channel, IKwW32Wrapper::iid, w.put_void()), S_OK);
    EXPECT_EQ(w->GetVersion(), 20200914);
    // Asks the remote object for another interface and gets a separate proxy for it, which the
    // next call uses.
    ComPtr<IKwRbDachWrapper> roof = w.As<IKwRbDachWrapper>();
    ASSERT_TRUE(roof);  // through the proxy of the other interface
    EXPECT_EQ(roof->RbDachCreate(), S_OK);
    EXPECT_TRUE(w.As<IKwIFCWrapper>());
    EXPECT_TRUE(w.As<IKwo2cWrapper>());

    try {
        w->TamblinOpen(VARIANT_TRUE);
        ADD_FAILURE() << "no exception";
    } catch (const EOleSysError& e) {
        EXPECT_EQ(e.ErrorCode(), RPC_E_SERVERFAULT);
        EXPECT_EQ(e.Message(), "File \"\"Tamblin.dll\"\" not found or not loadable. Error: 126");
    }
    TOleVariant name, version, info;
    ASSERT_EQ(w->GetExeContext(&name.get(), &version.get(), &info.get()), S_OK);
    EXPECT_EQ(info.get().vt, VT_BSTR);
    EXPECT_EQ(Utf16ToUtf8(std::u16string(version.get().u.bstrVal, SysStringLen(version.get().u.bstrVal))), "1.0.0.0");
    EXPECT_EQ(w->GetVersion(), 20200914);  // serves on
    // The server thread runs in this process, so the test can reach the same singleton that the
    // remote call used.
    TTamblin::Instance().Release();
}

// --- malformed frames ------------------------------------------------------------------

std::vector<uint8_t> ValidCall()
{
    // Offsets the cases below rely on: length at 0, call id at 4, kind at 8, object id at 9,
    // interface id at 13, dispatch id at 29, argument count at 33, then one byte for the argument,
    // its VARIANT type at 38, the BSTR length at 40 and the text from 44. A change in the encoding
    // moves them all.
    TRequestFrame r;
    r.CallId = 0x01020304;
    r.Kind = TComCallKind::Call;
    r.ObjectId = 1;
    r.Iid = ITestAll::iid;
    r.DispId = 4;
    r.Args.resize(1);
    r.Args[0].Value.get().vt = VT_BSTR;
    r.Args[0].Value.get().u.bstrVal = SysAllocString(u"ab");
    std::vector<uint8_t> bytes;
    EncodeRequest(r, bytes);
    return bytes;
}

void SetU32(std::vector<uint8_t>& b, std::size_t at, uint32_t v)
{
    // Writes little-endian, lowest byte first: 1000 becomes E8 03 00 00. The vector must already
    // hold the four bytes.
    for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
}

// A call frame whose one argument is an array with the given dimensions (no data).
std::vector<uint8_t> ArrayCall(std::vector<std::pair<uint32_t, int32_t>> dims)
{
    std::vector<uint8_t> b = ValidCall();
    // Keeps everything up to the VARIANT type and drops the rest. The bytes 11 20 are then the
    // type 0x2011, VT_ARRAY | VT_UI1, followed by a 16-bit count of dimensions.
    b.resize(38);
    b.push_back(0x11);
    b.push_back(0x20);
    b.push_back(uint8_t(dims.size()));
    b.push_back(0);
    for (auto [count, low] : dims) {
        b.resize(b.size() + 8);
        SetU32(b, b.size() - 8, count);
        SetU32(b, b.size() - 4, uint32_t(low));
    }
    // The length does not count its own four bytes: one dimension makes 38 + 4 + 8 = 50 bytes, so
    // 46 is written. It has to be right, or the server would fail on the framing and not on the
    // array.
    SetU32(b, 0, uint32_t(b.size() - 4));
    return b;
}

TEST_F(HelvikMarshalTest, MalformedFramesTable)
{
    RegisteredClass cls(kTestClsid, new TTestFactory);
    int fds[2];
    // Plain sockets without a channel, so that the test can send bytes no proxy would produce.
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
    TComConnection connection(kTestClsid);
    std::thread server([&] { ServeComConnection(fds[0], connection); });

    struct Case {
        const char* what;
        std::vector<uint8_t> frame;
        bool callIdEchoed;
    };
    std::vector<Case> cases;
    // A body of two bytes cannot hold the four-byte call id, so the reply carries 0 instead.
    cases.push_back({"short header", {2, 0, 0, 0, 1, 2}, false});
    {
        auto f = ValidCall();
        f[8] = 9;
        cases.push_back({"unknown kind", f, true});
    }
    {
        auto f = ValidCall();
        f[38] = 0x99;
        cases.push_back({"unknown VARIANT type", f, true});
    }
    {
        auto f = ValidCall();
        // The length counts bytes of UTF-16, two to a character: "ab" has 4, and 3 would cut one
        // in half.
        SetU32(f, 40, 3);
        cases.push_back({"odd BSTR length", f, true});
    }
    {
        auto f = ValidCall();
        SetU32(f, 40, 1000);
        cases.push_back({"BSTR length past the frame", f, true});
    }
    {
        auto f = ValidCall();
        SetU32(f, 33, 100000);
        cases.push_back({"argument count over the maximum", f, true});
    }
    cases.push_back({"array size overflowing", ArrayCall({{0xFFFFFFFFu, 0}, {0xFFFFFFFFu, 0}}), true});
    // The upper bound is low + count - 1: 0x7FFFFFF8 + 15 is 0x80000007, beyond the signed 32-bit
    // range.
    cases.push_back({"array upper bound overflowing", ArrayCall({{16, 0x7FFFFFF8}}), true});
    cases.push_back({"array data past the frame", ArrayCall({{16, 0}}), true});
    cases.push_back({"no dimensions", ArrayCall({}), true});

    std::vector<uint8_t> body;
    // All cases share one connection. Their lengths are right, so the server can refuse a frame
    // and still find the start of the next.
    for (const Case& c : cases) {
        ASSERT_TRUE(WriteFrame(fds[1], c.frame)) << c.what;
        ASSERT_EQ(ReadFrame(fds[1], body), TFrameRead::Ok) << c.what;
        TReplyFrame reply;
        ASSERT_EQ(DecodeReply(body.data(), body.size(), reply), S_OK) << c.what;
        EXPECT_EQ(reply.Status, RPC_E_INVALID_DATA) << c.what;
        EXPECT_EQ(reply.CallId, c.callIdEchoed ? 0x01020304u : 0u) << c.what;
    }
    // A length over the maximum: the reply, then the connection closes.
    ASSERT_TRUE(WriteFrame(fds[1], {0xFF, 0xFF, 0xFF, 0x7F}));
    ASSERT_EQ(ReadFrame(fds[1], body), TFrameRead::Ok);
    TReplyFrame reply;
    ASSERT_EQ(DecodeReply(body.data(), body.size(), reply), S_OK);
    EXPECT_EQ(reply.Status, RPC_E_INVALID_DATA);
    // Seen before the test closes its descriptors, so the serving side itself ended the
    // connection. That also lets the join return.
    EXPECT_EQ(ReadFrame(fds[1], body), TFrameRead::Closed);
    server.join();
    ::close(fds[0]);
    ::close(fds[1]);
}

TEST_F(HelvikMarshalTest, BadOrLostRepliesOnTheClientSide)
{
    {  // a reply that does not decode: the value call raises, the channel closes
        int fds[2];
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
        auto channel = std::make_shared<TComChannel>(fds[1]);
        ComPtr<ITestAll> p;
        // Attach takes over the reference MakeProxy returns and adds none. No object stands behind
        // id 1, since the peer is played by the test.
        p.Attach(static_cast<ITestAll*>(MakeProxy<TTestAllProxy>(channel, 1)));
        std::thread server([&] {
            std::vector<uint8_t> body;
            ReadFrame(fds[0], body);
            // A well-framed body of three bytes, too short to be a reply.
            WriteFrame(fds[0], {3, 0, 0, 0, 1, 2, 3});
        });
        try {
            p->I4Result(1);
            ADD_FAILURE() << "no exception";
        } catch (const EOleSysError& e) {
            EXPECT_EQ(e.ErrorCode(), RPC_E_INVALID_DATA);
        }
        server.join();
        EXPECT_FALSE(channel->Connected());
        // With the channel closed, an HRESULT method reports the loss as its result, while a value
        // method can only raise.
        EXPECT_EQ(p->Fails(), RPC_E_DISCONNECTED);
        p = nullptr;
        ::close(fds[0]);
    }
    {  // a server that has gone
        int fds[2];
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
        ::close(fds[0]);
        auto channel = std::make_shared<TComChannel>(fds[1]);
        ComPtr<ITestAll> p;
        p.Attach(static_cast<ITestAll*>(MakeProxy<TTestAllProxy>(channel, 1)));
        EXPECT_EQ(p->AllIn(nullptr, 0, 0, 0, 0, 0, nullptr), RPC_E_DISCONNECTED);
        EXPECT_THROW(p->BoolResult(VARIANT_TRUE), EOleSysError);
    }
}

// A frame body grows with the bytes that arrive: a peer that announces the largest frame and
// sends a few bytes pins little memory, and a body of many growth steps arrives whole.
TEST(ComFrames, ABodyGrowsAsItsBytesArrive)
{
    int fds[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
    std::vector<uint8_t> announced = {0, 0, 0, 4};  // 64 MiB
    announced.resize(announced.size() + 10, 0x5A);
    // Sends 14 bytes: the length and ten of the body. The shutdown then ends the stream inside the
    // body, which counts as Broken and not as Closed.
    ASSERT_TRUE(WriteFrame(fds[0], announced));
    ::shutdown(fds[0], SHUT_WR);
    std::vector<uint8_t> body;
    EXPECT_EQ(ReadFrame(fds[1], body), TFrameRead::Broken);
    // Reserving the announced length at once would show here as 64 MiB; the bound is 1 MiB.
    EXPECT_LT(body.capacity(), std::size_t(1) << 20);
    ::close(fds[0]);
    ::close(fds[1]);

    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
    // The odd 7 bytes over 3 MiB keep the body from ending on a round growth step.
    constexpr uint32_t size = (3u << 20) + 7;
    std::vector<uint8_t> frame = {uint8_t(size), uint8_t(size >> 8), uint8_t(size >> 16), uint8_t(size >> 24)};
    // i * 7 alone repeats every 256 bytes. Adding i >> 16 shifts the pattern for each 64 KiB, so
    // exchanged or repeated blocks are noticed: byte 0 is 0, byte 65536 is 1.
    for (uint32_t i = 0; i < size; ++i) frame.push_back(uint8_t(i * 7 + (i >> 16)));
    // Needs its own thread: a frame this large can fill the socket buffer, and the write would
    // then wait for a reader.
    std::thread peer([&] { WriteFrame(fds[0], frame); });
    const TFrameRead read = ReadFrame(fds[1], body);
    peer.join();
    EXPECT_EQ(read, TFrameRead::Ok);
    // The size is compared first, so equal stays inside both ranges; + 4 skips the length. One
    // truth value also spares a failure from printing megabytes.
    EXPECT_TRUE(body.size() == size && std::equal(body.begin(), body.end(), frame.begin() + 4));
    ::close(fds[0]);
    ::close(fds[1]);
}

TEST_F(HelvikMarshalTest, TablesMatchTheTypeLibrary)
{
    // Five interfaces, 126 methods; dispatch ids unique per interface; slots in order.
    std::size_t methods = 0;
    for (const TInterfaceInfo* info : kHelvikInterfaces) {
        for (std::size_t i = 0; i < info->Rows.size(); ++i) {
            EXPECT_EQ(info->Rows[i].Slot, i + 3) << info->Name;
            // Comparing addresses proves the ids unique: with a duplicate, the lookup could return
            // just one of the two rows, and the other would fail.
            EXPECT_EQ(FindMethodRow(info->Rows, info->Rows[i].DispId), &info->Rows[i]) << info->Name;
        }
        methods += info->Rows.size();
        EXPECT_NE(FindInterfaceStubs(info->Iid), nullptr) << info->Name;
        EXPECT_NE(FindProxyFactory(info->Iid), nullptr) << info->Name;
    }
    EXPECT_EQ(methods, 126u);
    // An id absent from the table gives null, not a neighbouring row.
    EXPECT_EQ(FindMethodRow(kIKwIFCWrapperInfo.Rows, 0x226), nullptr);
    EXPECT_EQ(FindMethodRow(kIKwIFCWrapperInfo.Rows, 0x1F6), nullptr);
    // Dispatch ids mean something only together with their interface: 0xC9 is LoadPdfDll in one
    // and O2cStartExport in another.
    EXPECT_STREQ(FindMethodRow(kIKwo2cWrapperInfo.Rows, 0xCB)->Name, "O2cFinishExport");
    EXPECT_STREQ(FindMethodRow(kIKwW32WrapperInfo.Rows, 0xC9)->Name, "LoadPdfDll");
    EXPECT_STREQ(FindMethodRow(kIKwo2cWrapperInfo.Rows, 0xC9)->Name, "O2cStartExport");
}

}  // namespace
}  // namespace kw
