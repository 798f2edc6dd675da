// The GTK runner and page views of the rafter-plan sheet.
//
// The pages expect a page to be deactivated before the focus-loss check of its edit runs.
// GTK does not promise that order, so "switch-page" deactivates at once and every focus-loss
// check is deferred to an idle callback.
#include "GtkSparrenplan.h"

#include <gtk/gtk.h>
#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif

#include <array>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "Kw_PSSparrenplan.h"
#include "Sparrenplan.h"
#include "SparrenplanArtwork.h"
#include "TextCodec.h"

namespace kw::lumbra {

namespace {

// The name that scopes the sheet's style: edits and check boxes as small as the layout asks.
constexpr const char* kSheetWidgetName = "kw-sparrenplan";
// Names in the selectors limit the rules to the dialog that Build names so, although the provider
// is added for the whole screen. Without min-height 0 a theme's own minimum could exceed the sizes
// requested in dialog units.
constexpr const char* kSheetCss =
    "#kw-sparrenplan entry { min-height: 0; padding: 0 2px; }"
    "#kw-sparrenplan checkbutton { min-height: 0; padding: 0; }";

// Pixels per dialog unit, across and down.
struct TDialogUnits {
    double x;
    double y;
};

// The base units of a font when the font system gives no metrics: those of the classic
// 8-point dialog font (6 x 13 pixels).
constexpr int kFallbackCharWidth = 6;
constexpr int kFallbackCharHeight = 13;

// Dialog units as Windows derives them from the dialog's font: a unit across is a quarter of
// the font's average character width, a unit down an eighth of its character height, both
// taken in whole pixels. Measured on widget, whose font the sheet's controls draw with.
TDialogUnits DialogUnitsOf(GtkWidget* widget)
{
    // Pango reports its metrics in units of 1/1024 pixel, so PANGO_PIXELS rounds them to whole
    // pixels first. If either value is unusable, both are replaced. The fallback of 6 x 13 pixels
    // gives 6 / 4 = 1.5 pixels across and 13 / 8 = 1.625 down.
    PangoContext* context = gtk_widget_get_pango_context(widget);
    PangoFontMetrics* metrics = pango_context_get_metrics(context, pango_context_get_font_description(context),
                                                          pango_context_get_language(context));
    int width = PANGO_PIXELS(pango_font_metrics_get_approximate_char_width(metrics));
    int height = PANGO_PIXELS(pango_font_metrics_get_ascent(metrics) + pango_font_metrics_get_descent(metrics));
    pango_font_metrics_unref(metrics);
    if (width <= 0 || height <= 0) {
        width = kFallbackCharWidth;
        height = kFallbackCharHeight;
    }
    return {width / 4.0, height / 8.0};
}

// Rounds to the nearest pixel by adding one half and cutting off, which holds for lengths and
// positions from 0 up. Px(7, 1.5) is 10.5 + 0.5 = 11; Px(7, 1.625) is 11.375 + 0.5, cut to 11.
int Px(int du, double scale)
{
    return static_cast<int>(du * scale + 0.5);
}

// GTK is initialised once, on the thread of the first call; false when it cannot be used here.
bool GtkUsableOnThisThread()
{
    // Both statics are set by the first call and stay. A failed initialisation is therefore not
    // tried again, and the first caller's thread remains the owner.
    static const std::thread::id owner = std::this_thread::get_id();
    static const bool initialised = [] {
        // gtk_init_check reports a missing display, where gtk_init would end the whole process.
        if (!gtk_init_check(nullptr, nullptr))
            return false;
        GtkCssProvider* css = gtk_css_provider_new();
        gtk_css_provider_load_from_data(css, kSheetCss, -1, nullptr);
        gtk_style_context_add_provider_for_screen(gdk_screen_get_default(), GTK_STYLE_PROVIDER(css),
                                                  GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
        // The screen holds its own reference to the provider, so ours can go.
        g_object_unref(css);
        return true;
    }();
    return initialised && std::this_thread::get_id() == owner;
}

class GtkSheetRunner;

// The controls of one page. The widgets belong to the page's GtkFixed, while their signals carry
// pointers to this view and its links, so the view has to outlive the dialog; TearDown keeps that
// order.
class GtkPageView final : public IPageView {
public:
    GtkPageView(GtkSheetRunner& runner, int pageIndex, GtkWidget* fixed);
    GtkPageView(const GtkPageView&) = delete;
    GtkPageView& operator=(const GtkPageView&) = delete;

    AnsiString GetText(int id) override;
    void SetText(int id, const AnsiString& text) override;
    bool GetCheck(int id) override;
    void SetCheck(int id, bool checked) override;
    void Enable(int id, bool enabled) override;
    void FocusAndSelect(int id) override;
    void SetToolTip(int id, std::string_view utf8) override;
    bool HasDrawing(int bitmapId) override { return HasSparrenplanArtwork(bitmapId); }
    void ShowDrawing(int id, int bitmapId, int width, int height) override;

    GtkWidget* Widget(int id) const;

private:
    // The user data of a control's signals. Each link is allocated by itself so that its address
    // stays the same when links_ grows.
    struct ControlLink {
        GtkPageView* view;
        int id;
    };
    static void OnToggled(GtkToggleButton*, gpointer link);
    static gboolean OnFocusOut(GtkWidget*, GdkEvent*, gpointer link);
    static gboolean OnDraw(GtkWidget* widget, cairo_t* cr, gpointer view);

    GtkSheetRunner& runner_;
    int pageIndex_;
    // Borrowed pointers by control id, the drawing area included; they hold while the dialog
    // exists.
    std::map<int, GtkWidget*> widgets_;
    std::vector<std::unique_ptr<ControlLink>> links_;
    // Set while SetCheck changes a box, so that OnToggled can tell that from a click.
    bool settingCheck_ = false;
    // 0 until ShowDrawing has named a drawing; OnDraw then paints nothing.
    int drawingBitmap_ = 0;
    int drawingWidth_ = 0;
    int drawingHeight_ = 0;
};

// Runs one sheet in one dialog: RunModal builds the dialog, GTK's callbacks drive the sheet
// through Guarded, and TearDown releases everything. initialised_ and closing_ are not reset
// afterwards, so a second run needs a new runner.
class GtkSheetRunner final : public ISheetRunner {
public:
    GtkSheetRunner() = default;
    GtkSheetRunner(const GtkSheetRunner&) = delete;
    GtkSheetRunner& operator=(const GtkSheetRunner&) = delete;
    // Covers the case that an exception leaves RunModal before its own TearDown. After a normal
    // run this second call finds nothing left to release.
    ~GtkSheetRunner() { TearDown(); }

    TKwSheetEnd RunModal(Kw_PSSparrenplan& sheet) override;
    IPageView& PageView(int index) override;
    void ActivatePage(int index) override;
    void MessageBox(std::string_view textUtf8, std::string_view captionUtf8, TKwMessageIcon icon) override;
    uintptr_t WindowHandle() override;
    void HideButton(int id) override;
    int ButtonPlace(int id) override;
    void SetButtonPlace(int id, int place) override;

    // Valid during RunModal alone, which sets the pointer before Build and clears it after
    // TearDown.
    Kw_PSSparrenplan& Sheet() { return *sheet_; }
    const TDialogUnits& Units() const { return units_; }
    GtkWidget* Dialog() const { return dialog_; }
    // An edit lost the focus: checked from an idle callback, after the page change.
    void QueueFocusLoss(int pageIndex, int id);
    // Runs a step of the sheet from a GTK callback. No exception may cross GTK's C frames: a
    // step that fails ends the sheet as cancelled, so nothing is written.
    template <typename Fn>
    void Guarded(Fn step) noexcept
    {
        try {
            step();
        } catch (...) {
            if (dialog_)
                gtk_dialog_response(GTK_DIALOG(dialog_), GTK_RESPONSE_CANCEL);
        }
    }

private:
    void Build();
    void TearDown();
    GtkWidget* Button(int id) const;
    static void OnRealize(GtkWidget*, gpointer runner);
    static void OnSwitchPage(GtkNotebook*, GtkWidget*, guint page, gpointer runner);
    static gboolean OnIdle(gpointer runner);

    Kw_PSSparrenplan* sheet_ = nullptr;
    GtkWidget* dialog_ = nullptr;
    GtkWidget* notebook_ = nullptr;
    TDialogUnits units_{};
    std::array<GtkWidget*, Kw_PSSparrenplan::PageCount()> fixed_{};
    std::array<std::unique_ptr<GtkPageView>, Kw_PSSparrenplan::PageCount()> views_;
    std::map<int, GtkWidget*> buttons_;
    // Page index and control id of the edits left since the last idle run, in the order they were
    // left.
    std::vector<std::pair<int, int>> focusLosses_;
    // The pending idle callback; 0 means none, as GLib gives no source the id 0.
    guint idleSource_ = 0;
    bool initialised_ = false;
    bool closing_ = false;
};

// ---- page view ----

GtkPageView::GtkPageView(GtkSheetRunner& runner, int pageIndex, GtkWidget* fixed)
    : runner_(runner), pageIndex_(pageIndex)
{
    // Needs the runner's units and the page's container, so Build must have run before.
    const TKwPageDef& def = runner.Sheet().Page(pageIndex).Def();
    const TDialogUnits& units = runner.Units();
    GtkWidget* drawing = gtk_drawing_area_new();
    gtk_widget_set_size_request(drawing, Px(kKwDrawingRectDu.width, units.x),
                                Px(kKwDrawingRectDu.height, units.y));
    gtk_widget_set_sensitive(drawing, FALSE);
    g_signal_connect(drawing, "draw", G_CALLBACK(OnDraw), this);
    gtk_fixed_put(GTK_FIXED(fixed), drawing, Px(kKwDrawingRectDu.x, units.x),
                  Px(kKwDrawingRectDu.y, units.y));
    // Filed under its own id like a control, so that ShowDrawing finds it through Widget.
    widgets_[def.drawingId] = drawing;

    for (const TKwControlDef& control : def.controls) {
        GtkWidget* widget = nullptr;
        links_.push_back(std::make_unique<ControlLink>(ControlLink{this, control.id}));
        ControlLink* link = links_.back().get();
        if (control.kind == TKwControlKind::Edit) {
            widget = gtk_entry_new();
            // An entry otherwise asks for a wide default width, and a size request can raise a
            // widget's minimum but not lower it.
            gtk_entry_set_width_chars(GTK_ENTRY(widget), 1);
            // Enter in an edit presses the default button, which Build sets to OK.
            gtk_entry_set_activates_default(GTK_ENTRY(widget), TRUE);
            gtk_widget_set_size_request(widget, Px(kKwEditWidthDu, units.x),
                                        Px(kKwEditHeightDu, units.y));
            g_signal_connect(widget, "focus-out-event", G_CALLBACK(OnFocusOut), link);
        } else {
            const std::string label = std::string(control.text);
            widget = label.empty() ? gtk_check_button_new() : gtk_check_button_new_with_label(label.c_str());
            gtk_widget_set_size_request(widget, Px(kKwCheckSizeDu, units.x), Px(kKwCheckSizeDu, units.y));
            g_signal_connect(widget, "toggled", G_CALLBACK(OnToggled), link);
        }
        gtk_widget_set_name(widget, ("kw-control-" + std::to_string(control.id)).c_str());
        gtk_fixed_put(GTK_FIXED(fixed), widget, Px(control.x, units.x), Px(control.y, units.y));
        widgets_[control.id] = widget;
    }
    // Build shows the notebook before the views are made on demand, so widgets added later must be
    // shown here.
    gtk_widget_show_all(fixed);
}

// Null for an id that the page does not have; the callers then do nothing or return an empty
// value.
GtkWidget* GtkPageView::Widget(int id) const
{
    const auto it = widgets_.find(id);
    return it == widgets_.end() ? nullptr : it->second;
}

// The entry holds UTF-8, the sheet works in CP1252; a character outside that code page arrives as
// '?'. The id must be that of an edit. An unknown id gives the same empty text as an empty edit.
AnsiString GtkPageView::GetText(int id)
{
    GtkWidget* w = Widget(id);
    return w ? AnsiString(Utf8ToCp1252(gtk_entry_get_text(GTK_ENTRY(w)))) : AnsiString();
}

void GtkPageView::SetText(int id, const AnsiString& text)
{
    if (GtkWidget* w = Widget(id))
        gtk_entry_set_text(GTK_ENTRY(w), text.ToUtf8().c_str());
}

bool GtkPageView::GetCheck(int id)
{
    GtkWidget* w = Widget(id);
    return w && gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(w));
}

void GtkPageView::SetCheck(int id, bool checked)
{
    GtkWidget* w = Widget(id);
    if (!w)
        return;
    // Setting a check box from the members is no click.
    settingCheck_ = true;
    // GTK emits "toggled" from inside this call when the state changes, so the flag has to be up
    // before it and down after it.
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(w), checked);
    settingCheck_ = false;
}

void GtkPageView::Enable(int id, bool enabled)
{
    if (GtkWidget* w = Widget(id))
        gtk_widget_set_sensitive(w, enabled);
}

// For edits: a check box is no GtkEditable. The selection comes after the focus because taking the
// focus may change an entry's selection by itself; -1 stands for the end of the text.
void GtkPageView::FocusAndSelect(int id)
{
    GtkWidget* w = Widget(id);
    if (!w)
        return;
    gtk_widget_grab_focus(w);
    gtk_editable_select_region(GTK_EDITABLE(w), 0, -1);
}

void GtkPageView::SetToolTip(int id, std::string_view utf8)
{
    // The copy supplies the terminating zero that GTK needs and a string_view does not promise.
    if (GtkWidget* w = Widget(id))
        gtk_widget_set_tooltip_text(w, std::string(utf8).c_str());
}

// Only records what to paint and asks for a redraw; OnDraw paints it when GTK next draws the
// control.
void GtkPageView::ShowDrawing(int id, int bitmapId, int width, int height)
{
    drawingBitmap_ = bitmapId;
    drawingWidth_ = width;
    drawingHeight_ = height;
    if (GtkWidget* w = Widget(id))
        gtk_widget_queue_draw(w);
}

void GtkPageView::OnToggled(GtkToggleButton*, gpointer data)
{
    auto* link = static_cast<ControlLink*>(data);
    if (!link->view->settingCheck_)
        link->view->runner_.Guarded(
            [link] { link->view->runner_.Sheet().Page(link->view->pageIndex_).OnCheckClicked(link->id); });
}

gboolean GtkPageView::OnFocusOut(GtkWidget*, GdkEvent*, gpointer data)
{
    auto* link = static_cast<ControlLink*>(data);
    // Queueing may run out of memory and throw, hence Guarded even for this small step.
    link->view->runner_.Guarded([link] { link->view->runner_.QueueFocusLoss(link->view->pageIndex_, link->id); });
    // FALSE lets the entry's own focus-out handling run as well.
    return FALSE;
}

gboolean GtkPageView::OnDraw(GtkWidget* widget, cairo_t* cr, gpointer data)
{
    auto* view = static_cast<GtkPageView*>(data);
    // The drawing is stretched over the whole control, as the bitmap would be.
    if (view->drawingBitmap_ == 0 || view->drawingWidth_ <= 0 || view->drawingHeight_ <= 0)
        return FALSE;
    cairo_save(cr);
    // The stated size cancels out between the two scalings. With a control 400 pixels wide and a
    // stated width of 200, the factors 400 / 200 and 200 / kKwDrawingWidth make 400 /
    // kKwDrawingWidth, so the artwork fills the control.
    cairo_scale(cr, static_cast<double>(gtk_widget_get_allocated_width(widget)) / view->drawingWidth_,
                static_cast<double>(gtk_widget_get_allocated_height(widget)) / view->drawingHeight_);
    cairo_scale(cr, static_cast<double>(view->drawingWidth_) / kKwDrawingWidth,
                static_cast<double>(view->drawingHeight_) / kKwDrawingHeight);
    DrawSparrenplanArtwork(cr, view->drawingBitmap_);
    cairo_restore(cr);
    return FALSE;
}

// ---- runner ----

void GtkSheetRunner::Build()
{
    dialog_ = gtk_dialog_new();
    // The runner's own reference, given back in TearDown, keeps the pointer valid even after the
    // dialog has been destroyed.
    g_object_ref_sink(dialog_);
    gtk_widget_set_name(dialog_, kSheetWidgetName);
    gtk_window_set_title(GTK_WINDOW(dialog_), std::string(sheet_->Caption()).c_str());
    gtk_window_set_modal(GTK_WINDOW(dialog_), TRUE);
    gtk_window_set_resizable(GTK_WINDOW(dialog_), FALSE);
    // The original button row: OK, Cancel, Apply; set-up rearranges it.
    buttons_[IDOK] = gtk_dialog_add_button(GTK_DIALOG(dialog_), "OK", GTK_RESPONSE_OK);
    buttons_[IDCANCEL] = gtk_dialog_add_button(GTK_DIALOG(dialog_), "Cancel", GTK_RESPONSE_CANCEL);
    buttons_[ID_APPLY_NOW] = gtk_dialog_add_button(GTK_DIALOG(dialog_), "Apply", GTK_RESPONSE_APPLY);
    gtk_dialog_set_default_response(GTK_DIALOG(dialog_), GTK_RESPONSE_OK);
    // Must come before the pages and their views, which turn dialog units into pixels with it.
    units_ = DialogUnitsOf(dialog_);

    notebook_ = gtk_notebook_new();
    for (int i = 0; i < Kw_PSSparrenplan::PageCount(); ++i) {
        const TKwPageDef& def = sheet_->Page(i).Def();
        fixed_[static_cast<std::size_t>(i)] = gtk_fixed_new();
        gtk_widget_set_size_request(fixed_[static_cast<std::size_t>(i)], Px(def.widthDu, units_.x),
                                    Px(def.heightDu, units_.y));
        gtk_notebook_append_page(GTK_NOTEBOOK(notebook_), fixed_[static_cast<std::size_t>(i)],
                                 gtk_label_new(std::string(def.caption).c_str()));
    }
    gtk_notebook_set_current_page(GTK_NOTEBOOK(notebook_), sheet_->ActivePage());
    gtk_box_pack_start(GTK_BOX(gtk_dialog_get_content_area(GTK_DIALOG(dialog_))), notebook_, TRUE, TRUE, 0);
    gtk_widget_show_all(notebook_);
    // Connected after the notebook is filled and shown, so that page switches during the building
    // do not reach the sheet.
    g_signal_connect(notebook_, "switch-page", G_CALLBACK(OnSwitchPage), this);
    // Once realised, the dialog has its GdkWindow, so WindowHandle can already answer during
    // OnInitDialog.
    g_signal_connect_after(dialog_, "realize", G_CALLBACK(OnRealize), this);
}

// The order matters: stop the queueing, cut the page signal, destroy the widgets, remove the idle
// callback, and free the views last, since widgets being destroyed may still signal to them.
void GtkSheetRunner::TearDown()
{
    // Destroying the dialog can still move the focus: nothing may be queued after this.
    closing_ = true;
    if (dialog_) {
        // Removing the pages can make the notebook switch to another one, which must not look like
        // a page change by the user.
        g_signal_handlers_disconnect_by_data(notebook_, this);
        gtk_widget_destroy(dialog_);
        g_object_unref(dialog_);
        dialog_ = nullptr;
        notebook_ = nullptr;
    }
    // The callback holds a pointer to this runner and must not fire once it is gone. Losses still
    // queued are dropped unchecked.
    if (idleSource_ != 0) {
        g_source_remove(idleSource_);
        idleSource_ = 0;
    }
    focusLosses_.clear();
    for (auto& view : views_)
        view.reset();
}

TKwSheetEnd GtkSheetRunner::RunModal(Kw_PSSparrenplan& sheet)
{
    if (!GtkUsableOnThisThread())
        return TKwSheetEnd::NotShown;
    sheet_ = &sheet;
    Build();
    // Shows the dialog, which triggers OnRealize, and runs a nested main loop until a response
    // arrives. The sheet's callbacks run inside this call.
    const gint response = gtk_dialog_run(GTK_DIALOG(dialog_));
    TKwSheetEnd end = TKwSheetEnd::Cancel;
    // Any other response, closing the window included, ends as Cancel.
    if (response == GTK_RESPONSE_OK && initialised_) {
        // Runs while the dialog still stands, so that the sheet can read its controls.
        sheet.OnOK();
        end = TKwSheetEnd::OK;
    }
    TearDown();
    sheet_ = nullptr;
    return end;
}

// Makes the view at the first request and returns the same one until TearDown. It needs the
// container from Build, and the index is not checked.
IPageView& GtkSheetRunner::PageView(int index)
{
    auto& view = views_[static_cast<std::size_t>(index)];
    if (!view)
        view = std::make_unique<GtkPageView>(*this, index, fixed_[static_cast<std::size_t>(index)]);
    return *view;
}

// A real change of page emits "switch-page", so it passes through OnSwitchPage just like a click
// on a tab.
void GtkSheetRunner::ActivatePage(int index)
{
    if (notebook_)
        gtk_notebook_set_current_page(GTK_NOTEBOOK(notebook_), index);
}

void GtkSheetRunner::MessageBox(std::string_view textUtf8, std::string_view captionUtf8, TKwMessageIcon)
{
    // The text goes in as an argument of "%s", so a percent sign in it is not read as a format.
    // The icon argument is not used.
    GtkWidget* box = gtk_message_dialog_new(GTK_WINDOW(dialog_), GTK_DIALOG_MODAL, GTK_MESSAGE_ERROR, GTK_BUTTONS_OK,
                                            "%s", std::string(textUtf8).c_str());
    gtk_window_set_title(GTK_WINDOW(box), std::string(captionUtf8).c_str());
    gtk_dialog_run(GTK_DIALOG(box));
    gtk_widget_destroy(box);
}

uintptr_t GtkSheetRunner::WindowHandle()
{
    GdkWindow* window = dialog_ ? gtk_widget_get_window(dialog_) : nullptr;
    if (!window)
        return 0;
#ifdef GDK_WINDOWING_X11
    // Asked at run time, because one GTK build can support X11 beside other display systems.
    if (GDK_IS_X11_WINDOW(window))
        return static_cast<uintptr_t>(gdk_x11_window_get_xid(window));
#endif
    return reinterpret_cast<uintptr_t>(window);
}

GtkWidget* GtkSheetRunner::Button(int id) const
{
    const auto it = buttons_.find(id);
    return it == buttons_.end() ? nullptr : it->second;
}

void GtkSheetRunner::HideButton(int id)
{
    if (GtkWidget* button = Button(id))
        gtk_widget_hide(button);
}

// Counts among all children of the button row, hidden ones too. As Build adds them, OK, Cancel and
// Apply are at 0, 1 and 2; an unknown button gives -1.
int GtkSheetRunner::ButtonPlace(int id)
{
    GtkWidget* button = Button(id);
    if (!button)
        return -1;
    GList* children = gtk_container_get_children(GTK_CONTAINER(gtk_widget_get_parent(button)));
    const int place = g_list_index(children, button);
    // Frees the list alone; the buttons still belong to the row.
    g_list_free(children);
    return place;
}

// The other buttons close up around the moved one: OK put at 2 turns OK, Cancel, Apply into
// Cancel, Apply, OK.
void GtkSheetRunner::SetButtonPlace(int id, int place)
{
    if (GtkWidget* button = Button(id))
        gtk_box_reorder_child(GTK_BOX(gtk_widget_get_parent(button)), button, place);
}

void GtkSheetRunner::QueueFocusLoss(int pageIndex, int id)
{
    if (closing_)
        return;
    focusLosses_.emplace_back(pageIndex, id);
    // One callback handles all losses queued before it runs.
    if (idleSource_ == 0)
        idleSource_ = g_idle_add(OnIdle, this);
}

void GtkSheetRunner::OnRealize(GtkWidget*, gpointer data)
{
    auto* runner = static_cast<GtkSheetRunner*>(data);
    if (runner->initialised_)
        return;
    // Set before the step, so that a page switch made during set-up already reaches
    // OnPageChanging, and a later realize does not set up again.
    runner->initialised_ = true;
    runner->Guarded([runner] { runner->sheet_->OnInitDialog(); });
}

// Runs before the notebook's own handler makes the change, so the old page is still the current
// one while the sheet is told.
void GtkSheetRunner::OnSwitchPage(GtkNotebook*, GtkWidget*, guint page, gpointer data)
{
    auto* runner = static_cast<GtkSheetRunner*>(data);
    if (runner->initialised_)
        runner->Guarded([runner, page] { runner->sheet_->OnPageChanging(static_cast<int>(page)); });
}

gboolean GtkSheetRunner::OnIdle(gpointer data)
{
    auto* runner = static_cast<GtkSheetRunner*>(data);
    // Cleared first because a check may open a message box, whose nested loop lets new losses
    // arrive. They then get a callback of their own, and TearDown does not remove this one, which
    // is already ending.
    runner->idleSource_ = 0;
    std::vector<std::pair<int, int>> losses;
    // Working on a private list keeps the loop valid when a nested focus loss adds to
    // focusLosses_.
    losses.swap(runner->focusLosses_);
    runner->Guarded([runner, &losses] {
        for (const auto& [pageIndex, id] : losses) {
            // A focus-out while the edit is still the sheet's focus widget is the window losing
            // the focus (a message box, another program), not the user leaving the edit.
            GtkWidget* edit = runner->views_[static_cast<std::size_t>(pageIndex)]->Widget(id);
            // Judged now and not when the signal came, so an edit that has regained the focus in
            // the meantime is skipped too.
            if (gtk_window_get_focus(GTK_WINDOW(runner->dialog_)) == edit)
                continue;
            // If this throws, the remaining losses of the list are dropped.
            runner->sheet_->Page(pageIndex).OnEditKillFocus(id);
        }
    });
    return G_SOURCE_REMOVE;
}

}  // namespace

int32_t ShowSparrenplanGtk(const TKwSparrenplanData& data)
{
    // A fresh runner for each call, as its state serves a single run; its destructor cleans up if
    // RunSparrenplan throws.
    GtkSheetRunner runner;
    return RunSparrenplan(runner, data);
}

}  // namespace kw::lumbra
