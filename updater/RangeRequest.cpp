/*
 * Sends one GET through libcurl's multi interface and turns the outcome into a RequestEnd. Run
 * builds the request lines and drives the transfer in a loop on the calling thread, from which
 * libcurl calls OnHeaderLine and OnBodyBytes. The callbacks gather header lines into a block, have
 * CompleteBlock judge it, pass body bytes on and leave their verdict in a shared Exchange. Run
 * reads those flags before libcurl's own result code.
 */
#include "updater/RangeRequest.h"

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace lumavo::estran {
namespace {

using SteadyClock = std::chrono::steady_clock;

// Bounds the memory that a peer's header can take. The limit holds for each block, because the
// block is cleared after the tunnel answer and after an interim answer.
constexpr size_t kMaxHeaderBlock = 64 * 1024;
constexpr long kReceiveBufferBytes = 256 * 1024;

// What the libcurl callbacks of one request share with its loop.
struct Exchange {
    // Both pointers refer to Run's parameters, which outlive the exchange.
    const RangeRequest::HeaderCheck* onHeader = nullptr;
    const RangeRequest::BodySink* onBody = nullptr;
    bool awaitingTunnel = false;  // the next header block is the proxy's answer to CONNECT
    std::string block;            // header block being received
    // Once set, further header lines are ignored and body bytes are let through.
    bool headerAccepted = false;
    bool refused = false;
    bool tunnelRefused = false;
    // The caller has what it needs: Run leaves its loop and reports Finished, even if libcurl ends
    // with an error.
    bool bodyEnded = false;
    SteadyClock::time_point lastByte;
};

bool IsBlankLine(std::string_view line) { return line == "\r\n" || line == "\n"; }

// One header block is complete; false ends the request.
bool CompleteBlock(Exchange& exchange) {
    std::string_view block = exchange.block;
    if (exchange.awaitingTunnel) {
        exchange.awaitingTunnel = false;
        // Only the first line counts, without its line ending, and the match is exact: "HTTP/1.1
        // 200 Connection established" is refused too.
        std::string_view status = block.substr(0, block.find('\n'));
        if (!status.empty() && status.back() == '\r') status.remove_suffix(1);
        if (status != kTunnelEstablished) {
            exchange.tunnelRefused = true;
            return false;
        }
        // The server's reply needs an empty block; otherwise ParseReplyHeader would read the
        // proxy's status line as the server's.
        exchange.block.clear();
        return true;
    }
    const std::optional<ReplyHeader> reply = ParseReplyHeader(block);
    if (!reply) {
        exchange.refused = true;
        return false;
    }
    if (reply->status >= 100 && reply->status < 200) {  // an interim answer; the real one follows
        exchange.block.clear();
        return true;
    }
    if (!(*exchange.onHeader)(*reply)) {
        exchange.refused = true;
        return false;
    }
    exchange.headerAccepted = true;
    if (!*exchange.onBody) exchange.bodyEnded = true;  // the header was all the caller wanted
    return true;
}

// Any return value other than `length` makes libcurl abort the transfer, so 0 ends the request and
// the flags in the exchange hold the reason.
size_t OnHeaderLine(char* data, size_t size, size_t count, void* user) {
    auto& exchange = *static_cast<Exchange*>(user);
    const size_t length = size * count;
    exchange.lastByte = SteadyClock::now();
    if (exchange.headerAccepted) return length;  // trailers
    exchange.block.append(data, length);
    if (exchange.block.size() > kMaxHeaderBlock) {
        exchange.refused = true;
        return 0;
    }
    if (IsBlankLine(std::string_view(data, length)) && !CompleteBlock(exchange)) return 0;
    return length;
}

// Returns 0, and so aborts, for bytes that come without an accepted header or after the end. When
// the sink returns false the full length is still reported; Run then stops on `bodyEnded`, and a
// further call before that gets 0.
size_t OnBodyBytes(char* data, size_t size, size_t count, void* user) {
    auto& exchange = *static_cast<Exchange*>(user);
    const size_t length = size * count;
    exchange.lastByte = SteadyClock::now();
    if (!exchange.headerAccepted || exchange.bodyEnded) return 0;
    if (!(*exchange.onBody)(data, length)) exchange.bodyEnded = true;
    return length;
}

struct EasyDeleter {
    void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct MultiDeleter {
    void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
};
struct ListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using HeaderList = std::unique_ptr<curl_slist, ListDeleter>;

// curl_slist_append returns the head of the list, or null on failure, which leaves the old list
// intact and owned. The head is usually the pointer already held, so it must be released before
// the reset, or reset would free the list it is given.
void Append(HeaderList& list, const std::string& line) {
    curl_slist* grown = curl_slist_append(list.get(), line.c_str());
    if (grown != nullptr) {
        (void)list.release();
        list.reset(grown);
    }
}

}  // namespace

void RangeRequest::InitLibrary() { curl_global_init(CURL_GLOBAL_DEFAULT); }

RequestEnd RangeRequest::Run(const HeaderCheck& onHeader, const BodySink& onBody) {
    std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
    std::unique_ptr<CURLM, MultiDeleter> multi(curl_multi_init());
    if (!easy || !multi) return RequestEnd::Failed;
    CURL* e = easy.get();

    Exchange exchange;
    exchange.onHeader = &onHeader;
    exchange.onBody = &onBody;
    exchange.awaitingTunnel = m_task.viaProxy;

    // libcurl needs a URL for the connection; the request line names the whole URL instead.
    const char* scheme = m_task.secure ? "https" : "http";
    // `serverHost` keeps its ":port", so libcurl connects to the port the URL names, or else to
    // the scheme's default.
    const std::string connectUrl = std::string(scheme) + "://" + m_task.serverHost + "/";
    const std::string target = m_task.urlPath + m_task.fileName + m_task.query;
    HeaderList request;
    Append(request, "Host: " + m_task.serverHost);
    Append(request, "Accept;");  // sent as an empty field
    Append(request, "Referer: " + m_task.urlPath);
    Append(request, std::string("User-Agent: ") + kRequestUserAgent);
    // The end of the range is not sent, so a caller that wants fewer bytes has to stop through its
    // sink.
    Append(request, "Range: bytes=" + std::to_string(m_rangeStart) + "-");
    HeaderList tunnel;
    Append(tunnel, kTunnelUserAgentLine);
    Append(tunnel, "Proxy-Connection:");  // not sent

    curl_easy_setopt(e, CURLOPT_URL, connectUrl.c_str());
    curl_easy_setopt(e, CURLOPT_REQUEST_TARGET, target.c_str());
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, request.get());
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, scheme);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!m_caFile.empty()) curl_easy_setopt(e, CURLOPT_CAINFO, m_caFile.c_str());
    // A redirect is not followed; its 3xx header goes to `onHeader` like any other reply.
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
    // Keeps libcurl from using signals, which act on the whole process and would disturb requests
    // running in other threads.
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_BUFFERSIZE, kReceiveBufferBytes);
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(m_timeouts.connect.count()));
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &OnHeaderLine);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, &exchange);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &OnBodyBytes);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, &exchange);
    std::string proxyUrl;  // empty: no proxy, whatever the environment says
    if (m_task.viaProxy) {
        proxyUrl = "http://" + m_task.proxyHost + ":" + std::to_string(m_task.proxyPort);
        curl_easy_setopt(e, CURLOPT_HTTPPROXYTUNNEL, 1L);
        // With separate lists the proxy gets the tunnel lines in CONNECT, but not the request's
        // Referer and Range.
        curl_easy_setopt(e, CURLOPT_HEADEROPT, CURLHEADER_SEPARATE);
        curl_easy_setopt(e, CURLOPT_PROXYHEADER, tunnel.get());
    }
    curl_easy_setopt(e, CURLOPT_PROXY, proxyUrl.c_str());

    const auto start = SteadyClock::now();
    // Set into the future, so with the default time-outs a silent peer is given up 30000 + 60000
    // ms after the start at the latest. The first header line moves it back to the present: one
    // received at 200 ms puts the deadline at 60200 ms.
    exchange.lastByte = start + m_timeouts.connect;  // the stall clock starts after connecting
    bool timedOut = false;
    std::optional<CURLcode> result;
    curl_multi_add_handle(multi.get(), e);
    for (;;) {
        int running = 0;
        if (curl_multi_perform(multi.get(), &running) != CURLM_OK) break;
        int queued = 0;
        while (CURLMsg* message = curl_multi_info_read(multi.get(), &queued)) {
            if (message->msg == CURLMSG_DONE) result = message->data.result;
        }
        if (result || running == 0 || exchange.bodyEnded) break;
        const auto now = SteadyClock::now();
        const auto deadline = exchange.lastByte + m_timeouts.stall;
        if (now >= deadline) {
            timedOut = true;
            break;
        }
        // The cast drops fractions, so 0.4 ms left would give a wait of 0 and a busy loop; the
        // added millisecond prevents that. The poll below returns early on network activity and
        // waits at most 1000 ms a round.
        const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now) +
                          std::chrono::milliseconds(1);
        curl_multi_poll(multi.get(), nullptr, 0, static_cast<int>(std::min<int64_t>(wait.count(), 1000)),
                        nullptr);
    }
    // The easy handle must leave the multi handle before either is cleaned up; the multi handle
    // goes first, being declared last.
    curl_multi_remove_handle(multi.get(), e);

    // The flags are asked first because a callback that returned 0 makes libcurl report a write
    // error, which would otherwise end up as Failed.
    if (exchange.tunnelRefused) return RequestEnd::TunnelRefused;
    if (exchange.refused) return RequestEnd::Refused;
    if (exchange.bodyEnded) return RequestEnd::Finished;
    if (timedOut || (result && *result == CURLE_OPERATION_TIMEDOUT)) return RequestEnd::TimedOut;
    if (result && *result == CURLE_OK && exchange.headerAccepted) return RequestEnd::Finished;
    return RequestEnd::Failed;
}

}  // namespace lumavo::estran
