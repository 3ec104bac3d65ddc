// ProbeResponder: what a probe server answers, without sockets. Shared by the server and the
// relay doubles of the tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace lumavo::bandwidth {

// Counts the data datagrams of each (peer, test id) and answers: an echo of the header for every
// data datagram, the count and bytes for an end. An answer is never longer than the datagram it
// answers (an end shorter than a summary gets none). Not thread-safe: one server thread owns it.
class ProbeResponder {
public:
    // Tests remembered at most; the oldest is forgotten first.
    static constexpr size_t kMaxTests = 4096;

    struct Served {
        uint32_t count = 0;
        uint64_t bytes = 0;
    };

    // The answer to one datagram from `peer` (an address text); empty for nothing to send.
    std::vector<uint8_t> OnDatagram(const std::string& peer, const uint8_t* data, size_t size);
    // The counts of every test seen, by (peer, test id).
    const std::map<std::pair<std::string, uint32_t>, Served>& served() const { return m_served; }

private:
    std::map<std::pair<std::string, uint32_t>, Served> m_served;
    std::vector<std::pair<std::string, uint32_t>> m_order;  // first seen first
};

}  // namespace lumavo::bandwidth
