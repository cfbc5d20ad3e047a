// The script debugger's link holds one debugger at a time: a second one that
// says hello takes it. The one it was taken from is told so at once, its
// requests are refused with the reason while the other holds the link, and it
// takes the link back once the link is free, or when the developer chooses the
// debugger in the game's menu again. Real machine, real hub, real clients.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "debugtools/controller.h"
#include "debugtools/dp_analysis.h"
#include "debugtools/tool_client.h"
#include "debugtools/tool_messages.h"
#include "dpdebugger/debugger_link.h"

#include "analysis_session_fixture.h"
#include "analysis_window_fixture.h"

namespace {

using dpdebugger::CDebuggerLink;

constexpr char kTakenLoopSource[] =
    ".global int counter\n"       // 0
    ".callbacks\n"                // 1
    ".function void bump()\n"     // 2
    "    PushGlobalPageNumber\n"  // 3
    "    Push 0\n"                // 4
    "    VariableInc\n"           // 5
    "    Return\n"                // 6
    ".end\n"                      // 7
    ".function void main()\n"     // 8
    "again:\n"                    // 9
    "    CallFunc bump\n"         // 10
    "    Jump again\n"            // 11
    ".end\n";                     // 12

class DebuggerLinkTaken : public debugtoolstest::AnalysisSessionTest {
protected:
    DebuggerLinkTaken() : AnalysisSessionTest(kTakenLoopSource, "loop.qasm", "veyra-dlt-") {}

    void SetUp() override
    {
        AnalysisSessionTest::SetUp();
        hub_.SetFrontRequest([this](std::uint32_t process) {
            fronted_.push_back(process);
            return true;
        });
    }

    // The tools' side runs on a thread of its own while this one pumps the
    // engine's side, as the main thread does; the ceiling only guards a hang.
    void Converse(const std::function<void()>& tools)
    {
        std::atomic<bool> done{false};
        std::thread thread([&] {
            tools();
            done = true;
        });
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!done && std::chrono::steady_clock::now() < deadline) {
            hub_.Wait(10);
            hub_.Pump();
        }
        thread.join();
    }

    // Polls until the link says it is taken or held again; false at the ceiling.
    static bool WaitUntil(CDebuggerLink& link, bool taken)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (link.IsTaken() != taken && link.IsOpen() && std::chrono::steady_clock::now() < deadline) {
            link.WaitAndPoll(50);
        }
        return link.IsTaken() == taken;
    }

    std::vector<std::uint32_t> fronted_;
};

// The other leaves by its close message, or by its connection ending without
// a word (its process died): either way the link comes back.
TEST_F(DebuggerLinkTaken, TheDisplacedDebuggerIsToldRefusedAndTakesTheLinkBackWhenFree)
{
    for (const bool closesItself : {true, false}) {
        SCOPED_TRACE(closesItself ? "the other closes" : "the other's connection ends");
        CDebuggerLink first;
        Converse([&] { ASSERT_TRUE(first.Connect(hub_.GetPath())); });
        const std::uint64_t firstTool = plugin_->GetToolWindow();
        ASSERT_NE(firstTool, 0u);

        CDebuggerLink second;
        dptransport::CToolClient raw;
        Converse([&] {
            if (closesItself) {
                ASSERT_TRUE(second.Connect(hub_.GetPath()));
            } else {
                ASSERT_TRUE(raw.Connect(hub_.GetPath()));
                ASSERT_TRUE(raw.Request(dpanalysis::message::kHello));
            }
            // Told at once, without asking.
            EXPECT_TRUE(first.Poll());
            EXPECT_TRUE(first.IsTaken());
            // What it asks is refused with the reason; its link stays open.
            bool running = false;
            EXPECT_FALSE(first.QueryRunning(running));
            EXPECT_EQ(first.GetRefusal(), dpanalysis::kLinkTakenReason);
            std::vector<dpdebugger::SBreakPoint> points;
            EXPECT_FALSE(first.GetBreakPoints(points));
            EXPECT_TRUE(first.IsOpen());
            // The other is answered.
            if (closesItself) {
                EXPECT_TRUE(second.QueryRunning(running));
            }
        });
        EXPECT_NE(plugin_->GetToolWindow(), firstTool);
        EXPECT_TRUE(plugin_->IsRunning());
        EXPECT_EQ(plugin_->GetDisplacedTools(), std::vector<std::uint64_t>{firstTool});

        Converse([&] {
            if (closesItself) {
                second.Close();
            } else {
                raw.Close();
            }
            ASSERT_TRUE(WaitUntil(first, false)) << "the free link is taken back";
            bool running = false;
            EXPECT_TRUE(first.QueryRunning(running));
            EXPECT_TRUE(first.GetRefusal().empty());
        });
        EXPECT_EQ(plugin_->GetToolWindow(), firstTool);
        EXPECT_TRUE(plugin_->GetDisplacedTools().empty());
        EXPECT_TRUE(plugin_->IsRunning()) << "so the debugger counts as open at the next start";
        Converse([&] { first.Close(); });
        EXPECT_FALSE(plugin_->IsRunning());
    }
}

// The developer chooses "デバッガ(&D)" again while another debugger holds the
// link: the window the menu started takes it back and comes to the front; the
// other is told in its turn. A debugger that held no link and goes leaves the
// holder as it was, and the end of the run closes both.
TEST_F(DebuggerLinkTaken, ChoosingTheDebuggerAgainHandsTheLinkBackToItsWindow)
{
    ASSERT_TRUE(filesystem::WriteFileFromMemory(folder_ + "\\DP\\DPAnalysis", "#", 1));
    CDebuggerLink window;
    dpanalysis::CDPAnalysis::SLinks links = Links();
    // The started window is this process, and it says hello during the first round.
    links.startProgram = [](const std::vector<std::string>&) { return static_cast<std::uint32_t>(getpid()); };
    links.wait = [&](int) {
        std::thread tool([&] { EXPECT_TRUE(window.Connect(hub_.GetPath())); });
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (plugin_->GetToolWindow() == 0 && std::chrono::steady_clock::now() < deadline) {
            hub_.Wait(10);
            hub_.Pump();
        }
        tool.join();
    };
    plugin_->Stop();
    plugin_.Reset(new dpanalysis::CDPAnalysis(1, 2, links));
    ASSERT_TRUE(plugin_->Initialize());
    ASSERT_TRUE(plugin_->Start());
    const std::uint64_t windowTool = plugin_->GetToolWindow();
    ASSERT_NE(windowTool, 0u);
    EXPECT_TRUE(fronted_.empty()) << "a window just started is in front already";

    CDebuggerLink terminal;
    Converse([&] {
        ASSERT_TRUE(terminal.Connect(hub_.GetPath()));
        ASSERT_TRUE(WaitUntil(window, true));
    });
    const std::uint64_t terminalTool = plugin_->GetToolWindow();
    ASSERT_NE(terminalTool, windowTool);

    EXPECT_TRUE(plugin_->Start());
    EXPECT_EQ(fronted_, std::vector<std::uint32_t>{static_cast<std::uint32_t>(getpid())});
    Converse([&] {
        ASSERT_TRUE(WaitUntil(window, false));
        ASSERT_TRUE(WaitUntil(terminal, true)) << "the terminal is told in its turn";
    });
    EXPECT_EQ(plugin_->GetToolWindow(), windowTool);
    EXPECT_EQ(plugin_->GetDisplacedTools(), std::vector<std::uint64_t>{terminalTool});

    // The window holds the link: the menu only brings it to the front.
    EXPECT_TRUE(plugin_->Start());
    EXPECT_EQ(fronted_.size(), 2u);
    EXPECT_EQ(plugin_->GetToolWindow(), windowTool);

    // The terminal, without the link, goes: the window keeps it.
    Converse([&] { terminal.Close(); });
    EXPECT_EQ(plugin_->GetToolWindow(), windowTool);
    EXPECT_TRUE(plugin_->GetDisplacedTools().empty());
    Converse([&] {
        bool running = false;
        EXPECT_TRUE(window.QueryRunning(running));
        EXPECT_FALSE(window.IsTaken());
    });

    // A third takes it, and the run ends: both are told to close.
    CDebuggerLink third;
    Converse([&] { ASSERT_TRUE(third.Connect(hub_.GetPath())); });
    Converse([&] { ASSERT_TRUE(WaitUntil(window, true)); });
    std::thread closing([&] {
        for (bool open = true; open;) {
            const bool windowOpen = window.WaitAndPoll(50);
            const bool thirdOpen = third.WaitAndPoll(50);
            open = windowOpen || thirdOpen;
        }
    });
    plugin_->Stop();
    closing.join();
    EXPECT_TRUE(window.HasEnded());
    EXPECT_TRUE(third.HasEnded());
}

// The window as the developer sees it: while the terminal debugger holds the
// link it says so, its run state reads "Not linked" and what cannot work is
// greyed; once the terminal goes it links again by itself and works.
TEST_F(DebuggerLinkTaken, TheWindowSaysSoGreysWhatCannotWorkAndLinksAgain)
{
    VEYRA_NEED_TOOL_DISPLAY();
    using debugtoolstest::TurnUntil;
    std::atomic<bool> otherMayGo{false};
    std::atomic<bool> otherAnswered{false};
    {
        debugtoolstest::CEnginePump engine(hub_);
        debugtoolstest::CAnalysisTool tool(hub_.GetPath(), folder_);
        ASSERT_TRUE(tool.IsOpen());
        GtkWidget* pause = tool.Named("pause");
        GtkWidget* proceed = tool.Named("continue");
        GtkWidget* runState = tool.Named("run-state");
        GtkWidget* views = tool.Named("views");
        GtkWidget* stack = tool.Named("stack");
        ASSERT_TRUE(pause && proceed && runState && views && stack);
        const auto shows = [&](const char* state) {
            return std::string(gtk_label_get_text(GTK_LABEL(runState))) == state;
        };
        ASSERT_TRUE(TurnUntil([&] { return shows("Running") && gtk_widget_get_sensitive(pause); }))
            << tool.Status();

        std::thread other([&] {
            CDebuggerLink terminal;
            ASSERT_TRUE(terminal.Connect(hub_.GetPath()));
            bool running = false;
            otherAnswered = terminal.QueryRunning(running);
            while (!otherMayGo) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            terminal.Close();
        });
        const bool told = TurnUntil([&] { return shows("Not linked"); });
        debugtoolstest::CToolDisplay::Shot("DPAnalysis", "debugger-link-taken");
        EXPECT_TRUE(told) << tool.Status();
        EXPECT_EQ(tool.Status().rfind("Another debugger took the link to the game.", 0), 0u) << tool.Status();
        EXPECT_EQ(std::string(gtk_window_get_title(GTK_WINDOW(tool.App().Window()))),
                  "DPAnalysis - debugger: another debugger holds the link");
        for (GtkWidget* widget : {pause, proceed, views, stack}) {
            EXPECT_FALSE(gtk_widget_get_sensitive(widget)) << gtk_widget_get_name(widget);
        }
        // F6 and F5 reach nothing: their buttons are greyed, and the window asks nothing.
        tool.Window().Command(dpanalysis::command::kPause);
        EXPECT_FALSE(tool.App().HoldsLink());

        otherMayGo = true;
        const bool relinked = TurnUntil(
            [&] { return shows("Running") && gtk_widget_get_sensitive(pause) && tool.App().HoldsLink(); });
        other.join();
        debugtoolstest::CToolDisplay::Shot("DPAnalysis", "debugger-link-back");
        EXPECT_TRUE(relinked) << tool.Status();
        EXPECT_TRUE(gtk_widget_get_sensitive(views));
        EXPECT_TRUE(gtk_widget_get_sensitive(stack));
        EXPECT_EQ(std::string(gtk_window_get_title(GTK_WINDOW(tool.App().Window()))),
                  "DPAnalysis - debugger");
    }
    EXPECT_TRUE(otherAnswered) << "the terminal held the link meanwhile";
}

}  // namespace
