/*
 * Runs HTTP transfers on libcurl, one Transfer object per request, for callers that want the body
 * in memory, in a file or chunk by chunk. run() sets up a handle and drives it in perform(); while
 * that loop runs, libcurl calls back into onHeader, onBody and onProgress. An exception must not
 * pass through libcurl's C code, so a callback notes in a member why it stops and returns a value
 * that aborts the transfer. run() then looks at those members in a fixed order and turns them into
 * an exception or a normal return.
 */
#include "TOVICore/Support/HTTPClient.h"
#include "TOVICore/Support/HTTPGuards.h"

#include "TOVICore/Support/Interruption.h"
#include "TOVICore/Support/SharedLibrary.h"
#include "TOVICore/Support/Unicode.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <curl/curl.h>
#include <functional>
#include <memory>
#include <mutex>
#include <unistd.h>

namespace tovi {

namespace {

// The sizes are compared first because this form of std::equal reads as many characters from `b`
// as `a` has.
bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               // tolower is undefined for a negative char, hence the casts.
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// The result points into the argument and is valid only as long as that text.
std::string_view trimmed(std::string_view text) {
    const auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && isSpace(text.front())) text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back())) text.remove_suffix(1);
    return text;
}

// curl_easy_setopt is variadic and converts nothing, so the value must have exactly the type the
// option expects: 1L for a long, not 1.
template <typename Value>
void setOption(CURL* curl, CURLoption option, Value value) {
    TOVI_LIBRARY_FUNCTION(curl, curl_easy_setopt)(curl, option, value);
}

// Threads that start their first requests together wait here until the one initialisation is
// finished.
void initialiseLibcurlOnce() {
    static std::once_flag once;
    std::call_once(once, [] { TOVI_LIBRARY_FUNCTION(curl, curl_global_init)(CURL_GLOBAL_DEFAULT); });
}

bool isHTTPS(const Url& url) { return lowercasedASCII(url.scheme()) == "https"; }

// Other 3xx statuses, such as 304, and a redirect status without a Location count as ordinary
// responses.
bool isRedirect(const HTTPResponse& response) {
    const int s = response.status;
    return (s == 301 || s == 302 || s == 303 || s == 307 || s == 308) &&
           response.header("Location").has_value();
}

// One transfer: collects the final response's headers, enforces the size limit
// and hands every body chunk to `sink`.
class Transfer {
public:
    Transfer(const HTTPRequest& request, HTTPClient::ResponseHandler onResponse, HTTPClient::BodyHandler sink,
             HTTPGuards guards = {})
        : request_(request), guards_(std::move(guards)), onResponse_(std::move(onResponse)), sink_(std::move(sink)) {}

    // To be called once per object: the byte count and the stop reasons are never reset.
    HTTPResponse run() {
        initialiseLibcurlOnce();
        std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(TOVI_LIBRARY_FUNCTION(curl, curl_easy_init)(),
                                                                 TOVI_LIBRARY_FUNCTION(curl, curl_easy_cleanup));
        if (!curl) throw HTTPError(HTTPError::Kind::transport, "could not start an HTTP request", CURLE_FAILED_INIT);
        // libcurl uses the list without copying it, so it is owned here until the transfer has
        // ended.
        std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headers(
            nullptr, TOVI_LIBRARY_FUNCTION(curl, curl_slist_free_all));
        for (const auto& [name, value] : request_.headers) {
            // "Name;" is libcurl's way of sending a header with an empty value.
            const std::string line = value.empty() ? name + ";" : name + ": " + value;
            headers.reset(TOVI_LIBRARY_FUNCTION(curl, curl_slist_append)(headers.release(), line.c_str()));
        }
        configure(curl.get(), headers.get());

        const CURLcode code = perform(curl.get());
        // An aborted transfer leaves an error in `code` too, so the more exact reasons are looked
        // at before it. Interruption and cancellation are asked about first, even when the
        // transfer succeeded.
        throwIfInterrupted();
        if (guards_.cancellation) guards_.cancellation->throwIfCancelled();
        if (tooLarge_)
            throw HTTPError(HTTPError::Kind::tooLarge,
                            "response from " + request_.url.absoluteString() + " exceeds " +
                                std::to_string(*request_.maxBodyBytes) + " bytes");
        // Must come before the check of `stopped_`: onHeader sets that flag also when the handler
        // threw, and the exception would be lost.
        if (sinkError_) std::rethrow_exception(sinkError_);
        if (refusedRedirect_) throw HTTPError::insecureRedirect(*refusedRedirect_);
        // A stop by a handler makes libcurl report a write error, so this return has to precede
        // the check of `code`.
        if (stopped_) return response_;
        if (code != CURLE_OK) {
            // The buffer stays empty when libcurl has no detailed message; the general text for
            // the code stands in.
            const std::string message =
                errorBuffer_[0] ? errorBuffer_ : TOVI_LIBRARY_FUNCTION(curl, curl_easy_strerror)(code);
            throw HTTPError(HTTPError::Kind::transport, message, code, response_.status != 0);
        }
        // libcurl takes a connection closed inside the headers for their end.
        if (!headersEnded_)
            throw HTTPError(HTTPError::Kind::transport, "the connection closed inside the response headers",
                            CURLE_PARTIAL_FILE, true);
        // libcurl stores a long through this pointer, so an int would not do.
        long status = 0;
        TOVI_LIBRARY_FUNCTION(curl, curl_easy_getinfo)(curl.get(), CURLINFO_RESPONSE_CODE, &status);
        response_.status = static_cast<int>(status);
        return response_;
    }

private:
    // curl_easy_perform's loop, with a wait that a cancellation cuts short.
    CURLcode perform(CURL* curl) {
        std::unique_ptr<CURLM, decltype(&curl_multi_cleanup)> multi(TOVI_LIBRARY_FUNCTION(curl, curl_multi_init)(),
                                                                    TOVI_LIBRARY_FUNCTION(curl, curl_multi_cleanup));
        if (!multi || TOVI_LIBRARY_FUNCTION(curl, curl_multi_add_handle)(multi.get(), curl) != CURLM_OK)
            throw HTTPError(HTTPError::Kind::transport, "could not start an HTTP request", CURLE_FAILED_INIT);
        CURLcode code = CURLE_OK;
        {
            // The callback holds the raw multi handle. The inner block ends the registration's
            // life before the handle is cleaned up.
            std::optional<Cancellation::Registration> wakeUp;
            if (guards_.cancellation)
                wakeUp.emplace(guards_.cancellation->onCancel(
                    [handle = multi.get()] { TOVI_LIBRARY_FUNCTION(curl, curl_multi_wakeup)(handle); }));
            int running = 1;
            while (running > 0 && !isCancelled()) {
                CURLMcode status = TOVI_LIBRARY_FUNCTION(curl, curl_multi_perform)(multi.get(), &running);
                // Waits at most 1000 ms for network activity or a wake-up; then the loop looks at
                // the cancellation again.
                if (status == CURLM_OK && running > 0)
                    status = TOVI_LIBRARY_FUNCTION(curl, curl_multi_poll)(multi.get(), nullptr, 0, 1000, nullptr);
                if (status != CURLM_OK)
                    throw HTTPError(HTTPError::Kind::transport, TOVI_LIBRARY_FUNCTION(curl, curl_multi_strerror)(status),
                                    CURLE_FAILED_INIT);
            }
            // The transfer's own result comes only in a message, as `status` speaks just for the
            // multi handle. After a cancellation there may be no message and `code` stays
            // CURLE_OK, which is why run() asks about cancellation before trusting it.
            int queued = 0;
            while (const CURLMsg* message = TOVI_LIBRARY_FUNCTION(curl, curl_multi_info_read)(multi.get(), &queued))
                if (message->msg == CURLMSG_DONE) code = message->data.result;
        }
        // libcurl wants the easy handle taken out before the multi handle is cleaned up.
        TOVI_LIBRARY_FUNCTION(curl, curl_multi_remove_handle)(multi.get(), curl);
        return code;
    }

    bool isCancelled() const { return guards_.cancellation && guards_.cancellation->isCancelled(); }

    void configure(CURL* curl, curl_slist* headers) {
        // libcurl copies string options like this one, so the temporary may go. It keeps bare
        // pointers to the header list, the request body, the error buffer and this object, which
        // must all last through the transfer.
        setOption(curl, CURLOPT_URL, request_.url.absoluteString().c_str());
        // Keeps libcurl from serving an address with another scheme it knows, such as file or ftp.
        setOption(curl, CURLOPT_PROTOCOLS_STR, "http,https");
        // Besides the check of each Location in onHeader.
        setOption(curl, CURLOPT_REDIR_PROTOCOLS_STR, isHTTPS(request_.url) ? "https" : "http,https");
        setOption(curl, CURLOPT_FOLLOWLOCATION, guards_.followRedirects ? 1L : 0L);
        // A seventeenth redirect fails as a transport error.
        setOption(curl, CURLOPT_MAXREDIRS, 16L);
        // Keeps libcurl from using signals for its time-outs, which does not work in a program
        // with several threads.
        setOption(curl, CURLOPT_NOSIGNAL, 1L);
        setOption(curl, CURLOPT_ACCEPT_ENCODING, "");
        setOption(curl, CURLOPT_USERAGENT, "TOVI");
        setOption(curl, CURLOPT_ERRORBUFFER, errorBuffer_);
        const long seconds = static_cast<long>(request_.timeout.count());
        setOption(curl, CURLOPT_CONNECTTIMEOUT, seconds);
        // Together these fail the transfer when it stays below 1 byte per second for `seconds`. A
        // slow but steady body can therefore take far longer than the time-out unless totalTimeout
        // is set.
        setOption(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
        setOption(curl, CURLOPT_LOW_SPEED_TIME, seconds);
        if (guards_.totalTimeout) setOption(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(guards_.totalTimeout->count()));
        if (headers) setOption(curl, CURLOPT_HTTPHEADER, headers);
        if (request_.method != "GET") {
            // With the size given, the body may hold NUL bytes; without it libcurl would measure
            // up to the first one.
            setOption(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request_.body.size()));
            setOption(curl, CURLOPT_POSTFIELDS, request_.body.data());
            // Setting the body has made this a POST; only the method's name is replaced, and the
            // body is still sent.
            if (request_.method != "POST") setOption(curl, CURLOPT_CUSTOMREQUEST, request_.method.c_str());
        }
        setOption(curl, CURLOPT_HEADERFUNCTION, &Transfer::onHeader);
        setOption(curl, CURLOPT_HEADERDATA, this);
        setOption(curl, CURLOPT_WRITEFUNCTION, &Transfer::onBody);
        setOption(curl, CURLOPT_WRITEDATA, this);
        setOption(curl, CURLOPT_XFERINFOFUNCTION, &Transfer::onProgress);
        setOption(curl, CURLOPT_XFERINFODATA, this);
        // The progress function is called only with this off, and libcurl has it on by default.
        setOption(curl, CURLOPT_NOPROGRESS, 0L);
    }

    // Called about once a second even while nothing arrives: a transfer ends
    // soon after Ctrl-C or SIGTERM when the program catches them.
    static int onProgress(void* context, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
        // A non-zero answer aborts the transfer; run() then finds out which of the two reasons it
        // was.
        return interruptionSignal() != 0 || static_cast<Transfer*>(context)->isCancelled() ? 1 : 0;
    }

    // Gets one complete header line per call, including the status line and the empty line at the
    // end. Returning anything but `length` aborts the transfer.
    static size_t onHeader(char* data, size_t size, size_t count, void* context) {
        auto& self = *static_cast<Transfer*>(context);
        const size_t length = size * count;
        const std::string_view line(data, length);
        if (line.starts_with("HTTP/")) {
            // A new response begins (after a redirect or an interim reply).
            self.response_.headers.clear();
            self.headersEnded_ = false;
            // From "HTTP/1.1 404 Not Found" this reads 404, the number after the first space. A
            // line without a number there leaves 0.
            const auto space = line.find(' ');
            int status = 0;
            if (space != std::string_view::npos)
                std::from_chars(line.data() + space + 1, line.data() + line.size(), status);
            self.response_.status = status;
        } else if (trimmed(line).empty()) {
            self.headersEnded_ = true;
            // This is the last moment to refuse: once the callback returns normally, libcurl goes
            // on to the redirect's target.
            if (self.followsRedirect()) {
                const std::string location = *self.response_.header("Location");
                // Compared with the address first asked for, not with the previous hop, so a
                // request begun on https is held to it through the whole chain.
                if (!mayFollowRedirect(self.request_.url, location)) {
                    self.refusedRedirect_ = location;
                    return 0;
                }
            }
            // Checked before onResponse_, so a handler never hears of a response that is refused
            // for its announced size.
            if (self.announcesTooMuch()) {
                self.tooLarge_ = true;
                return 0;
            }
            // Interim replies such as 100 and redirects about to be followed are not handed on.
            if (self.isFinalResponse() && self.onResponse_ && !self.call([&] { return self.onResponse_(self.response_); })) {
                self.stopped_ = true;
                return 0;
            }
        } else if (const auto colon = line.find(':'); colon != std::string_view::npos) {
            // Split at the first colon only: "X: a:b" gives the name "X" and the value "a:b".
            self.response_.headers.emplace_back(std::string(trimmed(line.substr(0, colon))),
                                                std::string(trimmed(line.substr(colon + 1))));
        }
        return length;
    }

    // The headers just read end the response the body will belong to.
    bool isFinalResponse() const { return response_.status >= 200 && !followsRedirect(); }
    // With followRedirects off, a 302 counts as final, and its headers and body go to the
    // handlers.
    bool followsRedirect() const { return guards_.followRedirects && isRedirect(response_); }

    // Runs a caller's handler; its exception is kept for run() to rethrow, and
    // stops the transfer like a false answer.
    template <typename Handler>
    bool call(Handler handler) {
        try {
            return handler();
        } catch (...) {
            sinkError_ = std::current_exception();
            return false;
        }
    }

    // With a limit of 1000, an announced 1000 passes and 1001 is refused. A missing or unusable
    // length is left to the count in onBody.
    bool announcesTooMuch() const {
        if (!request_.maxBodyBytes || !isFinalResponse()) return false;
        const auto length = response_.expectedContentLength();
        return length && *length > 0 && static_cast<uint64_t>(*length) > *request_.maxBodyBytes;
    }

    static size_t onBody(char* data, size_t size, size_t count, void* context) {
        auto& self = *static_cast<Transfer*>(context);
        const size_t length = size * count;
        // These are bytes after decompression, while Content-Length counts them as sent. A small
        // compressed reply that unpacks past the limit is thus caught here.
        self.received_ += length;
        // The chunk that crosses the limit is dropped whole: with a limit of 1000 and 900
        // received, 200 more make 1100, and the sink has seen only 900.
        if (self.request_.maxBodyBytes && self.received_ > *self.request_.maxBodyBytes) {
            self.tooLarge_ = true;
            return 0;
        }
        if (self.call([&] { return self.sink_(std::string_view(data, length)); })) return length;
        // Only a plain false answer counts as a stop; an exception is already kept in
        // `sinkError_`.
        if (!self.sinkError_) self.stopped_ = true;
        return 0;
    }

    // Not a copy: the request must outlive run(), and libcurl reads the body straight from it.
    const HTTPRequest& request_;
    HTTPGuards guards_;
    HTTPClient::ResponseHandler onResponse_;
    HTTPClient::BodyHandler sink_;
    // The status is filled in from the status line already, since handlers see this before the
    // transfer ends.
    HTTPResponse response_;
    uint64_t received_ = 0;
    bool tooLarge_ = false;
    bool stopped_ = false;
    bool headersEnded_ = false;
    std::optional<std::string> refusedRedirect_;
    std::exception_ptr sinkError_;
    // A member, so that it outlives the handle, which is local to run().
    char errorBuffer_[CURL_ERROR_SIZE] = {};
};

} // namespace

HTTPError HTTPError::insecureRedirect(std::string address) {
    HTTPError error(Kind::insecureRedirect, "请求被重定向到不加密的地址 " + address + "，已拒绝");
    error.refusedAddress_ = std::move(address);
    return error;
}

bool mayFollowRedirect(const Url& origin, std::string_view location) {
    // A request begun on plain http may be sent on to either scheme.
    if (!isHTTPS(origin)) return true;
    // A relative address keeps the scheme; an absolute one names its own.
    return !lowercasedASCII(std::string(trimmed(location))).starts_with("http:");
}

std::optional<std::string> HTTPResponse::header(std::string_view name) const {
    for (auto it = headers.rbegin(); it != headers.rend(); ++it)
        if (equalsIgnoringCase(it->first, name)) return it->second;
    return std::nullopt;
}

std::optional<int64_t> HTTPResponse::expectedContentLength() const {
    const auto text = header("Content-Length");
    if (!text) return std::nullopt;
    int64_t value = 0;
    // The whole text must be one number: "12" gives 12, while "12x", "12, 12", "-1" and a number
    // too large for int64_t give nothing.
    const auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), value);
    if (error != std::errc() || end != text->data() + text->size() || value < 0) return std::nullopt;
    return value;
}

HTTPDataResult HTTPClient::data(const HTTPRequest& request) { return guardedData(request, {}); }

// The sink answers true each time, so a result that is returned holds the whole body; a transfer
// cut short throws instead.
HTTPDataResult guardedData(const HTTPRequest& request, const HTTPGuards& guards) {
    HTTPDataResult result;
    result.response = Transfer(
                          request, {},
                          [&](std::string_view chunk) {
                              result.body.append(chunk);
                              return true;
                          },
                          guards)
                          .run();
    return result;
}

namespace {

// Reads errno, so it must follow the failed call before anything else can change it.
[[noreturn]] void fileFailure(const char* what, const std::string& path) {
    throw std::filesystem::filesystem_error(what, path, std::error_code(errno, std::generic_category()));
}

} // namespace

HTTPFileResult HTTPClient::download(const HTTPRequest& request) {
    std::string name = (std::filesystem::temp_directory_path() / "tovi-download-XXXXXX").string();
    // mkstemp replaces the X's inside `name` and creates the file in the same step, so no other
    // process can take the name in between.
    const int fd = ::mkstemp(name.data());
    if (fd < 0) fileFailure("create temporary file", name);
    FILE* file = ::fdopen(fd, "wb");
    std::error_code ignored;
    if (!file) {
        // Closing and removing may change errno, which fileFailure reads.
        const int error = errno;
        ::close(fd);
        std::filesystem::remove(name, ignored);
        errno = error;
        fileFailure("open temporary file", name);
    }
    try {
        const auto write = [&](std::string_view chunk) {
            // Thrown inside a libcurl callback: call() keeps the exception, run() rethrows it, and
            // the catch below removes the file.
            if (std::fwrite(chunk.data(), 1, chunk.size(), file) != chunk.size()) fileFailure("write", name);
            return true;
        };
        HTTPResponse response = Transfer(request, {}, write).run();
        // fclose writes out what is still buffered, so a full disk may show only here. `file` is
        // cleared first because the stream is gone even when fclose fails, and the catch below
        // must not close it twice.
        if (std::fclose(std::exchange(file, nullptr)) != 0) fileFailure("write", name);
        return {name, std::move(response)};
    } catch (...) {
        if (file) std::fclose(file);
        std::filesystem::remove(name, ignored);
        throw;
    }
}

HTTPResponse HTTPClient::stream(const HTTPRequest& request, const ResponseHandler& onResponse,
                                const BodyHandler& onBody) {
    // An empty `onResponse` is skipped, but `onBody` must hold a function: an empty one ends in
    // std::bad_function_call when body data arrives.
    return Transfer(request, onResponse, onBody).run();
}

} // namespace tovi
