// The frames that carry calls between a COM client and a local server: little-endian,
// each preceded by its 32-bit length. A request names the call kind, object, interface,
// dispatch id and the arguments as VARIANTs with an in/out flag; a reply carries the
// status, the result, the in/out arguments' new values and the error information. The
// decoders check every length against the frame and a maximum before using it. Any
// thread; a frame object belongs to one thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ComRuntime.h"
#include "kw_com.h"

namespace kw {

// Largest frame body either side accepts.
inline constexpr uint32_t kComFrameMaximum = 64u * 1024u * 1024u;
// Most arguments a request may carry and most in/out values a reply may carry.
inline constexpr uint32_t kComMaxFrameArgs = 64;
// Longest text of an error information field, in bytes.
inline constexpr uint32_t kComMaxErrorText = 1u << 20;

// An owned VARIANT: cleared when the holder goes. Move-only.
class TOleVariant {
public:
    TOleVariant() { VariantInit(&v_); }
    ~TOleVariant() { VariantClear(&v_); }
    TOleVariant(TOleVariant&& o) noexcept : v_(o.v_) { VariantInit(&o.v_); }
    TOleVariant& operator=(TOleVariant&& o) noexcept
    {
        if (this != &o) {
            VariantClear(&v_);
            v_ = o.v_;
            VariantInit(&o.v_);
        }
        return *this;
    }
    TOleVariant(const TOleVariant&) = delete;
    TOleVariant& operator=(const TOleVariant&) = delete;

    VARIANT& get() { return v_; }
    const VARIANT& get() const { return v_; }
    // Gives the variant to the caller; the holder is empty afterwards.
    VARIANT Detach()
    {
        VARIANT out = v_;
        VariantInit(&v_);
        return out;
    }

private:
    VARIANT v_;
};

enum class TComCallKind : uint8_t { Create = 1, Call = 2, QueryInterface = 3, Release = 4 };

struct TWireArg {
    TOleVariant Value;
    bool InOut = false;
};

struct TRequestFrame {
    uint32_t CallId = 0;
    TComCallKind Kind = TComCallKind::Call;
    uint32_t ObjectId = 0;
    GUID Iid{};
    int32_t DispId = 0;
    std::vector<TWireArg> Args;
};

struct TReplyFrame {
    uint32_t CallId = 0;
    HRESULT Status = S_OK;
    TOleVariant Result;
    std::vector<TOleVariant> OutArgs;  // the in/out arguments' values, in argument order
    std::optional<TComErrorInfo> Error;
};

// The frame with its length prefix. Raises std::length_error when the body would pass
// kComFrameMaximum; a VARIANT of a type the wire does not carry gives DISP_E_BADVARTYPE
// through the HRESULT form.
HRESULT EncodeRequest(const TRequestFrame& frame, std::vector<uint8_t>& out);
HRESULT EncodeReply(const TReplyFrame& frame, std::vector<uint8_t>& out);

// Decodes a frame body (without the length prefix). S_OK and out filled, or
// RPC_E_INVALID_DATA with out unspecified; callId is set whenever the body holds one.
HRESULT DecodeRequest(const uint8_t* body, std::size_t size, TRequestFrame& out, std::optional<uint32_t>& callId);
HRESULT DecodeReply(const uint8_t* body, std::size_t size, TReplyFrame& out);

// Frames on a stream descriptor.
enum class TFrameRead { Ok, Closed, TooLong, Broken };
// Reads one length-prefixed body; Closed at a clean end before a frame, TooLong when the
// prefix passes kComFrameMaximum (nothing more read), Broken on a cut frame or an error.
// The body's memory grows as its bytes arrive, not to the announced length up front.
TFrameRead ReadFrame(int fd, std::vector<uint8_t>& body);
// Writes all bytes; false when the peer has gone or the write fails.
bool WriteFrame(int fd, const std::vector<uint8_t>& bytes);

}  // namespace kw
