/*
 * Serves one stored body over loopback HTTP and spoils the replies as a plan asks. A GET goes to
 * Answer, which records it, copies plan and body and picks the behaviour; SendRange then sets
 * status and promised length, and Stream writes the bytes when the library asks for them. Test
 * threads and the library's threads share the plan, body, request list and stall state under one
 * mutex, with one condition variable for every change. The destructor must release stalled replies
 * before it stops the server.
 */
#include "testing/httpdouble/MisbehavingHttpServer.h"

#include <algorithm>
#include <cstdlib>

namespace lumavo::doubles {
namespace {

constexpr size_t kWriteChunk = 64 * 1024;
// With Slow and 100 bytes at a time, a 1000-byte reply takes ten writes and nine pauses, so at
// least 180 ms.
constexpr auto kSlowPause = std::chrono::milliseconds(20);
constexpr char kBodyType[] = "application/octet-stream";

// The start of "bytes=N-", or -1.
int64_t RangeStartOf(const httplib::Request& request) {
    // A missing field reads as an empty string, which fails the prefix test and gives -1.
    const std::string range = request.get_header_value("Range");
    constexpr char kPrefix[] = "bytes=";
    if (range.rfind(kPrefix, 0) != 0) return -1;
    char* end = nullptr;
    // sizeof counts the closing zero, so one is taken off to skip just the six characters of the
    // prefix.
    const long long start = std::strtoll(range.c_str() + sizeof(kPrefix) - 1, &end, 10);
    // "bytes=100-199" gives 100 and its end is ignored; "bytes=-500" reads as a negative number
    // and gives -1, so it is served as if no range was asked.
    return end != nullptr && *end == '-' && start >= 0 ? start : -1;
}

}  // namespace

MisbehavingHttpServer::MisbehavingHttpServer(std::string body) : m_body(std::move(body)) {
    // One request per connection: the server closes it after the reply, so a client's retry has to
    // connect again.
    m_server.set_keep_alive_max_count(1);
    m_server.set_pre_routing_handler([](const httplib::Request& request, httplib::Response&) {
        // Range replies are built by Answer, not by the library: it must not see the ranges.
        const_cast<httplib::Request&>(request).ranges.clear();
        // Unhandled lets the request go on to the GET handler. The Range header field itself is
        // still there for RangeStartOf.
        return httplib::Server::HandlerResponse::Unhandled;
    });
    m_server.Get(".*", [this](const httplib::Request& request, httplib::Response& response) {
        Answer(request, response);
    });
    // Binding here, before the thread starts, makes the port known when the constructor returns.
    // On failure no thread is started and Listening() stays false.
    m_port = m_server.bind_to_any_port("127.0.0.1");
    if (m_port <= 0) return;
    m_thread = std::thread([this] { m_server.listen_after_bind(); });
    // A stop() before the loop runs would be lost, and the loop would never end.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!m_server.is_running() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

MisbehavingHttpServer::~MisbehavingHttpServer() {
    // A stalled reply holds one of the library's worker threads, and the listen loop waits for its
    // workers when it ends; without this the join would hang.
    Release();
    m_server.stop();
    if (m_thread.joinable()) m_thread.join();
}

std::string MisbehavingHttpServer::Url(const std::string& name) const {
    return "http://127.0.0.1:" + std::to_string(m_port) + "/pkg/" + name;
}

void MisbehavingHttpServer::SetPlan(Plan plan) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Counts for requests that arrive from now on; a reply under way keeps the copies it took in
    // Answer.
    m_plan = std::move(plan);
}

void MisbehavingHttpServer::SetBody(std::string body) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_body = std::move(body);
}

void MisbehavingHttpServer::Release() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Set under the mutex so that a reply about to wait cannot miss the wake-up. It is not
        // reset, so one Release covers the whole life of the server.
        m_released = true;
    }
    m_changed.notify_all();
}

std::vector<MisbehavingHttpServer::Request> MisbehavingHttpServer::Requests() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_requests;
}

bool MisbehavingHttpServer::WaitForRequests(size_t count, std::chrono::milliseconds timeout) const {
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_changed.wait_for(lock, timeout, [&] { return m_requests.size() >= count; });
}

bool MisbehavingHttpServer::WaitForStalled(size_t count, std::chrono::milliseconds timeout) const {
    std::unique_lock<std::mutex> lock(m_mutex);
    // Counts replies holding now, not all that ever stalled: the number falls again after
    // Release().
    return m_changed.wait_for(lock, timeout, [&] { return m_stalled >= count; });
}

void MisbehavingHttpServer::Answer(const httplib::Request& request, httplib::Response& response) {
    const int64_t start = RangeStartOf(request);
    size_t index;
    Plan plan;
    std::string body;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Recording and numbering share one lock, so requests served at the same time still get
        // different indexes.
        m_requests.push_back({request.target, request.headers, start});
        index = m_requests.size() - 1;
        plan = m_plan;
        body = m_body;
    }
    m_changed.notify_all();
    // Called without the mutex, so a plan may itself call methods such as Requests(). Requests on
    // different threads can run it at the same time. An empty plan means a normal reply.
    const Behaviour behaviour = plan ? plan(index, start) : Behaviour{};
    const std::string total = std::to_string(body.size());

    switch (behaviour.mode) {
    case Mode::NotFound:
        response.status = 404;
        response.set_content("not found", "text/plain");
        return;
    case Mode::ServerError:
        response.status = 500;
        response.set_content("failed", "text/plain");
        return;
    case Mode::NotSatisfiable:
        response.status = 416;
        response.set_header("Content-Range", "bytes */" + total);
        return;
    case Mode::NoContentLength:
        response.status = 200;
        // The provider runs after Answer has returned, hence its own copy of the body. With no
        // length given, the client learns the end only from the closed connection.
        response.set_content_provider(kBodyType, [body](size_t, httplib::DataSink& sink) {
            sink.write(body.data(), body.size());
            sink.done();
            return true;
        });
        return;
    default:
        break;
    }
    if (start < 0 || behaviour.mode == Mode::IgnoreRange) {
        // The claimed start -1 tells SendRange to answer 200 without Content-Range.
        SendRange(response, body, 0, -1, behaviour);
        return;
    }
    // For 1000 bytes, start 999 still yields one byte and start 1000 yields 416. This also keeps
    // empty bodies away from the "size - 1" in SendRange.
    if (static_cast<size_t>(start) >= body.size()) {
        response.status = 416;
        response.set_header("Content-Range", "bytes */" + total);
        return;
    }
    // Only the header is wrong: for start 100 of 1000 bytes it says "bytes 101-999/1000", while
    // the 900 bytes sent begin at 100.
    const int64_t claimed = behaviour.mode == Mode::WrongContentRange ? start + 1 : start;
    SendRange(response, body, start, claimed, behaviour);
}

void MisbehavingHttpServer::SendRange(httplib::Response& response, const std::string& body, int64_t start,
                                      int64_t claimedStart, Behaviour behaviour) {
    if (claimedStart < 0) {
        response.status = 200;
    } else {
        response.status = 206;
        response.set_header("Content-Range", "bytes " + std::to_string(claimedStart) + "-" +
                                                 std::to_string(body.size() - 1) + "/" +
                                                 std::to_string(body.size()));
    }
    // The status stays 200 or 206, so a client that searches the whole header text for "404" is
    // misled.
    if (behaviour.mode == Mode::NotFoundInHeader) response.set_header("X-Cache-Node", "edge-404");
    const size_t from = static_cast<size_t>(start);
    // Promises the full rest of the body even when the behaviour sends less, which is what makes a
    // cut noticeable. The library's offset counts from the range start, so `from` is added to it.
    response.set_content_provider(
        body.size() - from, kBodyType,
        [this, body, from, behaviour](size_t offset, size_t, httplib::DataSink& sink) {
            return Stream(sink, body, from + offset, body.size(), behaviour);
        });
}

bool MisbehavingHttpServer::Stream(httplib::DataSink& sink, const std::string& body, size_t from, size_t to,
                                   Behaviour behaviour) {
    size_t limit = to;
    if (behaviour.mode == Mode::CutAfter || behaviour.mode == Mode::Stall)
        limit = std::min(to, from + behaviour.bytes);
    // Slow with 0 bytes falls back to the large chunk, as a step of 0 would never advance.
    const size_t chunk = behaviour.mode == Mode::Slow && behaviour.bytes > 0 ? behaviour.bytes : kWriteChunk;
    for (size_t at = from; at < limit;) {
        const size_t n = std::min(chunk, limit - at);
        if (!sink.write(body.data() + at, n)) return false;
        at += n;
        if (behaviour.mode == Mode::Slow && at < limit) std::this_thread::sleep_for(kSlowPause);
    }
    // False makes the library drop the connection short of the promised length. When `bytes`
    // covers all that is left, the reply is complete and ends normally.
    if (behaviour.mode == Mode::CutAfter) return limit == to;
    if (behaviour.mode == Mode::Stall) {
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            ++m_stalled;
            m_changed.notify_all();
            // The wait gives up the mutex, so other requests and the test thread carry on
            // meanwhile.
            m_changed.wait(lock, [this] { return m_released; });
            --m_stalled;
        }
        // The rest goes out as a normal reply; with the mode left at Stall the nested call would
        // stop again.
        behaviour.mode = Mode::Normal;
        return Stream(sink, body, limit, to, behaviour);
    }
    return true;
}

}  // namespace lumavo::doubles
