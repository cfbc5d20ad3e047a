#include "platform/debug_socket.h"
#include "platform/named_mutex.h"

#include <gtest/gtest.h>
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <set>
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

// Sets VEYRA_OBJECT_NAMESPACE (none for null) while it lives.
class NamespaceScope {
public:
    explicit NamespaceScope(const char* space)
    {
        if (const char* saved = std::getenv("VEYRA_OBJECT_NAMESPACE")) {
            saved_ = saved;
            had_ = true;
        }
        Set(space);
    }
    ~NamespaceScope() { Set(had_ ? saved_.c_str() : nullptr); }
    NamespaceScope(const NamespaceScope&) = delete;
    NamespaceScope& operator=(const NamespaceScope&) = delete;

private:
    static void Set(const char* space)
    {
        if (space != nullptr) {
            setenv("VEYRA_OBJECT_NAMESPACE", space, 1);
        } else {
            unsetenv("VEYRA_OBJECT_NAMESPACE");
        }
    }
    std::string saved_;
    bool had_ = false;
};

// A game's link is named from its boot name, which a settings file gives and
// may hold any bytes: one plain file name in the private runtime folder, short
// enough for a socket's address, the boot name read back from it where it was
// not shortened.
TEST(DebugLinkNameTest, EachBootNameGivesOnePlainFileName)
{
    const struct {
        const char* what;
        std::string bootName;
        const char* space;
        std::string fileName;
    } cases[] = {
        {"plain", "VeyraTitleSample", nullptr, "debug-VeyraTitleSample.sock"},
        {"the engine's default", "Ryn0Mutex", nullptr, "debug-Ryn0Mutex.sock"},
        {"a path", "../game/a b", nullptr, "debug-%2E%2E%2Fgame%2Fa%20b.sock"},
        // "タイトル" in Shift_JIS: 83 5E 83 43 83 67 83 8B.
        {"Shift_JIS", "\x83\x5E\x83\x43\x83\x67\x83\x8B", nullptr, "debug-%83%5E%83C%83g%83%8B.sock"},
        {"the escape itself", "%41", nullptr, "debug-%2541.sock"},
        {"empty", "", nullptr, "debug-%.sock"},
        {"a run's namespace", "Ryn0Mutex", "run 2", "debug-run%202+Ryn0Mutex.sock"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        NamespaceScope space(c.space);
        EXPECT_EQ(DebugLinkFileName(c.bootName), c.fileName);
        std::string bootName = "stale";
        EXPECT_TRUE(BootNameOfDebugLink(c.fileName, bootName));
        EXPECT_EQ(bootName, c.bootName);
    }

    // Long names keep their start and end in a hash of the whole: still distinct,
    // never longer, and no longer saying the name.
    NamespaceScope none(nullptr);
    const std::string prefix(60, 'x');
    std::set<std::string> seen;
    for (const std::string& bootName : {prefix + "a", prefix + "b", prefix + "/", std::string(41, 'x')}) {
        const std::string fileName = DebugLinkFileName(bootName);
        SCOPED_TRACE(fileName);
        EXPECT_EQ(fileName.size(),
                  std::string("debug-").size() + kMaxDebugLinkStem + std::string(".sock").size());
        EXPECT_EQ(fileName.rfind("debug-" + std::string(23, 'x') + "~", 0), 0u);
        EXPECT_EQ(fileName.find('/'), std::string::npos);
        std::string bootNameRead;
        EXPECT_FALSE(BootNameOfDebugLink(fileName, bootNameRead));
        EXPECT_EQ(bootNameRead, "");
        seen.insert(fileName);
    }
    EXPECT_EQ(seen.size(), 4u);
    EXPECT_EQ(DebugLinkFileName(std::string(40, 'x')), "debug-" + std::string(40, 'x') + ".sock");

    // Other files of the folder are no links.
    std::string bootName;
    for (const char* other : {"debug.sock", "debug-.sock", "debug-a.sock.lock", "Ryn0Mutex.lock",
                              "debug-%4.sock", "debug-%41.sock", "debug-a%2.sock"}) {
        EXPECT_FALSE(BootNameOfDebugLink(other, bootName)) << other;
    }
}

// The link and the single-instance lock of a game are named from the same
// stem, so that what keeps a second copy of a game from starting also keeps it
// from meeting the first one's link.
TEST_F(DebugSocketTest, TheLinkIsNamedAsTheSecondStartCheck)
{
    const char* saved = std::getenv("XDG_RUNTIME_DIR");
    const std::string restore = saved != nullptr ? saved : "";
    setenv("XDG_RUNTIME_DIR", folder_.c_str(), 1);
    NamespaceScope none(nullptr);
    const std::string bootName = "a b\x83\x5E";
    {
        NamedMutex mutex;
        ASSERT_TRUE(mutex.Create(bootName));
        const std::string path = DebugLinkPath(bootName);
        EXPECT_EQ(path, (folder_ / "veyrarun" / "debug-a%20b%83%5E.sock").string());
        EXPECT_TRUE(std::filesystem::exists(folder_ / "veyrarun" / "a%20b%83%5E.lock"));
    }
    if (saved != nullptr) {
        setenv("XDG_RUNTIME_DIR", restore.c_str(), 1);
    } else {
        unsetenv("XDG_RUNTIME_DIR");
    }
}

bool Answers(const std::string& path)
{
    DebugConnection client;
    return client.Connect(path);
}

// Two games at once, each with its link in the same folder: the one that ends
// removes its own socket only, and the other's tools still reach the other;
// another game of the same name never takes a live link over; the next game of
// the ended one's name takes its place. Round after round, in both orders.
TEST_F(DebugSocketTest, EachGameKeepsItsOwnLinkWhateverTheOtherDoes)
{
    const std::string folder = folder_.string();
    const std::string names[] = {DebugLinkFileName("GameA"), DebugLinkFileName("GameB")};
    DebugSocketServer games[2];
    ASSERT_TRUE(games[0].Open(folder, names[0]));
    ASSERT_TRUE(games[1].Open(folder, names[1]));
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE(round);
        const int ending = round % 2;
        const int staying = 1 - ending;
        DebugSocketServer secondCopy;
        EXPECT_FALSE(secondCopy.Open(folder, names[0]));
        EXPECT_FALSE(secondCopy.Open(folder, names[1]));
        EXPECT_EQ(secondCopy.Path(), "");

        // Each game's tool reaches that game.
        for (int game = 0; game < 2; ++game) {
            DebugConnection tool;
            ASSERT_TRUE(tool.Connect(folder + "/" + names[game]));
            DebugConnection engine;
            EXPECT_TRUE(games[game].Accept(engine));
            EXPECT_FALSE(games[1 - game].Accept(engine));
        }

        const std::string endedPath = games[ending].Path();
        games[ending].Close();
        EXPECT_FALSE(std::filesystem::exists(endedPath));
        EXPECT_FALSE(Answers(endedPath));
        ASSERT_TRUE(std::filesystem::exists(folder + "/" + names[staying]));
        DebugConnection tool;
        ASSERT_TRUE(tool.Connect(folder + "/" + names[staying]));
        DebugConnection engine;
        EXPECT_TRUE(games[staying].Accept(engine));

        ASSERT_TRUE(games[ending].Open(folder, names[ending]));
    }
}

// A game that died left its socket: the next game of its name replaces it, and
// until then it is not among the running games' links, which say their game's
// boot name (where the file name still does) and process.
TEST_F(DebugSocketTest, ALinkLeftByAGameThatDiedIsReplacedAndNotListedAsRunning)
{
    NamespaceScope none(nullptr);
    const std::string folder = folder_.string();
    const pid_t child = fork();
    if (child == 0) {
        // Ends without closing, as a crash does: the socket stays.
        DebugSocketServer server;
        _exit(server.Open(folder, DebugLinkFileName("Crashed")) ? 0 : 1);
    }
    ASSERT_GT(child, 0);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    const std::string crashed = folder + "/debug-Crashed.sock";
    ASSERT_TRUE(std::filesystem::is_socket(crashed));
    EXPECT_FALSE(Answers(crashed));

    DebugSocketServer running;
    ASSERT_TRUE(running.Open(folder, DebugLinkFileName("Running")));
    const std::string longName(50, 'L');
    DebugSocketServer shortened;
    ASSERT_TRUE(shortened.Open(folder, DebugLinkFileName(longName)));
    std::vector<RunningDebugLink> links = FindRunningDebugLinks(folder);
    ASSERT_EQ(links.size(), 2u);
    // In the order of their paths: "debug-LLL...~HASH.sock" before "debug-Running.sock".
    EXPECT_EQ(links[0].path, shortened.Path());
    EXPECT_FALSE(links[0].named);
    EXPECT_EQ(links[0].bootName, "");
    EXPECT_EQ(links[1].path, running.Path());
    EXPECT_TRUE(links[1].named);
    EXPECT_EQ(links[1].bootName, "Running");
    for (const RunningDebugLink& link : links) {
        EXPECT_EQ(link.processId, static_cast<std::uint32_t>(getpid()));
    }

    DebugSocketServer next;
    ASSERT_TRUE(next.Open(folder, DebugLinkFileName("Crashed")));
    EXPECT_TRUE(Answers(crashed));
    EXPECT_EQ(FindRunningDebugLinks(folder).size(), 3u);
    next.Close();
    EXPECT_FALSE(std::filesystem::exists(crashed));
    EXPECT_EQ(FindRunningDebugLinks(folder).size(), 2u);
}

}  // namespace
}  // namespace platform
