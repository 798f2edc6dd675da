/*
 * Fills in a check-list dialog, has the UI hook show it and keeps the boxes' states for the caller
 * to fetch afterwards.
 */
#include "c_Test_EnableDlg.h"

namespace kw {

bool TTestEnableDialog::Execute(const std::vector<std::string>& Items)
{
    TCheckListDialog dialog;
    dialog.owner = FOwner;
    dialog.caption = "Enable";
    dialog.items = Items;
    dialog.buttons = {"Abbrechen", "OK"};
    dialog.itemLeft = kEnableDlgItemLeft;
    dialog.itemTop = kEnableDlgItemTop;
    dialog.itemPitch = kEnableDlgItemPitch;
    dialog.itemWidth = kEnableDlgItemWidth;
    dialog.panelHeight = kEnableDlgPanelHeight;
    // Three tests give 20 * 3 + 41 + 10 = 111 pixels.
    dialog.clientHeight = kEnableDlgItemPitch * static_cast<int>(Items.size()) + kEnableDlgPanelHeight +
                          kEnableDlgBottomMargin;
    std::vector<bool> checked;
    const int result = CheckListDialog(dialog, checked);
    // The states are stored on a cancelled dialog too; the resize leaves exactly one flag per
    // name, whatever length came back.
    checked.resize(Items.size(), false);
    FChecked = std::move(checked);
    return result == mrOk;
}

}  // namespace kw
