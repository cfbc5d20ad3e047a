// The debug tools' link on GLib's main loop against the engine's real hub: the
// tool's requests and their answers, and the engine's own messages, which a
// tool must acknowledge whenever they come (an idle tool once held up a game's
// exit or reload for the hub's whole wait).
#include "dptools/common/tool_link.h"

#include <glib.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "debugtools/tool_hub.h"

namespace dptools {
namespace {

using Clock = std::chrono::steady_clock;
constexpr std::uint32_t kHello = 0x600;
constexpr std::uint32_t kClose = 0x601;
constexpr std::uint32_t kChannels = 0x602;
constexpr std::uint32_t kClear = 0x603;
constexpr char kMapping[] = "RynxVMLogViewer";
// Only a guard against a hang; no verdict depends on it.
constexpr auto kCeiling = std::chrono::seconds(60);

struct SEngineMessage {
    std::uint64_t tool = 0;
    std::uint32_t message = 0;
    std::int32_t lParam = 0;
};

class DptoolsToolLinkTest : public testing::Test {
protected:
    void SetUp() override
    {
        folder_ = std::filesystem::temp_directory_path() /
                  ("veyra-dptools-" + std::to_string(std::random_device{}()));
        std::filesystem::create_directories(folder_);
        ASSERT_EQ(chmod(folder_.c_str(), 0700), 0);
        ASSERT_TRUE(hub_.Open(folder_.string()));
        hub_.SetReceiver(
            [this](std::uint64_t tool, std::uint32_t message, std::uint32_t, std::int32_t lParam) {
                {
                    std::lock_guard guard(lock_);
                    received_.push_back({tool, message, lParam});
                }
                if (onMessage_) {
                    onMessage_(tool, message, lParam);
                }
            });
    }
    void TearDown() override
    {
        hub_.Close();
        std::filesystem::remove_all(folder_);
    }

    // The tool runs on a thread of its own with its own main context, as its
    // process would; the test's thread plays the engine's main thread, pumping
    // the hub until the tool's loop ends. `tool` sets the tool up and returns;
    // the loop then runs while `toolDone_` is false.
    void Run(const std::function<void(CToolLink& link, GMainContext* context)>& tool,
             const std::function<void()>& engineStep = {})
    {
        std::thread thread([&] {
            GMainContext* context = g_main_context_new();
            g_main_context_push_thread_default(context);
            {
                CToolLink link;
                tool(link, context);
                const auto deadline = Clock::now() + kCeiling;
                while (!toolDone_ && Clock::now() < deadline) {
                    g_main_context_iteration(context, FALSE);
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                }
            }
            g_main_context_pop_thread_default(context);
            g_main_context_unref(context);
            threadEnded_ = true;
        });
        const auto deadline = Clock::now() + kCeiling;
        while (!threadEnded_ && Clock::now() < deadline) {
            hub_.Wait(10);
            hub_.Pump();
            if (engineStep) {
                engineStep();
            }
        }
        thread.join();
    }

    std::vector<SEngineMessage> Received()
    {
        std::lock_guard guard(lock_);
        return received_;
    }
    std::uint64_t ToolOf(std::uint32_t hello)
    {
        for (const SEngineMessage& message : Received()) {
            if (message.message == hello) {
                return message.tool;
            }
        }
        return 0;
    }

    std::filesystem::path folder_;
    dptransport::CToolHub hub_;
    std::mutex lock_;
    std::vector<SEngineMessage> received_;
    std::function<void(std::uint64_t, std::uint32_t, std::int32_t)> onMessage_;
    std::atomic<bool> toolDone_{false};
    std::atomic<bool> threadEnded_{false};
};

TEST_F(DptoolsToolLinkTest, RequestsAreAnsweredInOrderWithTheFramesTheEngineSentForThem)
{
    const std::vector<std::uint8_t> channels{1, 0, 0, 0, 'K', 0, 'a', 0};
    onMessage_ = [&](std::uint64_t tool, std::uint32_t message, std::int32_t) {
        if (message == kChannels) {
            // A frame of the engine's own in between, as the parts engine's scene text comes.
            hub_.Send(tool, 0x504, 0, 0, "RynxVMParts", &channels);
            hub_.Send(tool, kChannels, 0, 0, kMapping, &channels);
        }
    };
    bool linked = false;
    std::vector<std::string> answers;
    std::vector<std::uint32_t> heard;
    Run([&](CToolLink& link, GMainContext* context) {
        link.SetListener([&](const platform::DebugFrame& frame) { heard.push_back(frame.message); });
        ASSERT_TRUE(link.Open(
            hub_.GetPath(), kHello, kClose,
            [&](bool ok, const std::vector<platform::DebugFrame>& replies) {
                linked = ok && replies.empty();
                // Both queued at once: the second goes after the first's answer.
                link.Request(kChannels, 0, 0, [&](bool ok, const std::vector<platform::DebugFrame>& replies) {
                    std::string text = ok ? "ok" : "failed";
                    for (const platform::DebugFrame& reply : replies) {
                        text += " " + std::to_string(reply.message) + ":" + reply.mapping + ":" +
                                std::to_string(reply.block.size());
                    }
                    answers.push_back(text);
                });
                link.Request(kClear, 0, 3, [&](bool ok, const std::vector<platform::DebugFrame>& replies) {
                    answers.push_back((ok ? "ok " : "failed ") + std::to_string(replies.size()));
                    toolDone_ = true;
                });
                EXPECT_TRUE(link.IsBusy());
            },
            context));
    });
    EXPECT_TRUE(linked);
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_EQ(answers[0], "ok 1284:RynxVMParts:8 1538:RynxVMLogViewer:8");
    EXPECT_EQ(answers[1], "ok 0");
    EXPECT_EQ(heard, (std::vector<std::uint32_t>{0x504, kChannels}));
    const std::vector<SEngineMessage> received = Received();
    ASSERT_GE(received.size(), 3u);
    EXPECT_EQ(received[0].message, kHello);
    EXPECT_EQ(received[1].message, kChannels);
    EXPECT_EQ(received[2].message, kClear);
    EXPECT_EQ(received[2].lParam, 3);
}

TEST_F(DptoolsToolLinkTest, AnIdleToolAcknowledgesTheEnginesMessagesAndItsClose)
{
    std::atomic<bool> linked{false};
    std::atomic<bool> ended{false};
    std::atomic<int> heard{0};
    bool closed = false;
    // No request of the tool is waiting when the engine speaks.
    Run(
        [&](CToolLink& link, GMainContext* context) {
            link.SetListener([&](const platform::DebugFrame&) { ++heard; });
            link.SetEnded([&] {
                ended = true;
                toolDone_ = true;
            });
            ASSERT_TRUE(link.Open(
                hub_.GetPath(), kHello, kClose,
                [&](bool ok, const std::vector<platform::DebugFrame>&) { linked = ok; }, context));
        },
        [&] {
            if (linked && !closed) {
                closed = true;
                const std::uint64_t tool = ToolOf(kHello);
                const std::vector<std::uint8_t> text{'x'};
                EXPECT_TRUE(hub_.Send(tool, 0x504, 0, 0, "RynxVMParts", &text));
                EXPECT_TRUE(hub_.Send(tool, kClose, 0, 0)) << "the close is acknowledged";
            }
        });
    EXPECT_TRUE(ended);
    EXPECT_EQ(heard, 1) << "the close itself is not handed on";
}

// The engine's notices about the link are posted (it goes on without waiting)
// and reach the tool's notice handler, neither its listener nor a request's
// replies; their acknowledgements, which come whenever the tool reads them,
// are taken by the engine quietly, also while it waits for another.
TEST_F(DptoolsToolLinkTest, PostedNoticesReachTheNoticeHandlerAndTheirAcknowledgementsAreTaken)
{
    std::atomic<bool> linked{false};
    std::vector<std::uint32_t> notices;
    std::vector<std::uint32_t> heard;
    std::string reason;
    std::string answer;
    bool posted = false;
    Run(
        [&](CToolLink& link, GMainContext* context) {
            link.SetListener([&](const platform::DebugFrame& frame) {
                heard.push_back(frame.message);
                // A request after them is answered as ever.
                link.Request(kChannels, 0, 0, [&](bool ok, const std::vector<platform::DebugFrame>& replies) {
                    answer = (ok ? "ok " : "failed ") + std::to_string(replies.size());
                    toolDone_ = true;
                });
            });
            link.SetNoticeHandler([&](const platform::DebugFrame& frame) {
                notices.push_back(frame.message);
                if (frame.message == dptransport::kLinkTaken) {
                    reason.assign(frame.block.begin(), frame.block.end());
                }
            });
            ASSERT_TRUE(link.Open(
                hub_.GetPath(), kHello, kClose,
                [&](bool ok, const std::vector<platform::DebugFrame>&) { linked = ok; }, context));
        },
        [&] {
            if (linked && !posted) {
                posted = true;
                const std::uint64_t tool = ToolOf(kHello);
                const std::vector<std::uint8_t> why{'t', 'a', 'k', 'e', 'n'};
                EXPECT_TRUE(hub_.Post(tool, dptransport::kLinkTaken, 0, 0, &why));
                EXPECT_TRUE(hub_.Post(tool, dptransport::kLinkFree, 0, 0));
                // A message sent while the notices' acknowledgements are still to come.
                EXPECT_TRUE(hub_.Send(tool, 0x602, 0, 0)) << "its own acknowledgement ends the wait";
            }
        });
    EXPECT_EQ(notices, (std::vector<std::uint32_t>{dptransport::kLinkTaken, dptransport::kLinkFree}));
    EXPECT_EQ(reason, "taken");
    EXPECT_EQ(heard, std::vector<std::uint32_t>{0x602});
    EXPECT_EQ(answer, "ok 0");
    EXPECT_FALSE(hub_.Post(99, dptransport::kLinkFree, 0, 0)) << "no such tool";
}

TEST_F(DptoolsToolLinkTest, ARefusalAnswersOneRequestAndALostEngineAnswersTheRest)
{
    std::vector<std::string> answers;
    std::string refusal;
    bool ended = false;
    // The engine goes away while it handles the request.
    onMessage_ = [&](std::uint64_t, std::uint32_t message, std::int32_t) {
        if (message == kChannels) {
            hub_.Close();
        }
    };
    Run([&](CToolLink& link, GMainContext* context) {
        link.SetEnded([&] {
            ended = true;
            toolDone_ = true;
        });
        const auto note = [&](const std::string& what) {
            return [&answers, what](bool ok, const std::vector<platform::DebugFrame>&) {
                answers.push_back(what + (ok ? " ok" : " failed"));
            };
        };
        ASSERT_TRUE(link.Open(hub_.GetPath(), kHello, kClose, note("hello"), context));
        link.Request(0x7FF, 0, 0, [&, note](bool ok, const std::vector<platform::DebugFrame>&) {
            answers.push_back(ok ? "unknown ok" : "unknown failed");
            refusal = link.GetRefusal();
            // The link goes on after a refusal.
            link.Request(kClear, 0, 0, [&, note](bool ok, const std::vector<platform::DebugFrame>&) {
                answers.push_back(ok ? "clear ok" : "clear failed");
                // Never answered.
                link.Request(kChannels, 0, 0, note("channels"));
            });
        });
    });
    EXPECT_EQ(answers,
              (std::vector<std::string>{"hello ok", "unknown failed", "clear ok", "channels failed"}));
    EXPECT_EQ(refusal, "unknown message");
    EXPECT_TRUE(ended);
}

TEST_F(DptoolsToolLinkTest, AToolThatClosesItselfTellsTheEngine)
{
    Run([&](CToolLink& link, GMainContext* context) {
        ASSERT_TRUE(link.Open(
            hub_.GetPath(), kHello, kClose,
            [&](bool ok, const std::vector<platform::DebugFrame>&) {
                EXPECT_TRUE(ok);
                link.Close();
                EXPECT_FALSE(link.IsOpen());
                bool answered = false;
                link.Request(kChannels, 0, 0,
                             [&](bool ok, const std::vector<platform::DebugFrame>&) { answered = !ok; });
                EXPECT_TRUE(answered) << "a request after the close fails at once";
                toolDone_ = true;
            },
            context));
    });
    // Pump until the close (the message, or the connection's end) has reached the engine.
    const auto deadline = Clock::now() + kCeiling;
    const auto closes = [this] {
        int count = 0;
        for (const SEngineMessage& message : Received()) {
            count += message.message == kClose ? 1 : 0;
        }
        return count;
    };
    while (closes() == 0 && Clock::now() < deadline) {
        hub_.Wait(10);
        hub_.Pump();
    }
    ASSERT_GE(closes(), 1);
    EXPECT_EQ(Received().back().tool, ToolOf(kHello));
}

TEST_F(DptoolsToolLinkTest, NoEngineNoLink)
{
    CToolLink link;
    EXPECT_FALSE(link.Open((folder_ / "nobody.sock").string(), kHello, kClose));
    EXPECT_FALSE(link.IsOpen());
}

}  // namespace
}  // namespace dptools
