/*
 * Tests the HTTP downloader against a test server whose Route function picks a reply by request
 * path. Most transfers run through numbered script calls: a request starts, call 2 is polled until
 * the downloader is idle, and the body is then taken from the front of a shared buffer. Other
 * tests drive CDownloadThread directly to set its limits or check large bodies. The remaining
 * checks cover address splitting, the letter-pair coding, text conversion, and cancelling or
 * shutting down while a server stalls.
 */
#include "vmlib/httpdownloader/http_downloader.h"
#include "base/sjis_literal.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "base/file.h"
#include "library_fixture.h"
#include "platform/debug_console.h"
#include "platform/host_fs.h"
#include "support/http_test_server.h"
#include "vmlib/httpdownloader/http_downloader_library.h"
#include "vmlib/savedata/save_data.h"

namespace {

namespace fs = std::filesystem;
using testsupport::HttpTestRequest;
using testsupport::HttpTestResponse;
using testsupport::HttpTestServer;
using Clock = std::chrono::steady_clock;

TEST(HttpDownloaderSplitTest, HostPathAndPortComeFromTheAddress)
{
    struct Case {
        std::string url;
        std::string host;
        std::string path;
        unsigned port;
        bool secure;
    };
    const std::vector<Case> cases = {
        {"host:8080/a/b", "host", "a/b", 8080, false},
        {"host", "host", "", 80, false},
        {"http://example.com/x?y=1", "example.com", "x?y=1", 80, false},
        {"https://example.com/", "example.com", "", 443, true},
        {"https://example.com:8443/p", "example.com", "p", 8443, true},
        {"ftp://example.com/p", "ftp", "/example.com/p", 80, false},
        {"HTTP://example.com", "HTTP", "/example.com", 80, false},
        {"host:/p", "host", "p", 80, false},
        {"host:12ab/p", "host", "p", 12, false},
        {"", "", "", 80, false},
    };
    for (const Case& c : cases) {
        const httpdownloader::SSplitURL split = httpdownloader::SplitURL(c.url);
        EXPECT_EQ(split.host, c.host) << c.url;
        EXPECT_EQ(split.path, c.path) << c.url;
        EXPECT_EQ(split.port, c.port) << c.url;
        EXPECT_EQ(split.secure, c.secure) << c.url;
    }
}

TEST(HttpDownloaderLetterPairTest, EncodingAndDecodingUndoEachOther)
{
    struct Case {
        std::string bytes;
        std::string letters;
    };
    // A byte becomes two letters, its quotient and remainder by 26 counted from A. 0x41 is 65 = 2
    // * 26 + 13, giving CN; 0x19 and 0x1A sit on either side of a carry, giving AZ and BA. The
    // first case passes its length because the bytes begin with a NUL.
    const std::vector<Case> cases = {
        {std::string("\x00\xFF", 2), "AAJV"},
        {"", ""},
        {"A", "CN"},
        {"\x19\x1A", "AZBA"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(httpdownloader::EncodeLetterPairs(c.bytes), c.letters);
        std::string decoded = "unset";
        EXPECT_TRUE(httpdownloader::DecodeLetterPairs(c.letters, decoded));
        EXPECT_EQ(decoded, c.bytes);
    }
    std::string all;
    for (int b = 0; b < 256; ++b) {
        all += static_cast<char>(b);
    }
    std::string back;
    ASSERT_TRUE(httpdownloader::DecodeLetterPairs(httpdownloader::EncodeLetterPairs(all), back));
    EXPECT_EQ(back, all);
    // An odd number of letters cannot form pairs; decoding refuses it and leaves the output string
    // as it was.
    std::string untouched = "kept";
    EXPECT_FALSE(httpdownloader::DecodeLetterPairs("AAJ", untouched));
    EXPECT_EQ(untouched, "kept");
    // Letters outside A to Z go through the same formula.
    ASSERT_TRUE(httpdownloader::DecodeLetterPairs("aa", back));
    // For AA the formula gives 65 * 26 + 65 + 37 = 1792, a multiple of 256, hence byte 0. For aa
    // it gives 2656, which leaves 96.
    EXPECT_EQ(static_cast<unsigned char>(back[0]), (97 * 26 + 97 + 37) % 256);
}

// The large body, made once: the server's route and the test's check share it.
const std::string& LargeBody()
{
    // A function-local static is initialised once even if two threads arrive together, so the
    // server and the test can both call this.
    static const std::string body = [] {
        std::string bytes(32u << 20, '\0');
        std::uint32_t state = 12345;
        char* out = bytes.data();
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            // Unsigned arithmetic wraps, so the sequence is the same on every run. The top byte is
            // used because the low bits of such a generator repeat after short periods.
            state = state * 1103515245u + 12345u;
            out[i] = static_cast<char>(state >> 24);
        }
        return bytes;
    }();
    return body;
}

// Maps a request path to its reply; a path not listed here gets a 404 that carries a body, so a
// test can tell whether error bodies are kept.
HttpTestResponse Route(const HttpTestRequest& request)
{
    HttpTestResponse response;
    const std::string& target = request.target;
    if (target == "/hello") {
        response.body = "hello, world";
    } else if (target == "/echo") {
        response.body = request.method + "|" + request.contentType + "|" + request.body;
    } else if (target == "/from") {
        response.status = 302;
        response.reason = "Found";
        response.headers = {{"Location", "/hello"}};
    } else if (target == "/loop") {
        response.status = 302;
        response.reason = "Found";
        response.headers = {{"Location", "/loop"}};
    } else if (target == "/file") {
        response.status = 302;
        response.reason = "Found";
        response.headers = {{"Location", "file:///etc/hostname"}};
    } else if (target == "/slow") {
        response.body = std::string(4000, 's');
        response.mode = HttpTestResponse::Mode::Trickle;
    } else if (target == "/cut") {
        response.body = std::string(100000, 'c');
        response.mode = HttpTestResponse::Mode::CutHalfway;
    } else if (target == "/silent") {
        response.mode = HttpTestResponse::Mode::Silent;
    } else if (target == "/big") {
        response.body = LargeBody();
    } else if (target == "/capped") {
        // One byte more than the 1 MiB limit that the large-body test sets.
        response.body = std::string((1u << 20) + 1, 'x');
    } else if (target == "/missing-but-bodied") {
        response.status = 500;
        response.reason = "Server Error";
        response.body = "not a body to keep";
    } else if (target == "/values") {
        // Fourteen bytes in five fields: one byte, a little-endian integer, a little-endian float,
        // text with its NUL, and a single letter with no NUL after it.
        const char bytes[] = {'\xC8', 0x78, 0x56, 0x34, 0x12, 0x00, 0x00,
                              '\xC0', 0x3F, 'a',  'b',  'c',  0x00, 'd'};
        response.body.assign(bytes, sizeof bytes);
    } else {
        response.status = 404;
        response.reason = "Not Found";
        response.body = "no such page";
    }
    return response;
}

class HttpDownloaderTest : public vmlibtest::LibraryTest {
protected:
    void SetUp() override
    {
        LibraryTest::SetUp();
        // Proxy settings from the environment could send the requests somewhere other than the
        // test server, so they are removed before the downloader is created.
        for (const char* name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy",
                                 "ALL_PROXY", "no_proxy"}) {
            unsetenv(name);
        }
        ASSERT_TRUE(server.IsListening());
        httpdownloader::CreateHTTPDownloader();
    }
    void TearDown() override
    {
        httpdownloader::ReleaseHTTPDownloader();
        LibraryTest::TearDown();
    }

    template <class... A>
    ryn3vm::ScriptValue Http(int function, A&&... arguments)
    {
        return Call(httpdownloader::HTTPDownloaderDispatch, function, std::forward<A>(arguments)...);
    }
    // Polls function 2 as a program does; false when the deadline passes first.
    // The bound only gives up on a download that never ends; a passing run returns as soon as the
    // downloader is idle, so the bound is as wide as the busiest machine needs.
    bool WaitIdle(int milliseconds = 300000)
    {
        const auto deadline = Clock::now() + std::chrono::milliseconds(milliseconds);
        // Idleness is tested before the deadline, so a download that ends during the last sleep
        // still counts as finished.
        while (BoolOf(Http(2))) {
            if (Clock::now() > deadline) {
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }
    // Waits until the server has read `count` requests in all: a request that is
    // then cancelled was under way. The bound only stops a test that would hang.
    bool WaitForRequests(std::size_t count) { return server.WaitForRequests(count, std::chrono::minutes(5)); }
    // Fetches a path and takes the whole body, which also empties the buffer. The page starts as
    // "unset", so an empty result shows that call 5 really wrote an empty text rather than leaving
    // the page alone.
    std::string Get(const std::string& path)
    {
        EXPECT_TRUE(BoolOf(Http(0, String(server.Url(path)))));
        EXPECT_TRUE(WaitIdle());
        const int page = NewString("unset");
        EXPECT_TRUE(BoolOf(Http(5, RefString(page))));
        return TextOfPage(page);
    }

    // As a member, the server is built before SetUp runs and destroyed after TearDown, so it
    // outlives the downloader that the fixture creates.
    HttpTestServer server{Route};
};

// A redirect to a page that answers in full counts as success. Error statuses, an endless
// redirect, a redirect to a file address and a broken-off body end with nothing kept, and taking
// everything still succeeds with an empty text.
TEST_F(HttpDownloaderTest, OnlyACompleteTwoHundredKeepsItsBody)
{
    struct Case {
        const char* path;
        std::string body;
    };
    const std::vector<Case> cases = {
        {"/hello", "hello, world"},
        {"/from", "hello, world"},
        {"/nothing", ""},
        {"/missing-but-bodied", ""},
        {"/loop", ""},
        {"/file", ""},
        {"/cut", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Get(c.path), c.body) << c.path;
        EXPECT_EQ(IntOf(Http(4)), 0) << c.path;
        // The marker shows that a refused byte take does not write to its reference.
        Slot(0) = 77;
        EXPECT_FALSE(BoolOf(Http(6, RefSlot(ryn3vm::typecode::kRefInt, 0)))) << c.path;
        EXPECT_EQ(Slot(0), 77);
    }
}

TEST_F(HttpDownloaderTest, AFailedTransferNamesItsAddressAndReasonInTheDebugOutput)
{
    struct Case {
        const char* path;
        const char* reason;
    };
    std::mutex lock;
    std::string output;
    // The sink may be called from the downloader's thread while the test reads the text, so both
    // sides take the lock.
    platform::SetDebuggerTextSink([&](std::string_view text) {
        std::lock_guard<std::mutex> hold(lock);
        output += text;
    });
    for (const Case& c : {Case{"/nothing", "status 404"}, Case{"/file", "Unsupported protocol"}}) {
        // Get runs before the lock is taken. Holding the lock across it could block the sink, and
        // with it the transfer that Get waits for.
        Get(c.path);
        std::lock_guard<std::mutex> hold(lock);
        EXPECT_NE(output.find("HTTPDownloader: 【"_sj + server.Url(c.path) + "】 "_sj + c.reason + "\n"),
                  std::string::npos)
            << output;
    }
    // The sink refers to local variables, so it must be removed before they go out of scope. The
    // checks above are EXPECTs, which do not return early and skip this.
    platform::SetDebuggerTextSink({});
}

TEST_F(HttpDownloaderTest, PostSendsTheDataUnchangedAsAForm)
{
    ASSERT_TRUE(BoolOf(Http(1, String(server.Url("/echo")), String("a=1&b=%E3%81%82"))));
    ASSERT_TRUE(WaitIdle());
    // The echoed text is 4 + 1 + 33 + 1 + 15 = 54 bytes: method, bar, content type, bar, data. The
    // percent escapes arrive as sent, neither decoded nor escaped again.
    EXPECT_EQ(IntOf(Http(4)), 54);
    const int page = NewString("");
    ASSERT_TRUE(BoolOf(Http(5, RefString(page))));
    EXPECT_EQ(TextOfPage(page), "POST|application/x-www-form-urlencoded|a=1&b=%E3%81%82");
    // A GET after the POST must carry over neither the content type nor the data.
    EXPECT_EQ(Get("/echo"), "GET||");
}

TEST_F(HttpDownloaderTest, TakingReadsBytesIntsFloatsAndStringsFromTheFront)
{
    ASSERT_TRUE(BoolOf(Http(0, String(server.Url("/values")))));
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(IntOf(Http(4)), 14);
    ASSERT_TRUE(BoolOf(Http(6, RefSlot(ryn3vm::typecode::kRefInt, 0))));
    // The byte is read as unsigned: 0xC8 gives 200, not a negative number.
    EXPECT_EQ(Slot(0), 0xC8);
    ASSERT_TRUE(BoolOf(Http(7, RefSlot(ryn3vm::typecode::kRefInt, 0))));
    // The bytes 78 56 34 12 are read low byte first.
    EXPECT_EQ(Slot(0), 0x12345678);
    ASSERT_TRUE(BoolOf(Http(8, RefFloat(0.0f))));
    float value = 0.0f;
    // The float argument lives in slot 1 as raw bits, so they are copied rather than converted.
    // The bytes 00 00 C0 3F form 0x3FC00000, which is 1.5.
    std::memcpy(&value, &Slot(1), sizeof value);
    EXPECT_EQ(value, 1.5f);
    const int text = NewString("");
    ASSERT_TRUE(BoolOf(Http(9, RefString(text))));
    EXPECT_EQ(TextOfPage(text), "abc");
    // Taking the string also consumes its NUL: 14 - 1 - 4 - 4 - 4 leaves one byte.
    EXPECT_EQ(IntOf(Http(4)), 1);
    EXPECT_FALSE(BoolOf(Http(9, RefString(text)))) << "no NUL left";
    EXPECT_FALSE(BoolOf(Http(7, RefSlot(ryn3vm::typecode::kRefInt, 0)))) << "fewer than four bytes";
    EXPECT_EQ(IntOf(Http(4)), 1) << "a refused take leaves the bytes";
    ASSERT_TRUE(BoolOf(Http(5, RefString(text))));
    EXPECT_EQ(TextOfPage(text), "d");
    EXPECT_TRUE(BoolOf(Http(5, RefString(text))));
    EXPECT_EQ(TextOfPage(text), "") << "an empty result gives an empty text";
}

// The server below trickles the rest of its body over minutes or stays silent
// for good, and the downloader these tests make gives up on a stalled transfer
// only after a day: a cancel, a new request or a shutdown that waited for the
// server would not return before the test run's time limit, and the test fails.
void MakePatientDownloader()
{
    // Creating a downloader again replaces the one from SetUp, so the tests below can call this
    // first without releasing anything.
    httpdownloader::CDownloadThread::SLimits limits;
    limits.lowSpeedSeconds = 24 * 60 * 60;
    httpdownloader::CreateHTTPDownloader(limits);
}

TEST_F(HttpDownloaderTest, CancellingAStalledBodyReturnsAtOnceAndKeepsNothing)
{
    MakePatientDownloader();
    ASSERT_TRUE(BoolOf(Http(0, String(server.Url("/slow")))));
    // Half the body comes at once; the size is read while the worker appends.
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while (IntOf(Http(4)) < 2000 && Clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_GE(IntOf(Http(4)), 2000);
    EXPECT_TRUE(BoolOf(Http(2)));
    const int text = NewString("kept");
    EXPECT_FALSE(BoolOf(Http(5, RefString(text)))) << "nothing is taken while it runs";
    EXPECT_EQ(TextOfPage(text), "kept");
    // There is no wait between the cancel and the checks: the downloader must already be idle and
    // empty when the call returns.
    Http(3);
    EXPECT_FALSE(BoolOf(Http(2)));
    EXPECT_EQ(IntOf(Http(4)), 0);
}

TEST_F(HttpDownloaderTest, ANewRequestWhileBusyCancelsTheOldOneAndStartsEmpty)
{
    MakePatientDownloader();
    ASSERT_TRUE(BoolOf(Http(0, String(server.Url("/slow")))));
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    // Waiting for the first bytes puts part of the old body in the buffer. If the new request did
    // not clear it, the text from /hello would come back with those bytes mixed in.
    while (IntOf(Http(4)) == 0 && Clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(Get("/hello"), "hello, world");
}

TEST_F(HttpDownloaderTest, ResetAndShutDownDoNotWaitForASilentServer)
{
    MakePatientDownloader();
    // Requests are counted from here, so the waits below mean that the server has read this test's
    // own requests and the transfers are truly under way.
    const std::size_t before = server.Requests().size();
    ASSERT_TRUE(BoolOf(Http(0, String(server.Url("/silent")))));
    ASSERT_TRUE(WaitForRequests(before + 1));
    EXPECT_TRUE(BoolOf(Http(2)));
    // Replacing the downloader in mid-transfer has to drop the old request; the new one starts
    // idle.
    MakePatientDownloader();
    EXPECT_FALSE(BoolOf(Http(2)));
    ASSERT_TRUE(BoolOf(Http(0, String(server.Url("/silent")))));
    ASSERT_TRUE(WaitForRequests(before + 2));
    // TearDown releases once more after this, so a release with no downloader present must be
    // harmless.
    httpdownloader::ReleaseHTTPDownloader();
    EXPECT_FALSE(BoolOf(Http(0, String(server.Url("/hello"))))) << "no downloader, no request";
}

TEST_F(HttpDownloaderTest, ASilentServerIsGivenUpAfterTheLowSpeedTime)
{
    httpdownloader::CDownloadThread::SLimits limits;
    // One second of stalling is allowed here, and the ten-second deadline leaves room for a slow
    // machine. Without this limit the silent server would keep the thread busy past the deadline.
    limits.lowSpeedSeconds = 1;
    httpdownloader::CDownloadThread downloader(limits);
    ASSERT_TRUE(downloader.StartGet(server.Url("/silent")));
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while (downloader.IsBusy() && Clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_FALSE(downloader.IsBusy());
    EXPECT_EQ(downloader.GetSize(), 0u);
}

TEST_F(HttpDownloaderTest, ALargeBodyArrivesWholeAndOneOverTheCapNotAtAll)
{
    // Building the body before the request keeps the time it takes out of the 60-second wait.
    const std::string& expected = LargeBody();
    httpdownloader::CDownloadThread downloader;
    ASSERT_TRUE(downloader.StartGet(server.Url("/big")));
    auto deadline = Clock::now() + std::chrono::seconds(60);
    while (downloader.IsBusy() && Clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_FALSE(downloader.IsBusy());
    std::string body;
    ASSERT_TRUE(downloader.TakeAll(body));
    EXPECT_EQ(body.size(), expected.size());
    // Comparing with == inside EXPECT_TRUE keeps a failure from printing two 32 MiB strings.
    EXPECT_TRUE(body == expected) << "the body differs from what was sent";

    httpdownloader::CDownloadThread::SLimits limits;
    // The cap is 1048576 bytes and /capped sends 1048577. Going over drops the whole body instead
    // of keeping the part that fits.
    limits.maxBody = 1u << 20;
    httpdownloader::CDownloadThread capped(limits);
    ASSERT_TRUE(capped.StartGet(server.Url("/capped")));
    deadline = Clock::now() + std::chrono::seconds(10);
    while (capped.IsBusy() && Clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_FALSE(capped.IsBusy());
    EXPECT_EQ(capped.GetSize(), 0u);
    EXPECT_GE(httpdownloader::kMaxBodySize, std::size_t{32} << 20) << "a 32 MiB body must fit";
}

TEST_F(HttpDownloaderTest, RequestsWriteNothingIntoTheGameOrSaveFolders)
{
    const fs::path root =
        fs::temp_directory_path() / ("veyra-http-" + std::to_string(std::random_device{}()));
    fs::create_directories(root / "game");
    fs::create_directories(root / "save");
    std::string base;
    std::string save;
    ASSERT_TRUE(platform::ToEnginePath((root / "game").string(), base));
    ASSERT_TRUE(platform::ToEnginePath((root / "save").string(), save));
    const std::string oldBase = filesystem::GetBaseFolder();
    // Both folders must point into the temporary tree before the first request, or a stray file
    // would land where the count below does not look. The paths are given a trailing backslash.
    filesystem::SetBaseFolder(base + "\\");
    savedata::g_SaveFolderPath = save + "\\";
    for (const char* path : {"/hello", "/big", "/cut", "/nothing"}) {
        Get(path);
    }
    std::size_t entries = 0;
    // The walk goes into subfolders, so a file written at any depth under either folder raises the
    // count above two.
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        ++entries;
    }
    EXPECT_EQ(entries, 2u) << "only the two empty folders";
    // These settings are global to the process, so they are put back before the tree is deleted
    // and later tests do not point at a missing folder.
    savedata::g_SaveFolderPath.clear();
    filesystem::SetBaseFolder(oldBase);
    fs::remove_all(root);
}

TEST_F(HttpDownloaderTest, TextConversionsAndLetterPairsWorkInPlace)
{
    const int text = NewString("日本"_sj);
    ASSERT_TRUE(BoolOf(Http(11, RefString(text))));
    // The two characters take three bytes apiece in UTF-8, hence the end at 6. Building the string
    // from a pointer pair also works where u8 literals have their own character type.
    EXPECT_EQ(TextOfPage(text), std::string(u8"日本", u8"日本" + 6));
    ASSERT_TRUE(BoolOf(Http(10, RefString(text))));
    EXPECT_EQ(TextOfPage(text), "日本"_sj);
    const int pairs = NewString("\xFF");
    ASSERT_TRUE(BoolOf(Http(12, RefString(pairs))));
    // 0xFF is 255 = 9 * 26 + 21, which gives J and V.
    EXPECT_EQ(TextOfPage(pairs), "JV");
    ASSERT_TRUE(BoolOf(Http(13, RefString(pairs))));
    EXPECT_EQ(TextOfPage(pairs), "\xFF");
    const int odd = NewString("AAJ");
    EXPECT_FALSE(BoolOf(Http(13, RefString(odd))));
    // The conversion works on the page itself, so a refusal must leave the odd-length text in
    // place.
    EXPECT_EQ(TextOfPage(odd), "AAJ");
    EXPECT_EQ(Http(14).type, -1);
}

}  // namespace
