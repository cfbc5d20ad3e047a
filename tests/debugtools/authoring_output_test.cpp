// Debug text reaches the authoring tool the command line names ("H"): the
// engine's debug output sends each text over the tools' link to the tool's own
// socket and waits for its acknowledgement, never long enough for a tool that
// has gone to hold the game.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <random>
#include <sstream>
#include <string>
#include <thread>

#include "base/debug_output.h"
#include "base/sjis_literal.h"
#include "debugtools/authoring_output.h"
#include "debugtools/tool_hub.h"
#include "dpclient/authoring_session.h"
#include "platform/debug_console.h"
#include "platform/debug_socket.h"

namespace {

constexpr std::uint64_t kToolNumber = 0x5A17;

class FakeIDE : public IIDEWnd {
public:
    std::uint64_t GetWindowHandle() override { return kToolNumber; }
};

class DebugTextToAuthoringTool : public ::testing::Test {
protected:
    void SetUp() override
    {
        const std::string suffix = std::to_string(std::random_device{}());
        runtime_ = std::filesystem::temp_directory_path() / ("authoring-test-" + suffix);
        std::filesystem::create_directories(runtime_);
        std::filesystem::permissions(runtime_, std::filesystem::perms::owner_all);
        const char* previous = std::getenv("XDG_RUNTIME_DIR");
        previousRuntime_ = previous != nullptr ? previous : "";
        setenv("XDG_RUNTIME_DIR", runtime_.c_str(), 1);
        setenv("VEYRA_OBJECT_NAMESPACE", ("authoring-" + suffix).c_str(), 1);
        platform::SetDebuggerTextSink([this](std::string_view text) { debugger_.emplace_back(text); });
        common::SetInterfaceProvider(
            [this](const common::InterfaceId& id) -> void* { return id == IID_IIDEWnd ? &ide_ : nullptr; });
    }

    void TearDown() override
    {
        dptransport::InstallAuthoringOutput(0);
        common::SetInterfaceProvider({});
        platform::SetDebuggerTextSink({});
        unsetenv("VEYRA_OBJECT_NAMESPACE");
        if (previousRuntime_.empty()) {
            unsetenv("XDG_RUNTIME_DIR");
        } else {
            setenv("XDG_RUNTIME_DIR", previousRuntime_.c_str(), 1);
        }
        std::filesystem::remove_all(runtime_);
    }

    std::string SocketPath() const
    {
        return platform::AuthoringToolFolder(kToolNumber, true) + "/" + platform::kDebugSocketName;
    }

    std::filesystem::path runtime_;
    std::string previousRuntime_;
    std::vector<std::string> debugger_;
    FakeIDE ide_;
};

// dpclient --authoring is the tool's end: it prints every text whole, in
// order, and the game goes on once each has been acknowledged.
TEST_F(DebugTextToAuthoringTool, TextsReachTheNamedToolWhole)
{
    std::ostringstream shown;
    dpclient::CAuthoringSession tool(shown);
    ASSERT_TRUE(tool.Open(kToolNumber));
    std::atomic<bool> stop{false};
    std::atomic<int> received{0};
    std::thread serving([&] {
        while (!stop) {
            received += tool.Serve(20);
        }
    });
    dptransport::InstallAuthoringOutput(kToolNumber);
    common::DebugOutputLine("first line");
    common::DebugOutput("ログ"_sj);
    common::DebugOutput("");
    stop = true;
    serving.join();
    // Each text was acknowledged before DebugOutput returned: all three are in.
    EXPECT_EQ(received, 3);
    EXPECT_EQ(shown.str(), reinterpret_cast<const char*>(u8"first line\nログ"));
    EXPECT_EQ(debugger_.size(), 3u) << "the debugger output still has every text";
}

// What travels: message 0x400 with both parameters 0, the text and its NUL
// under the name "RynxVMOutput".
TEST_F(DebugTextToAuthoringTool, OneFrameCarriesTheTextAndItsNul)
{
    platform::DebugSocketServer server;
    ASSERT_TRUE(server.Open(platform::AuthoringToolFolder(kToolNumber, true)));
    std::vector<platform::DebugFrame> frames;
    std::thread peer([&] {
        platform::DebugConnection engine;
        for (int i = 0; i < 1000 && !server.Accept(engine); ++i) {
            platform::WaitForDebugInput({server.NativeHandle()}, 10);
        }
        platform::DebugFrame frame;
        std::string reason;
        if (engine.Receive(frame, reason, 10000) == platform::DebugConnection::ReceiveResult::Frame) {
            frames.push_back(frame);
            platform::DebugFrame acknowledge;
            acknowledge.message = dptransport::kAcknowledge;
            acknowledge.wParam = frame.message;
            engine.Send(acknowledge);
        }
    });
    dptransport::CAuthoringOutput output(SocketPath());
    EXPECT_TRUE(output.Send("x\r\n"));
    peer.join();
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].message, 0x400u);
    EXPECT_EQ(frames[0].wParam, 0u);
    EXPECT_EQ(frames[0].lParam, 0);
    EXPECT_EQ(frames[0].mapping, "RynxVMOutput");
    EXPECT_EQ(frames[0].block, (std::vector<std::uint8_t>{'x', '\r', '\n', 0}));
}

// No tool listening: the connection is refused at once and the next text
// tries again; the other destinations are not held up.
TEST_F(DebugTextToAuthoringTool, AToolThatIsNotThereIsTriedAgainLater)
{
    dptransport::CAuthoringOutput output(SocketPath());
    EXPECT_FALSE(output.Send("lost"));
    EXPECT_FALSE(output.IsGivenUp());

    std::ostringstream shown;
    dpclient::CAuthoringSession tool(shown);
    ASSERT_TRUE(tool.Open(kToolNumber));
    std::thread serving([&] {
        for (int i = 0; i < 500 && tool.Serve(20) == 0; ++i) {
        }
    });
    EXPECT_TRUE(output.Send("found"));
    serving.join();
    EXPECT_EQ(shown.str(), "found");
}

// A tool that takes the connection and never answers holds one text for the
// bound only, and is given up: later texts do not even connect.
TEST_F(DebugTextToAuthoringTool, AToolThatStopsAnsweringIsGivenUp)
{
    platform::DebugSocketServer server;
    ASSERT_TRUE(server.Open(platform::AuthoringToolFolder(kToolNumber, true)));
    dptransport::CAuthoringOutput output(SocketPath());
    output.SetAckTimeout(50);
    EXPECT_FALSE(output.Send("unanswered"));
    EXPECT_TRUE(output.IsGivenUp());
    platform::DebugConnection first;
    EXPECT_TRUE(server.Accept(first)) << "the text did connect";
    EXPECT_FALSE(output.Send("next"));
    platform::DebugConnection second;
    EXPECT_FALSE(server.Accept(second)) << "a given-up tool is not asked again";
}

// A socket in a folder others may write to could be anyone's: no text goes there.
TEST_F(DebugTextToAuthoringTool, ASocketOutsideAPrivateFolderIsNotUsed)
{
    const std::filesystem::path open = runtime_ / "open";
    std::filesystem::create_directories(open);
    std::filesystem::permissions(open, std::filesystem::perms::all);
    const std::string path = (open / platform::kDebugSocketName).string();
    const int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
    ASSERT_GE(listener, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(listener, 4), 0);
    dptransport::CAuthoringOutput output(path);
    EXPECT_FALSE(output.Send("text"));
    EXPECT_LT(accept(listener, nullptr, nullptr), 0) << "the engine connected to it";
    close(listener);
}

}  // namespace
