/*
 * Answers HTTP over loopback for a test: one thread accepts, and each connection gets its own
 * thread that reads a request, records it, calls the test's handler and sends the reply in the way
 * its mode asks. The recorded requests and the list of connection threads share one mutex, and a
 * condition variable wakes tests waiting on the request count. Every socket wait is a short poll,
 * so setting the stop flag ends all threads without having to shut down their sockets from
 * outside. Destruction relies on that: flag first, then the acceptor, then the connections.
 */
#include "support/http_test_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cstring>

namespace testsupport {

namespace {

// The longest a single wait on a socket lasts before the loop around it looks at stopping_ again.
constexpr int kPollMilliseconds = 20;
// 1 << 20 is 1048576 bytes; a buffer above this while a header is being looked for closes the
// connection without a reply.
constexpr std::size_t kMaxRequestSize = 1 << 20;

// Header names are case-insensitive, so they are compared in lower case. The cast matters because
// tolower is undefined for negative char values.
std::string Lower(std::string text)
{
    for (char& c : text) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return text;
}

}  // namespace

HttpTestServer::HttpTestServer(Handler handler) : handler_(std::move(handler))
{
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener_ < 0) {
        return;
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system pick a free port, so parallel tests don't collide; getsockname below
    // reads back the one chosen, which is why it has to follow bind.
    address.sin_port = 0;
    socklen_t length = sizeof address;
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener_, 16) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(listener_);
        // Back to -1 so that IsListening reports the failure and the destructor doesn't close the
        // descriptor a second time.
        listener_ = -1;
        return;
    }
    port_ = ntohs(address.sin_port);
    // Started last, since the thread reads listener_ at once. After an early return there is no
    // thread, hence the joinable test in the destructor.
    acceptor_ = std::thread(&HttpTestServer::Accept, this);
}

HttpTestServer::~HttpTestServer()
{
    stopping_ = true;
    if (acceptor_.joinable()) {
        // Once the acceptor has ended, no further connection thread can be added, so the list
        // taken below is complete.
        acceptor_.join();
    }
    std::vector<std::thread> connections;
    {
        std::lock_guard<std::mutex> hold(lock_);
        // The threads are joined outside the lock: Serve takes the same lock to record a request,
        // and joining while holding it could deadlock.
        connections.swap(connections_);
    }
    for (std::thread& connection : connections) {
        connection.join();
    }
    if (listener_ >= 0) {
        ::close(listener_);
    }
}

std::string HttpTestServer::Url(const std::string& path) const
{
    return "http://127.0.0.1:" + std::to_string(port_) + path;
}

std::vector<HttpTestRequest> HttpTestServer::Requests()
{
    std::lock_guard<std::mutex> hold(lock_);
    return requests_;
}

bool HttpTestServer::WaitForRequests(std::size_t count, std::chrono::milliseconds hangGuard)
{
    std::unique_lock<std::mutex> hold(lock_);
    // The count covers all requests since the server started, so a number already reached returns
    // at once.
    return requestRead_.wait_for(hold, hangGuard, [&] { return requests_.size() >= count; });
}

void HttpTestServer::Accept()
{
    while (!stopping_) {
        pollfd waiting{listener_, POLLIN, 0};
        if (::poll(&waiting, 1, kPollMilliseconds) <= 0) {
            continue;
        }
        const int socket = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (socket < 0) {
            continue;
        }
        std::lock_guard<std::mutex> hold(lock_);
        // Finished threads stay in the list until the destructor joins them.
        connections_.emplace_back(&HttpTestServer::Serve, this, socket);
    }
}

bool HttpTestServer::SendAll(int socket, const char* data, std::size_t size)
{
    while (size > 0) {
        if (stopping_) {
            return false;
        }
        pollfd waiting{socket, POLLOUT, 0};
        if (::poll(&waiting, 1, kPollMilliseconds) <= 0) {
            continue;
        }
        // MSG_NOSIGNAL turns a write to a closed connection into an error return; otherwise
        // SIGPIPE could end the test process. A send may take only part of the data, so the loop
        // carries on from what was accepted.
        const ssize_t sent = ::send(socket, data, size, MSG_NOSIGNAL);
        if (sent <= 0) {
            return false;
        }
        data += sent;
        size -= static_cast<std::size_t>(sent);
    }
    return true;
}

void HttpTestServer::Serve(int socket)
{
    // Keep-alive: one request after another until the client closes.
    std::string buffer;
    while (!stopping_) {
        // Bytes left over from the previous round may already hold the next header, so the buffer
        // is searched before anything is received.
        std::size_t headerEnd = buffer.find("\r\n\r\n");
        while (headerEnd == std::string::npos || buffer.size() > kMaxRequestSize) {
            if (stopping_ || buffer.size() > kMaxRequestSize) {
                ::close(socket);
                return;
            }
            pollfd waiting{socket, POLLIN, 0};
            if (::poll(&waiting, 1, kPollMilliseconds) <= 0) {
                continue;
            }
            char chunk[4096];
            const ssize_t got = ::recv(socket, chunk, sizeof chunk, 0);
            if (got <= 0) {
                ::close(socket);
                return;
            }
            buffer.append(chunk, static_cast<std::size_t>(got));
            headerEnd = buffer.find("\r\n\r\n");
        }
        HttpTestRequest request;
        const std::string head = buffer.substr(0, headerEnd);
        const std::size_t firstLineEnd = head.find("\r\n");
        const std::string firstLine = head.substr(0, firstLineEnd);
        const std::size_t space = firstLine.find(' ');
        request.method = firstLine.substr(0, space);
        // The target lies between the first and last space: in "GET /a HTTP/1.1" they are at 3 and
        // 6, giving two characters from position 4, "/a".
        request.target = firstLine.substr(space + 1, firstLine.rfind(' ') - space - 1);
        std::size_t contentLength = 0;
        std::size_t lineStart = firstLineEnd == std::string::npos ? head.size() : firstLineEnd + 2;
        while (lineStart < head.size()) {
            std::size_t lineEnd = head.find("\r\n", lineStart);
            // The head was cut before the blank line, so its last header has no line end of its
            // own.
            if (lineEnd == std::string::npos) {
                lineEnd = head.size();
            }
            const std::string line = head.substr(lineStart, lineEnd - lineStart);
            const std::size_t colon = line.find(':');
            if (colon != std::string::npos) {
                const std::string name = Lower(line.substr(0, colon));
                std::string value = line.substr(colon + 1);
                value.erase(0, value.find_first_not_of(' '));
                if (name == "content-length") {
                    contentLength = std::stoul(value);
                } else if (name == "content-type") {
                    request.contentType = value;
                }
            }
            lineStart = lineEnd + 2;
        }
        // Drops the header and its four-byte terminator; what remains is the start of the body,
        // perhaps all of it.
        buffer.erase(0, headerEnd + 4);
        while (buffer.size() < contentLength && !stopping_) {
            pollfd waiting{socket, POLLIN, 0};
            if (::poll(&waiting, 1, kPollMilliseconds) <= 0) {
                continue;
            }
            char chunk[4096];
            const ssize_t got = ::recv(socket, chunk, sizeof chunk, 0);
            if (got <= 0) {
                ::close(socket);
                return;
            }
            buffer.append(chunk, static_cast<std::size_t>(got));
        }
        request.body = buffer.substr(0, contentLength);
        // Keeps any bytes beyond the body, which belong to the next request on this connection.
        buffer.erase(0, contentLength);
        {
            std::lock_guard<std::mutex> hold(lock_);
            // Recorded before the handler runs, so a test can wait for a request that is answered
            // late or never.
            requests_.push_back(request);
        }
        requestRead_.notify_all();
        // Called without the lock and on the connection's thread, so handlers for different
        // connections may run at the same time.
        const HttpTestResponse response = handler_(request);
        if (response.mode == HttpTestResponse::Mode::Silent) {
            // Holds the connection open until the client leaves or the server stops.
            while (!stopping_) {
                pollfd waiting{socket, POLLIN, 0};
                char ignored[256];
                if (::poll(&waiting, 1, kPollMilliseconds) > 0 &&
                    ::recv(socket, ignored, sizeof ignored, 0) <= 0) {
                    break;
                }
            }
            ::close(socket);
            return;
        }
        std::string header = "HTTP/1.1 " + std::to_string(response.status) + " " + response.reason + "\r\n";
        // Always the full body size, even when less will be sent; that is how the client can tell
        // a cut reply from a whole one.
        header += "Content-Length: " + std::to_string(response.body.size()) + "\r\n";
        for (const auto& [name, value] : response.headers) {
            header += name + ": " + value + "\r\n";
        }
        header += "\r\n";
        if (!SendAll(socket, header.data(), header.size())) {
            ::close(socket);
            return;
        }
        // Rounds down: a 5-byte body sends 2 bytes first, and Trickle then sends the other 3 over
        // about 300 ms.
        const std::size_t half = response.body.size() / 2;
        switch (response.mode) {
            case HttpTestResponse::Mode::Whole:
                if (!SendAll(socket, response.body.data(), response.body.size())) {
                    ::close(socket);
                    return;
                }
                // Only a whole reply leaves the connection open and goes round for another
                // request.
                break;
            case HttpTestResponse::Mode::CutHalfway:
                SendAll(socket, response.body.data(), half);
                ::close(socket);
                return;
            case HttpTestResponse::Mode::Trickle:
                if (SendAll(socket, response.body.data(), half)) {
                    for (std::size_t i = half; i < response.body.size() && !stopping_; ++i) {
                        std::this_thread::sleep_for(std::chrono::milliseconds(100));
                        if (!SendAll(socket, response.body.data() + i, 1)) {
                            break;
                        }
                    }
                }
                ::close(socket);
                return;
            // Already handled before the header was written; listed so the switch names each mode.
            case HttpTestResponse::Mode::Silent:
                break;
        }
    }
    ::close(socket);
}

}  // namespace testsupport
