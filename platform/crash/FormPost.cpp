/*
 * Sends a file and some form fields to a server as one multipart/form-data POST and returns the
 * HTTP status. The work is split in two: Prepare validates the request, resolves the host and
 * builds the fixed text, which needs the heap and the resolver. Send then works from those
 * strings, stack buffers and system calls, so it can run in a crashed process. It first adds up
 * the body length, then streams the parts in that same order over a TimedConnection.
 */
#include "platform/crash/FormPost.h"

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/crash/CrashId.h"
#include "platform/crash/SignalSafe.h"

namespace lumavo::crash {
namespace {

// These texts end up inside headers: a quote would end a quoted name early, and a line break would
// start a new header line.
bool is_header_safe(const std::string& text) {
    return text.find_first_of("\"\r\n") == std::string::npos;
}

// One connection with a deadline for every wait. Async-signal-safe.
class TimedConnection {
public:
    // The deadline is fixed once and shared by connecting, sending and reading. With 5000 ms, a
    // connect that takes 3000 leaves 2000 for all the rest.
    TimedConnection(const sockaddr_storage& address, socklen_t length, int timeout_ms)
        : m_deadline(monotonic_ms() + timeout_ms) {
        m_fd = ::socket(address.ss_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (m_fd < 0) return;
        if (::connect(m_fd, reinterpret_cast<const sockaddr*>(&address), length) == 0) {
            m_connected = true;
            return;
        }
        // A non-blocking connect normally reports EINPROGRESS. The socket becomes writable when
        // the attempt ends, whether it worked or not, so SO_ERROR has to tell the outcome.
        if (errno != EINPROGRESS || !wait(POLLOUT)) return;
        int error = 0;
        socklen_t error_length = sizeof error;
        m_connected =
            ::getsockopt(m_fd, SOL_SOCKET, SO_ERROR, &error, &error_length) == 0 && error == 0;
    }
    ~TimedConnection() {
        if (m_fd >= 0) ::close(m_fd);
    }
    // A copy would close the same descriptor twice.
    TimedConnection(const TimedConnection&) = delete;
    TimedConnection& operator=(const TimedConnection&) = delete;

    bool connected() const { return m_connected; }

    bool send(const void* data, size_t size) {
        const char* next = static_cast<const char*>(data);
        while (size > 0) {
            // The call may take only part of the data, so the loop moves on by what was accepted.
            // MSG_NOSIGNAL turns a closed peer into an error return, where SIGPIPE would by
            // default end the process.
            const ssize_t done = ::send(m_fd, next, size, MSG_NOSIGNAL);
            if (done > 0) {
                next += done;
                size -= static_cast<size_t>(done);
            } else if (done < 0 && errno == EINTR) {
                continue;
            } else if (done < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                if (!wait(POLLOUT)) return false;
            } else {
                return false;
            }
        }
        return true;
    }

    // The status code of the answer's status line ("HTTP/1.x NNN ..."); -1 when none came.
    int read_status() {
        char line[128];
        size_t have = 0;
        // The status line may arrive in pieces, so reading goes on until a line break, a full
        // buffer, an error or the end of the stream; what has come by then is still parsed.
        while (have < sizeof line) {
            const ssize_t got = ::recv(m_fd, line + have, sizeof line - have, 0);
            if (got > 0) {
                have += static_cast<size_t>(got);
                if (std::memchr(line, '\n', have) != nullptr) break;
            } else if (got < 0 && errno == EINTR) {
                continue;
            } else if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                if (!wait(POLLIN)) return -1;
            } else {
                break;
            }
        }
        // In "HTTP/1.1 200 OK" the space is at index 8 and the digits at 9 to 11, so 12 bytes are
        // enough; status runs 2, 20, 200.
        if (have < 12 || std::memcmp(line, "HTTP/1.", 7) != 0 || line[8] != ' ') return -1;
        int status = 0;
        for (size_t i = 9; i < 12; ++i) {
            if (line[i] < '0' || line[i] > '9') return -1;
            status = status * 10 + (line[i] - '0');
        }
        return status;
    }

private:
    bool wait(short events) {
        for (;;) {
            // Recomputed on each pass, so interruptions by signals do not extend the deadline.
            const int64_t left = m_deadline - monotonic_ms();
            if (left <= 0) return false;
            pollfd entry{m_fd, events, 0};
            const int ready = ::poll(&entry, 1, static_cast<int>(left));
            // Errors and hang-ups also count as ready; the caller's next socket call reports them.
            if (ready > 0) return true;
            if (ready < 0 && errno != EINTR) return false;
        }
    }

    int m_fd = -1;
    bool m_connected = false;
    int64_t m_deadline;
};

// The file name part of `path` with quotes and line breaks replaced, into `out` (room bytes).
size_t sanitised_base_name(const char* path, char* out, size_t room) {
    const char* base = path;
    for (const char* next = path; *next != '\0'; ++next) {
        if (*next == '/') base = next + 1;
    }
    size_t length = 0;
    // A longer name is cut at room, and no terminator is written, so callers must use the returned
    // length. For /tmp/a"b.dmp the result is a_b.dmp.
    for (; base[length] != '\0' && length < room; ++length) {
        const char c = base[length];
        out[length] = (c == '"' || c == '\r' || c == '\n') ? '_' : c;
    }
    return length;
}

}  // namespace

std::unique_ptr<const FormPost> FormPost::Prepare(const Request& request) {
    // Send keeps late values in fixed arrays sized by kMaxFields and kMaxLateRoom, so these limits
    // must be enforced here.
    if (request.fields.size() > kMaxFields || !is_header_safe(request.host) ||
        !is_header_safe(request.file_field)) {
        return nullptr;
    }
    for (const Field& field : request.fields) {
        if (!is_header_safe(field.name) || field.late_room > kMaxLateRoom) return nullptr;
    }
    std::unique_ptr<FormPost> post(new FormPost());
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const std::string port = std::to_string(request.port);
    // A failed lookup does not fail Prepare: the address is just not filled in, and Send asks
    // resolved() first. Only the first address found is used.
    if (::getaddrinfo(request.host.c_str(), port.c_str(), &hints, &found) == 0 &&
        found != nullptr) {
        std::memcpy(&post->m_address, found->ai_addr, found->ai_addrlen);
        post->m_address_length = found->ai_addrlen;
    }
    if (found != nullptr) ::freeaddrinfo(found);
    post->m_timeout_ms = request.timeout_ms;

    // The random id makes it very unlikely that the boundary also occurs inside a value or the
    // file.
    const std::string boundary = "LumavoCrash" + make_crash_id();
    // An IPv6 literal needs brackets to keep its colons apart from the port: ::1 with port 8080
    // gives "Host: [::1]:8080". The lookup above takes it without brackets.
    const bool literal_v6 = request.host.find(':') != std::string::npos;
    const std::string host = literal_v6 ? "[" + request.host + "]" : request.host;
    // Stops right after "Content-Length: " because the length is known only in Send, which adds
    // the digits and the blank line.
    post->m_request_head = "POST / HTTP/1.1\r\nHost: " + host + ":" + port +
                           "\r\nContent-Type: multipart/form-data; boundary=" + boundary +
                           "\r\nConnection: close\r\nContent-Length: ";
    // For a late field only the pointer is kept, so the memory it points to must stay valid until
    // Send has copied it.
    for (const Field& field : request.fields) {
        post->m_parts.push_back({"--" + boundary + "\r\nContent-Disposition: form-data; name=\"" +
                                     field.name + "\"\r\n\r\n",
                                 field.late ? std::string() : field.value, field.late,
                                 field.late_room});
    }
    post->m_file_head_start = "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" +
                              request.file_field + "\"; filename=\"";
    post->m_file_head_end = "\"\r\nContent-Type: application/octet-stream\r\n\r\n";
    post->m_tail = "\r\n--" + boundary + "--\r\n";
    return post;
}

int FormPost::Send(const char* file_path) const {
    if (!resolved()) return -1;
    const int file = ::open(file_path, O_RDONLY | O_CLOEXEC);
    if (file < 0) return -1;
    struct stat info {};
    if (::fstat(file, &info) != 0) {
        ::close(file);
        return -1;
    }
    // This size is what Content-Length promises, whatever happens to the file afterwards.
    const uint64_t file_size = static_cast<uint64_t>(info.st_size);

    // Late values are copied first so that the length sent matches the bytes sent.
    char late_values[kMaxFields][kMaxLateRoom];
    size_t value_lengths[kMaxFields];
    char file_name[256];
    const size_t file_name_length = sanitised_base_name(file_path, file_name, sizeof file_name);
    uint64_t body = m_file_head_start.size() + file_name_length + m_file_head_end.size() +
                    file_size + m_tail.size();
    for (size_t i = 0; i < m_parts.size(); ++i) {
        const Part& part = m_parts[i];
        if (part.late != nullptr) {
            value_lengths[i] = bounded_length(part.late, part.late_room);
            std::memcpy(late_values[i], part.late, value_lengths[i]);
        } else {
            value_lengths[i] = part.value.size();
        }
        // The 2 is the line break after each value; a head of 60 bytes with a 5-byte value adds
        // 67. Anything sent below must also be counted in body.
        body += part.head.size() + value_lengths[i] + 2;
    }
    // The largest 64-bit number has 20 digits, which with the 4 bytes of the blank line fills the
    // 24 exactly.
    char digits[24];
    size_t digit_count = format_decimal(body, digits);
    std::memcpy(digits + digit_count, "\r\n\r\n", 4);
    digit_count += 4;

    TimedConnection connection(m_address, m_address_length, m_timeout_ms);
    bool sent = connection.connected() &&
                connection.send(m_request_head.data(), m_request_head.size()) &&
                connection.send(digits, digit_count);
    for (size_t i = 0; sent && i < m_parts.size(); ++i) {
        const Part& part = m_parts[i];
        const char* value = part.late != nullptr ? late_values[i] : part.value.data();
        sent = connection.send(part.head.data(), part.head.size()) &&
               connection.send(value, value_lengths[i]) && connection.send("\r\n", 2);
    }
    sent = sent && connection.send(m_file_head_start.data(), m_file_head_start.size()) &&
           connection.send(file_name, file_name_length) &&
           connection.send(m_file_head_end.data(), m_file_head_end.size());
    uint64_t streamed = 0;
    char chunk[4096];
    while (sent && streamed < file_size) {
        const ssize_t got = ::read(file, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        const uint64_t left = file_size - streamed;
        // A file that grew is cut at the announced size: for 5000 bytes the reads are used as 4096
        // and then 904.
        const size_t take = left < static_cast<uint64_t>(got) ? static_cast<size_t>(left)
                                                              : static_cast<size_t>(got);
        sent = connection.send(chunk, take);
        streamed += take;
    }
    ::close(file);
    // A file that shrank or could not be read leaves streamed short. The request is then abandoned
    // without its closing boundary, and the destructor closes the connection.
    if (!sent || streamed != file_size || !connection.send(m_tail.data(), m_tail.size())) {
        return -1;
    }
    return connection.read_status();
}

}  // namespace lumavo::crash
