// The private scratch folder of a fuzz run and its quiet user: shared by the fuzz entries that
// work on files. Single-threaded.
#pragma once

#include <string>

#include "UiHook.h"

namespace kwfuzz {

// A new folder (mode 0700, a fresh name) below the temp folder, made on the first call, so that
// nothing another user planted there is ever opened; removed with its contents at exit.
// Without a trailing delimiter.
const std::string& ScratchFolder();

// Writes bytes as the whole file (created or cut); false when it cannot.
bool WriteScratchFile(const std::string& path, const std::string& bytes);

// A silent user: the boxes of an input must not print for every input.
class QuietUi final : public kw::IUiHook {
public:
    int MessageBox(kw::HWND, std::string_view, std::string_view, uint32_t) override { return kw::IDOK; }
    int MessageDlg(std::string_view, kw::TMsgDlgType, kw::TMsgDlgButtons, int) override { return kw::mrOk; }
    void ShowException(std::string_view) override {}
    kw::HWND ActiveWindow() override { return 0; }
};

}  // namespace kwfuzz
