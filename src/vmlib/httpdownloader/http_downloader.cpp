/*
 * Fetches one address at a time on a background thread and hands the received body out piece by
 * piece. Start ends any earlier transfer, empties the body and launches Run, which splits the
 * address, performs the request and appends the chunks; the caller polls IsBusy and then reads
 * with the Take methods, which refuse while the transfer runs. lock_ guards body_, running_ tells
 * when Run is done, and cancel_ lets Stop cut it short. thread_ has no lock, so starting,
 * stopping, polling and taking belong to one calling thread.
 */
#include "vmlib/httpdownloader/http_downloader.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include "base/debug_output.h"
#include "base/sjis_literal.h"
#include "platform/http_client.h"

namespace httpdownloader {

namespace {

std::unique_ptr<CDownloadThread> g_downloader;

constexpr char kFormContentType[] = "application/x-www-form-urlencoded";

bool StartsWith(const std::string& text, const char* prefix)
{
    return text.rfind(prefix, 0) == 0;
}

}  // namespace

// The scheme picks the default port, 443 or 80, and a number after the host's colon overrides it.
// The path is kept without its leading slash: host:8080/a/b gives host, port 8080 and a/b. An
// address without a scheme gets port 80 by default.
SSplitURL SplitURL(const std::string& url)
{
    SSplitURL split;
    std::string rest = url;
    if (StartsWith(rest, "http://")) {
        rest.erase(0, 7);
    } else if (StartsWith(rest, "https://")) {
        rest.erase(0, 8);
        split.secure = true;
    }
    const std::size_t slash = rest.find('/');
    split.host = rest.substr(0, slash);
    if (slash != std::string::npos) {
        split.path = rest.substr(slash + 1);
    }
    split.port = split.secure ? 443 : 80;
    const std::size_t colon = split.host.find(':');
    if (colon != std::string::npos) {
        unsigned port = 0;
        // As "%u" reads it: what follows the digits is ignored, no digits read nothing.
        if (std::sscanf(split.host.c_str() + colon + 1, "%u", &port) == 1) {
            split.port = port;
        }
        split.host.erase(colon);
    }
    return split;
}

// A byte becomes two capital letters, its quotient and remainder by 26: 200 is 7 * 26 + 18, so H
// and S. The first letter never passes J, as 255 / 26 is 9.
std::string EncodeLetterPairs(const std::string& bytes)
{
    std::string text;
    text.reserve(bytes.size() * 2);
    for (const char c : bytes) {
        const unsigned b = static_cast<unsigned char>(c);
        text += static_cast<char>('A' + b / 26);
        text += static_cast<char>('A' + b % 26);
    }
    return text;
}

bool DecodeLetterPairs(const std::string& text, std::string& out)
{
    if (text.size() % 2 != 0) {
        return false;
    }
    std::string bytes;
    bytes.reserve(text.size() / 2);
    for (std::size_t i = 0; i < text.size(); i += 2) {
        const int c1 = static_cast<unsigned char>(text[i]);
        const int c2 = static_cast<unsigned char>(text[i + 1]);
        // Two letters A make 65 * 26 + 65 = 1755, and 37 more gives 1792, a multiple of 256, so
        // the mask drops the offset: H and S give 72 * 26 + 83 + 37 = 1992, which leaves 200.
        bytes += static_cast<char>((c1 * 26 + c2 + 37) & 0xFF);
    }
    out = std::move(bytes);
    return true;
}

CDownloadThread::~CDownloadThread()
{
    Stop();
}

bool CDownloadThread::StartGet(const std::string& url)
{
    return Start(url, false, std::string());
}

bool CDownloadThread::StartPost(const std::string& url, const std::string& data)
{
    return Start(url, true, data);
}

bool CDownloadThread::Start(const std::string& url, bool post, const std::string& data)
{
    // Joins the old thread first, so no late chunk of it can land in the body cleared next.
    Stop();
    {
        std::lock_guard<std::mutex> hold(lock_);
        body_.Clear();
    }
    cancel_ = false;
    // Set before the thread exists: set afterwards, it could overwrite the false of a Run that had
    // already ended, and IsBusy would stay true.
    running_ = true;
    try {
        thread_ = std::thread(&CDownloadThread::Run, this, url, post, data);
    } catch (const std::system_error&) {
        running_ = false;
        return false;
    }
    return true;
}

void CDownloadThread::Run(std::string url, bool post, std::string data)
{
    const SSplitURL split = SplitURL(url);
    platform::HttpRequest request;
    std::string reason;
    if (!platform::BuildHttpUrl(split.secure, split.host, split.port, split.path, request.url)) {
        reason = "the address cannot be read";
    } else {
        request.post = post;
        request.body = std::move(data);
        if (post) {
            request.contentType = kFormContentType;
        }
        request.maxRedirects = kMaxRedirects;
        request.connectTimeoutMs = limits_.connectTimeoutMs;
        request.lowSpeedSeconds = limits_.lowSpeedSeconds;
        request.maxBody = limits_.maxBody;
        const platform::HttpResult result = platform::PerformHttpRequest(
            request,
            [this](const char* bytes, std::size_t size) {
                std::lock_guard<std::mutex> hold(lock_);
                body_.Append(bytes, size);
                return true;
            },
            cancel_);
        reason = result.ok ? std::string() : result.error;
    }
    if (!reason.empty()) {
        // A cut or refused transfer must not pass for a short body.
        {
            std::lock_guard<std::mutex> hold(lock_);
            body_.Clear();
        }
        common::DebugOutputLine("HTTPDownloader: 【"_sj + url + "】 "_sj + reason);
    }
    // Comes last, after any clearing of the body, because the Take methods read it once this is
    // false.
    running_ = false;
}

// A std::thread must be joined before it is destroyed or assigned again, so the destructor and
// Start both come here. cancel_ is lowered only after the join, or Run might miss it.
void CDownloadThread::Stop()
{
    if (thread_.joinable()) {
        cancel_ = true;
        thread_.join();
    }
    cancel_ = false;
}

bool CDownloadThread::IsBusy()
{
    if (running_) {
        return true;
    }
    if (thread_.joinable()) {
        thread_.join();
    }
    return false;
}

// Answers during a transfer too, and then tells how much has arrived so far.
std::size_t CDownloadThread::GetSize()
{
    std::lock_guard<std::mutex> hold(lock_);
    return body_.Size();
}

bool CDownloadThread::TakeAll(std::string& text)
{
    if (IsBusy()) {
        return false;
    }
    std::lock_guard<std::mutex> hold(lock_);
    return body_.TakeAll(text);
}

bool CDownloadThread::TakeByte(std::int32_t& value)
{
    if (IsBusy()) {
        return false;
    }
    std::lock_guard<std::mutex> hold(lock_);
    return body_.TakeByte(value);
}

bool CDownloadThread::TakeInt(std::int32_t& value)
{
    if (IsBusy()) {
        return false;
    }
    std::lock_guard<std::mutex> hold(lock_);
    return body_.TakeInt(value);
}

bool CDownloadThread::TakeFloat(float& value)
{
    if (IsBusy()) {
        return false;
    }
    std::lock_guard<std::mutex> hold(lock_);
    return body_.TakeFloat(value);
}

bool CDownloadThread::TakeString(std::string& text)
{
    if (IsBusy()) {
        return false;
    }
    std::lock_guard<std::mutex> hold(lock_);
    return body_.TakeString(text);
}

void CReceivedBody::Clear()
{
    bytes_.clear();
    bytes_.shrink_to_fit();
    taken_ = 0;
}

// All or nothing: with fewer than count bytes left none is taken, so the rest can still be read
// another way.
bool CReceivedBody::TakeBytes(void* out, std::size_t count)
{
    if (Size() < count) {
        return false;
    }
    std::memcpy(out, bytes_.data() + taken_, count);
    taken_ += count;
    return true;
}

bool CReceivedBody::TakeAll(std::string& text)
{
    text.assign(bytes_.data() + taken_, Size());
    Clear();
    return true;
}

bool CReceivedBody::TakeByte(std::int32_t& value)
{
    unsigned char byte = 0;
    if (!TakeBytes(&byte, 1)) {
        return false;
    }
    value = byte;
    return true;
}

bool CReceivedBody::TakeInt(std::int32_t& value)
{
    unsigned char bytes[4];
    if (!TakeBytes(bytes, 4)) {
        return false;
    }
    // Lowest byte first, whatever the machine's own order: 01 02 00 00 gives 1 + 2 * 256 = 513.
    // The unsigned parts keep the shift by 24 from overflowing an int.
    value = static_cast<std::int32_t>(std::uint32_t{bytes[0]} | std::uint32_t{bytes[1]} << 8 |
                                      std::uint32_t{bytes[2]} << 16 | std::uint32_t{bytes[3]} << 24);
    return true;
}

bool CReceivedBody::TakeFloat(float& value)
{
    std::int32_t bits = 0;
    if (!TakeInt(bits)) {
        return false;
    }
    std::memcpy(&value, &bits, sizeof value);
    return true;
}

// Needs a zero byte among the bytes left; without one nothing is taken. The zero is consumed but
// not returned, so "ab" and its zero use up three bytes.
bool CReceivedBody::TakeString(std::string& text)
{
    const char* begin = bytes_.data() + taken_;
    const std::size_t left = Size();
    const void* end = left > 0 ? std::memchr(begin, 0, left) : nullptr;
    if (end == nullptr) {
        return false;
    }
    const std::size_t length = static_cast<std::size_t>(static_cast<const char*>(end) - begin);
    text.assign(begin, length);
    taken_ += length + 1;
    return true;
}

bool CreateHTTPDownloader()
{
    return CreateHTTPDownloader(CDownloadThread::SLimits{});
}

bool CreateHTTPDownloader(const CDownloadThread::SLimits& limits)
{
    // Before any request thread exists.
    platform::InitHttpClient();
    // Stops and joins the old downloader's thread before the new one is made.
    g_downloader.reset();
    g_downloader = std::make_unique<CDownloadThread>(limits);
    return true;
}

void ReleaseHTTPDownloader()
{
    g_downloader.reset();
}

CDownloadThread* GetHTTPDownloader()
{
    return g_downloader.get();
}

}  // namespace httpdownloader
