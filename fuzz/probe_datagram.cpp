// The bandwidth probe's datagram decoder and the server's answer to one datagram (UDP input).
// A decoded datagram encodes back to the same header; an answer is never longer than the input.
//
// Input: the datagram's bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/bandwidth/ProbeCodec.h"
#include "platform/bandwidth/ProbeResponder.h"

using namespace lumavo::bandwidth;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ProbeDatagram d;
    if (DecodeProbe(data, size, &d)) {
        std::vector<uint8_t> again(size);
        if (EncodeProbe(d, again.data(), again.size(), size) != size) abort();
        if (std::memcmp(again.data(), data, kProbeHeaderSize) != 0) abort();
    }
    static ProbeResponder responder;
    if (responder.OnDatagram("127.0.0.1:1", data, size).size() > size) abort();
    return 0;
}
