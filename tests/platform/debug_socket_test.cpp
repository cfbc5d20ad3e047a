#include "platform/debug_socket.h"

#include <gtest/gtest.h>
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace platform {
namespace {

class DebugSocketTest : public testing::Test {
protected:
    void SetUp() override
    {
        folder_ =
            std::filesystem::temp_directory_path() / ("veyra-dbg-" + std::to_string(std::random_device{}()));
        std::filesystem::create_directories(folder_);
        chmod(folder_.c_str(), 0700);
    }
    void TearDown() override
    {
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }

    std::filesystem::path folder_;
};

DebugFrame Sample()
{
    DebugFrame frame;
    frame.message = 0x902;
    frame.wParam = 7;
    frame.lParam = -3;
    frame.mapping = "DPAnalysisData";
    frame.block = {1, 2, 3, 0, 255};
    return frame;
}

void ExpectSame(const DebugFrame& a, const DebugFrame& b)
{
    EXPECT_EQ(a.message, b.message);
    EXPECT_EQ(a.wParam, b.wParam);
    EXPECT_EQ(a.lParam, b.lParam);
    EXPECT_EQ(a.mapping, b.mapping);
    EXPECT_EQ(a.block, b.block);
}

void PutAt(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i) {
        bytes[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
    }
}

TEST(DebugFrameTest, RoundTripAndEveryRefusal)
{
    const std::vector<std::uint8_t> good = EncodeDebugFrame(Sample());
    DebugFrame frame;
    std::string reason;
    ASSERT_TRUE(DecodeDebugFrame(good.data() + 4, good.size() - 4, frame, reason));
    ExpectSame(frame, Sample());

    // Offsets are into the whole frame, size word included; the name is 14 bytes.
    const std::size_t nameLength = 16;
    const std::size_t blockSize = 20 + 14;
    struct Case {
        const char* what;
        std::size_t at;
        std::uint32_t value;
        std::size_t cut;
        const char* reason;
    };
    const Case cases[] = {
        {"short header", 0, 0, good.size() - 10, "truncated header"},
        {"name past the frame", nameLength, 200, 0, "truncated mapping name"},
        {"name too long", nameLength, 100000, 0, "mapping name too long"},
        {"negative block", blockSize, 0xFFFFFFFFu, 0, "negative block size"},
        {"block past the frame", blockSize, 6, 0, "block runs past the frame"},
        {"huge block", blockSize, 0x7FFFFFFFu, 0, "block runs past the frame"},
        {"bytes left over", blockSize, 4, 0, "bytes after the block"},
        {"cut inside the block", 0, 0, 2, "block runs past the frame"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::uint8_t> bytes = good;
        if (c.at != 0) {
            PutAt(bytes, c.at, c.value);
        }
        bytes.resize(bytes.size() - c.cut);
        EXPECT_FALSE(DecodeDebugFrame(bytes.data() + 4, bytes.size() - 4, frame, reason));
        EXPECT_EQ(reason, c.reason);
    }
}

TEST_F(DebugSocketTest, SameUserClientExchangesFrames)
{
    DebugSocketServer server;
    ASSERT_TRUE(server.Open(folder_.string()));
    EXPECT_EQ(server.Path(), (folder_ / "debug.sock").string());
    DebugConnection client;
    ASSERT_TRUE(client.Connect(server.Path()));
    DebugConnection engine;
    ASSERT_TRUE(server.Accept(engine));
    EXPECT_EQ(engine.PeerProcessId(), static_cast<std::uint32_t>(getpid()));

    ASSERT_TRUE(client.Send(Sample()));
    DebugFrame frame;
    std::string reason;
    ASSERT_EQ(engine.Receive(frame, reason, 1000), DebugConnection::ReceiveResult::Frame);
    ExpectSame(frame, Sample());
    EXPECT_EQ(engine.Receive(frame, reason, 10), DebugConnection::ReceiveResult::Timeout);

    // A bad frame is refused and the next one still arrives.
    std::vector<std::uint8_t> bad = EncodeDebugFrame(Sample());
    PutAt(bad, 20 + 14, 0xFFFFFFFFu);
    ASSERT_TRUE(client.SendBytes(bad.data(), bad.size()));
    EXPECT_EQ(engine.Receive(frame, reason, 1000), DebugConnection::ReceiveResult::Refused);
    EXPECT_EQ(reason, "negative block size");
    ASSERT_TRUE(client.Send(Sample()));
    EXPECT_EQ(engine.Receive(frame, reason, 1000), DebugConnection::ReceiveResult::Frame);

    // An oversized frame is refused unread and ends reading: only the refusal may go out.
    std::vector<std::uint8_t> huge(4);
    PutAt(huge, 0, kMaxDebugFrameSize + 1);
    ASSERT_TRUE(client.SendBytes(huge.data(), huge.size()));
    EXPECT_EQ(engine.Receive(frame, reason, 1000), DebugConnection::ReceiveResult::Refused);
    EXPECT_EQ(reason, "frame too large");
    EXPECT_FALSE(engine.IsReadable());
    EXPECT_EQ(engine.Receive(frame, reason, 1000), DebugConnection::ReceiveResult::Closed);
    DebugFrame refusal;
    refusal.message = 0xFFFFFFFFu;
    EXPECT_TRUE(engine.Send(refusal));
    EXPECT_EQ(client.Receive(frame, reason, 1000), DebugConnection::ReceiveResult::Frame);
    EXPECT_EQ(frame.message, 0xFFFFFFFFu);

    // The tool going away ends a wait.
    DebugConnection second;
    ASSERT_TRUE(second.Connect(server.Path()));
    ASSERT_TRUE(server.Accept(engine));
    second.Close();
    EXPECT_EQ(engine.Receive(frame, reason, 1000), DebugConnection::ReceiveResult::Closed);
}

TEST_F(DebugSocketTest, FolderOpenToOthersOrOwnedByAnotherIsRefused)
{
    DebugSocketServer server;
    chmod(folder_.c_str(), 0755);
    EXPECT_FALSE(server.Open(folder_.string()));
    chmod(folder_.c_str(), 0700);
    if (geteuid() == 0) {
        ASSERT_EQ(chown(folder_.c_str(), 65534, 65534), 0);
        EXPECT_FALSE(server.Open(folder_.string()));
        ASSERT_EQ(chown(folder_.c_str(), 0, 0), 0);
    }
    EXPECT_TRUE(server.Open(folder_.string()));
    EXPECT_FALSE(server.Open((folder_ / "missing").string()));
}

TEST_F(DebugSocketTest, ClientOfAnotherUserIsClosedUnread)
{
    if (geteuid() != 0) {
        GTEST_SKIP() << "needs a user to switch to";
    }
    DebugSocketServer server;
    ASSERT_TRUE(server.Open(folder_.string()));
    const std::string path = server.Path();
    const pid_t child = fork();
    if (child == 0) {
        // Another user, still allowed through the folder, so that only the peer check refuses it.
        if (setresuid(65534, 65534, 0) != 0) {
            _exit(2);
        }
        setfsuid(0);
        DebugConnection client;
        if (!client.Connect(path)) {
            _exit(3);
        }
        // The engine may close before the frame is even sent.
        client.Send(Sample());
        DebugFrame frame;
        std::string reason;
        _exit(client.Receive(frame, reason, 2000) == DebugConnection::ReceiveResult::Closed ? 0 : 4);
    }
    ASSERT_GT(child, 0);
    DebugConnection engine;
    bool accepted = false;
    for (int i = 0; i < 200 && !accepted; ++i) {
        accepted = server.Accept(engine);
        usleep(10000);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_FALSE(accepted);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace platform
