// One HTTP request at a time on a worker thread, and the body it brought, taken
// by the program from the front piece by piece.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace httpdownloader {

// A body larger than this is refused whole: no game's response comes near it.
inline constexpr std::size_t kMaxBodySize = 64u << 20;
inline constexpr long kMaxRedirects = 8;
inline constexpr long kConnectTimeoutMs = 15000;
// A connection that brings less than a byte a second for this long is given up.
inline constexpr long kLowSpeedSeconds = 30;

struct SSplitURL {
    std::string host;
    std::string path;
    unsigned port = 80;
    bool secure = false;
};

// "http://" and "https://" are dropped (plain when neither); the host ends at
// the first "/", the port follows its first ":" (80 or 443 when none).
SSplitURL SplitURL(const std::string& url);

// Each byte becomes two capitals: 'A' + b / 26, 'A' + b % 26.
std::string EncodeLetterPairs(const std::string& bytes);
// False, leaving out untouched, for an odd length.
bool DecodeLetterPairs(const std::string& text, std::string& out);

// The body as the program takes it: from the front, each piece only when all
// its bytes are there.
class CReceivedBody {
public:
    void Append(const char* data, std::size_t size) { bytes_.insert(bytes_.end(), data, data + size); }
    void Clear();
    std::size_t Size() const { return bytes_.size() - taken_; }
    // Everything left; true also when nothing is.
    bool TakeAll(std::string& text);
    bool TakeByte(std::int32_t& value);
    bool TakeInt(std::int32_t& value);
    bool TakeFloat(float& value);
    // Up to a NUL, which is taken too; false when no NUL is left.
    bool TakeString(std::string& text);

private:
    bool TakeBytes(void* out, std::size_t count);

    std::vector<char> bytes_;
    // Bytes already taken from the front.
    std::size_t taken_ = 0;
};

class CDownloadThread {
public:
    struct SLimits {
        std::size_t maxBody = kMaxBodySize;
        long lowSpeedSeconds = kLowSpeedSeconds;
        long connectTimeoutMs = kConnectTimeoutMs;
    };

    CDownloadThread() = default;
    explicit CDownloadThread(SLimits limits) : limits_(limits) {}
    CDownloadThread(const CDownloadThread&) = delete;
    CDownloadThread& operator=(const CDownloadThread&) = delete;
    // Cancels a running request and waits for its thread.
    virtual ~CDownloadThread();

    // Cancels the previous request, empties the body and starts the new one.
    bool StartGet(const std::string& url);
    bool StartPost(const std::string& url, const std::string& data);
    // Cancels a running request and joins its thread; the body then stays empty.
    void Stop();
    // True while the request runs; otherwise joins its thread.
    bool IsBusy();
    // Bytes not taken yet; while the request runs, what has arrived so far.
    std::size_t GetSize();

    // Each takes from the front; false while busy or when too few bytes remain.
    bool TakeAll(std::string& text);
    bool TakeByte(std::int32_t& value);
    bool TakeInt(std::int32_t& value);
    bool TakeFloat(float& value);
    bool TakeString(std::string& text);

private:
    bool Start(const std::string& url, bool post, const std::string& data);
    void Run(std::string url, bool post, std::string data);

    SLimits limits_;
    std::thread thread_;
    std::atomic<bool> cancel_{false};
    std::atomic<bool> running_{false};
    std::mutex lock_;
    CReceivedBody body_;
};

bool CreateHTTPDownloader();
// The same with other limits than the defaults.
bool CreateHTTPDownloader(const CDownloadThread::SLimits& limits);
void ReleaseHTTPDownloader();
// Null while there is none.
CDownloadThread* GetHTTPDownloader();

}  // namespace httpdownloader
