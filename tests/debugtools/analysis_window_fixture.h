// The script debugger's window (DPAnalysis) inside the test's process: GTK on
// an X server of the suite's own, the window's widgets found by the names the
// window gives them, and the engine's side of the link pumped on a thread of
// its own while this thread turns GTK's loop, as the two processes would.
#pragma once

#include <gtk/gtk.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "debugtools/tool_hub.h"
#include "debugtools/tool_messages.h"
#include "dptools/analysis/analysis_window.h"
#include "dptools/common/tool_app.h"
#include "support/gpu_required.h"
#include "support/x_test_desktop.h"

namespace debugtoolstest {

// GTK runs once per process, on an X server started with the first window
// that stays until the process ends (GTK makes no call at its exit).
class CToolDisplay {
public:
    // False, with the reason, when no server or no GTK could be had.
    static bool Ready(std::string& why)
    {
        CToolDisplay& display = Get();
        if (!display.tried_) {
            display.tried_ = true;
            display.desktop_ = std::make_unique<testsupport::XTestDesktop>();
            if (!display.desktop_->Start(1280, 1024)) {
                display.why_ = display.desktop_->Unavailable();
            } else {
                setenv("DISPLAY", display.desktop_->Name().c_str(), 1);
                setenv("GDK_BACKEND", "x11", 1);
                display.ready_ = gtk_init_check(nullptr, nullptr) != FALSE;
                if (!display.ready_) {
                    display.why_ = "GTK";
                }
            }
        }
        why = display.why_;
        return display.ready_;
    }

    // With VEYRA_TEST_SHOT_DIR set, what the server shows of the program's
    // window (by its class) is kept as NAME.png.
    static void Shot(const std::string& program, const std::string& name)
    {
        CToolDisplay& display = Get();
        if (!display.ready_) {
            return;
        }
        // What GTK still has to draw is drawn first (for the picture only; no verdict waits on it).
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
        while (std::chrono::steady_clock::now() < until) {
            if (!g_main_context_iteration(nullptr, FALSE)) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        }
        gdk_display_sync(gdk_display_get_default());
        testsupport::XTestDesktop& desktop = *display.desktop_;
        const testsupport::XWindow window =
            desktop.FindWindow([&](testsupport::XWindow w) { return desktop.HasClass(w, program); });
        testsupport::XGrab grab;
        if (window != 0 && desktop.Grab(window, grab)) {
            testsupport::XTestDesktop::KeepShot(grab, name);
        }
    }

private:
    static CToolDisplay& Get()
    {
        static CToolDisplay display;
        return display;
    }

    std::unique_ptr<testsupport::XTestDesktop> desktop_;
    bool tried_ = false;
    bool ready_ = false;
    std::string why_;
};

// The skip or failure for a display that could not be had, as for the desktop suites.
#define VEYRA_NEED_TOOL_DISPLAY()                                                   \
    do {                                                                            \
        std::string why;                                                            \
        if (!debugtoolstest::CToolDisplay::Ready(why)) {                            \
            if (testsupport::GpuRequired()) {                                       \
                FAIL() << why << " is not available, although VEYRA_REQUIRE_GPU=1"; \
            }                                                                       \
            GTEST_SKIP() << why << " is not available here";                        \
        }                                                                           \
    } while (false)

// The widget of that name inside `root` (the window's own and GTK's inner ones); null when none.
inline GtkWidget* FindNamed(GtkWidget* root, const char* name)
{
    if (root == nullptr) {
        return nullptr;
    }
    if (std::strcmp(gtk_widget_get_name(root), name) == 0) {
        return root;
    }
    if (!GTK_IS_CONTAINER(root)) {
        return nullptr;
    }
    struct SSearch {
        const char* name;
        GtkWidget* found;
    } search{name, nullptr};
    gtk_container_forall(
        GTK_CONTAINER(root),
        +[](GtkWidget* child, gpointer data) {
            auto* s = static_cast<SSearch*>(data);
            if (s->found == nullptr) {
                s->found = FindNamed(child, s->name);
            }
        },
        &search);
    return search.found;
}

// Turns GTK's loop until the condition holds; false after the ceiling (a hang
// guard only: every wait ends on what the window shows).
inline bool TurnUntil(const std::function<bool()>& condition,
                      std::chrono::seconds ceiling = std::chrono::seconds(60))
{
    const auto deadline = std::chrono::steady_clock::now() + ceiling;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        if (!g_main_context_iteration(nullptr, FALSE)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    return true;
}

// The engine's main thread for the link: pumps the hub until it goes.
class CEnginePump {
public:
    explicit CEnginePump(dptransport::CToolHub& hub)
        : thread_([this, &hub] {
              while (!stop_) {
                  hub.Wait(10);
                  hub.Pump();
              }
          })
    {
    }
    ~CEnginePump()
    {
        stop_ = true;
        thread_.join();
    }

private:
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// The debugger's window as its program makes it, linked to the socket.
class CAnalysisTool {
public:
    CAnalysisTool(const std::string& socketPath, const std::string& gameFolder)
        : app_(
              {"DPAnalysis", "debugger", dpanalysis::message::kHello, dpanalysis::message::kClose, 1100, 760})
    {
        std::string program = "DPAnalysis";
        std::string socket = socketPath;
        char* argv[] = {program.data(), socket.data(), nullptr};
        initialised_ = app_.Init(2, argv);
        if (!initialised_) {
            return;
        }
        window_ = std::make_unique<dpanalysistool::CAnalysisWindow>(app_, gameFolder);
        window_->Build();
        app_.OnLinked([this] { window_->OnLinked(); });
        app_.OnLinkHeld([this](bool held, const std::string&) { window_->OnLinkHeld(held); });
        app_.Every(300, [this] { window_->Refresh(); });
        opened_ = app_.Open();
    }

    bool IsOpen() const { return initialised_ && opened_; }
    dptools::CToolApp& App() { return app_; }
    dpanalysistool::CAnalysisWindow& Window() { return *window_; }
    GtkWidget* Named(const char* name) { return FindNamed(app_.Window(), name); }
    // The status line as the window publishes it.
    std::string Status()
    {
        GtkWidget* window = app_.Window();
        GdkWindow* gdk = window != nullptr ? gtk_widget_get_window(window) : nullptr;
        if (gdk == nullptr) {
            return {};
        }
        GdkAtom type = nullptr;
        gint format = 0;
        gint length = 0;
        guchar* data = nullptr;
        if (!gdk_property_get(gdk, gdk_atom_intern_static_string("_VEYRA_STATUS"),
                              gdk_atom_intern_static_string("UTF8_STRING"), 0, 1 << 16, FALSE, &type, &format,
                              &length, &data)) {
            return {};
        }
        std::string status(reinterpret_cast<const char*>(data), static_cast<std::size_t>(length));
        g_free(data);
        return status;
    }

private:
    dptools::CToolApp app_;
    std::unique_ptr<dpanalysistool::CAnalysisWindow> window_;
    bool initialised_ = false;
    bool opened_ = false;
};

}  // namespace debugtoolstest
