// libfennor: Reed-Solomon forward error correction over GF(2^8) for blocks of RTP packets.
//
// A FEC manager per media stream turns a block of up to k data packets into up to m FEC packets
// (sender) and rebuilds lost data packets of a block from the FEC packets that arrived (receiver);
// fec_encode is a plain block encoder with one library-wide RS(155, 151) code. Every function
// returns 0 on success and a negative code on failure. The library has no threads and no locks: a
// manager is used by one thread at a time, fec_encode by any number at once.
//
// The parameter records were laid out for a 32-bit library (4-byte pointers, no alignment gaps).
// Here they keep their field order with natural alignment and native 8-byte pointers; the
// static_asserts below fix their 64-bit offsets. Multi-byte values are in the machine's byte order.
#pragma once

#include <cstddef>
#include <cstdint>

#define FENNOR_API extern "C" __attribute__((visibility("default")))

// One block for IRS_FEC_Manager::Encode.
struct rs_fec_encode_param {
    uint8_t** data;     // k data packets
    uint16_t* lengths;  // their k lengths; the longest is the block's payload length L
    uint8_t k;          // data packets in this block
    uint8_t m;          // FEC packets wanted for this block
    uint32_t ssrc;      // copied as given into bytes 8-11 of every FEC packet
    uint16_t seq_a;     // copied as given into bytes 12-13
    uint16_t seq_b;     // copied as given into bytes 14-15
    uint8_t** fec;      // m output buffers of 23 + L + 2k bytes each
    uint16_t out_len;   // not read
};
static_assert(offsetof(rs_fec_encode_param, data) == 0);
static_assert(offsetof(rs_fec_encode_param, lengths) == 8);
static_assert(offsetof(rs_fec_encode_param, k) == 16);
static_assert(offsetof(rs_fec_encode_param, m) == 17);
static_assert(offsetof(rs_fec_encode_param, ssrc) == 20);
static_assert(offsetof(rs_fec_encode_param, seq_a) == 24);
static_assert(offsetof(rs_fec_encode_param, seq_b) == 26);
static_assert(offsetof(rs_fec_encode_param, fec) == 32);
static_assert(offsetof(rs_fec_encode_param, out_len) == 40);
static_assert(sizeof(rs_fec_encode_param) == 48);

// One received block for IRS_FEC_Manager::Decode. Data buffers hold the manager's max_len bytes;
// FEC packet buffers hold 23 + max_len + 2k bytes (the largest FEC packet the manager accepts).
struct rs_fec_decode_param {
    uint8_t k;  // data packets of the block
    uint8_t n;  // k plus the FEC packets of the block
    uint8_t*
        present;     // n flags, 1 received, 0 lost: the k data packets, then the n - k FEC packets
    uint8_t** data;  // k data buffers: received packets are read, lost ones are written
    uint8_t** fec;   // n - k FEC packets; only the received ones are read
    uint16_t* lengths;  // out: the k data packet lengths of the block
};
static_assert(offsetof(rs_fec_decode_param, k) == 0);
static_assert(offsetof(rs_fec_decode_param, n) == 1);
static_assert(offsetof(rs_fec_decode_param, present) == 8);
static_assert(offsetof(rs_fec_decode_param, data) == 16);
static_assert(offsetof(rs_fec_decode_param, fec) == 24);
static_assert(offsetof(rs_fec_decode_param, lengths) == 32);
static_assert(sizeof(rs_fec_decode_param) == 40);

// The FEC manager of one stream. Destroy it with DestroyRSFEC or rs_fec_delete.
class IRS_FEC_Manager {
public:
    // Sets up RS(k + m, k) for packets of up to max_len bytes; true on success. A failed call keeps
    // the previous set-up.
    virtual bool Init(int k, int m, int max_len) = 0;
    // Writes param.m FEC packets for a block: 0, -1 more data packets than k, -2 more FEC packets
    // than m, -3 a block of more than max_len x 255 bytes (L x k), -4 not initialised.
    virtual int Encode(rs_fec_encode_param param) = 0;
    // Rebuilds the lost data packets of a block: 0, -4 not initialised, -5 no FEC packet received,
    // -6 more data packets lost than FEC packets received, -7 a FEC packet in the wrong slot, -8
    // the block's FEC packet count differs from the FEC packets', -9 a column cannot be corrected,
    // -10 a malformed block (a length or count outside the buffers or the manager's settings).
    virtual int Decode(rs_fec_decode_param param) = 0;

protected:
    ~IRS_FEC_Manager() = default;
};

// A new, uninitialised manager; null when memory is exhausted.
FENNOR_API IRS_FEC_Manager* CreateRSFEC();
// The same; the argument is ignored.
FENNOR_API IRS_FEC_Manager* rs_fec_new(int unused);
// Destroy a manager; null is ignored.
FENNOR_API void DestroyRSFEC(IRS_FEC_Manager* manager);
FENNOR_API void rs_fec_delete(IRS_FEC_Manager* manager);
// Init: 0, or -1 when it failed.
FENNOR_API int rs_fec_init(IRS_FEC_Manager* manager, int k, int m, int max_len);
FENNOR_API int rs_fec_encode(IRS_FEC_Manager* manager, rs_fec_encode_param param);
FENNOR_API int rs_fec_decode(IRS_FEC_Manager* manager, rs_fec_decode_param param);
// The seq_a and seq_b that Encode wrote into a FEC packet.
FENNOR_API void rs_fec_get_rtp_packet_seq(const uint8_t* packet, int* seq_a, int* seq_b);
// Writes parity_rows (1 to 4) parity rows of row_len bytes over total_len / row_len data rows (at
// most 249; only the first 151 enter the parity): 0, -10 total_len not a multiple of row_len, -11
// bad sizes or too many rows, -12 more than 4 parity rows.
FENNOR_API int fec_encode(int row_len, int parity_rows, int total_len, uint8_t** rows,
                          uint8_t** parity);
