// What the sheet and page models need of a window toolkit: a view of one page's controls
// and a runner that shows the sheet modally. The GTK front-end implements both; tests use
// fakes. Called on the sheet's thread only.
#pragma once

#include <cstdint>
#include <string_view>

#include "AnsiString.h"

namespace kw::lumbra {

class Kw_PSSparrenplan;

inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;

enum class TKwMessageIcon { Error };
enum class TKwSheetEnd { OK, Cancel, NotShown };

// The controls of one shown page, addressed by control id. Texts are CP1252 bytes.
class IPageView {
public:
    virtual AnsiString GetText(int id) = 0;
    virtual void SetText(int id, const AnsiString& text) = 0;
    virtual bool GetCheck(int id) = 0;
    virtual void SetCheck(int id, bool checked) = 0;
    virtual void Enable(int id, bool enabled) = 0;
    // Gives the edit the focus, selects its whole text and scrolls the caret into view.
    virtual void FocusAndSelect(int id) = 0;
    virtual void SetToolTip(int id, std::string_view utf8) = 0;
    // True when the toolkit can paint drawing bitmapId.
    virtual bool HasDrawing(int bitmapId) = 0;
    // Control id paints drawing bitmapId (0: nothing) of the given pixel size stretched over it.
    virtual void ShowDrawing(int id, int bitmapId, int width, int height) = 0;

protected:
    ~IPageView() = default;
};

class ISheetRunner {
public:
    // Shows the sheet modally on the calling thread and returns how it ended (NotShown when
    // it could not be shown). At first display it calls sheet.OnInitDialog(); it routes page
    // changes, check-box clicks and focus losses to the sheet and its pages; on OK it calls
    // sheet.OnOK() before it returns.
    virtual TKwSheetEnd RunModal(Kw_PSSparrenplan& sheet) = 0;
    // The controls of page index, made on the first call; valid until RunModal returns.
    virtual IPageView& PageView(int index) = 0;
    // Brings page index to the front; the change reaches the sheet as OnPageChanging.
    virtual void ActivatePage(int index) = 0;
    // A modal message box with one OK button.
    virtual void MessageBox(std::string_view textUtf8, std::string_view captionUtf8, TKwMessageIcon icon) = 0;
    virtual uintptr_t WindowHandle() = 0;
    virtual void HideButton(int id) = 0;
    // The place of a button in the sheet's button row.
    virtual int ButtonPlace(int id) = 0;
    virtual void SetButtonPlace(int id, int place) = 0;

protected:
    ~ISheetRunner() = default;
};

}  // namespace kw::lumbra
