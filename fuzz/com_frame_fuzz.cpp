/*
 * Tries the request and the reply decoder independently on the same bytes, so one input may pass
 * both; each decoded frame is encoded again and compared with the input.
 */
#include "com_frame_fuzz.h"

#include <optional>
#include <vector>

#include "ComFrames.h"

namespace kw {

TComFrameFuzzResult FuzzComFrames(const uint8_t* data, std::size_t size)
{
    TComFrameFuzzResult result;
    std::vector<uint8_t> again;
    TRequestFrame request;
    std::optional<uint32_t> callId;
    if (SUCCEEDED(DecodeRequest(data, size, request, callId))) {
        result.Request = true;
        if (FAILED(EncodeRequest(request, again))) __builtin_trap();
        // The encoder writes four bytes ahead of the body: a 10-byte input must give 14 bytes.
        if (again.size() != size + 4 || !std::equal(again.begin() + 4, again.end(), data)) __builtin_trap();
    }
    TReplyFrame reply;
    if (SUCCEEDED(DecodeReply(data, size, reply))) {
        result.Reply = true;
        if (FAILED(EncodeReply(reply, again))) __builtin_trap();
        if (again.size() != size + 4 || !std::equal(again.begin() + 4, again.end(), data)) __builtin_trap();
    }
    return result;
}

}  // namespace kw
