/*
 * Renders a decoded message as text in the caller's buffer for the log. stun_msg_dump writes the
 * transaction id, method and class, then hands the attributes to dump_attr, which picks the format
 * by attribute type. The pieces go through one Line object, which holds the write position and
 * takes no more text once a piece does not fit, so the result stays zero-terminated and is cut
 * between pieces. A DATA value shows up only when stun_is_sip finds SIP text in it.
 */
#include "nat/p2p/pjnath/stun_msg_dump.h"

#include <arpa/inet.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "nat/p2p/pjnath/stun_bytes.h"

namespace {

// Appends pieces to a fixed buffer; the first piece that does not fit closes the line.
class Line {
public:
    // size must be at least 1 for the zero byte written here; stun_msg_dump rejects 0.
    Line(char* buf, pj_size_t size) : buf_(buf), size_(size) { buf_[0] = '\0'; }

    bool full() const { return full_; }
    pj_size_t length() const { return len_; }
    // Includes the byte needed for the terminating zero, so a piece of room() characters does not
    // fit.
    pj_size_t room() const { return size_ - len_; }

    void add(const char* format, ...) __attribute__((format(printf, 2, 3))) {
        if (full_) return;
        va_list args;
        va_start(args, format);
        int n = std::vsnprintf(buf_ + len_, size_ - len_, format, args);
        va_end(args);
        // vsnprintf returns the length the piece needs without its zero byte. With 4 bytes left, a
        // 3-character piece fits and a 4-character one does not; putting the zero back at the old
        // end removes the partial text.
        if (n < 0 || static_cast<pj_size_t>(n) >= size_ - len_) {
            buf_[len_] = '\0';
            full_ = true;
            return;
        }
        len_ += static_cast<pj_size_t>(n);
    }

private:
    char* buf_;
    pj_size_t size_;
    pj_size_t len_ = 0;
    bool full_ = false;
};

bool is_address_attr(unsigned type) {
    switch (type) {
        case STUN_ATTR_MAPPED_ADDR:
        case STUN_ATTR_RESPONSE_ADDR:
        case STUN_ATTR_SOURCE_ADDR:
        case STUN_ATTR_CHANGED_ADDR:
        case STUN_ATTR_REFLECTED_FROM:
        case STUN_ATTR_REMOTE_ADDR:
        case STUN_ATTR_RELAY_ADDR:
        case STUN_ATTR_XOR_MAPPED_ADDR:
        case STUN_ATTR_REQ_IP:
        case STUN_ATTR_XOR_REFLECTED_FROM:
        case STUN_ATTR_XOR_INTERNAL_ADDR:
        case STUN_ATTR_ALTERNATE_SERVER:
            return true;
        default:
            return false;
    }
}

void dump_address(Line& line, const stun_sockaddr_attr* a) {
    if (a->sockaddr.addr.sa_family == AF_INET) {
        char host[INET_ADDRSTRLEN];
        inet_ntop(AF_INET, &a->sockaddr.ipv4.sin_addr, host, sizeof host);
        line.add("  %s:%d  ", host, ntohs(a->sockaddr.ipv4.sin_port));
    } else if (a->sockaddr.addr.sa_family == AF_INET6) {
        line.add(", IPv6 addr present\n");
    } else {
        line.add(", INVALID ADDRESS FAMILY!\n");
    }
}

void dump_data(Line& line, const stun_binary_attr* a) {
    if (!stun_is_sip(a->data, a->length)) return;
    // The value carries a length and need not end in a zero byte; the printed text stops at the
    // first zero if there is one.
    pj_size_t text_len = strnlen(reinterpret_cast<const char*>(a->data), a->length);
    // Testing first matters because a failed add would close the line, while a skipped value still
    // lets later attributes print.
    if (a->length + 2 > line.room()) return;  // line feed, value and zero byte must fit
    line.add("\n%.*s", static_cast<int>(text_len), reinterpret_cast<const char*>(a->data));
}

void dump_attr(Line& line, const stun_attr_hdr* attr) {
    const unsigned type = attr->type;
    const char* name = stun_get_attr_name(type);
    // The type alone decides which struct the header is cast to, so a type added to
    // is_address_attr must be one that is stored as stun_sockaddr_attr.
    if (is_address_attr(type)) {
        line.add("  %s", name);
        dump_address(line, reinterpret_cast<const stun_sockaddr_attr*>(attr));
        return;
    }
    switch (type) {
        case STUN_ATTR_ERROR_CODE: {
            const auto* a = reinterpret_cast<const stun_errcode_attr*>(attr);
            line.add("  %s", name);
            line.add(", err_code=%d, reason=\"%.*s\"", a->err_code,
                     static_cast<int>(a->reason.slen), a->reason.ptr ? a->reason.ptr : "");
            return;
        }
        case STUN_ATTR_DATA:
            line.add("  %s ", name);
            dump_data(line, reinterpret_cast<const stun_binary_attr*>(attr));
            return;
        case STUN_ATTR_USE_CANDIDATE:
        case STUN_ATTR_ICE_CONTROLLED:
        case STUN_ATTR_ICE_CONTROLLING:
            line.add("  %s", name);
            return;
        case STUN_ATTR_USERID: {
            const auto* a = reinterpret_cast<const stun_string_attr*>(attr);
            line.add("  %s", name);
            line.add(" %.*s", static_cast<int>(a->value.slen), a->value.ptr ? a->value.ptr : "");
            return;
        }
        case STUN_ATTR_ICE_NOMINATE_RESULT:
            line.add("  %s", name);
            line.add(":%d", static_cast<int>(reinterpret_cast<const stun_uint_attr*>(attr)->value));
            return;
        // Other types, MESSAGE-INTEGRITY and FINGERPRINT among them, leave no trace in the line.
        default:
            return;
    }
}

}  // namespace

bool stun_is_sip(const pj_uint8_t* data, pj_size_t len) {
    static constexpr char kMark[] = "SIP/2.0";
    constexpr pj_size_t kMarkLen = sizeof kMark - 1;
    if (data == nullptr) return false;
    const pj_size_t limit = len < 100 ? len : 100;
    // Adding to start avoids a subtraction that would wrap for fewer than 7 bytes. With a limit of
    // 100 the last start tried is 93, and with 6 bytes the loop does not run.
    for (pj_size_t start = 0; start + kMarkLen <= limit; ++start) {
        if (std::memcmp(data + start, kMark, kMarkLen) == 0) return true;
    }
    return false;
}

char* stun_msg_dump(const stun_message* msg, char* buf, pj_size_t size, pj_size_t* printed) {
    if (msg == nullptr || buf == nullptr || size == 0) return nullptr;
    Line line(buf, size);
    const pj_uint8_t* id = msg->hdr.tsx_id;
    // The magic and the 12 id bytes print as four 32-bit words, 32 hex digits in a row.
    line.add(" tsx_id=%08x%08x%08x%08x ", msg->hdr.magic, stun_get32(id), stun_get32(id + 4),
             stun_get32(id + 8));
    line.add("  (%s %s) ", stun_get_method_name(msg->hdr.type), stun_get_class_name(msg->hdr.type));
    for (unsigned i = 0; i < msg->attr_count && !line.full(); ++i) dump_attr(line, msg->attr[i]);
    if (printed != nullptr) *printed = line.length();
    return buf;
}
