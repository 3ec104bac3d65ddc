// Fillers of VYNPMessage fields for codec tests and benchmarks (no test framework needed).
#pragma once

#include <cstring>
#include <string>

#include "protocol/VYNPMessage.h"

namespace vynp_test {

using namespace VYNFramework;

// Copies raw bytes, zeros included, and adds no terminator. The length is not checked against the
// field, so s must fit.
template <int N>
void set_bytes(byte_field<N>& f, const std::string& s) {
    std::memcpy(f.data, s.data(), s.size());
    f.length = static_cast<int32_t>(s.size());
    f.present = true;
}

// Writes one byte more than the text for the terminator, which the length does not count; "abc"
// takes 4 bytes and gives a length of 3.
template <int N>
void set_text(text_field<N>& f, const std::string& s) {
    std::memcpy(f.text, s.data(), s.size());
    f.text[s.size()] = '\0';
    f.length = static_cast<int32_t>(s.size());
    f.present = true;
}

// Goes by the length alone and does not look at the present flag.
template <int N>
std::string bytes_of(const byte_field<N>& f) {
    return std::string(reinterpret_cast<const char*>(f.data), size_t(f.length));
}

inline address_entry address(const char* ip, uint16_t port, uint8_t transport = 1, uint8_t kind = 0,
                             bool second = false) {
    address_entry e;
    std::strcpy(e.ip, ip);
    e.port = port;
    e.transport = transport;
    e.kind = kind;
    e.second_address = second;
    return e;
}

// Appends at the current count without checking for room, so the list must still have a free
// entry.
inline void add_address(addresslist& list, const address_entry& e) {
    list.entries[list.count++] = e;
    list.present = true;
}

// A peer info with id bytes `id_byte`, a name and one address.
inline peerinfo make_peer(const std::string& name, char id_byte = 'p') {
    peerinfo p;
    p.present = true;
    set_bytes(p.id, std::string(20, id_byte));
    set_text(p.name, name);
    add_address(p.addresses, address("10.0.0.1", 5060));
    return p;
}

// The id is the same 20 bytes for every key, so two resources made here differ only in their names
// unless a test changes the id.
inline resourceobject make_resource(const std::string& key) {
    resourceobject o;
    o.present = true;
    o.b0 = 4;
    set_bytes(o.resource_id, std::string(20, 'k'));
    set_text(o.name, key);
    return o;
}

// A request with a 20-byte originator id, ready to encode.
inline VYNPMessage make_request(uint8_t method = METHOD_JOIN, uint32_t transaction_id = 1) {
    VYNPMessage m;
    m.method = method;
    m.transaction_id = transaction_id;
    std::memset(m.originator_id, 0x11, 20);
    m.originator_id_length = 20;
    return m;
}

}  // namespace vynp_test
