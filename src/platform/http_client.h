// One HTTP or HTTPS request on the calling thread, over libcurl: certificate
// checks on, only http and https (redirects included), a bounded number of
// redirects, a connect timeout, a low-speed limit, a capped body, proxies from
// the environment, and a cancel flag that ends the transfer within a poll.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace platform {

// Once, on the main thread, before any request thread starts; later calls do
// nothing. False when libcurl cannot start.
bool InitHttpClient();

struct HttpRequest {
    // An address the caller has built, normally with BuildHttpUrl.
    std::string url;
    bool post = false;
    // Sent unchanged as the body of a POST.
    std::string body;
    std::string contentType;
    long maxRedirects = 8;
    long connectTimeoutMs = 15000;
    // Slower than this many bytes a second for that many seconds ends the transfer.
    long lowSpeedBytes = 1;
    long lowSpeedSeconds = 30;
    std::size_t maxBody = 64u << 20;
};

struct HttpResult {
    // The transfer came to its end and the server answered 2xx.
    bool ok = false;
    // The last response's status; 0 when none came.
    long status = 0;
    // Why it failed (plain ASCII), empty on success.
    std::string error;
};

// Takes each piece of the body as it comes; false stops the transfer.
using HttpSink = std::function<bool(const char* data, std::size_t size)>;

// Runs the whole request; returns early once `cancel` turns true.
HttpResult PerformHttpRequest(const HttpRequest& request, const HttpSink& sink,
                              const std::atomic<bool>& cancel);

// "http(s)://host:port/path" built part by part, so a host or path cannot
// smuggle in another scheme, user or host; a "?" in the path starts the query.
// False when curl refuses a part (an empty or malformed host, a port out of range).
bool BuildHttpUrl(bool secure, const std::string& host, unsigned port, const std::string& path,
                  std::string& url);

}  // namespace platform
