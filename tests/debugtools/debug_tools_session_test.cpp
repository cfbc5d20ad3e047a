// The debugger tools' sessions against a real machine over the private socket:
// the link the DPAnalysis window speaks through, and the terminal debugger
// (dpclient) on top of it, on a program that loops until told to stop.
#include <glib.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <thread>

#include "base/file.h"
#include "base/sjis_literal.h"
#include "data/debug_file_interface.h"
#include "debugtools/debug_file.h"
#include "debugtools/dp_analysis.h"
#include "debugtools/tool_messages.h"
#include "dpclient/debugger_session.h"
#include "dpdebugger/debugger_link.h"
#include "dptools/analysis/waiting_transport.h"
#include "dptools/common/tool_link.h"
#include "platform/host_fs.h"
#include "support/vm_test_host.h"
#include "vm/engine_callbacks.h"
#include "vm/tessel_vm.h"
#include "vm/vm_debug.h"

#include "analysis_session_fixture.h"
#include "development_game.h"

namespace dpdebugger {
namespace {

// Lines are counted from 0; the tools show them from 1.
constexpr char kLoopSource[] =
    ".struct Point\n"                  // 0
    "    .member int x\n"              // 1
    "    .member float y\n"            // 2
    ".end\n"                           // 3
    ".global int counter\n"            // 4
    ".global Point pt\n"               // 5
    ".global array<int> numbers\n"     // 6
    ".global bool done\n"              // 7
    ".callbacks\n"                     // 8
    ".function void bump(int step)\n"  // 9
    "    PushGlobalPageNumber\n"       // 10
    "    Push 0\n"                     // 11
    "    VariableInc\n"                // 12 counter++
    "    Return\n"                     // 13
    ".end\n"                           // 14
    ".function void main()\n"          // 15
    "    PushGlobalPageNumber\n"       // 16 numbers = new int[3]
    "    Push 2\n"                     // 17
    "    Push 3\n"                     // 18
    "    ArrayAlloc 1\n"               // 19
    "    Push 2\n"                     // 20 numbers[2] = 30
    "    Push 30\n"                    // 21
    "    Assign 1\n"                   // 22
    "    Pop\n"                        // 23
    "    PushGlobalPageNumber\n"       // 24 pt = new Point
    "    Push 1\n"                     // 25
    "    NewStruct Point, -1\n"        // 26
    "    Assign 1\n"                   // 27
    "    Push 0\n"                     // 28 pt.x = 4
    "    Push 4\n"                     // 29
    "    Assign 1\n"                   // 30
    "    Pop\n"                        // 31
    "again:\n"                         // 32
    "    Push 5\n"                     // 33 bump(5) until done
    "    CallFunc bump\n"              // 34
    "    PushGlobalPageNumber\n"       // 35
    "    Push 3\n"                     // 36
    "    Ref 1\n"                      // 37
    "    JumpIfZero again\n"           // 38
    "    Return\n"                     // 39
    ".end\n";                          // 40

constexpr int kBumpLine = 12;
constexpr int kAfterCallLine = 35;

class DebugToolsSession : public debugtoolstest::AnalysisSessionTest {
protected:
    DebugToolsSession() : AnalysisSessionTest(kLoopSource, "s.qasm", "veyra-dts-") {}

    // Runs the tool on its own thread while this one runs the machine, which
    // pumps the link; the engine tells its tools to close once the program has
    // ended, as it does when a game ends.
    void Converse(const std::function<void()>& tool, bool runMachine)
    {
        std::atomic<bool> done{false};
        std::thread thread([&] {
            tool();
            done = true;
        });
        // A hang guard only: every wait below ends on an event.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        if (runMachine) {
            machineHost_.onPump = [&] {
                dpanalysis::CController* controller = plugin_->GetController();
                if (controller != nullptr && controller->GetContext().debug != nullptr &&
                    controller->GetContext().debug->IsRunning()) {
                    ++runningPumps_;
                }
                hub_.Pump();
                if (programEnded_ && plugin_->IsRunning()) {
                    plugin_->Stop();
                }
                if ((done && !vm_->IsExecuting()) || std::chrono::steady_clock::now() > deadline) {
                    machineHost_.answerWhenDone = false;
                }
            };
            vm_->Run();
            machineHost_.onPump = nullptr;
        }
        while (!done && std::chrono::steady_clock::now() < deadline) {
            hub_.Wait(10);
            hub_.Pump();
        }
        thread.join();
    }

    static bool WaitForHalt(CDebuggerLink& link)
    {
        for (;;) {
            bool running = true;
            if (!link.QueryRunning(running)) {
                return false;
            }
            if (!running) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }

    static const SVariable* Named(const std::vector<SVariable>& variables, const std::string& name)
    {
        for (const SVariable& variable : variables) {
            if (variable.name == name) {
                return &variable;
            }
        }
        return nullptr;
    }

    // Sets a global variable, named, to the value the text reads as; `result`
    // is what it then holds.
    static bool SetGlobal(CDebuggerLink& link, const std::string& name, const std::string& text,
                          std::string& result)
    {
        std::vector<SPageInfo> pages;
        std::int32_t total = 0;
        if (!link.GetPageTable(pages, total)) {
            return false;
        }
        for (const SPageInfo& info : pages) {
            SPageImage globals;
            if (info.kind == pagekind::kGlobal && link.GetPage(info.page, -1, globals)) {
                const SVariable* variable = Named(globals.slots, name);
                return variable != nullptr && link.SetValue(info.page, variable->slot, text, result);
            }
        }
        return false;
    }

    // Whether the machine goes on running, never held, over the next
    // kRunningPumps of its pumps (each after a few dozen instructions).
    bool RunsOn(CDebuggerLink& link)
    {
        const int from = runningPumps_;
        while (runningPumps_ < from + kRunningPumps) {
            bool running = false;
            if (!link.QueryRunning(running) || !running) {
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }

    static constexpr int kRunningPumps = 100;
    // The machine's pumps while it ran (not held), counted on its thread.
    std::atomic<int> runningPumps_{0};
};

// What the window does, through the link: pause the running loop, place a
// breakpoint, read the stack, the frame's variables, a structure's and an
// array's members, the pages and their references; set values and see what
// they became; switch the breakpoint off, give it conditions, remove it, and
// let the program end, which closes the tool.
TEST_F(DebugToolsSession, TheWindowsLinkPausesALoopReadsItsStateAndChangesIt)
{
    CDebuggerLink link(folder_);
    Converse([&] { ASSERT_TRUE(link.Connect(hub_.GetPath())); }, false);
    ASSERT_NE(plugin_->GetToolWindow(), 0u);

    std::int32_t counterAtStop = -1;
    std::int32_t counterPastCondition = -1;
    std::int32_t counterAfterSwitchOff = -1;
    Converse(
        [&] {
            ASSERT_TRUE(link.LoadProgram());
            ASSERT_EQ(link.GetFiles().size(), 1u);
            EXPECT_EQ(link.GetFiles()[0].name, "s.qasm");
            EXPECT_EQ(link.GetSourceLine(0, kBumpLine), "    VariableInc");
            EXPECT_EQ(link.FindFile("s.qasm"), 0);
            EXPECT_EQ(link.FindFile("other.qasm"), -1);

            // Paused while it runs.
            bool running = false;
            ASSERT_TRUE(link.QueryRunning(running));
            EXPECT_TRUE(running);
            SPosition position;
            ASSERT_TRUE(link.SendCommand(dpanalysis::command::kPause, position, running));
            ASSERT_TRUE(WaitForHalt(link));

            ASSERT_TRUE(link.AddBreakPoint(0, kBumpLine));
            std::vector<SBreakPoint> points;
            ASSERT_TRUE(link.GetBreakPoints(points));
            ASSERT_EQ(points.size(), 1u);
            EXPECT_EQ(points[0].line, kBumpLine);
            EXPECT_TRUE(points[0].enabled);
            EXPECT_EQ(points[0].displayText, "○ s.qasm(13)"_sj);

            ASSERT_TRUE(link.SendCommand(dpanalysis::command::kContinue, position, running));
            ASSERT_TRUE(WaitForHalt(link));
            ASSERT_TRUE(link.GetPosition(position));
            ASSERT_TRUE(position.known);
            EXPECT_EQ(position.file, 0);
            EXPECT_EQ(position.line, kBumpLine);
            ASSERT_EQ(position.frames.size(), 2u);
            EXPECT_EQ(position.frames[0].functionName, "main");
            EXPECT_EQ(position.frames[1].functionName, "bump");
            // bump returns into main after its call.
            EXPECT_EQ(position.frames[1].returnFile, 0);
            EXPECT_GE(position.frames[1].returnLine, 34);
            EXPECT_LE(position.frames[1].returnLine, 35);

            // The current frame's variables, then the oldest frame's page.
            std::vector<SVariable> locals;
            ASSERT_TRUE(link.GetFrameVariables(-1, locals));
            ASSERT_EQ(locals.size(), 1u);
            EXPECT_EQ(locals[0].name, "step");
            EXPECT_EQ(locals[0].typeName, "int");
            EXPECT_EQ(locals[0].text, "5");
            SPageImage mainPage;
            ASSERT_TRUE(link.GetPage(kFramePage, 0, mainPage));
            EXPECT_EQ(mainPage.kind, pagekind::kFunction);
            EXPECT_EQ(mainPage.description, "main()");
            EXPECT_EQ(mainPage.page, position.frames[0].functionPage);

            std::vector<SPageInfo> pages;
            std::int32_t total = 0;
            ASSERT_TRUE(link.GetPageTable(pages, total));
            int global = -1;
            for (const SPageInfo& info : pages) {
                if (info.kind == pagekind::kGlobal) {
                    global = info.page;
                }
            }
            ASSERT_NE(global, -1);
            EXPECT_GT(total, 0);
            SPageImage globals;
            ASSERT_TRUE(link.GetPage(global, -1, globals));
            const SVariable* counter = Named(globals.slots, "counter");
            const SVariable* point = Named(globals.slots, "pt");
            const SVariable* numbers = Named(globals.slots, "numbers");
            const SVariable* done = Named(globals.slots, "done");
            ASSERT_TRUE(counter && point && numbers && done);
            counterAtStop = std::stoi(counter->text);

            // Members, opened one level at a time.
            SPageImage members;
            ASSERT_TRUE(link.OpenVariable(*point, members));
            EXPECT_EQ(members.kind, pagekind::kStruct);
            EXPECT_EQ(members.description, "Point");
            ASSERT_EQ(members.slots.size(), 2u);
            EXPECT_EQ(members.slots[0].name, "x");
            EXPECT_EQ(members.slots[0].text, "4");
            EXPECT_EQ(members.slots[1].text, "0.00000");
            SPageImage elements;
            ASSERT_TRUE(link.OpenVariable(*numbers, elements));
            EXPECT_EQ(elements.kind, pagekind::kArray);
            ASSERT_EQ(elements.slots.size(), 3u);
            EXPECT_EQ(elements.slots[2].name, "[2]");
            EXPECT_EQ(elements.slots[2].text, "30");
            EXPECT_FALSE(link.OpenVariable(*counter, elements)) << "an int has no members";

            bool agree = false;
            std::vector<SReferenceMismatch> mismatches;
            ASSERT_TRUE(link.CheckReferences(agree, mismatches));
            EXPECT_TRUE(agree);
            EXPECT_TRUE(mismatches.empty());
            std::vector<SReference> references;
            ASSERT_TRUE(link.FindReferences(point->raw, references));
            ASSERT_EQ(references.size(), 1u);
            EXPECT_EQ(references[0].page, global);
            EXPECT_EQ(references[0].name, "pt");

            // A set shows what the variable holds afterwards: a text the type
            // does not read leaves the old value.
            std::string result;
            ASSERT_TRUE(link.SetValue(members.page, 0, "9", result));
            EXPECT_EQ(result, "9");
            ASSERT_TRUE(link.SetValue(global, counter->slot, "x", result));
            EXPECT_EQ(result, std::to_string(counterAtStop));
            ASSERT_TRUE(link.SetValue(global, counter->slot, "1000", result));
            EXPECT_EQ(result, "1000");

            // Conditions: one that does not parse is marked, one that does is not.
            ASSERT_TRUE(link.SetBreakPointCondition(0, kBumpLine, "counter[]", 1));
            ASSERT_TRUE(link.GetBreakPoints(points));
            ASSERT_EQ(points.size(), 1u);
            EXPECT_EQ(points[0].displayText, "△ s.qasm(13)"_sj);
            ASSERT_TRUE(link.SetBreakPointCondition(0, kBumpLine, "counter", 2));
            ASSERT_TRUE(link.GetBreakPoints(points));
            ASSERT_EQ(points.size(), 1u);
            EXPECT_EQ(points[0].displayText, "◎ s.qasm(13)"_sj);
            EXPECT_EQ(points[0].conditionKind, 2);
            EXPECT_EQ(points[0].condition, "counter");
            EXPECT_EQ(points[0].conditionState, dpanalysis::conditionstate::kSet);

            // One that parses but names nothing bump knows: set until the engine
            // tries it; the loop runs past it, and the mark then says it cannot
            // be evaluated. The loop stops at the next breakpoint, after the call.
            ASSERT_TRUE(link.SetBreakPointCondition(0, kBumpLine, "nosuch == 1", 1));
            ASSERT_TRUE(link.AddBreakPoint(0, kAfterCallLine));
            ASSERT_TRUE(link.GetBreakPoints(points));
            ASSERT_EQ(points.size(), 2u);
            EXPECT_EQ(points[0].displayText, "◎ s.qasm(13)"_sj) << "not tried yet";
            for (int pass = 0; pass < 2; ++pass) {
                ASSERT_TRUE(link.SendCommand(dpanalysis::command::kContinue, position, running));
                ASSERT_TRUE(WaitForHalt(link));
                ASSERT_TRUE(link.GetPosition(position));
                EXPECT_EQ(position.line, kAfterCallLine);
            }
            ASSERT_TRUE(link.GetPage(global, -1, globals));
            counterPastCondition = std::stoi(Named(globals.slots, "counter")->text);
            ASSERT_TRUE(link.GetBreakPoints(points));
            ASSERT_EQ(points.size(), 2u);
            EXPECT_EQ(points[0].displayText, "△ s.qasm(13)"_sj);
            EXPECT_EQ(points[0].conditionState, dpanalysis::conditionstate::kCannotEvaluate);
            EXPECT_EQ(points[0].condition, "nosuch == 1");
            EXPECT_EQ(points[1].displayText, "○ s.qasm(36)"_sj);

            // Switched off, it lets bump run: the loop stops at the next one, after the call.
            ASSERT_TRUE(link.SetBreakPointEnabled(0, kBumpLine, false));
            ASSERT_TRUE(link.GetBreakPoints(points));
            ASSERT_EQ(points.size(), 2u);
            EXPECT_FALSE(points[0].enabled);
            EXPECT_EQ(points[0].displayText, "× s.qasm(13)"_sj);
            ASSERT_TRUE(link.SendCommand(dpanalysis::command::kContinue, position, running));
            ASSERT_TRUE(WaitForHalt(link));
            ASSERT_TRUE(link.GetPosition(position));
            EXPECT_EQ(position.line, kAfterCallLine);
            ASSERT_TRUE(link.GetPage(global, -1, globals));
            counterAfterSwitchOff = std::stoi(Named(globals.slots, "counter")->text);
            ASSERT_TRUE(link.RemoveBreakPoint(0, kAfterCallLine));

            ASSERT_TRUE(link.RemoveBreakPoint(0, kBumpLine));
            ASSERT_TRUE(link.GetBreakPoints(points));
            EXPECT_TRUE(points.empty());
            EXPECT_FALSE(link.RemoveBreakPoint(0, kBumpLine));

            // The loop ends once done is set; the game's end closes the tool.
            ASSERT_TRUE(link.SetValue(global, done->slot, "true", result));
            EXPECT_EQ(result, "true");
            ASSERT_TRUE(link.SendCommand(dpanalysis::command::kContinue, position, running));
            while (link.WaitAndPoll(1000)) {
            }
            EXPECT_TRUE(link.HasEnded());
        },
        true);
    EXPECT_TRUE(programEnded_);
    EXPECT_GE(counterAtStop, 1);
    EXPECT_EQ(counterPastCondition, 1002) << "bump ran twice, once past the condition it cannot evaluate";
    EXPECT_EQ(counterAfterSwitchOff, 1003) << "bump ran once past the switched-off breakpoint";
}

// A condition given while the game runs holds from the moment the engine has
// the breakpoint, round after round, through the window's link: a new
// breakpoint with a false condition, with one that does not parse or one that
// cannot be evaluated there, and an existing one (which stops the loop) given
// a false condition never hold the loop, which passes the line every few
// instructions; the engine holds each with its condition as given.
TEST_F(DebugToolsSession, AConditionGivenWhileTheGameRunsHoldsFromTheStart)
{
    struct SCase {
        const char* name;
        bool existing;
        const char* condition;
        int state;
    };
    const SCase cases[] = {
        {"a new breakpoint, false", false, "counter < 0", dpanalysis::conditionstate::kSet},
        {"a new breakpoint, does not parse", false, "counter[]", dpanalysis::conditionstate::kDoesNotParse},
        {"a new breakpoint, cannot be evaluated there", false, "nosuch == 1",
         dpanalysis::conditionstate::kCannotEvaluate},
        {"an existing breakpoint given a false condition", true, "counter < 0",
         dpanalysis::conditionstate::kSet},
    };
    constexpr int kRounds = 25;
    CDebuggerLink link(folder_);
    Converse([&] { ASSERT_TRUE(link.Connect(hub_.GetPath())); }, false);
    Converse(
        [&] {
            ASSERT_TRUE(link.LoadProgram());
            for (int round = 0; round < kRounds; ++round) {
                for (const SCase& c : cases) {
                    SCOPED_TRACE(std::string(c.name) + ", round " + std::to_string(round));
                    SPosition position;
                    bool running = false;
                    if (c.existing) {
                        ASSERT_TRUE(link.AddBreakPoint(0, kBumpLine));
                        ASSERT_TRUE(WaitForHalt(link));
                        ASSERT_TRUE(link.GetPosition(position));
                        ASSERT_EQ(position.line, kBumpLine);
                    }
                    ASSERT_TRUE(link.SetBreakPointCondition(0, kBumpLine, c.condition,
                                                            dpanalysis::conditionkind::kWhenTrue));
                    if (c.existing) {
                        ASSERT_TRUE(link.SendCommand(dpanalysis::command::kContinue, position, running));
                    }
                    ASSERT_TRUE(RunsOn(link)) << "held at the breakpoint";
                    std::vector<SBreakPoint> points;
                    ASSERT_TRUE(link.GetBreakPoints(points));
                    ASSERT_EQ(points.size(), 1u);
                    EXPECT_EQ(points[0].condition, c.condition);
                    EXPECT_EQ(points[0].conditionState, c.state);
                    ASSERT_TRUE(link.RemoveBreakPoint(0, kBumpLine));
                }
            }
            // A line with no code at or before it takes no breakpoint, and the
            // breakpoint file keeps no condition for it.
            EXPECT_FALSE(
                link.SetBreakPointCondition(0, 98, "counter < 0", dpanalysis::conditionkind::kWhenTrue));
            dpanalysis::CBreakPointFile file(folder_);
            file.Load();
            EXPECT_TRUE(file.GetPoints().empty());

            // The loop ends once done is set; the game's end closes the tool.
            // It is set while the game is held: set while it runs, the game
            // may end before the value is read back.
            SPosition position;
            bool running = false;
            ASSERT_TRUE(link.SendCommand(dpanalysis::command::kPause, position, running));
            ASSERT_TRUE(WaitForHalt(link));
            std::string result;
            ASSERT_TRUE(SetGlobal(link, "done", "true", result));
            EXPECT_EQ(result, "true");
            ASSERT_TRUE(link.SendCommand(dpanalysis::command::kContinue, position, running));
            while (link.WaitAndPoll(1000)) {
            }
        },
        true);
    EXPECT_TRUE(programEnded_);
}

// The terminal debugger does the same through its commands; a "pause" typed
// while it waits for a stop reaches the running game.
TEST_F(DebugToolsSession, TheTerminalDebuggerPausesStepsShowsAndChanges)
{
    std::ostringstream out;
    dpclient::CDebuggerSession session(out, folder_);
    session.SetPollInterval(2);
    bool pauseTyped = false;
    session.SetInterrupt([&](int milliseconds) {
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
        const bool pause = pauseTyped;
        pauseTyped = false;
        return pause;
    });
    // Started without the game folder, as the README starts it, dpclient lists
    // the conditions the engine holds: here one the window set.
    {
        dpanalysis::CBreakPointFile file(folder_);
        file.SetCondition("s.qasm", kBumpLine, "counter < 0", dpanalysis::conditionkind::kWhenTrue);
        ASSERT_TRUE(file.Save());
        std::ostringstream bareOut;
        dpclient::CDebuggerSession bare(bareOut);
        Converse(
            [&] {
                ASSERT_TRUE(bare.Connect(hub_.GetPath()));
                bare.Execute("breakpoints");
                bare.Execute("delete s.qasm 13");
                bare.Execute("close");
            },
            false);
        EXPECT_EQ(bareOut.str(), "\xE2\x97\x8E s.qasm(13) if counter < 0\nbreakpoint at s.qasm:13 removed\n");
    }
    Converse([&] { ASSERT_TRUE(session.Connect(hub_.GetPath())); }, false);
    std::vector<std::string> said;
    const auto run = [&](const std::string& command) {
        out.str("");
        session.Execute(command);
        said.push_back(out.str());
        return out.str();
    };
    Converse(
        [&] {
            pauseTyped = true;
            EXPECT_EQ(run("continue").rfind("stopped at s.qasm:", 0), 0u) << said.back();
            EXPECT_EQ(run("files"), "0 s.qasm\n");
            EXPECT_EQ(run("break s.qasm 13"), "breakpoint at s.qasm:13\n");
            EXPECT_EQ(run("break s.qasm 99"), "no code at or before s.qasm:99\n");
            EXPECT_EQ(run("continue"), "stopped at s.qasm:13\n  13      VariableInc\n");
            const std::string stack = run("stack");
            EXPECT_EQ(stack.rfind("*#0 bump at s.qasm:13\n #1 main at s.qasm:", 0), 0u) << stack;
            EXPECT_EQ(run("locals"), "step = 5 (int)\n");
            const std::string point = run("print pt");
            EXPECT_EQ(point.rfind("pt = <", 0), 0u) << point;
            EXPECT_NE(point.find(">\n  x = 4 (int)\n  y = 0.00000 (float)\n"), std::string::npos) << point;
            EXPECT_EQ(run("print numbers[2]"), "numbers[2] = 30\n");
            EXPECT_EQ(run("set pt.x 12"), "pt.x = 12\n");
            EXPECT_EQ(run("print pt.x"), "pt.x = 12\n");
            const std::string counter = run("print counter");
            EXPECT_EQ(run("set counter none"), counter) << "a text an int does not read changes nothing";
            EXPECT_EQ(run("frame 1"), "#1 main\n");
            EXPECT_EQ(run("locals"), "");
            EXPECT_EQ(run("step out").rfind("stopped at s.qasm:3", 0), 0u) << said.back();
            // The engine's marks, in UTF-8.
            EXPECT_EQ(run("breakpoints"), "\xE2\x97\x8B s.qasm(13)\n");
            EXPECT_EQ(run("watch s.qasm 13 counter"), "breakpoint at s.qasm:13 when counter changes\n");
            EXPECT_EQ(run("breakpoints"), "\xE2\x97\x8E s.qasm(13) when counter changes\n");
            // A condition bump cannot evaluate: the game runs past it, and the
            // engine's mark says why.
            EXPECT_EQ(run("break s.qasm 13 nosuch == 1"), "breakpoint at s.qasm:13 if nosuch == 1\n");
            EXPECT_EQ(run("break s.qasm 36"), "breakpoint at s.qasm:36\n");
            EXPECT_EQ(run("continue").rfind("stopped at s.qasm:36", 0), 0u) << said.back();
            EXPECT_EQ(run("continue").rfind("stopped at s.qasm:36", 0), 0u) << said.back();
            EXPECT_EQ(
                run("breakpoints"),
                "\xE2\x96\xB3 s.qasm(13) if nosuch == 1 (cannot be evaluated)\n\xE2\x97\x8B s.qasm(36)\n");
            EXPECT_EQ(run("delete s.qasm 36"), "breakpoint at s.qasm:36 removed\n");
            EXPECT_EQ(run("break s.qasm 13 counter[]"), "breakpoint at s.qasm:13 if counter[]\n");
            EXPECT_EQ(run("breakpoints"), "\xE2\x96\xB3 s.qasm(13) if counter[] (does not parse)\n");
            EXPECT_EQ(run("disable s.qasm 13"), "breakpoint at s.qasm:13 off\n");
            EXPECT_EQ(run("breakpoints"), "\xC3\x97 s.qasm(13) if counter[] (does not parse)\n");
            EXPECT_EQ(run("delete s.qasm 13"), "breakpoint at s.qasm:13 removed\n");
            EXPECT_EQ(run("breakpoints"), "no breakpoints\n");
            EXPECT_EQ(run("delete s.qasm 13"), "no breakpoint at s.qasm:13\n");
            const std::string check = run("refcheck");
            EXPECT_EQ(check, "every reference count agrees\n");
            EXPECT_EQ(run("set done true"), "done = true\n");
            EXPECT_EQ(run("continue"), "the engine closed the link\n");
        },
        true);
    EXPECT_FALSE(session.IsOpen());
    EXPECT_TRUE(programEnded_);
}

// The window's requests travel over its link on GLib's main loop, each waited
// for by turning the loop: a breakpoint stops the loop, its frame is read and a
// value set, and the engine's close at the program's end reaches the window
// between requests.
TEST_F(DebugToolsSession, TheWindowsRequestsWaitOnItsMainLoop)
{
    GMainContext* context = g_main_context_new();
    bool linked = false;
    bool ended = false;
    std::vector<SVariable> locals;
    std::string result;
    {
        dptools::CToolLink toolLink;
        toolLink.SetEnded([&] { ended = true; });
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        const auto turn = [&] {
            g_main_context_iteration(context, FALSE);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        };
        // The machine pumps the link only once a tool is linked: the hello first.
        Converse(
            [&] {
                ASSERT_TRUE(toolLink.Open(
                    hub_.GetPath(), dpanalysis::message::kHello, dpanalysis::message::kClose,
                    [&](bool ok, const std::vector<platform::DebugFrame>&) { linked = ok; }, context));
                while (!linked && toolLink.IsOpen() && std::chrono::steady_clock::now() < deadline) {
                    turn();
                }
            },
            false);
        ASSERT_TRUE(linked);
        Converse(
            [&] {
                CDebuggerLink link(folder_);
                link.Attach(dpanalysistool::WaitingTransport(toolLink, context));
                ASSERT_TRUE(link.AddBreakPoint(0, kBumpLine));
                ASSERT_TRUE(WaitForHalt(link));
                SPosition position;
                ASSERT_TRUE(link.GetPosition(position));
                EXPECT_EQ(position.line, kBumpLine);
                ASSERT_TRUE(link.GetFrameVariables(-1, locals));
                ASSERT_TRUE(link.RemoveBreakPoint(0, kBumpLine));
                ASSERT_TRUE(SetGlobal(link, "done", "1", result));
                bool running = false;
                ASSERT_TRUE(link.SendCommand(dpanalysis::command::kContinue, position, running));
                // Between requests the loop takes the engine's close.
                while (!ended && std::chrono::steady_clock::now() < deadline) {
                    turn();
                }
                EXPECT_FALSE(toolLink.IsOpen());
            },
            true);
    }
    g_main_context_unref(context);
    EXPECT_TRUE(ended) << "the engine's close reached the window";
    EXPECT_TRUE(programEnded_);
    ASSERT_EQ(locals.size(), 1u);
    EXPECT_EQ(locals[0].text, "5");
    EXPECT_EQ(result, "true");
}

// A debugger tool that cannot be started is reported, and one the developer
// starts by hand on the socket is still taken and answered.
TEST_F(DebugToolsSession, AToolThatFailsToStartLeavesTheLinkToOneStartedByHand)
{
    struct SCase {
        const char* name;
        bool programPresent;
    };
    for (const SCase& c : {SCase{"no program", false}, SCase{"program does not start", true}}) {
        SCOPED_TRACE(c.name);
        plugin_->Stop();
        hub_.Pump();
        if (c.programPresent) {
            ASSERT_TRUE(filesystem::WriteFileFromMemory(folder_ + "\\DP\\DPAnalysis", "#", 1));
        }
        dpanalysis::CDPAnalysis::SLinks links = Links();
        links.startProgram = [](const std::vector<std::string>&) -> std::uint32_t { return 0; };
        links.wait = [](int) {};
        plugin_.Reset(new dpanalysis::CDPAnalysis(1, 2, links));
        ASSERT_TRUE(plugin_->Initialize());
        EXPECT_FALSE(plugin_->Start());
        EXPECT_FALSE(plugin_->IsRunning());

        CDebuggerLink link;
        bool running = false;
        bool answered = false;
        bool linked = false;
        Converse(
            [&] {
                ASSERT_TRUE(link.Connect(hub_.GetPath()));
                answered = link.QueryRunning(running);
                linked = plugin_->IsRunning();
                link.Close();
            },
            false);
        EXPECT_TRUE(linked);
        EXPECT_TRUE(answered);
        EXPECT_TRUE(running);
        EXPECT_FALSE(plugin_->IsRunning()) << "the tool's close is taken";
    }
}

// dpclient on a game the built engine runs, as a developer uses it: started
// on the running game, it places a breakpoint with a condition on the line the
// game passes every frame, and waits. The game runs on until the breakpoint
// placed where the game passes once, many frames later, holds it. Round after
// round, for a new breakpoint with a false condition, with one that does not
// parse or one that cannot be evaluated there, and an existing breakpoint (which
// holds the game) given a false condition.
TEST(DpclientInARunningGame, AConditionGivenWhileTheGameRunsHoldsFromTheStart)
{
    using debugtoolstest::EFakeTool;
    debugtoolstest::CDevelopmentGame game;
    ASSERT_TRUE(game.Make()) << game.Failure();
    // A tool the engine starts tells the link it started it with.
    ASSERT_TRUE(game.SetTools(
        {{EFakeTool::kAbsent}, {EFakeTool::kAbsent}, {EFakeTool::kAbsent}, {EFakeTool::kOutlive}}));
    ASSERT_TRUE(game.Start());
    ASSERT_TRUE(game.WaitForTools()) << game.Errors();
    const std::string socket = game.ToolSocket();
    const int everyFrame = game.Line(debugtoolstest::kEveryFrame);
    const int once = game.Line(debugtoolstest::kArmedFramesPassed);
    ASSERT_NE(everyFrame, 0);
    ASSERT_NE(once, 0);
    const std::string every = "game.qasm " + std::to_string(everyFrame);
    const std::string later = "game.qasm " + std::to_string(once);
    const auto placed = [](int line) { return "breakpoint at game.qasm:" + std::to_string(line); };
    const auto stopped = [&](int line) {
        return "stopped at game.qasm:" + std::to_string(line) + "\n  " + std::to_string(line) + "  " +
               game.LineText(line) + "\n";
    };
    const auto listed = [](const char* mark, int line) {
        return std::string(mark) + " game.qasm(" + std::to_string(line) + ")";
    };

    struct SCase {
        const char* name;
        bool existing;
        const char* condition;
        const char* mark;
        const char* state;
    };
    const SCase cases[] = {
        {"a new breakpoint, false", false, "counter < 0", "\xE2\x97\x8E", ""},
        {"a new breakpoint, does not parse", false, "counter[]", "\xE2\x96\xB3", " (does not parse)"},
        {"a new breakpoint, cannot be evaluated there", false, "nosuch == 1", "\xE2\x96\xB3",
         " (cannot be evaluated)"},
        {"an existing breakpoint given a false condition", true, "counter < 0", "\xE2\x97\x8E", ""},
    };
    constexpr int kRounds = 3;
    int session = 0;
    for (int round = 0; round < kRounds; ++round) {
        for (const SCase& c : cases) {
            SCOPED_TRACE(std::string(c.name) + ", round " + std::to_string(round));
            std::vector<std::string> commands;
            std::string expected;
            if (c.existing) {
                commands = {"break " + every, "wait"};
                expected = placed(everyFrame) + "\n" + stopped(everyFrame);
            }
            const std::string conditional =
                listed(c.mark, everyFrame) + " if " + c.condition + c.state + "\n";
            const std::string plain = listed("\xE2\x97\x8B", once) + "\n";
            commands.insert(commands.end(), {"break " + later, "break " + every + " " + c.condition,
                                             "set armed 1", c.existing ? "continue" : "wait", "breakpoints",
                                             "delete " + every, "delete " + later, "close"});
            expected += placed(once) + "\n" + placed(everyFrame) + " if " + c.condition + "\narmed = 1\n" +
                        stopped(once) + (c.existing ? conditional + plain : plain + conditional) +
                        placed(everyFrame) + " removed\n" + placed(once) + " removed\n";

            const std::string name = "dpclient-" + std::to_string(++session);
            const std::filesystem::path folder = game.Desktop().Folder();
            {
                std::ofstream script(folder / (name + ".txt"));
                for (const std::string& command : commands) {
                    script << command << "\n";
                }
            }
            testsupport::XProgram client;
            client.args = {(game.Binaries() / "bin" / "dpclient").string(), socket,
                           (folder / (name + ".txt")).string(), "--game", game.Folder().string()};
            client.output = folder / (name + "-output.txt");
            client.errors = folder / (name + "-errors.txt");
            const int tool = game.Desktop().Launch(client);
            ASSERT_NE(tool, 0);
            int exitCode = -1;
            const bool ended = game.Desktop().WaitExit(tool, exitCode);
            std::ifstream in(client.output);
            const std::string said{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
            ASSERT_TRUE(ended) << "dpclient did not end: " << said;
            EXPECT_EQ(exitCode, 0);
            EXPECT_EQ(said, expected);
        }
    }
    int exitCode = -1;
    ASSERT_TRUE(game.End(exitCode)) << "the game did not end: " << game.Errors();
    EXPECT_EQ(exitCode, debugtoolstest::kGameExitCode) << game.Errors();
    EXPECT_FALSE(debugtoolstest::HasSanitizerReport(game.Errors())) << game.Errors();
}

// The breakpoints' payload as the engine writes it, read back: with the
// conditions, without them (an engine that sends the records alone), and
// damaged.
TEST(DebuggerLinkBreakPoints, TheConditionsAreReadAsTheEngineHoldsThemAndDamageIsRefused)
{
    dpanalysis::CBreakPointList list;
    list.Add(0, "s.qasm", 12, 40, true, "nosuch == 1", dpanalysis::conditionkind::kWhenTrue).SetFailed(true);
    list.Add(0, "s.qasm", 20, 60, false, "counter[]", dpanalysis::conditionkind::kWhenTrue);
    list.Add(1, "t.qasm", 3, 80, true, "", dpanalysis::conditionkind::kNone);
    dpanalysis::Payload full;
    dpanalysis::BuildBreakPoints(list, full);
    const std::size_t records = 4 + 3 * 9;

    std::vector<SBreakPoint> points;
    bool withConditions = false;
    ASSERT_TRUE(ReadBreakPoints(full, points, withConditions));
    EXPECT_TRUE(withConditions);
    ASSERT_EQ(points.size(), 3u);
    EXPECT_EQ(points[0].condition, "nosuch == 1");
    EXPECT_EQ(points[0].conditionState, dpanalysis::conditionstate::kCannotEvaluate);
    EXPECT_FALSE(points[1].enabled);
    EXPECT_EQ(points[1].conditionState, dpanalysis::conditionstate::kDoesNotParse);
    EXPECT_EQ(points[2].file, 1);
    EXPECT_EQ(points[2].conditionState, dpanalysis::conditionstate::kNone);

    const dpanalysis::Payload recordsOnly(full.begin(), full.begin() + records);
    ASSERT_TRUE(ReadBreakPoints(recordsOnly, points, withConditions));
    EXPECT_FALSE(withConditions);
    EXPECT_EQ(points.size(), 3u);

    struct SDamage {
        const char* name;
        dpanalysis::Payload block;
    };
    dpanalysis::Payload badState = full;
    badState[records + 4 + 12] = 7;  // the first condition's state
    dpanalysis::Payload extra = full;
    extra.push_back(0);
    const SDamage damaged[] = {
        {"a record cut", dpanalysis::Payload(full.begin(), full.begin() + records - 1)},
        {"the conditions cut", dpanalysis::Payload(full.begin(), full.end() - 1)},
        {"a state that means nothing", badState},
        {"bytes after the conditions", extra},
        {"a count beyond the bytes", dpanalysis::Payload{100, 0, 0, 0}},
    };
    for (const SDamage& d : damaged) {
        SCOPED_TRACE(d.name);
        EXPECT_FALSE(ReadBreakPoints(d.block, points, withConditions));
        EXPECT_TRUE(points.empty());
        EXPECT_FALSE(withConditions);
    }
}

}  // namespace
}  // namespace dpdebugger
