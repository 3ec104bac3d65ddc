// An HTTP POST of a multipart form with one file, prepared in full beforehand so that Send can
// run inside a signal handler: the address is resolved, every text built and the object never
// changes afterwards. Send uses only async-signal-safe calls (a raw socket with poll time-outs,
// the file streamed in chunks, only the status line read).
#pragma once

#include <sys/socket.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace lumavo::crash {

class FormPost {
public:
    // A form field: its value is `value`, or, when `late` is set, the text in that fixed buffer of
    // `late_room` bytes at the time of Send (read up to its first zero byte).
    struct Field {
        std::string name;
        std::string value;
        const char* late = nullptr;
        size_t late_room = 0;
    };
    struct Request {
        std::string host;  // name or address; resolved by Prepare
        uint16_t port = 0;
        std::vector<Field> fields;
        std::string file_field;  // the form name of the file
        int timeout_ms = 10000;  // for the whole exchange
    };
    static constexpr size_t kMaxFields = 8;
    static constexpr size_t kMaxLateRoom = 256;

    // Null for more than kMaxFields fields, a late room above kMaxLateRoom, or a name, host or
    // file field holding a quote or a line break. A host that does not resolve gives a post whose
    // Send fails.
    static std::unique_ptr<const FormPost> Prepare(const Request& request);

    // Posts the file to "/" of the host: the HTTP status, or -1 when the file could not be read
    // or the exchange failed or timed out. Async-signal-safe.
    int Send(const char* file_path) const;

    // Whether the host was resolved.
    bool resolved() const { return m_address_length != 0; }

private:
    struct Part {
        std::string head;  // boundary line and headers, up to the empty line
        std::string value;
        const char* late = nullptr;
        size_t late_room = 0;
    };
    FormPost() = default;

    sockaddr_storage m_address{};
    socklen_t m_address_length = 0;
    int m_timeout_ms = 0;
    std::string m_request_head;  // request line and headers up to "Content-Length: "
    std::vector<Part> m_parts;
    std::string m_file_head_start;  // the file part's headers up to the file name
    std::string m_file_head_end;    // after the file name, up to the empty line
    std::string m_tail;             // after the file: closing boundary
};

}  // namespace lumavo::crash
