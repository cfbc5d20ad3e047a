// The skeleton of every debug tool: a GTK 3 window with the tool's content and
// a status line, and its link to the engine. The engine starts a tool with one
// argument, its debug socket's path; the tool says hello as soon as its window
// is up, closes when the engine tells it to (or goes away), and tells the engine
// when a person closes it.
//
//     dptools::CToolApp app({"DPSound", "サウンド", dpsound::kHello, dpsound::kClosed});
//     if (!app.Init(argc, argv)) return 1;
//     app.SetContent(view);
//     app.Every(500, [&] { ...app.Link().Request(...)... });
//     return app.Run();
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dptools/common/tool_link.h"

typedef struct _GtkWidget GtkWidget;

namespace dptools {

struct SToolSpec {
    // The program's name: the window's class, and the name its messages begin with.
    std::string program;
    // What the window's title says after the program's name (UTF-8).
    std::string title;
    std::uint32_t hello = 0;
    std::uint32_t close = 0;
    int width = 720;
    int height = 520;
};

class CToolApp {
public:
    explicit CToolApp(SToolSpec spec);
    CToolApp(const CToolApp&) = delete;
    CToolApp& operator=(const CToolApp&) = delete;
    ~CToolApp();

    // Takes the socket's path from the arguments and starts GTK; false, with the
    // reason on standard error, for other arguments or without a display.
    bool Init(int argc, char** argv);
    GtkWidget* Window() const { return m_window; }
    CToolLink& Link() { return m_link; }
    const SToolSpec& Spec() const { return m_spec; }

    // The tool's own widgets, above the status line; set before Run.
    void SetContent(GtkWidget* content);
    // The status line; it is also put on the window as its text property
    // "_VEYRA_STATUS" (UTF-8), where scripts and tests read what a person reads.
    void SetStatus(const std::string& utf8);
    // What the window's title says after the tool's own title, as "DPSound -
    // Sound channels: 2 playing" (UTF-8; empty for none).
    void SetTitleDetail(const std::string& utf8);
    // Called once the engine has taken the hello.
    void OnLinked(std::function<void()> linked) { m_linked = std::move(linked); }
    // Called when another tool took the engine's link from this one (false,
    // with the engine's reason), and when this one has taken it back (true):
    // it says hello again as soon as the engine says the link is free.
    void OnLinkHeld(std::function<void(bool held, const std::string& reason)> changed)
    {
        m_held = std::move(changed);
    }
    // Whether the engine's link is this tool's (false after another took it).
    bool HoldsLink() const { return m_holdsLink; }
    // Calls `tick` every `milliseconds` while the link is open and no request
    // waits, and once at once after the hello.
    void Every(unsigned milliseconds, std::function<void()> tick);

    // Shows the window, connects and says hello, and runs until the window is
    // closed or the engine ends the link: 0 then, 1 when the engine cannot be reached.
    int Run();
    // What Run does before it turns GTK's loop (a test turns it itself): false,
    // with the reason on standard error, when the engine cannot be reached.
    bool Open();
    // Whether Quit was asked for or the engine ended the link.
    bool IsQuitting() const { return m_quitting; }

    // Ends the tool: the engine is told, the window goes and Run returns.
    void Quit();

    // One timer of Every (its callback is GLib's).
    struct STimer;

private:
    void PublishStatus();
    // The engine's notices about the link: taken from this tool, or free again.
    void OnNotice(const platform::DebugFrame& frame);
    void TakeLinkBack();

    SToolSpec m_spec;
    std::string m_socketPath;
    GtkWidget* m_window = nullptr;
    GtkWidget* m_box = nullptr;
    GtkWidget* m_status = nullptr;
    std::string m_statusText;
    CToolLink m_link;
    std::function<void()> m_linked;
    std::function<void(bool, const std::string&)> m_held;
    bool m_holdsLink = false;
    std::vector<std::unique_ptr<STimer>> m_timers;
    bool m_running = false;
    bool m_quitting = false;
};

// Shift_JIS text from the engine as UTF-8 for GTK; bytes that are no Shift_JIS
// are shown as "?" rather than refused.
std::string ToUtf8(const std::string& sjis);

// A widget in a scrolled window that takes the space it is given.
GtkWidget* Scrolled(GtkWidget* child);

}  // namespace dptools
