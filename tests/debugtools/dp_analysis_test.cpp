// The script debugger plug-in as its tool sees it: a client on the private socket
// talking to a real machine running an assembled program.
#include "debugtools/dp_analysis.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <map>
#include <sstream>
#include <thread>

#include "base/file.h"
#include "base/file_image.h"
#include "data/debug_file_interface.h"
#include "debugtools/debug_file.h"
#include "debugtools/tool_client.h"
#include "debugtools/tool_messages.h"
#include "dpclient/debugger_session.h"
#include "platform/host_fs.h"
#include "support/vm_test_host.h"
#include "vm/engine_callbacks.h"
#include "vm/tessel_vm.h"
#include "vm/vm_debug.h"

#include "analysis_session_fixture.h"

namespace dpanalysis {
namespace {

// Lines are counted from 0.
constexpr char kAnalysedSource[] =
    ".global int counter\n"       // 0
    ".global float rate\n"        // 1
    ".global string name\n"       // 2
    ".global bool flag\n"         // 3
    ".callbacks\n"                // 4
    ".function void bump()\n"     // 5
    "    PushGlobalPageNumber\n"  // 6
    "    Push 0\n"                // 7
    "    VariableInc\n"           // 8
    "    Return\n"                // 9
    ".end\n"                      // 10
    ".function void main()\n"     // 11
    "    CallFunc bump\n"         // 12
    "    CallFunc bump\n"         // 13
    "    Return\n"                // 14
    ".end\n";                     // 15

constexpr int kBreakLine = 8;

using platform::DebugFrame;

class DPAnalysisTest : public debugtoolstest::AnalysisSessionTest {
protected:
    DPAnalysisTest() : AnalysisSessionTest(kAnalysedSource, "t.qasm", "veyra-dpa-") {}

    // Runs the tool's script on its own thread while this one pumps the link,
    // through the machine's own pumps when it runs the program.
    void Converse(const std::function<void(dptransport::CToolClient&)>& script, bool runMachine = false)
    {
        std::atomic<bool> done{false};
        std::thread tool([&] {
            script(client_);
            done = true;
        });
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        if (runMachine) {
            // The machine pumps on after the program's end until the window closes:
            // here once the tool is done and the program has ended.
            machineHost_.onPump = [&] {
                hub_.Pump();
                // As the engine does once its program has ended: the tools are told to close.
                if (stopAtEnd_ && programEnded_) {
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
        tool.join();
    }

    void ConnectTool()
    {
        ASSERT_TRUE(client_.Connect(hub_.GetPath()));
        Converse([](dptransport::CToolClient& client) { EXPECT_TRUE(client.Request(message::kHello)); });
        ASSERT_NE(plugin_->GetToolWindow(), 0u);
    }

    static bool WaitForHalt(dptransport::CToolClient& client)
    {
        for (int i = 0; i < 2000; ++i) {
            if (!client.Request(message::kRunningState)) {
                return false;
            }
            const DebugFrame* state = client.FindReply(message::kRunningState);
            if (state != nullptr && state->wParam == 0) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return false;
    }

    // Value texts of the global page's slots, by name.
    static std::map<std::string, std::string> Globals(dptransport::CToolClient& client, int globalPage)
    {
        std::map<std::string, std::string> values;
        if (!client.Request(message::kPageView, static_cast<std::uint32_t>(globalPage), -1)) {
            return values;
        }
        const DebugFrame* view = client.FindReply(message::kPageView);
        if (view == nullptr || view->mapping != kVariableMapping) {
            return values;
        }
        fileimage::CFileImageAnalyser in(view->block);
        std::int32_t kind = -1;
        std::int32_t slots = 0;
        in.ReadInt(kind);
        in.ReadInt(slots);
        for (std::int32_t i = 0; i < slots; ++i) {
            std::string type;
            std::string name;
            std::int32_t raw = 0;
            std::string text;
            char referencing = 0;
            std::int32_t count = 0;
            std::int32_t page = 0;
            std::int32_t slot = 0;
            if (!in.ReadString(type) || !in.ReadString(name) || !in.ReadInt(raw) || !in.ReadString(text) ||
                !in.ReadChar(referencing) || !in.ReadInt(count) || !in.ReadInt(page) || !in.ReadInt(slot)) {
                return {};
            }
            values[name] = text;
        }
        return values;
    }

    static std::vector<std::uint8_t> SetBlock(std::int32_t marker, int page, int slot,
                                              const std::string& text)
    {
        fileimage::CFileImageMaker image;
        image.WriteInt(marker);
        image.WriteInt(page);
        image.WriteInt(slot);
        image.WriteString(text);
        return image.bytes;
    }

    dptransport::CToolClient client_;
    bool stopAtEnd_ = false;
};

TEST_F(DPAnalysisTest, BreakpointStopsTheProgramAndTheToolReadsAndChangesGlobals)
{
    ConnectTool();
    const int globalPage = plugin_->GetModel()->GetPage()->GetGlobalPageNumber();
    std::vector<std::map<std::string, std::string>> stops;
    Converse([](dptransport::CToolClient& client) {
        ASSERT_TRUE(client.Request(message::kToggleBreakPoint, 0, kBreakLine));
    });
    Converse(
        [&](dptransport::CToolClient& client) {
            for (int stop = 0; stop < 2; ++stop) {
                ASSERT_TRUE(WaitForHalt(client));
                ASSERT_TRUE(client.Request(message::kFrames));
                const DebugFrame* frames = client.FindReply(message::kFrames);
                ASSERT_NE(frames, nullptr);
                EXPECT_EQ(frames->wParam, 0u);
                EXPECT_EQ(frames->lParam, kBreakLine);
                stops.push_back(Globals(client, globalPage));
                if (stop == 0) {
                    // A block whose first int32 is not 0 is ignored.
                    const auto ignored = SetBlock(1, globalPage, 0, "99");
                    EXPECT_TRUE(client.Request(message::kSetValue, 0, 0, kReceiveMapping, &ignored));
                    for (const auto& [slot, text] : std::vector<std::pair<int, std::string>>{
                             {0, "41"}, {1, "1.5"}, {2, "abc"}, {3, "2"}}) {
                        const auto block = SetBlock(0, globalPage, slot, text);
                        EXPECT_TRUE(client.Request(message::kSetValue, 0, 0, kReceiveMapping, &block));
                    }
                } else {
                    ASSERT_TRUE(client.Request(message::kToggleBreakPoint, 0, kBreakLine));
                }
                ASSERT_TRUE(client.Request(message::kCommand, command::kContinue));
                // After a command the position and then the running state follow.
                ASSERT_FALSE(client.GetReplies().empty());
                EXPECT_EQ(client.GetReplies().back().message, message::kRunningState);
            }
        },
        true);
    ASSERT_EQ(stops.size(), 2u);
    EXPECT_EQ(stops[0]["counter"], "0");
    EXPECT_EQ(stops[0]["flag"], "false");
    EXPECT_EQ(stops[1]["counter"], "42");
    EXPECT_EQ(stops[1]["rate"], "1.50000");
    // The string global holds no page until the program assigns one: nothing to change.
    EXPECT_EQ(stops[1]["name"], "");
    // "2" for a bool stores 1.
    EXPECT_EQ(stops[1]["flag"], "true");
}

TEST_F(DPAnalysisTest, PayloadsOfTheDataMessages)
{
    ConnectTool();
    const int globalPage = plugin_->GetModel()->GetPage()->GetGlobalPageNumber();
    Converse([](dptransport::CToolClient& client) {
        ASSERT_TRUE(client.Request(message::kToggleBreakPoint, 0, kBreakLine));
    });
    Converse(
        [&](dptransport::CToolClient& client) {
            ASSERT_TRUE(WaitForHalt(client));

            ASSERT_TRUE(client.Request(message::kBreakPoints));
            const DebugFrame* points = client.FindReply(message::kBreakPoints);
            ASSERT_NE(points, nullptr);
            EXPECT_EQ(points->mapping, kReplyMapping);
            // The record, then its condition: kind 0, no text, no condition.
            EXPECT_EQ(points->block, (std::vector<std::uint8_t>{1, 0, 0, 0, 0, 0, 0, 0, kBreakLine, 0, 0,
                                                                0, 1, 0, 0, 0, 0, 0, 0, 0,          0, 0}));

            ASSERT_TRUE(client.Request(message::kFrames));
            const DebugFrame* frames = client.FindReply(message::kFrames);
            ASSERT_NE(frames, nullptr);
            fileimage::CFileImageAnalyser in(frames->block);
            std::int32_t count = 0;
            ASSERT_TRUE(in.ReadInt(count));
            ASSERT_EQ(count, 2);
            std::vector<std::string> names;
            for (int i = 0; i < count; ++i) {
                std::int32_t page = 0;
                std::string name;
                std::string display;
                std::int32_t thisPage = 0;
                std::int32_t file = 0;
                std::int32_t line = 0;
                ASSERT_TRUE(in.ReadInt(page) && in.ReadString(name) && in.ReadString(display) &&
                            in.ReadInt(thisPage) && in.ReadInt(file) && in.ReadInt(line));
                EXPECT_EQ(display, name);
                EXPECT_EQ(thisPage, -1);
                names.push_back(name);
            }
            EXPECT_EQ(names, (std::vector<std::string>{"main", "bump"}));
            EXPECT_EQ(in.GetRemaining(), 0u);

            // bump has no variables and runs as no method: just the count.
            ASSERT_TRUE(client.Request(message::kFrameVariables, static_cast<std::uint32_t>(-1)));
            const DebugFrame* locals = client.FindReply(message::kFrameVariables);
            ASSERT_NE(locals, nullptr);
            EXPECT_EQ(locals->block, (std::vector<std::uint8_t>{0, 0, 0, 0}));

            ASSERT_TRUE(client.Request(message::kPageVariables, static_cast<std::uint32_t>(globalPage), 0));
            const DebugFrame* global = client.FindReply(message::kPageVariables);
            ASSERT_NE(global, nullptr);
            fileimage::CFileImageMaker expected;
            expected.WriteInt(0);
            expected.WriteInt(10);
            expected.WriteString("int");
            expected.WriteString("counter");
            expected.WriteInt(0);
            expected.WriteString("0");
            expected.WriteInt(0);
            expected.WriteInt(0);
            expected.WriteInt(globalPage);
            expected.WriteInt(0);
            EXPECT_EQ(global->block, expected.bytes);
            EXPECT_EQ(global->wParam, static_cast<std::uint32_t>(globalPage));

            // The current function page, shown as a page view: lParam -1.
            ASSERT_TRUE(client.Request(message::kPageView, static_cast<std::uint32_t>(-2), -1));
            const DebugFrame* view = client.FindReply(message::kPageView);
            ASSERT_NE(view, nullptr);
            EXPECT_EQ(view->lParam, -1);
            fileimage::CFileImageAnalyser viewIn(view->block);
            std::int32_t kind = -1;
            std::int32_t slots = -1;
            std::string description;
            ASSERT_TRUE(viewIn.ReadInt(kind) && viewIn.ReadInt(slots) && viewIn.ReadString(description));
            EXPECT_EQ(kind, 1);
            EXPECT_EQ(slots, 0);
            EXPECT_EQ(description, "bump()");

            ASSERT_TRUE(client.Request(message::kPageTable));
            const DebugFrame* table = client.FindReply(message::kPageTable);
            ASSERT_NE(table, nullptr);
            fileimage::CFileImageAnalyser tableIn(table->block);
            std::int32_t pages = 0;
            ASSERT_TRUE(tableIn.ReadInt(pages));
            EXPECT_GT(pages, globalPage);

            ASSERT_TRUE(client.Request(message::kReferenceCheck));
            const DebugFrame* check = client.FindReply(message::kReferenceCheck);
            ASSERT_NE(check, nullptr);
            EXPECT_EQ(check->wParam, 1u);
            EXPECT_EQ(check->block, (std::vector<std::uint8_t>{0, 0, 0, 0}));

            // The string global's page is referenced from the global page's slot 2.
            std::int32_t stringPage = -1;
            plugin_->GetModel()->ReadSlot(globalPage, 2, stringPage);
            ASSERT_TRUE(client.Request(message::kReferences, static_cast<std::uint32_t>(stringPage)));
            const DebugFrame* references = client.FindReply(message::kReferences);
            ASSERT_NE(references, nullptr);
            fileimage::CFileImageAnalyser refIn(references->block);
            std::int32_t found = 0;
            std::int32_t refKind = -1;
            std::int32_t refPage = -1;
            std::int32_t refSlot = -1;
            std::string refDescription;
            std::string refName;
            ASSERT_TRUE(refIn.ReadInt(found) && refIn.ReadInt(refKind) && refIn.ReadInt(refPage) &&
                        refIn.ReadInt(refSlot) && refIn.ReadString(refDescription) &&
                        refIn.ReadString(refName));
            EXPECT_EQ(found, 1);
            EXPECT_EQ(refPage, globalPage);
            EXPECT_EQ(refSlot, 2);
            EXPECT_EQ(refName, "name");

            // A variable reference of the source: its value line.
            int reference = -1;
            for (std::uint32_t i = 0; i < debugFile_.GetVarSourceCount(0); ++i) {
                IDebugFileVarSource* source = debugFile_.GetVarSource(0, i);
                if (source != nullptr && std::string(source->GetName()) == "counter" &&
                    source->GetKind() == 0) {
                    reference = static_cast<int>(i);
                }
            }
            ASSERT_NE(reference, -1);
            ASSERT_TRUE(client.Request(message::kValueLine, 0, reference));
            const DebugFrame* line = client.FindReply(message::kValueLine);
            ASSERT_NE(line, nullptr);
            const std::string valueLine(line->block.begin(), line->block.end());
            EXPECT_NE(valueLine.find(" int counter = 0"), std::string::npos) << valueLine;

            ASSERT_TRUE(client.Request(message::kProgramData));
            const DebugFrame* program = client.FindReply(message::kProgramData);
            ASSERT_NE(program, nullptr);
            fileimage::CFileImageAnalyser programIn(program->block);
            std::int32_t files = 0;
            std::string fileName;
            std::string text;
            ASSERT_TRUE(programIn.ReadInt(files) && programIn.ReadString(fileName) &&
                        programIn.ReadString(text));
            EXPECT_EQ(files, 1);
            EXPECT_EQ(fileName, "t.qasm");
            EXPECT_EQ(text, kAnalysedSource);

            ASSERT_TRUE(client.Request(message::kToggleBreakPoint, 0, kBreakLine));
            ASSERT_TRUE(client.Request(message::kCommand, command::kContinue));
        },
        true);
}

// Locating a source reference (0x90B) answers 0x911 for the page and slot the
// reference reads: page 0's image, the total data size, the frames, the total
// again, then the image of the page located, each image with its total.
TEST_F(DPAnalysisTest, LocatingAVariableSendsPageZeroTheFramesAndItsPage)
{
    ConnectTool();
    const int globalPage = plugin_->GetModel()->GetPage()->GetGlobalPageNumber();
    int reference = -1;
    for (std::uint32_t i = 0; i < debugFile_.GetVarSourceCount(0); ++i) {
        IDebugFileVarSource* source = debugFile_.GetVarSource(0, i);
        if (source != nullptr && std::string(source->GetName()) == "rate" && source->GetKind() == 0) {
            reference = static_cast<int>(i);
        }
    }
    ASSERT_NE(reference, -1);
    Converse([](dptransport::CToolClient& client) {
        ASSERT_TRUE(client.Request(message::kToggleBreakPoint, 0, kBreakLine));
    });
    Converse(
        [&](dptransport::CToolClient& client) {
            ASSERT_TRUE(WaitForHalt(client));
            ASSERT_TRUE(client.Request(message::kPageView, 0, -1));
            ASSERT_NE(client.FindReply(message::kPageView), nullptr);
            const std::vector<std::uint8_t> pageZero = client.FindReply(message::kPageView)->block;
            ASSERT_TRUE(client.Request(message::kPageView, static_cast<std::uint32_t>(globalPage), -1));
            ASSERT_NE(client.FindReply(message::kPageView), nullptr);
            const std::vector<std::uint8_t> located = client.FindReply(message::kPageView)->block;
            ASSERT_TRUE(client.Request(message::kFrames));
            ASSERT_NE(client.FindReply(message::kFrames), nullptr);
            const std::vector<std::uint8_t> frames = client.FindReply(message::kFrames)->block;
            ASSERT_GE(pageZero.size(), 4u);

            ASSERT_TRUE(client.Request(message::kLocateVariable, 0, reference));
            const DebugFrame* locate = client.FindReply(message::kLocate);
            ASSERT_NE(locate, nullptr);
            EXPECT_EQ(locate->mapping, kVariableMapping);
            EXPECT_EQ(locate->wParam, static_cast<std::uint32_t>(globalPage));
            EXPECT_EQ(locate->lParam, 1);
            std::vector<std::uint8_t> expected = pageZero;
            expected.insert(expected.end(), frames.begin(), frames.end());
            expected.insert(expected.end(), pageZero.end() - 4, pageZero.end());
            expected.insert(expected.end(), located.begin(), located.end());
            EXPECT_EQ(locate->block, expected);

            // A reference that is no variable of the program locates nothing.
            ASSERT_TRUE(client.Request(message::kLocateVariable, 0, 100000));
            EXPECT_EQ(client.FindReply(message::kLocate), nullptr);

            ASSERT_TRUE(client.Request(message::kToggleBreakPoint, 0, kBreakLine));
            ASSERT_TRUE(client.Request(message::kCommand, command::kContinue));
        },
        true);
    client_.Close();
}

// A peer that announces itself as the authoring environment is asked to open
// the source file a tool names (0x90A): the file name, zero-terminated, under
// "RynxOpenSourceFile" and the line in wParam. Without one, or for a file
// index past the last file, nothing is sent.
TEST_F(DPAnalysisTest, TheAuthoringEnvironmentIsAskedToOpenTheSourceFile)
{
    ConnectTool();
    Converse([](dptransport::CToolClient& client) {
        EXPECT_TRUE(client.Request(message::kOpenSource, 0, 7));
        EXPECT_TRUE(client.GetReplies().empty());
    });
    platform::DebugConnection authoring;
    ASSERT_TRUE(authoring.Connect(hub_.GetPath()));
    DebugFrame hello;
    hello.message = message::kAuthoringHello;
    ASSERT_TRUE(authoring.Send(hello));
    std::atomic<bool> announced{false};
    std::vector<DebugFrame> received;
    std::thread peer([&] {
        DebugFrame frame;
        std::string reason;
        while (authoring.Receive(frame, reason, 10000) == platform::DebugConnection::ReceiveResult::Frame) {
            if (frame.message == dptransport::kAcknowledge) {
                announced = true;
                continue;
            }
            received.push_back(frame);
            DebugFrame acknowledge;
            acknowledge.message = dptransport::kAcknowledge;
            acknowledge.wParam = frame.message;
            authoring.Send(acknowledge);
            if (frame.message == message::kAuthoringOpenSource) {
                return;
            }
        }
    });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!announced && std::chrono::steady_clock::now() < deadline) {
        hub_.Wait(10);
        hub_.Pump();
    }
    ASSERT_TRUE(announced);
    Converse([](dptransport::CToolClient& client) {
        EXPECT_TRUE(client.Request(message::kOpenSource, 1, 3));
        EXPECT_TRUE(client.Request(message::kOpenSource, 0, 7));
    });
    peer.join();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].message, 0x401u);
    EXPECT_EQ(received[0].wParam, 7u);
    EXPECT_EQ(received[0].lParam, 0);
    EXPECT_EQ(received[0].mapping, "RynxOpenSourceFile");
    EXPECT_EQ(received[0].block, (std::vector<std::uint8_t>{'t', '.', 'q', 'a', 's', 'm', 0}));
    authoring.Close();
    client_.Close();
}

TEST_F(DPAnalysisTest, ABadFrameIsRefusedAndTheLinkGoesOn)
{
    ConnectTool();
    auto frame = [](std::vector<std::uint8_t> body) {
        std::vector<std::uint8_t> bytes(4);
        const auto size = static_cast<std::uint32_t>(body.size());
        std::memcpy(bytes.data(), &size, 4);
        bytes.insert(bytes.end(), body.begin(), body.end());
        return bytes;
    };
    struct SCase {
        std::vector<std::uint8_t> bytes;
        const char* reason;
    };
    const SCase cases[] = {
        {frame({1, 2, 3, 4}), "truncated header"},
        // 0x904, no name, n = -1.
        {frame({4, 9, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}),
         "negative block size"},
        {frame({4, 9, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 8, 0, 0, 0, 1}), "block runs past the frame"},
        // A message of no tool's range (the engine's own shut-down lies up there).
        {frame({0x23, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}), "unknown message"},
    };
    Converse([&](dptransport::CToolClient& client) {
        for (const SCase& c : cases) {
            EXPECT_FALSE(client.RequestBytes(c.bytes, 0));
            EXPECT_EQ(client.GetRefusal(), c.reason);
        }
        EXPECT_TRUE(client.Request(message::kRunningState));
        const DebugFrame* state = client.FindReply(message::kRunningState);
        ASSERT_NE(state, nullptr);
        EXPECT_EQ(state->wParam, 1u);
    });
    // A frame too large to follow closes that connection; the tool counts as closed.
    Converse([&](dptransport::CToolClient& client) {
        EXPECT_FALSE(client.RequestBytes({0xFF, 0xFF, 0xFF, 0x7F}, 0));
        EXPECT_EQ(client.GetRefusal(), "frame too large");
    });
    for (int i = 0; i < 10 && plugin_->GetToolWindow() != 0; ++i) {
        hub_.Pump();
    }
    EXPECT_EQ(plugin_->GetToolWindow(), 0u);
    EXPECT_FALSE(plugin_->IsRunning());
}

TEST_F(DPAnalysisTest, TheToolsCloseLetsAHaltedGameContinue)
{
    ConnectTool();
    const int globalPage = plugin_->GetModel()->GetPage()->GetGlobalPageNumber();
    Converse([](dptransport::CToolClient& client) {
        ASSERT_TRUE(client.Request(message::kCommand, command::kPause));
    });
    Converse(
        [&](dptransport::CToolClient& client) {
            ASSERT_TRUE(WaitForHalt(client));
            // Command 2 after a pause does not step: the machine stays where it is.
            ASSERT_TRUE(client.Request(message::kCommand, command::kInstructionStep));
            EXPECT_EQ(client.FindReply(message::kRunningState)->wParam, 0u);
            EXPECT_TRUE(client.Request(message::kClose));
        },
        true);
    EXPECT_EQ(plugin_->GetToolWindow(), 0u);
    // The machine ran on to the program's end.
    std::int32_t counter = -1;
    ASSERT_TRUE(plugin_->GetModel()->ReadSlot(globalPage, 0, counter));
    EXPECT_EQ(counter, 2);
}

// A tool that goes away while the game is held at a breakpoint, without a word
// (its process ended), lets the game run on: the breakpoint, hit again on the
// next call, does not hold it with nobody left to let it go. A tool that links
// again stops at the breakpoint once more.
TEST_F(DPAnalysisTest, AClosedLinkLetsAGameHeldAtABreakpointRunOn)
{
    ConnectTool();
    const int globalPage = plugin_->GetModel()->GetPage()->GetGlobalPageNumber();
    Converse([](dptransport::CToolClient& client) {
        ASSERT_TRUE(client.Request(message::kToggleBreakPoint, 0, kBreakLine));
    });
    Converse(
        [&](dptransport::CToolClient& client) {
            ASSERT_TRUE(WaitForHalt(client));
            client.Close();
        },
        true);
    EXPECT_EQ(plugin_->GetToolWindow(), 0u);
    std::int32_t counter = -1;
    ASSERT_TRUE(plugin_->GetModel()->ReadSlot(globalPage, 0, counter));
    EXPECT_EQ(counter, 2);
}

TEST_F(DPAnalysisTest, ALinkClosedDuringAStepLetsTheGameRunToItsEnd)
{
    ConnectTool();
    const int globalPage = plugin_->GetModel()->GetPage()->GetGlobalPageNumber();
    Converse([](dptransport::CToolClient& client) {
        ASSERT_TRUE(client.Request(message::kToggleBreakPoint, 0, kBreakLine));
    });
    Converse(
        [&](dptransport::CToolClient& client) {
            ASSERT_TRUE(WaitForHalt(client));
            ASSERT_TRUE(client.Request(message::kCommand, command::kStep));
            ASSERT_TRUE(WaitForHalt(client));
            ASSERT_TRUE(client.Request(message::kCommand, command::kStepOut));
            client.Close();
        },
        true);
    EXPECT_EQ(plugin_->GetController()->GetRunMode(), runmode::kRun);
    std::int32_t counter = -1;
    ASSERT_TRUE(plugin_->GetModel()->ReadSlot(globalPage, 0, counter));
    EXPECT_EQ(counter, 2);
}

// The tool is waited for in five rounds of a second on the plug-in's clock: a
// tool that never says hello is waited for all five and is not linked, one whose
// hello comes within them is linked and the wait ends at once. A started tool is
// a successful start either way: a later hello still links it. The tool is started by
// the absolute path of its program under the base folder, with the socket path.
TEST_F(DPAnalysisTest, TheToolIsWaitedForFiveRoundsOfASecond)
{
    ASSERT_TRUE(filesystem::WriteFileFromMemory(folder_ + "\\DP\\DPAnalysis", "#", 1));
    struct SCase {
        const char* name;
        int helloRound;  // 0: never
        bool linked;
        int waitedMs;
    };
    for (const SCase& c : {SCase{"never", 0, false, 5000}, SCase{"first round", 1, true, 1000},
                           SCase{"late", 4, true, 4000}, SCase{"last round", 5, true, 5000}}) {
        SCOPED_TRACE(c.name);
        plugin_->Stop();
        client_.Close();
        hub_.Pump();
        std::vector<std::string> started;
        int rounds = 0;
        int waited = 0;
        CDPAnalysis::SLinks links;
        links.lookup = [this](const common::InterfaceId& id) -> void* {
            return id == IID_IDebugFile ? static_cast<IDebugFile*>(&debugFile_) : nullptr;
        };
        links.machine = [this]() -> IVM* { return vm_; };
        links.hub = &hub_;
        links.startProgram = [&](const std::vector<std::string>& args) -> std::uint32_t {
            started = args;
            return 4321;
        };
        // Time passes only here; the tool's hello arrives during the round it is due.
        links.wait = [&](int milliseconds) {
            waited += milliseconds;
            if (++rounds != c.helloRound) {
                return;
            }
            ASSERT_TRUE(client_.Connect(hub_.GetPath()));
            std::thread tool([&] { EXPECT_TRUE(client_.Request(message::kHello)); });
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (plugin_->GetToolWindow() == 0 && std::chrono::steady_clock::now() < deadline) {
                hub_.Wait(10);
                hub_.Pump();
            }
            tool.join();
        };
        plugin_.Reset(new CDPAnalysis(1, 2, links));
        ASSERT_TRUE(plugin_->Initialize());
        EXPECT_TRUE(plugin_->Start()) << "the tool process started";
        EXPECT_EQ(waited, c.waitedMs);
        EXPECT_EQ(rounds * kToolSearchRoundMs, c.waitedMs);
        EXPECT_EQ(started,
                  (std::vector<std::string>{(host_ / "DP" / "DPAnalysis").string(), hub_.GetPath()}));
        EXPECT_EQ(plugin_->IsRunning(), c.linked);
    }
}

// A machine held by the debugger keeps pumping the window and the tools' link,
// but sleeps between its pumps: a second of holding takes little processor
// time, and a continue still lets it go at once.
TEST_F(DPAnalysisTest, AHeldMachineSleepsBetweenItsPumps)
{
    ConnectTool();
    const int globalPage = plugin_->GetModel()->GetPage()->GetGlobalPageNumber();
    Converse([](dptransport::CToolClient& client) {
        ASSERT_TRUE(client.Request(message::kCommand, command::kPause));
    });
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::seconds(30);
    Clock::time_point holdStart{};
    std::clock_t cpuStart = 0;
    double cpuMs = -1;
    int pumps = 0;
    int heldPumps = -1;
    bool continued = false;
    // Pumps after the continue's own that still find the program running: a
    // machine that went on holding would pump every few milliseconds until the
    // deadline.
    int pumpsStillHeld = 0;
    machineHost_.onPump = [&] {
        hub_.Pump();
        if (continued && vm_->IsExecuting()) {
            ++pumpsStillHeld;
        }
        if (!continued) {
            if (pumps++ == 0) {
                holdStart = Clock::now();
                cpuStart = std::clock();
            } else if (Clock::now() - holdStart >= std::chrono::seconds(1)) {
                cpuMs = 1000.0 * static_cast<double>(std::clock() - cpuStart) / CLOCKS_PER_SEC;
                heldPumps = pumps;
                EXPECT_FALSE(plugin_->GetController()->GetContext().debug->IsRunning());
                plugin_->GetController()->Command(command::kContinue);
                continued = true;
            }
        }
        if ((continued && !vm_->IsExecuting()) || Clock::now() > deadline) {
            machineHost_.answerWhenDone = false;
        }
    };
    vm_->Run();
    machineHost_.onPump = nullptr;
    ASSERT_TRUE(continued);
    EXPECT_EQ(pumpsStillHeld, 0) << "the program ran on after the continue";
    // Spinning, the machine pumps hundreds of thousands of times a second and
    // takes the core it runs on.
    EXPECT_LT(heldPumps, 600);
    EXPECT_LT(cpuMs, 250.0);
    std::int32_t counter = -1;
    ASSERT_TRUE(plugin_->GetModel()->ReadSlot(globalPage, 0, counter));
    EXPECT_EQ(counter, 2);
    client_.Close();
}

TEST_F(DPAnalysisTest, TheCommandLineToolStopsPrintsAndRunsTheProgramToItsEnd)
{
    std::ostringstream out;
    dpclient::CDebuggerSession session(out, folder_);
    session.SetPollInterval(2);
    Converse([&](dptransport::CToolClient&) {
        ASSERT_TRUE(session.Connect(hub_.GetPath()));
        // The condition travels in the breakpoint file; line numbers count from 1.
        session.Execute("break t.qasm 9 counter == 1");
    });
    stopAtEnd_ = true;
    Converse(
        [&](dptransport::CToolClient&) {
            session.Execute("wait");
            session.Execute("print counter");
            session.Execute("set counter 10");
            session.Execute("print counter");
            session.Execute("print flag");
            session.Execute("continue");
        },
        true);
    EXPECT_FALSE(session.IsOpen());
    EXPECT_EQ(out.str(),
              "breakpoint at t.qasm:9 if counter == 1\n"
              "stopped at t.qasm:9\n"
              "  9      VariableInc\n"
              "counter = 1\n"
              "counter = 10\n"
              "counter = 10\n"
              "flag = false\n"
              "the engine closed the link\n");
}

// The first stop of a session that has asked nothing before it names its file
// and line: the file names it fetches then do not take the place of the stop's.
TEST_F(DPAnalysisTest, TheCommandLineToolsFirstStopNamesItsPlace)
{
    std::ostringstream out;
    dpclient::CDebuggerSession session(out, folder_);
    session.SetPollInterval(2);
    Converse([&](dptransport::CToolClient&) {
        ASSERT_TRUE(session.Connect(hub_.GetPath()));
        session.Execute("pause");
    });
    // The machine has not run yet: it stands in main (lines 12 to 14).
    const std::string said = out.str().substr(0, out.str().find('\n') + 1);
    EXPECT_TRUE(said == "stopped at t.qasm:12\n" || said == "stopped at t.qasm:13\n" ||
                said == "stopped at t.qasm:14\n")
        << said;
}

// The page list reaches the terminal in UTF-8, whatever the engine's own text.
TEST_F(DPAnalysisTest, TheCommandLineToolPrintsPageNamesInUtf8)
{
    std::ostringstream out;
    dpclient::CDebuggerSession session(out, folder_);
    session.SetPollInterval(2);
    Converse([&](dptransport::CToolClient&) {
        ASSERT_TRUE(session.Connect(hub_.GetPath()));
        session.Execute("pages");
        session.Execute("close");
    });
    const int globalPage = plugin_->GetModel()->GetPage()->GetGlobalPageNumber();
    // The global page's description.
    const std::string global =
        "\xE3\x82\xB0\xE3\x83\xAD\xE3\x83\xBC\xE3\x83\x90\xE3\x83\xAB"
        "\xE3\x83\x9A\xE3\x83\xBC\xE3\x82\xB8";
    EXPECT_NE(out.str().find(std::to_string(globalPage) + " " + global + " ref "), std::string::npos)
        << out.str();
}

}  // namespace
}  // namespace dpanalysis
