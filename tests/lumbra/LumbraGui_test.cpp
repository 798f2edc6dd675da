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

namespace {

struct GuiHost {
    std::vector<uintptr_t> notifies;
    GtkWidget* sheet = nullptr;
    GtkWidget* notebook = nullptr;
    int shotsTaken = 0;
    std::vector<std::string> shots;
    std::string rafterToolTip;
    bool applyVisible = true;
};

GuiHost g_host;

GtkWidget* FindWidget(GtkWidget* root, bool (*match)(GtkWidget*))
{
    if (match(root))
        return root;
    if (!GTK_IS_CONTAINER(root))
        return nullptr;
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

gboolean OnDrawn(GtkWidget*, cairo_t*, gpointer);

// Saves the whole sheet as it stands, then shows the next page or cancels.
gboolean Shoot(gpointer)
{
    static const char* const kNames[] = {"sparrenplan-rafters.png", "sparrenplan-purlins.png"};
    const int w = gtk_widget_get_allocated_width(g_host.sheet);
    const int h = gtk_widget_get_allocated_height(g_host.sheet);
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cairo_t* cr = cairo_create(surface);
    gtk_widget_draw(g_host.sheet, cr);
    cairo_destroy(cr);
    const std::string path = ArtifactPath(kNames[g_host.shotsTaken]);
    if (cairo_surface_write_to_png(surface, path.c_str()) == CAIRO_STATUS_SUCCESS)
        g_host.shots.push_back(path);
    cairo_surface_destroy(surface);
    if (++g_host.shotsTaken < 2) {
        gtk_notebook_set_current_page(GTK_NOTEBOOK(g_host.notebook), g_host.shotsTaken);
        g_signal_connect_after(g_host.sheet, "draw", G_CALLBACK(OnDrawn), nullptr);
        gtk_widget_queue_draw(g_host.sheet);
    } else {
        gtk_dialog_response(GTK_DIALOG(g_host.sheet), GTK_RESPONSE_CANCEL);
    }
    return G_SOURCE_REMOVE;
}

gboolean OnDrawn(GtkWidget* widget, cairo_t*, gpointer)
{
    g_signal_handlers_disconnect_by_func(widget, reinterpret_cast<gpointer>(OnDrawn), nullptr);
    g_idle_add(Shoot, nullptr);
    return FALSE;
}

// Finds the sheet among the toplevels and waits for its next draw.
gboolean FindSheet(gpointer)
{
    GList* toplevels = gtk_window_list_toplevels();
    for (GList* it = toplevels; it; it = it->next)
        if (GTK_IS_DIALOG(it->data) &&
            std::strcmp(gtk_window_get_title(GTK_WINDOW(it->data)) ?: "", "HALDER Roof Framing") == 0)
            g_host.sheet = GTK_WIDGET(it->data);
    g_list_free(toplevels);
    if (!g_host.sheet)
        return G_SOURCE_REMOVE;
    g_host.notebook = FindWidget(g_host.sheet, [](GtkWidget* w) { return static_cast<bool>(GTK_IS_NOTEBOOK(w)); });
    if (GtkWidget* edit = FindWidget(g_host.sheet, [](GtkWidget* w) {
            return std::strcmp(gtk_widget_get_name(w), "kw-control-1032") == 0;
        })) {
        gchar* tip = gtk_widget_get_tooltip_text(edit);
        g_host.rafterToolTip = tip ? tip : "";
        g_free(tip);
    }
    if (GtkWidget* apply = FindWidget(g_host.sheet, [](GtkWidget* w) {
            return GTK_IS_BUTTON(w) && gtk_button_get_label(GTK_BUTTON(w)) &&
                   std::strcmp(gtk_button_get_label(GTK_BUTTON(w)), "Apply") == 0;
        }))
        g_host.applyVisible = gtk_widget_get_visible(apply);
    g_signal_connect_after(g_host.sheet, "draw", G_CALLBACK(OnDrawn), nullptr);
    gtk_widget_queue_draw(g_host.sheet);
    return G_SOURCE_REMOVE;
}

int HostFormat(double value, const char** outText)
{
    static std::string text;
    text = std::to_string(value);
    *outText = text.c_str();
    return 1;
}

int HostParse(char** textRef, double* outValue)
{
    *outValue = std::strtod(*textRef, nullptr);
    return 1;
}

int HostNotify(uintptr_t window)
{
    g_host.notifies.push_back(window);
    if (window != 0)
        g_idle_add(FindSheet, nullptr);
    return 1;
}

TEST(LumbraGui, SheetShowsBothPagesAndCancelLeavesTheRecordsAlone)
{
    void* library = dlopen(KW_LUMBRA_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    auto init = reinterpret_cast<TKwInitSparrenplanProc>(dlsym(library, "KWINITSPARRENPLAN"));
    auto run = reinterpret_cast<TKwSparrenplanProc>(dlsym(library, "KWSPARRENPLAN"));
    ASSERT_TRUE(init && run);
    EXPECT_EQ(init(1000, 0, HostFormat, HostParse, HostNotify), 1.0);

    DACHOCX_DETAILS d;
    DACHOCX_HOLZKONSTRUKTION k;
    DACHOCX_HOLZABMESSUNGEN a;
    std::memset(&d, 0x41, sizeof d);
    std::memset(&k, 0x42, sizeof k);
    std::memset(&a, 0x43, sizeof a);
    k.bMitFusspfetten = 0;
    double valueA = 125, valueB = 40;
    const DACHOCX_DETAILS d0 = d;
    const DACHOCX_HOLZKONSTRUKTION k0 = k;
    const DACHOCX_HOLZABMESSUNGEN a0 = a;

    EXPECT_EQ(run(nullptr, &d, &k, &a, &valueA, &valueB), 0);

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
        cairo_surface_t* png = cairo_image_surface_create_from_png(shot.c_str());
        EXPECT_GT(cairo_image_surface_get_width(png), 400) << shot;
        EXPECT_GT(cairo_image_surface_get_height(png), 300) << shot;
        cairo_surface_destroy(png);
    }

    // GTK belongs to the thread of the first call: from another thread the sheet cannot be
    // shown, and the host hears only the close.
    g_host.notifies.clear();
    int32_t result = -1;
    std::thread other([&] { result = run(nullptr, &d, &k, &a, &valueA, &valueB); });
    other.join();
    EXPECT_EQ(result, 0);
    EXPECT_EQ(g_host.notifies, std::vector<uintptr_t>{0});
}

}  // namespace
