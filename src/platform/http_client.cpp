/*
 * Builds request URLs and runs one HTTP transfer at a time per call, driving a libcurl easy handle
 * through a multi handle on the calling thread. Body pieces go from libcurl through WriteBody to
 * the caller's sink, while an STransfer on the stack carries the size count and the reasons for
 * stopping. A cancel is noticed both in the progress callback and in the polling loop. When the
 * loop ends, those flags, the curl code and the HTTP status are weighed in a fixed order to give a
 * single error text or success.
 */
#include "platform/http_client.h"

#include <curl/curl.h>

#include <memory>
#include <mutex>

namespace platform {

namespace {

// The longest wait in one poll, and so about the longest an idle connection can delay a cancel.
constexpr int kPollMilliseconds = 50;

// Shared between PerformHttpRequest and its callbacks, which libcurl runs on the same thread, so
// only the cancel flag needs to be atomic. The two pointers are borrowed and must outlive the
// transfer.
struct STransfer {
    const HttpSink* sink;
    const std::atomic<bool>* cancel;
    std::size_t received = 0;
    std::size_t maxBody = 0;
    bool tooLarge = false;
    bool sinkRefused = false;
};

// Returning fewer bytes than were offered makes libcurl end the transfer with a write error. That
// code does not tell the causes apart, so a flag records which one it was.
std::size_t WriteBody(char* data, std::size_t size, std::size_t count, void* user)
{
    auto* transfer = static_cast<STransfer*>(user);
    const std::size_t bytes = size * count;
    // received never exceeds maxBody, so the subtraction cannot wrap, whereas adding bytes to
    // received could. With maxBody 100 and received 90, a piece of 10 passes and one of 11 is
    // refused whole, before the sink sees it.
    if (bytes > transfer->maxBody - transfer->received) {
        transfer->tooLarge = true;
        return 0;
    }
    transfer->received += bytes;
    if (!(*transfer->sink)(data, bytes)) {
        transfer->sinkRefused = true;
        return 0;
    }
    return bytes;
}

// A nonzero return makes libcurl abort with CURLE_ABORTED_BY_CALLBACK.
int Progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    return static_cast<STransfer*>(user)->cancel->load() ? 1 : 0;
}

struct SEasyRelease {
    void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct SMultiRelease {
    void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
};
struct SListRelease {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
struct SUrlRelease {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};

}  // namespace

bool InitHttpClient()
{
    static std::once_flag once;
    static bool started = false;
    // The outcome is kept, so a failed start is not tried again and later calls return the same
    // answer.
    std::call_once(once, [] { started = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; });
    return started;
}

bool BuildHttpUrl(bool secure, const std::string& host, unsigned port, const std::string& path,
                  std::string& url)
{
    if (host.empty() || port == 0 || port > 65535) {
        return false;
    }
    std::unique_ptr<CURLU, SUrlRelease> parts(curl_url());
    if (!parts) {
        return false;
    }
    // Only the first '?' splits the text: "a/b?x=1" gives the path "/a/b" and the query "x=1". The
    // slash is added here, so a path that already starts with one ends up with two.
    const std::size_t question = path.find('?');
    const std::string object = "/" + path.substr(0, question);
    const std::string portText = std::to_string(port);
    if (curl_url_set(parts.get(), CURLUPART_SCHEME, secure ? "https" : "http", 0) != CURLUE_OK ||
        curl_url_set(parts.get(), CURLUPART_HOST, host.c_str(), 0) != CURLUE_OK ||
        curl_url_set(parts.get(), CURLUPART_PORT, portText.c_str(), 0) != CURLUE_OK ||
        curl_url_set(parts.get(), CURLUPART_PATH, object.c_str(), 0) != CURLUE_OK) {
        return false;
    }
    if (question != std::string::npos &&
        curl_url_set(parts.get(), CURLUPART_QUERY, path.substr(question + 1).c_str(), 0) != CURLUE_OK) {
        return false;
    }
    char* text = nullptr;
    if (curl_url_get(parts.get(), CURLUPART_URL, &text, 0) != CURLUE_OK || text == nullptr) {
        return false;
    }
    // url is written only on success; every failing return leaves it as it was. curl allocated the
    // text, so curl_free releases it.
    url = text;
    curl_free(text);
    return true;
}

// The sink receives body pieces before the status is judged, so it may already hold an error page,
// or part of a body, when ok comes back false.
HttpResult PerformHttpRequest(const HttpRequest& request, const HttpSink& sink,
                              const std::atomic<bool>& cancel)
{
    HttpResult result;
    if (!InitHttpClient()) {
        result.error = "the HTTP library could not start";
        return result;
    }
    std::unique_ptr<CURL, SEasyRelease> easy(curl_easy_init());
    std::unique_ptr<CURLM, SMultiRelease> multi(curl_multi_init());
    if (!easy || !multi) {
        result.error = "no transfer could be made";
        return result;
    }
    STransfer transfer{&sink, &cancel};
    transfer.maxBody = request.maxBody;
    // Declared out here because libcurl does not copy the header list, which has to last until the
    // transfer is over.
    std::unique_ptr<curl_slist, SListRelease> headers;
    CURL* e = easy.get();
    curl_easy_setopt(e, CURLOPT_URL, request.url.c_str());
    // Worker threads must never see the alarm signal of name lookups.
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(e, CURLOPT_MAXREDIRS, request.maxRedirects);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, request.connectTimeoutMs);
    curl_easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, request.lowSpeedBytes);
    curl_easy_setopt(e, CURLOPT_LOW_SPEED_TIME, request.lowSpeedSeconds);
    curl_easy_setopt(e, CURLOPT_USERAGENT, "Downloader");
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &WriteBody);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, &transfer);
    // libcurl calls the progress function only when NOPROGRESS is off.
    curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, &Progress);
    curl_easy_setopt(e, CURLOPT_XFERINFODATA, &transfer);
    if (request.post) {
        curl_easy_setopt(e, CURLOPT_POST, 1L);
        // libcurl keeps this pointer without copying, so request.body must stay unchanged until
        // the transfer ends. The explicit size lets the body contain 0 bytes.
        curl_easy_setopt(e, CURLOPT_POSTFIELDS, request.body.data());
        curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
        if (!request.contentType.empty()) {
            const std::string line = "Content-Type: " + request.contentType;
            headers.reset(curl_slist_append(nullptr, line.c_str()));
            curl_easy_setopt(e, CURLOPT_HTTPHEADER, headers.get());
        }
    }
    if (curl_multi_add_handle(multi.get(), e) != CURLM_OK) {
        result.error = "the transfer could not start";
        return result;
    }
    // The multi loop wakes every poll interval, so a cancel is seen even while
    // the connection is silent.
    CURLcode code = CURLE_OK;
    bool finished = false;
    while (!finished) {
        if (cancel.load()) {
            code = CURLE_ABORTED_BY_CALLBACK;
            break;
        }
        int running = 0;
        if (curl_multi_perform(multi.get(), &running) != CURLM_OK) {
            code = CURLE_FAILED_INIT;
            break;
        }
        int queued = 0;
        // Only one handle was added, so a DONE message means the whole request is over. Its result
        // is copied out because the message does not outlive the handle's removal.
        while (CURLMsg* message = curl_multi_info_read(multi.get(), &queued)) {
            if (message->msg == CURLMSG_DONE) {
                code = message->data.result;
                finished = true;
            }
        }
        if (!finished && curl_multi_poll(multi.get(), nullptr, 0, kPollMilliseconds, nullptr) != CURLM_OK) {
            code = CURLE_FAILED_INIT;
            break;
        }
    }
    // Read while the easy handle still exists, and for failed transfers too, so a status may
    // accompany any of the errors below.
    curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &result.status);
    curl_multi_remove_handle(multi.get(), e);
    // The order matters. A cancel wins even over a transfer that has just finished, and the two
    // WriteBody flags come before the general code, which would report only a write error. A clean
    // transfer with status 404 becomes "status 404".
    if (cancel.load() || code == CURLE_ABORTED_BY_CALLBACK) {
        result.error = "cancelled";
    } else if (transfer.tooLarge) {
        result.error = "the body passed " + std::to_string(request.maxBody) + " bytes";
    } else if (transfer.sinkRefused) {
        result.error = "the body could not be kept";
    } else if (code != CURLE_OK) {
        result.error = curl_easy_strerror(code);
    } else if (result.status < 200 || result.status > 299) {
        result.error = "status " + std::to_string(result.status);
    } else {
        result.ok = true;
    }
    return result;
}

}  // namespace platform
