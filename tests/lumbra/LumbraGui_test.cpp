// The rafter-plan library as a host loads it, with a real sheet on an X display: the host's
// notify callback waits for the sheet's first draw, saves a picture of each page and
// cancels. Run under a virtual X server by CTest (label gui).
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "Lumbra.h"
#include "SparrenplanControls.h"

namespace {

// The host callbacks are plain function pointers without a user argument, so what they see is
// gathered in one global object. A test that follows another must assign a fresh GuiHost, or the
// notifications and counts of the earlier one would be included.
struct GuiHost {
    // In call order: a nonzero window when the sheet opens, 0 when it closes.
    std::vector<uintptr_t> notifies;
    // The sheet and notebook are borrowed from GTK and are valid only while the sheet is open.
    GtkWidget* sheet = nullptr;
    GtkWidget* notebook = nullptr;
    int shotsTaken = 0;
    std::vector<std::string> shots;
    std::string rafterToolTip;
    // Starts as true, so the test passes only if the button was found and is hidden.
    bool applyVisible = true;
    int editsChecked = 0;
    std::vector<std::string> cutEdits;  // "name: text width > area width"
};

GuiHost g_host;

// Searches depth first, testing a widget before its children, and returns the first match or
// nullptr. The match is a plain function pointer, so a lambda passed here cannot capture anything.
GtkWidget* FindWidget(GtkWidget* root, bool (*match)(GtkWidget*))
{
    if (match(root))
        return root;
    if (!GTK_IS_CONTAINER(root))
        return nullptr;
    // The caller owns the list but not the widgets in it, so only the list is freed. The loop ends
    // on a match without returning, so that the free is still reached.
    GList* children = gtk_container_get_children(GTK_CONTAINER(root));
    GtkWidget* found = nullptr;
    for (GList* it = children; it && !found; it = it->next)
        found = FindWidget(GTK_WIDGET(it->data), match);
    g_list_free(children);
    return found;
}

std::string ArtifactPath(const char* name)
{
    const std::filesystem::path dir = std::filesystem::path(KW_ARTIFACTS_DIR) / "lumbra";
    std::filesystem::create_directories(dir);
    return (dir / name).string();
}

// Declared ahead because Shoot connects OnDrawn again and OnDrawn in turn queues Shoot.
gboolean OnDrawn(GtkWidget*, cairo_t*, gpointer);

// The widest value an edit of the sheet must show whole.
constexpr const char* kEditTestValue = "108439";

// Puts the test value into every edit of the page on show and notes each edit whose text
// area cannot hold it whole.
void CheckEditsHoldTheirValue()
{
    // Looks at the current page only; both pages are covered because Shoot calls this once for
    // each page it shows.
    GtkWidget* page = gtk_notebook_get_nth_page(GTK_NOTEBOOK(g_host.notebook),
                                                gtk_notebook_get_current_page(GTK_NOTEBOOK(g_host.notebook)));
    std::vector<GtkWidget*> edits;
    // A local struct with a static function lets the walk call itself by name.
    struct Walk {
        static void Collect(GtkWidget* w, std::vector<GtkWidget*>& out)
        {
            if (GTK_IS_ENTRY(w))
                out.push_back(w);
            if (!GTK_IS_CONTAINER(w))
                return;
            GList* children = gtk_container_get_children(GTK_CONTAINER(w));
            for (GList* it = children; it; it = it->next)
                Collect(GTK_WIDGET(it->data), out);
            g_list_free(children);
        }
    };
    Walk::Collect(page, edits);
    for (GtkWidget* edit : edits) {
        // The value stays in the edit. It therefore appears in the picture taken next, and
        // cancelling the sheet must keep it out of the caller's records.
        gtk_entry_set_text(GTK_ENTRY(edit), kEditTestValue);
        GdkRectangle area{};
        gtk_entry_get_text_area(GTK_ENTRY(edit), &area);
        PangoRectangle text{};
        // The logical extents are in pixels like the text area, so the widths compare directly. A
        // text 44 wide in an area of 40 is noted as "name: 44 > 40"; equal widths count as
        // fitting.
        pango_layout_get_pixel_extents(gtk_entry_get_layout(GTK_ENTRY(edit)), nullptr, &text);
        ++g_host.editsChecked;
        if (text.width > area.width)
            g_host.cutEdits.push_back(std::string(gtk_widget_get_name(edit)) + ": " + std::to_string(text.width) +
                                      " > " + std::to_string(area.width));
    }
}

// Saves the whole sheet as it stands, then shows the next page or cancels.
gboolean Shoot(gpointer)
{
    // Indexed by shotsTaken, so the number of names must match the limit of 2 pages further down.
    static const char* const kNames[] = {"sparrenplan-rafters.png", "sparrenplan-purlins.png"};
    CheckEditsHoldTheirValue();
    const int w = gtk_widget_get_allocated_width(g_host.sheet);
    const int h = gtk_widget_get_allocated_height(g_host.sheet);
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cairo_t* cr = cairo_create(surface);
    // Draws the sheet with its children straight into the image, not by reading the screen, so
    // windows lying on top cannot spoil the picture.
    gtk_widget_draw(g_host.sheet, cr);
    cairo_destroy(cr);
    const std::string path = ArtifactPath(kNames[g_host.shotsTaken]);
    // A picture that cannot be written is left out of shots, and the test then fails on the count.
    if (cairo_surface_write_to_png(surface, path.c_str()) == CAIRO_STATUS_SUCCESS)
        g_host.shots.push_back(path);
    cairo_surface_destroy(surface);
    // After the first picture shotsTaken is 1, which is also the index of the second page. After
    // the second it is 2 and the sheet is cancelled.
    if (++g_host.shotsTaken < 2) {
        gtk_notebook_set_current_page(GTK_NOTEBOOK(g_host.notebook), g_host.shotsTaken);
        // OnDrawn disconnects itself each time, so it has to be connected anew, and before the
        // redraw is queued.
        g_signal_connect_after(g_host.sheet, "draw", G_CALLBACK(OnDrawn), nullptr);
        gtk_widget_queue_draw(g_host.sheet);
    } else {
        gtk_dialog_response(GTK_DIALOG(g_host.sheet), GTK_RESPONSE_CANCEL);
    }
    return G_SOURCE_REMOVE;
}

gboolean OnDrawn(GtkWidget* widget, cairo_t*, gpointer)
{
    // Without this every later draw would queue another Shoot. The picture waits for an idle call
    // because Shoot changes edits and draws the sheet itself, which should not happen inside a
    // draw.
    g_signal_handlers_disconnect_by_func(widget, reinterpret_cast<gpointer>(OnDrawn), nullptr);
    g_idle_add(Shoot, nullptr);
    return FALSE;
}

// Finds the sheet among the toplevels and notes what the first test checks.
void LocateSheet()
{
    GList* toplevels = gtk_window_list_toplevels();
    // A toplevel may have no title, and strcmp must not be given null, hence the fallback to "".
    for (GList* it = toplevels; it; it = it->next)
        if (GTK_IS_DIALOG(it->data) &&
            std::strcmp(gtk_window_get_title(GTK_WINDOW(it->data)) ?: "", "HALDER Roof Framing") == 0)
            g_host.sheet = GTK_WIDGET(it->data);
    g_list_free(toplevels);
    if (!g_host.sheet)
        return;
    g_host.notebook = FindWidget(g_host.sheet, [](GtkWidget* w) { return static_cast<bool>(GTK_IS_NOTEBOOK(w)); });
    if (GtkWidget* edit = FindWidget(g_host.sheet, [](GtkWidget* w) {
            return std::strcmp(gtk_widget_get_name(w), "kw-control-1032") == 0;
        })) {
        // GTK returns a copy of the tooltip that the caller must free, or null if there is none.
        gchar* tip = gtk_widget_get_tooltip_text(edit);
        g_host.rafterToolTip = tip ? tip : "";
        g_free(tip);
    }
    // A button without a label returns null, so the label is tested before it is compared.
    if (GtkWidget* apply = FindWidget(g_host.sheet, [](GtkWidget* w) {
            return GTK_IS_BUTTON(w) && gtk_button_get_label(GTK_BUTTON(w)) &&
                   std::strcmp(gtk_button_get_label(GTK_BUTTON(w)), "Apply") == 0;
        }))
        g_host.applyVisible = gtk_widget_get_visible(apply);
}

// Finds the sheet and waits for its next draw.
gboolean FindSheet(gpointer)
{
    LocateSheet();
    if (g_host.sheet) {
        // Connected before the redraw is queued, so the draw that follows is sure to be seen.
        g_signal_connect_after(g_host.sheet, "draw", G_CALLBACK(OnDrawn), nullptr);
        gtk_widget_queue_draw(g_host.sheet);
    }
    return G_SOURCE_REMOVE;
}

int HostFormat(double value, const char** outText)
{
    // The caller gets a pointer into this string, so it has to outlive the call. It is valid until
    // the next call, which overwrites it.
    static std::string text;
    text = std::to_string(value);
    *outText = text.c_str();
    return 1;
}

// Always reports success. strtod reads the longest leading number, so "12a" gives 12 and a text
// with no number at the front gives 0.
int HostParse(char** textRef, double* outValue)
{
    *outValue = std::strtod(*textRef, nullptr);
    return 1;
}

// What runs once the sheet is open. A test picks its scenario here before calling the library, and
// the choice stays for later tests until it is set again.
GSourceFunc g_onOpen = FindSheet;

int HostNotify(uintptr_t window)
{
    g_host.notifies.push_back(window);
    // The work is only queued here: it runs from the sheet's own loop after this callback has
    // returned to the library. The closing call, with 0, queues nothing.
    if (window != 0)
        g_idle_add(g_onOpen, nullptr);
    return 1;
}

// The syntax box scenario: what the box showed and how the bad edit was left.
struct SyntaxBoxSeen {
    int tries = 0;
    GtkMessageType type = GTK_MESSAGE_OTHER;
    std::string title, text, editText;
    bool editFocused = false;
    // -1 marks a selection that was never read, as distinct from one starting at 0.
    int selectionStart = -1, selectionEnd = -1;
};
SyntaxBoxSeen g_box;

GtkWidget* SheetControl(int id)
{
    // Carries the id into the lambda, which cannot capture because FindWidget takes a plain
    // function pointer.
    static int wanted;
    wanted = id;
    return FindWidget(g_host.sheet, [](GtkWidget* w) {
        return std::strcmp(gtk_widget_get_name(w), ("kw-control-" + std::to_string(wanted)).c_str()) == 0;
    });
}

gboolean PressOk(gpointer)
{
    GtkWidget* edit = SheetControl(1023);
    // Text, focus and selection are read before OK is pressed, since the response closes the sheet
    // and its widgets go with it.
    g_box.editText = gtk_entry_get_text(GTK_ENTRY(edit));
    g_box.editFocused = gtk_window_get_focus(GTK_WINDOW(g_host.sheet)) == edit;
    gtk_editable_get_selection_bounds(GTK_EDITABLE(edit), &g_box.selectionStart, &g_box.selectionEnd);
    gtk_dialog_response(GTK_DIALOG(g_host.sheet), GTK_RESPONSE_OK);
    return G_SOURCE_REMOVE;
}

// Runs inside the box's own loop: notes what it shows and answers it.
gboolean AnswerBox(gpointer)
{
    GtkWidget* box = nullptr;
    GList* toplevels = gtk_window_list_toplevels();
    for (GList* it = toplevels; it; it = it->next)
        if (GTK_IS_MESSAGE_DIALOG(it->data) && gtk_widget_get_visible(GTK_WIDGET(it->data)))
            box = GTK_WIDGET(it->data);
    g_list_free(toplevels);
    // The box may take a while to appear, so the idle call repeats, but gives up at the 1000th try
    // so that a missing box does not keep it polling for good.
    if (!box)
        return ++g_box.tries < 1000 ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
    gchar* text = nullptr;
    // The text comes back as a copy, freed below after it has been stored.
    g_object_get(box, "message-type", &g_box.type, "text", &text, nullptr);
    g_box.text = text ? text : "";
    g_free(text);
    g_box.title = gtk_window_get_title(GTK_WINDOW(box)) ?: "";
    gtk_dialog_response(GTK_DIALOG(box), GTK_RESPONSE_OK);
    // Queued and not called directly, so that the box's loop can end and control return to the
    // library before OK is pressed on the sheet.
    g_idle_add(PressOk, nullptr);
    return G_SOURCE_REMOVE;
}

// Types a bad text into 1023 and moves the focus on to 1024, as a user would.
gboolean LeaveBadEdit(gpointer)
{
    LocateSheet();
    if (!g_host.sheet)
        return G_SOURCE_REMOVE;
    GtkWidget* bad = SheetControl(1023);
    gtk_entry_set_text(GTK_ENTRY(bad), "x1");
    gtk_widget_grab_focus(bad);
    gtk_widget_grab_focus(SheetControl(1024));
    // GTK passes a focus change on to a widget only while its window is active. Sending the event
    // by hand makes the scenario independent of whether the sheet holds the keyboard focus.
    GdkEvent* event = gdk_event_new(GDK_FOCUS_CHANGE);
    // gdk_event_free drops a reference to the event's window, so one is taken here to balance it.
    event->focus_change.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(bad)));
    event->focus_change.in = FALSE;
    gtk_widget_send_focus_change(bad, event);
    gdk_event_free(event);
    g_idle_add(AnswerBox, nullptr);
    return G_SOURCE_REMOVE;
}

// The library, loaded once by full path and kept loaded.
struct Library {
    Library()
    {
        // The static handle is opened by the first Library object and shared by later ones; it is
        // never closed. If it cannot be opened, init and run stay null and the ASSERT in each test
        // stops there.
        static void* const handle = dlopen(KW_LUMBRA_PATH, RTLD_NOW | RTLD_LOCAL);
        if (!handle)
            return;
        init = reinterpret_cast<TKwInitSparrenplanProc>(dlsym(handle, "KWINITSPARRENPLAN"));
        run = reinterpret_cast<TKwSparrenplanProc>(dlsym(handle, "KWSPARRENPLAN"));
    }
    TKwInitSparrenplanProc init = nullptr;
    TKwSparrenplanProc run = nullptr;
};

TEST(LumbraGui, SheetShowsBothPagesAndCancelLeavesTheRecordsAlone)
{
    Library lib;
    ASSERT_TRUE(lib.init && lib.run) << dlerror();
    EXPECT_EQ(lib.init(1000, 0, HostFormat, HostParse, HostNotify), 1.0);

    DACHOCX_DETAILS d;
    DACHOCX_HOLZKONSTRUKTION k;
    DACHOCX_HOLZABMESSUNGEN a;
    // Distinct fill bytes cover each record completely, so memcmp against the copies below detects
    // a write to any byte.
    std::memset(&d, 0x41, sizeof d);
    std::memset(&k, 0x42, sizeof k);
    std::memset(&a, 0x43, sizeof a);
    // Set before the copies are made, so that it belongs to the expected state.
    k.bMitFusspfetten = 0;
    double valueA = 125, valueB = 40;
    const DACHOCX_DETAILS d0 = d;
    const DACHOCX_HOLZKONSTRUKTION k0 = k;
    const DACHOCX_HOLZABMESSUNGEN a0 = a;

    // Returns only after the sheet has closed: Shoot runs from the loop inside this call. The
    // result is 0 after a cancel and 1 after OK.
    EXPECT_EQ(lib.run(nullptr, &d, &k, &a, &valueA, &valueB), 0);

    ASSERT_EQ(g_host.notifies.size(), 2u);
    EXPECT_NE(g_host.notifies[0], 0u);
    EXPECT_EQ(g_host.notifies[1], 0u);
    EXPECT_EQ(std::memcmp(&d, &d0, sizeof d), 0);
    EXPECT_EQ(std::memcmp(&k, &k0, sizeof k), 0);
    EXPECT_EQ(std::memcmp(&a, &a0, sizeof a), 0);
    EXPECT_EQ(valueA, 125);
    EXPECT_EQ(valueB, 40);
    EXPECT_EQ(g_host.rafterToolTip, "Distance from upper edge of purlin to upper edge of rafter");
    EXPECT_FALSE(g_host.applyVisible);
    ASSERT_EQ(g_host.shots.size(), 2u);
    for (const std::string& shot : g_host.shots) {
        // cairo returns an error surface, not null, for a file it cannot read, so it is the size
        // checks that fail then.
        cairo_surface_t* png = cairo_image_surface_create_from_png(shot.c_str());
        EXPECT_GT(cairo_image_surface_get_width(png), 400) << shot;
        EXPECT_GT(cairo_image_surface_get_height(png), 300) << shot;
        cairo_surface_destroy(png);
    }
    // The expected count comes from the library's own control tables, so an edit that is listed
    // but was not found on its page makes the numbers differ.
    int edits = 0;
    for (const auto& c : kw::lumbra::kKwSparrenControls)
        edits += c.kind == kw::lumbra::TKwControlKind::Edit ? 1 : 0;
    for (const auto& c : kw::lumbra::kKwPfettenControls)
        edits += c.kind == kw::lumbra::TKwControlKind::Edit ? 1 : 0;
    EXPECT_EQ(g_host.editsChecked, edits) << "every edit of both pages is looked at";
    EXPECT_EQ(g_host.cutEdits, std::vector<std::string>{}) << "edits that cut \"" << kEditTestValue << "\"";

}

TEST(LumbraGui, ABadEditShowsAnErrorBoxAndOkStillStoresThroughTheHost)
{
    Library lib;
    ASSERT_TRUE(lib.init && lib.run);
    lib.init(1000, 0, HostFormat, HostParse, HostNotify);
    g_host = GuiHost{};
    g_onOpen = LeaveBadEdit;
    DACHOCX_DETAILS d{};
    DACHOCX_HOLZKONSTRUKTION k{};
    DACHOCX_HOLZABMESSUNGEN a{};
    k.bMitSparren = 1;
    a.dSparrenBreite = 8;
    a.dSparrenDicke = 20;
    double valueA = 125, valueB = 40;

    // Inside this call the steps run in turn: the open notification queues LeaveBadEdit, AnswerBox
    // closes the error box, and PressOk ends the sheet, which stores the values.
    EXPECT_EQ(lib.run(nullptr, &d, &k, &a, &valueA, &valueB), 1);

    EXPECT_EQ(g_box.type, GTK_MESSAGE_ERROR);
    EXPECT_EQ(g_box.title, "Fehler");
    EXPECT_EQ(g_box.text, "Syntax-Fehler!");
    EXPECT_EQ(g_box.editText, "x1");
    EXPECT_TRUE(g_box.editFocused);
    // From 0 to 2 is the whole of "x1": the bad text is left selected so that typing replaces it.
    EXPECT_EQ(g_box.selectionStart, 0);
    EXPECT_EQ(g_box.selectionEnd, 2);
    // The host parses "x1" as 0; the other values come back through its round trip.
    EXPECT_EQ(a.dSparrenBreite, 0);
    // 20 goes out as "20.000000" and is parsed back to exactly 20.
    EXPECT_EQ(a.dSparrenDicke, 20);
    EXPECT_EQ(valueB, 40);
    EXPECT_EQ(k.bMitSparren, 1);
    ASSERT_EQ(g_host.notifies.size(), 2u);
    EXPECT_EQ(g_host.notifies[1], 0u);
}

// GTK belongs to the thread of the first call: from another thread the sheet cannot be shown,
// and the host hears only the close.
TEST(LumbraGui, ACallFromAnotherThreadShowsNothing)
{
    Library lib;
    ASSERT_TRUE(lib.init && lib.run);
    lib.init(1000, 0, HostFormat, HostParse, HostNotify);
    g_host = GuiHost{};
    DACHOCX_DETAILS d{};
    DACHOCX_HOLZKONSTRUKTION k{};
    DACHOCX_HOLZABMESSUNGEN a{};
    double valueA = 1, valueB = 2;
    // -1 is neither of the results seen for cancel and OK, so the 0 below must come from the call.
    int32_t result = -1;
    std::thread other([&] { result = lib.run(nullptr, &d, &k, &a, &valueA, &valueB); });
    // The other thread writes result and g_host; both may be read only after the join.
    other.join();
    EXPECT_EQ(result, 0);
    EXPECT_EQ(g_host.notifies, std::vector<uintptr_t>{0});
}

}  // namespace
