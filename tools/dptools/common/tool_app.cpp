/*
 * Runs a GTK window around one engine link. Init must succeed before content is set or Run is
 * called, because it creates the window and the box the content goes into. Run calls Open, which
 * shows the window and sends the hello, and then turns GTK's loop; from there the link's callbacks
 * and the timers drive the tool. m_holdsLink follows the engine's notices and gates the timers,
 * while m_quitting and m_running settle whether there is a loop to stop when either side ends the
 * link.
 */
#include "dptools/common/tool_app.h"

#include <gtk/gtk.h>

#include <cstdio>

#include "debugtools/tool_hub.h"
#include "platform/codepage.h"

namespace dptools {

// Each one lives on the heap because GLib keeps its raw pointer: m_timers may move its unique_ptrs
// when it grows, but the STimer itself stays where it is.
struct CToolApp::STimer {
    CToolApp* app = nullptr;
    std::function<void()> tick;
    guint id = 0;
};

namespace {

gboolean OnTimer(gpointer data)
{
    auto* timer = static_cast<CToolApp::STimer*>(data);
    if (timer->app->Link().IsOpen() && !timer->app->Link().IsBusy() && timer->app->HoldsLink()) {
        timer->tick();
    }
    return G_SOURCE_CONTINUE;
}

gboolean OnDelete(GtkWidget*, GdkEvent*, gpointer data)
{
    static_cast<CToolApp*>(data)->Quit();
    // TRUE keeps GTK from destroying the window on its own; m_window stays valid until the
    // destructor destroys it.
    return TRUE;
}

}  // namespace

CToolApp::CToolApp(SToolSpec spec) : m_spec(std::move(spec)) {}

CToolApp::~CToolApp()
{
    for (const auto& timer : m_timers) {
        if (timer->id != 0) {
            g_source_remove(timer->id);
        }
    }
    // The handlers are emptied before Close, which would otherwise run the ended handler on an
    // object being destroyed. Requests still waiting are answered with false even so.
    m_link.SetEnded({});
    m_link.SetListener({});
    m_link.SetNoticeHandler({});
    m_link.Close();
    if (m_window != nullptr) {
        gtk_widget_destroy(m_window);
    }
}

bool CToolApp::Init(int argc, char** argv)
{
    if (argc != 2 || argv[1][0] == '\0') {
        std::fprintf(stderr,
                     "usage: %s SOCKET\n  SOCKET: the running game's debug socket, as the engine passes it\n",
                     m_spec.program.c_str());
        return false;
    }
    m_socketPath = argv[1];
    g_set_prgname(m_spec.program.c_str());
    if (!gtk_init_check(nullptr, nullptr)) {
        std::fprintf(stderr, "%s: no display to show the window on\n", m_spec.program.c_str());
        return false;
    }
    m_window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    SetTitleDetail({});
    gtk_window_set_default_size(GTK_WINDOW(m_window), m_spec.width, m_spec.height);
    g_signal_connect(m_window, "delete-event", G_CALLBACK(OnDelete), this);
    m_box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_container_add(GTK_CONTAINER(m_window), m_box);
    m_status = gtk_label_new("");
    gtk_label_set_xalign(GTK_LABEL(m_status), 0.0f);
    gtk_label_set_ellipsize(GTK_LABEL(m_status), PANGO_ELLIPSIZE_END);
    gtk_widget_set_margin_start(m_status, 6);
    gtk_widget_set_margin_end(m_status, 6);
    gtk_widget_set_margin_top(m_status, 3);
    gtk_widget_set_margin_bottom(m_status, 3);
    // The first widget packed at the end sits lowest, so the separator packed next lands above the
    // status line.
    gtk_box_pack_end(GTK_BOX(m_box), m_status, FALSE, FALSE, 0);
    gtk_box_pack_end(GTK_BOX(m_box), gtk_separator_new(GTK_ORIENTATION_HORIZONTAL), FALSE, FALSE, 0);
    return true;
}

void CToolApp::SetContent(GtkWidget* content)
{
    gtk_box_pack_start(GTK_BOX(m_box), content, TRUE, TRUE, 0);
}

void CToolApp::SetStatus(const std::string& utf8)
{
    // Kept because there is no GDK window to carry the property until the window is realised; Open
    // publishes the stored text again after showing it.
    m_statusText = utf8;
    if (m_status != nullptr) {
        gtk_label_set_text(GTK_LABEL(m_status), utf8.c_str());
    }
    PublishStatus();
}

void CToolApp::PublishStatus()
{
    GdkWindow* window = m_window != nullptr ? gtk_widget_get_window(m_window) : nullptr;
    if (window == nullptr) {
        return;
    }
    gdk_property_change(window, gdk_atom_intern_static_string("_VEYRA_STATUS"),
                        gdk_atom_intern_static_string("UTF8_STRING"), 8, GDK_PROP_MODE_REPLACE,
                        reinterpret_cast<const guchar*>(m_statusText.data()),
                        static_cast<gint>(m_statusText.size()));
}

void CToolApp::SetTitleDetail(const std::string& utf8)
{
    if (m_window != nullptr) {
        const std::string title = m_spec.program + " - " + m_spec.title + (utf8.empty() ? "" : ": " + utf8);
        gtk_window_set_title(GTK_WINDOW(m_window), title.c_str());
    }
}

void CToolApp::Every(unsigned milliseconds, std::function<void()> tick)
{
    auto timer = std::make_unique<STimer>();
    timer->app = this;
    timer->tick = std::move(tick);
    timer->id = g_timeout_add(milliseconds, OnTimer, timer.get());
    m_timers.push_back(std::move(timer));
}

bool CToolApp::Open()
{
    gtk_widget_show_all(m_window);
    PublishStatus();
    // The hello goes once the window is up: the engine's wait for it ends with
    // the window on the screen.
    while (gtk_events_pending()) {
        gtk_main_iteration();
    }
    // Set before the link opens, since a hello that cannot be sent ends the link inside
    // m_link.Open.
    m_link.SetEnded([this] {
        // The engine told the tool to close, or went away.
        m_quitting = true;
        if (m_running) {
            gtk_main_quit();
        }
    });
    m_link.SetNoticeHandler([this](const platform::DebugFrame& frame) { OnNotice(frame); });
    const auto linked = [this](bool ok, const std::vector<platform::DebugFrame>&) {
        if (!ok) {
            return;
        }
        m_holdsLink = true;
        SetStatus("Linked to the game.");
        if (m_linked) {
            m_linked();
        }
        // Called directly, so the checks in OnTimer do not apply here; m_linked has run before the
        // first tick.
        for (const auto& timer : m_timers) {
            timer->tick();
        }
    };
    if (!m_link.Open(m_socketPath, m_spec.hello, m_spec.close, linked)) {
        std::fprintf(stderr, "%s: cannot reach the engine at %s\n", m_spec.program.c_str(),
                     m_socketPath.c_str());
        return false;
    }
    SetStatus("Waiting for the game...");
    return true;
}

int CToolApp::Run()
{
    if (!Open()) {
        return 1;
    }
    // A link that ended during Open set m_quitting when no loop was running. Entering gtk_main
    // then would start a loop that the ended handler can no longer stop.
    if (!m_quitting) {
        m_running = true;
        gtk_main();
        m_running = false;
    }
    return 0;
}

void CToolApp::OnNotice(const platform::DebugFrame& frame)
{
    if (frame.message == dptransport::kLinkTaken) {
        m_holdsLink = false;
        const std::string reason(frame.block.begin(), frame.block.end());
        SetStatus("Not linked: " + ToUtf8(reason) + ". It links again once the link is free.");
        if (m_held) {
            m_held(false, reason);
        }
    } else if (frame.message == dptransport::kLinkFree && !m_holdsLink) {
        TakeLinkBack();
    }
}

void CToolApp::TakeLinkBack()
{
    m_link.Request(m_spec.hello, 0, 0, [this](bool ok, const std::vector<platform::DebugFrame>&) {
        // Two notices in a row that the link is free queue two hellos; the second answer finds
        // m_holdsLink set and must not announce the link again. A refused hello leaves it false,
        // so the next such notice tries once more.
        if (!ok || m_holdsLink) {
            return;
        }
        m_holdsLink = true;
        SetStatus("Linked to the game again.");
        if (m_held) {
            m_held(true, {});
        }
        for (const auto& timer : m_timers) {
            timer->tick();
        }
    });
}

void CToolApp::Quit()
{
    m_link.Close();
    m_quitting = true;
    if (m_running) {
        gtk_main_quit();
    }
}

std::string ToUtf8(const std::string& sjis)
{
    std::string utf8;
    if (platform::SjisToUtf8(sjis, utf8)) {
        return utf8;
    }
    utf8.clear();
    for (std::size_t i = 0; i < sjis.size();) {
        // A lead byte is taken together with the byte after it, and a pair that fails gives one
        // "?". As the last byte, say i = 4 of 5, it fails i + 1 < 5 and is tried alone.
        const std::size_t length =
            platform::IsSjisLeadByte(static_cast<std::uint8_t>(sjis[i])) && i + 1 < sjis.size() ? 2 : 1;
        std::string one;
        utf8 += platform::SjisToUtf8(sjis.substr(i, length), one) ? one : "?";
        i += length;
    }
    return utf8;
}

GtkWidget* Scrolled(GtkWidget* child)
{
    GtkWidget* scrolled = gtk_scrolled_window_new(nullptr, nullptr);
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scrolled), GTK_POLICY_AUTOMATIC, GTK_POLICY_AUTOMATIC);
    gtk_container_add(GTK_CONTAINER(scrolled), child);
    gtk_widget_set_hexpand(scrolled, TRUE);
    gtk_widget_set_vexpand(scrolled, TRUE);
    return scrolled;
}

}  // namespace dptools
