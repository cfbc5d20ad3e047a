// A small HTTP/1.1 server on 127.0.0.1 and an ephemeral port, one thread per
// connection, answering each request through the test's handler. For the
// HTTP client's tests: bodies, redirects, cut and stalled connections.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace testsupport {

struct HttpTestRequest {
    std::string method;
    std::string target;
    std::string contentType;
    std::string body;
};

struct HttpTestResponse {
    enum class Mode {
        Whole,
        // Declares the whole body, sends half of it and closes.
        CutHalfway,
        // Reads the request and never answers.
        Silent,
        // Declares the whole body, sends half at once, then a byte every 100 ms.
        Trickle,
    };
    int status = 200;
    std::string reason = "OK";
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    Mode mode = Mode::Whole;
};

class HttpTestServer {
public:
    using Handler = std::function<HttpTestResponse(const HttpTestRequest&)>;

    explicit HttpTestServer(Handler handler);
    HttpTestServer(const HttpTestServer&) = delete;
    HttpTestServer& operator=(const HttpTestServer&) = delete;
    // Closes every connection, stalled ones included, and joins the threads.
    ~HttpTestServer();

    bool IsListening() const { return listener_ >= 0; }
    int Port() const { return port_; }
    // "http://127.0.0.1:PORT" + path.
    std::string Url(const std::string& path) const;
    // Requests read so far.
    std::vector<HttpTestRequest> Requests();
    // Waits until `count` requests in all have been read; false only when `hangGuard`
    // passes first, which stops a test that would otherwise wait for ever.
    bool WaitForRequests(std::size_t count, std::chrono::milliseconds hangGuard);

private:
    void Accept();
    void Serve(int socket);
    bool SendAll(int socket, const char* data, std::size_t size);

    Handler handler_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::thread acceptor_;
    std::mutex lock_;
    std::vector<std::thread> connections_;
    std::vector<HttpTestRequest> requests_;
    std::condition_variable requestRead_;
};

}  // namespace testsupport
