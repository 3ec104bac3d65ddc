// libFuzzer target: VYNPMessage::decode on any datagram, then a re-encode round trip.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "protocol/VYNPMessage.h"

using VYNFramework::VYNPMessage;

namespace {

// Encodes into a buffer larger than any datagram; the result must fit.
std::vector<unsigned char> encode(VYNPMessage& message) {
    std::vector<unsigned char> out(1 << 18);
    const int length = message.encode(out.data(), static_cast<int>(out.size()));
    if (length < 0) std::abort();
    out.resize(static_cast<size_t>(length));
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 65535) return 0;  // no larger datagram exists
    VYNPMessage message;
    message.reset();
    if (message.decode(data, static_cast<int>(size)) != 0) return 0;

    // What decoded encodes again, and that encoding decodes to the same bytes.
    const std::vector<unsigned char> first = encode(message);
    VYNPMessage again;
    if (again.decode(first.data(), static_cast<int>(first.size())) != 0) std::abort();
    const std::vector<unsigned char> second = encode(again);
    if (first != second) std::abort();
    (void)again.get_key();
    return 0;
}
