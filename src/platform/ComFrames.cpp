/*
 * Packs requests and replies into byte frames, unpacks them, and moves frames over a stream
 * socket. TWriter appends fields to the caller's vector, and TReader walks a received body and
 * throws TDecodeError at the first value that does not fit, which the decoders turn into a status.
 * Apart from the VARIANT type codes, fields carry no tags, so an encoder and its decoder must keep
 * the same order and widths. WriteFrame sends the encoder's output with its length prefix;
 * ReadFrame consumes the prefix and hands over the body alone, as the decoders expect.
 */
#include "ComFrames.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace kw {

namespace {

// Borrows the caller's vector and drops its old content. The first four bytes stay zero until
// Finish, so the frame must not be sent before that call succeeds.
class TWriter {
public:
    explicit TWriter(std::vector<uint8_t>& out) : out_(out)
    {
        out_.clear();
        U32(0);  // length, filled by Finish
    }
    void U8(uint8_t v) { out_.push_back(v); }
    void U16(uint16_t v)
    {
        U8(uint8_t(v));
        U8(uint8_t(v >> 8));
    }
    void U32(uint32_t v)
    {
        // Shifting instead of copying memory fixes the byte order whatever the host uses:
        // 0x11223344 goes out as 44 33 22 11.
        for (int i = 0; i < 4; ++i) U8(uint8_t(v >> (8 * i)));
    }
    void U64(uint64_t v)
    {
        for (int i = 0; i < 8; ++i) U8(uint8_t(v >> (8 * i)));
    }
    void Bytes(const void* p, std::size_t n)
    {
        // Returns before p is touched, so an empty range may come with a null pointer.
        if (n == 0) return;
        const uint8_t* b = static_cast<const uint8_t*>(p);
        out_.insert(out_.end(), b, b + n);
    }
    // Written field by field because the first three are integers and need the wire's byte order,
    // while Data4 is plain bytes.
    void Guid(const GUID& g)
    {
        U32(g.Data1);
        U16(g.Data2);
        U16(g.Data3);
        Bytes(g.Data4, 8);
    }
    void Text(const std::string& s)
    {
        U32(static_cast<uint32_t>(s.size()));
        Bytes(s.data(), s.size());
    }
    HRESULT Variant(const VARIANT& v);
    // The length does not count the prefix itself: a vector of 10 bytes gets the prefix 6. An
    // oversized body is noticed only here, after it has been built, and the exception leaves it in
    // the vector.
    void Finish()
    {
        const std::size_t body = out_.size() - 4;
        if (body > kComFrameMaximum) throw std::length_error("COM frame over the maximum");
        const uint32_t n = static_cast<uint32_t>(body);
        for (int i = 0; i < 4; ++i) out_[i] = uint8_t(n >> (8 * i));
    }

private:
    std::vector<uint8_t>& out_;
};

// Writes the type code, then a payload whose width follows from it. Signed, boolean and date
// values travel as the raw bits of the unsigned member of equal width. A failure leaves the type
// code already written, so the caller must give up the whole frame.
HRESULT TWriter::Variant(const VARIANT& v)
{
    U16(v.vt);
    switch (v.vt) {
    case VT_EMPTY: case VT_NULL: return S_OK;
    case VT_I1: case VT_UI1: U8(v.u.bVal); return S_OK;
    case VT_I2: case VT_UI2: case VT_BOOL: U16(v.u.uiVal); return S_OK;
    case VT_I4: case VT_UI4: case VT_INT: case VT_UINT: case VT_ERROR: U32(v.u.ulVal); return S_OK;
    case VT_R4: {
        uint32_t bits;
        std::memcpy(&bits, &v.u.fltVal, 4);
        U32(bits);
        return S_OK;
    }
    case VT_I8: case VT_UI8: case VT_R8: case VT_CY: case VT_DATE: U64(v.u.ullVal); return S_OK;
    case VT_BSTR: {
        const uint32_t bytes = SysStringByteLen(v.u.bstrVal);
        U32(bytes);
        // The length counts bytes but the text goes out in 16-bit units: "ab" is length 4, then 61
        // 00 62 00.
        for (uint32_t i = 0; i < bytes / 2; ++i) U16(v.u.bstrVal[i]);
        return S_OK;
    }
    case VT_ARRAY | VT_UI1: {
        const SAFEARRAY* psa = v.u.parray;
        if (psa == nullptr) return E_INVALIDARG;
        U16(psa->cDims);
        for (uint32_t n = 0; n < psa->cDims; ++n) {
            // A SAFEARRAY keeps its bounds with the last dimension first. Walking them backwards
            // puts the first dimension first on the wire, the order in which SafeArrayCreate takes
            // them when decoding.
            const SAFEARRAYBOUND& b = psa->rgsabound[psa->cDims - 1u - n];
            U32(b.cElements);
            U32(static_cast<uint32_t>(b.lLbound));
        }
        Bytes(psa->pvData, static_cast<std::size_t>(KwSafeArrayByteCount(psa)));
        return S_OK;
    }
    default: return DISP_E_BADVARTYPE;
    }
}

struct TDecodeError {};

// Reads from a buffer it does not own, which must outlive it. pos_ never passes n_, because each
// read goes through Need before it moves on.
class TReader {
public:
    TReader(const uint8_t* p, std::size_t n) : p_(p), n_(n) {}
    void Need(std::size_t k) const
    {
        // Compares with what is left instead of adding k to pos_, so a huge k cannot overflow the
        // sum.
        if (k > n_ - pos_) throw TDecodeError{};
    }
    uint8_t U8()
    {
        Need(1);
        return p_[pos_++];
    }
    uint16_t U16()
    {
        Need(2);
        const uint16_t v = uint16_t(p_[pos_] | p_[pos_ + 1] << 8);
        pos_ += 2;
        return v;
    }
    uint32_t U32()
    {
        Need(4);
        uint32_t v = 0;
        for (int i = 3; i >= 0; --i) v = v << 8 | p_[pos_ + i];
        pos_ += 4;
        return v;
    }
    uint64_t U64()
    {
        // A statement of its own makes sure the low half is read first; two calls in one
        // expression would have no fixed order.
        const uint64_t lo = U32();
        return lo | uint64_t(U32()) << 32;
    }
    const uint8_t* Take(std::size_t k)
    {
        Need(k);
        const uint8_t* at = p_ + pos_;
        pos_ += k;
        return at;
    }
    GUID Guid()
    {
        GUID g{};
        g.Data1 = U32();
        g.Data2 = U16();
        g.Data3 = U16();
        std::memcpy(g.Data4, Take(8), 8);
        return g;
    }
    std::string Text(uint32_t max)
    {
        const uint32_t len = U32();
        // The field's own limit applies even when the body does hold that many bytes.
        if (len > max) throw TDecodeError{};
        const uint8_t* at = Take(len);
        return std::string(reinterpret_cast<const char*>(at), len);
    }
    void Variant(VARIANT& v);
    bool AtEnd() const { return pos_ == n_; }

private:
    const uint8_t* p_;
    std::size_t n_;
    std::size_t pos_ = 0;
};

// The type is stored in v only after its payload is complete. If a read throws midway, v still
// counts as empty from the VariantClear, and a later clear does not free a half-set pointer.
void TReader::Variant(VARIANT& v)
{
    VariantClear(&v);
    const VARTYPE vt = U16();
    switch (vt) {
    case VT_EMPTY: case VT_NULL: break;
    case VT_I1: case VT_UI1: v.u.bVal = U8(); break;
    case VT_I2: case VT_UI2: case VT_BOOL: v.u.uiVal = U16(); break;
    case VT_I4: case VT_UI4: case VT_INT: case VT_UINT: case VT_ERROR: v.u.ulVal = U32(); break;
    case VT_R4: {
        const uint32_t bits = U32();
        std::memcpy(&v.u.fltVal, &bits, 4);
        break;
    }
    case VT_I8: case VT_UI8: case VT_R8: case VT_CY: case VT_DATE: v.u.ullVal = U64(); break;
    case VT_BSTR: {
        const uint32_t bytes = U32();
        if (bytes % 2 != 0) throw TDecodeError{};
        // Taken before the allocation, so a false length fails here and costs no memory.
        const uint8_t* at = Take(bytes);
        // A null source gives a buffer of the asked length with no text in it; the loop fills it.
        BSTR s = SysAllocStringLen(nullptr, bytes / 2);
        if (s == nullptr) throw TDecodeError{};
        for (uint32_t i = 0; i < bytes / 2; ++i) s[i] = char16_t(at[2 * i] | at[2 * i + 1] << 8);
        v.u.bstrVal = s;
        break;
    }
    case VT_ARRAY | VT_UI1: {
        const uint16_t dims = U16();
        // The upper limit is also the size of the local bounds array that the loop fills.
        if (dims == 0 || dims > KW_SAFEARRAY_MAX_DIMS) throw TDecodeError{};
        SAFEARRAYBOUND bounds[KW_SAFEARRAY_MAX_DIMS];
        for (uint16_t n = 0; n < dims; ++n) {
            bounds[n].cElements = U32();
            bounds[n].lLbound = static_cast<int32_t>(U32());
            // The upper bound must stay a 32-bit number.
            if (int64_t(bounds[n].lLbound) + int64_t(bounds[n].cElements) - 1 > INT32_MAX) throw TDecodeError{};
        }
        const int64_t count = KwSafeArrayCount(dims, bounds);
        // Must come before the cast to size_t, which would turn a negative count into a huge one.
        if (count < 0) throw TDecodeError{};
        Need(static_cast<std::size_t>(count));  // checked before anything is allocated
        SAFEARRAY* psa = SafeArrayCreate(VT_UI1, dims, bounds);
        if (psa == nullptr) throw TDecodeError{};
        if (count > 0) std::memcpy(psa->pvData, Take(static_cast<std::size_t>(count)), static_cast<std::size_t>(count));
        v.u.parray = psa;
        break;
    }
    default: throw TDecodeError{};
    }
    v.vt = vt;
}

}  // namespace

// When an argument cannot be encoded, this returns before Finish, leaving out with a partial frame
// and a zero length; use out only on S_OK.
HRESULT EncodeRequest(const TRequestFrame& frame, std::vector<uint8_t>& out)
{
    TWriter w(out);
    w.U32(frame.CallId);
    w.U8(static_cast<uint8_t>(frame.Kind));
    w.U32(frame.ObjectId);
    w.Guid(frame.Iid);
    w.U32(static_cast<uint32_t>(frame.DispId));
    w.U32(static_cast<uint32_t>(frame.Args.size()));
    for (const TWireArg& a : frame.Args) {
        w.U8(a.InOut ? 1 : 0);
        if (const HRESULT hr = w.Variant(a.Value.get()); FAILED(hr)) return hr;
    }
    w.Finish();
    return S_OK;
}

HRESULT EncodeReply(const TReplyFrame& frame, std::vector<uint8_t>& out)
{
    TWriter w(out);
    w.U32(frame.CallId);
    w.U32(static_cast<uint32_t>(frame.Status));
    if (const HRESULT hr = w.Variant(frame.Result.get()); FAILED(hr)) return hr;
    w.U32(static_cast<uint32_t>(frame.OutArgs.size()));
    for (const TOleVariant& v : frame.OutArgs)
        if (const HRESULT hr = w.Variant(v.get()); FAILED(hr)) return hr;
    // A presence byte tells the decoder whether the four error fields follow.
    w.U8(frame.Error ? 1 : 0);
    if (frame.Error) {
        // Cut to the limit that DecodeReply enforces, since a longer text would make it refuse the
        // whole reply. The cut counts bytes, not characters.
        w.Text(frame.Error->Description.substr(0, kComMaxErrorText));
        w.Text(frame.Error->Source.substr(0, kComMaxErrorText));
        w.Guid(frame.Error->Guid);
        w.U32(frame.Error->HelpContext);
    }
    w.Finish();
    return S_OK;
}

HRESULT DecodeRequest(const uint8_t* body, std::size_t size, TRequestFrame& out, std::optional<uint32_t>& callId)
{
    callId.reset();
    try {
        TReader r(body, size);
        out.CallId = r.U32();
        // Handed over at once, so the caller knows which call was meant even if a later field
        // turns out invalid.
        callId = out.CallId;
        const uint8_t kind = r.U8();
        // Checked before the cast, so Kind holds only declared enumerators: 0 and 5 are refused.
        if (kind < uint8_t(TComCallKind::Create) || kind > uint8_t(TComCallKind::Release)) return RPC_E_INVALID_DATA;
        out.Kind = static_cast<TComCallKind>(kind);
        out.ObjectId = r.U32();
        out.Iid = r.Guid();
        out.DispId = static_cast<int32_t>(r.U32());
        const uint32_t count = r.U32();
        // Checked before the resize, so the count in the frame cannot ask for more than 64
        // elements.
        if (count > kComMaxFrameArgs) return RPC_E_INVALID_DATA;
        // Clearing first destroys the arguments of an earlier decode when the caller reuses the
        // frame object.
        out.Args.clear();
        out.Args.resize(count);
        for (TWireArg& a : out.Args) {
            const uint8_t flags = r.U8();
            if (flags > 1) return RPC_E_INVALID_DATA;
            a.InOut = flags == 1;
            r.Variant(a.Value.get());
        }
        // Bytes left over after the last argument make the request invalid too.
        return r.AtEnd() ? S_OK : RPC_E_INVALID_DATA;
    } catch (const TDecodeError&) {
        return RPC_E_INVALID_DATA;
    }
}

HRESULT DecodeReply(const uint8_t* body, std::size_t size, TReplyFrame& out)
{
    try {
        TReader r(body, size);
        out.CallId = r.U32();
        out.Status = static_cast<HRESULT>(r.U32());
        r.Variant(out.Result.get());
        const uint32_t count = r.U32();
        if (count > kComMaxFrameArgs) return RPC_E_INVALID_DATA;
        out.OutArgs.clear();
        out.OutArgs.resize(count);
        for (TOleVariant& v : out.OutArgs) r.Variant(v.get());
        const uint8_t hasError = r.U8();
        if (hasError > 1) return RPC_E_INVALID_DATA;
        // Drops the error of an earlier decode, which would otherwise remain on a reply that
        // carries none.
        out.Error.reset();
        if (hasError) {
            // Filled aside and moved in last, so out.Error is never set with only some of its
            // fields read.
            TComErrorInfo e;
            e.Description = r.Text(kComMaxErrorText);
            e.Source = r.Text(kComMaxErrorText);
            e.Guid = r.Guid();
            e.HelpContext = r.U32();
            out.Error = std::move(e);
        }
        return r.AtEnd() ? S_OK : RPC_E_INVALID_DATA;
    } catch (const TDecodeError&) {
        return RPC_E_INVALID_DATA;
    }
}

namespace {
// The first step of a frame body's growth.
constexpr std::size_t kFrameReadStep = 64 * 1024;

// 1 when n bytes were read, 0 at end of stream before any byte, -1 on a cut or an error.
int ReadAll(int fd, uint8_t* p, std::size_t n)
{
    std::size_t got = 0;
    while (got < n) {
        const ssize_t k = ::read(fd, p + got, n - got);
        if (k > 0) {
            got += static_cast<std::size_t>(k);
        } else if (k == 0) {
            // An end of stream is clean only on a boundary: after 2 of 4 prefix bytes it counts as
            // a cut.
            return got == 0 ? 0 : -1;
        } else if (errno != EINTR) {
            return -1;
        }
    }
    return 1;
}
}  // namespace

TFrameRead ReadFrame(int fd, std::vector<uint8_t>& body)
{
    uint8_t prefix[4];
    const int r = ReadAll(fd, prefix, 4);
    if (r == 0) return TFrameRead::Closed;
    if (r < 0) return TFrameRead::Broken;
    // Each byte is widened to unsigned first; shifted as an int, a top byte of 0x80 or more would
    // reach the sign bit.
    const uint32_t len = uint32_t(prefix[0]) | uint32_t(prefix[1]) << 8 | uint32_t(prefix[2]) << 16 |
                         uint32_t(prefix[3]) << 24;
    // The announced body is still in the stream, so the next read would not start at a frame
    // boundary.
    if (len > kComFrameMaximum) return TFrameRead::TooLong;
    // The body grows with the bytes that arrive, at most doubling: a peer that announces a
    // large frame and sends nothing pins one step, not the announced length.
    body.clear();
    std::size_t got = 0;
    while (got < len) {
        // A body of 200 KiB arrives in steps of 64, 64 and 72 KiB. A length of zero skips the loop
        // and gives Ok with an empty body.
        const std::size_t step = std::min<std::size_t>(len - got, std::max<std::size_t>(kFrameReadStep, got));
        body.resize(got + step);
        // Even an end of stream before any byte of the step is a cut here, because the prefix
        // promised more.
        if (ReadAll(fd, body.data() + got, step) != 1) return TFrameRead::Broken;
        got += step;
    }
    return TFrameRead::Ok;
}

bool WriteFrame(int fd, const std::vector<uint8_t>& bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        // The kernel may accept only part of the bytes, hence the loop. MSG_NOSIGNAL turns a
        // vanished peer into an error return instead of a SIGPIPE that would by default end the
        // process.
        const ssize_t k = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (k > 0) {
            done += static_cast<std::size_t>(k);
        } else if (k < 0 && errno == EINTR) {
            continue;
        } else {
            // Part of the frame may already be out, so the stream cannot carry another frame after
            // a failure.
            return false;
        }
    }
    return true;
}

}  // namespace kw
