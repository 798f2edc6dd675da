// The dialog in which the user picks the built-in tests to run: one unchecked box per test
// above the buttons "Abbrechen" and "OK", shown through the UI hook. Main thread.
#pragma once

#include <string>
#include <vector>

#include "UiHook.h"

namespace kw {

// Layout of the dialog's form, in pixels.
inline constexpr int kEnableDlgItemLeft = 5;
inline constexpr int kEnableDlgItemTop = 5;
inline constexpr int kEnableDlgItemPitch = 20;
inline constexpr int kEnableDlgItemWidth = 200;
inline constexpr int kEnableDlgPanelHeight = 41;
inline constexpr int kEnableDlgBottomMargin = 10;

class TTestEnableDialog {
public:
    // AOwner: the form the dialog is centred on.
    explicit TTestEnableDialog(HWND AOwner) : FOwner(AOwner) {}
    TTestEnableDialog(const TTestEnableDialog&) = delete;
    TTestEnableDialog& operator=(const TTestEnableDialog&) = delete;

    // Shows one box per name; true only when the user leaves with OK.
    bool Execute(const std::vector<std::string>& Items);
    // The boxes' states in order, as the last Execute left them (all unchecked before).
    void GetEnables(std::vector<bool>& Enables) const { Enables = FChecked; }

private:
    HWND FOwner;
    std::vector<bool> FChecked;
};

}  // namespace kw
