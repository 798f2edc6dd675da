/*
 * Runs a short-lived adapter for one answer, converts its UTF-8 text to UTF-16 and stores that in
 * the caller's VARIANT before reporting the result.
 */
#include "c_AVAProcessor.h"

#include "TextCodec.h"
#include "c_AVAAdapter.h"
#include "c_Norvane_Utils.h"

namespace kw {

int TAVAProcessor::ProcessInformation(VARIANT& AResponse, const std::string& APath,
                                      const std::string& ATorvikVersion) {
    TAVAAdapter adapter(this);
    const std::string answer = adapter.DLLInformation(APath, ATorvikVersion);
    SetVariantText(AResponse, Utf8ToUtf16(answer));
    return answer.empty() ? 0 : 1;
}

}  // namespace kw
