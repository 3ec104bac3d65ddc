// An HTTP server for tests (cpp-httplib) that serves one body under every path and misbehaves
// on request: each request is answered as the plan says for its number and range start.
//
// Replies to a Range request ("bytes=N-") are built by hand: 206 with
// "Content-Range: bytes N-<last>/<total>" and the rest of the body from N (416 when N is past
// the end). Every request is recorded with its target and header fields before it is answered.
// Server threads belong to cpp-httplib; stalled replies wait until Release() or the destructor.
#pragma once

#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace lumavo::doubles {

class MisbehavingHttpServer {
public:
    enum class Mode {
        Normal,
        CutAfter,           // the reply promises the range, sends `bytes` of it, closes
        WrongContentRange,  // Content-Range starts one byte after the requested start
        IgnoreRange,        // 200 with the whole body
        NotFound,           // 404
        NotSatisfiable,     // 416
        ServerError,        // 500
        NoContentLength,    // 200, the whole body, ended by closing the connection
        NotFoundInHeader,   // a normal reply with "404" inside another field
        Slow,               // a normal reply sent `bytes` at a time, a short pause between
        Stall,              // a normal reply that stops after `bytes` until Release()
    };
    struct Behaviour {
        Mode mode = Mode::Normal;
        size_t bytes = 0;
    };
    struct Request {
        std::string target;
        httplib::Headers headers;
        int64_t rangeStart = -1;  // -1 without a Range field
    };
    // index counts requests from 0; rangeStart as in Request.
    using Plan = std::function<Behaviour(size_t index, int64_t rangeStart)>;

    explicit MisbehavingHttpServer(std::string body);
    ~MisbehavingHttpServer();
    MisbehavingHttpServer(const MisbehavingHttpServer&) = delete;
    MisbehavingHttpServer& operator=(const MisbehavingHttpServer&) = delete;

    bool Listening() const { return m_port > 0; }
    uint16_t Port() const { return static_cast<uint16_t>(m_port); }
    // "http://127.0.0.1:<port>/pkg/<name>"
    std::string Url(const std::string& name) const;

    void SetPlan(Plan plan);
    void SetBody(std::string body);
    // Lets every stalled reply go on (and later ones pass their stall point at once).
    void Release();

    std::vector<Request> Requests() const;
    bool WaitForRequests(size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;
    // Waits until `count` stalled replies are holding at their stall point.
    bool WaitForStalled(size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;

private:
    void Answer(const httplib::Request& request, httplib::Response& response);
    void SendRange(httplib::Response& response, const std::string& body, int64_t start,
                   int64_t claimedStart, Behaviour behaviour);
    // Writes body[from, to) to the sink as the behaviour says; false ends the reply early.
    bool Stream(httplib::DataSink& sink, const std::string& body, size_t from, size_t to, Behaviour behaviour);

    httplib::Server m_server;
    int m_port = -1;
    std::thread m_thread;

    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    std::string m_body;
    Plan m_plan;
    std::vector<Request> m_requests;
    size_t m_stalled = 0;
    bool m_released = false;
};

}  // namespace lumavo::doubles
