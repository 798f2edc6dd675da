// Builds the capability answer: which sibling libraries the bridge reaches, their files,
// versions and the request functions each serves. Called by TAVAProcessor on the host's thread.
#pragma once

#include <string>

namespace kw {

class TAVAProcessor;

// Text of the answer when building it fails.
inline constexpr const char* AVAAnswerXmlError = "XML error";

class TAVAAdapter {
public:
    // Keeps the owner reference only.
    explicit TAVAAdapter(TAVAProcessor* AOwner) : FOwner(AOwner) {}
    TAVAAdapter(const TAVAAdapter&) = delete;
    TAVAAdapter& operator=(const TAVAAdapter&) = delete;

    // The answer document as UTF-8 text (declaration, CR LF, document element; no trailing
    // line break), or AVAAnswerXmlError when it cannot be built. APath empty = the folder
    // of the library itself; ATorvikVersion names the installed version for Fennick.
    std::string DLLInformation(const std::string& APath, const std::string& ATorvikVersion);

    TAVAProcessor* Owner() const { return FOwner; }

private:
    TAVAProcessor* FOwner;
};

// Escapes text content for the answer; throws kw::Exception for a character that XML 1.0
// cannot carry at all (such a folder name cannot be answered faithfully).
std::string AVAEscapeText(const std::string& AText);

}  // namespace kw
