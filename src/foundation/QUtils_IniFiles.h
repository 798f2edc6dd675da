// The two ini-file classes of the framework: the custom ini files with their message texts
// taken from the embedding program and their failures shown to the user. One thread per object.
#pragma once

#include <string>

#include "c_KwIniFiles.h"

namespace kw {

// Caption of the box in which a memory ini reports a failed save.
inline constexpr char kMemIniErrorCaption[] = "Error: UpdateFile";

class TKwIniFile : public TKwCustomIniFile {
public:
    using TKwCustomIniFile::TKwCustomIniFile;
    // The embedding program's text of the message number (cLoadStr).
    std::string GetErrorText(int32_t Id) override;
    // Shows the message as an error through the embedding program's message dialog.
    void ShowError(const std::string& Msg) override;
};

class TKwMemIniFile : public TKwCustomMemIniFile {
public:
    using TKwCustomMemIniFile::TKwCustomMemIniFile;
    // The embedding program's text of the message number (cLoadStr).
    std::string GetErrorText(int32_t Id) override;
    // Shows the message in a system-modal error box captioned kMemIniErrorCaption.
    void ShowError(const std::string& Msg) override;
};

}  // namespace kw
