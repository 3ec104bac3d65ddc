// The nine exported C functions of libfennor.
#include <new>

#include "FecPacket.h"
#include "RowBlockEncoder.h"
#include "RsFecManager.h"
#include "fennor.h"

namespace {
// Every manager handed out is a CRs_fecManager.
CRs_fecManager* Concrete(IRS_FEC_Manager* manager) {
    // The interface's destructor is protected and not virtual, so deletion has to go through the
    // concrete type. A pointer to any other implementation would make this cast undefined.
    return static_cast<CRs_fecManager*>(manager);
}
}  // namespace

FENNOR_API IRS_FEC_Manager* CreateRSFEC() {
    // Exhausted memory gives null here, as an exception must not cross the C interface.
    return new (std::nothrow) CRs_fecManager();
}

FENNOR_API IRS_FEC_Manager* rs_fec_new(int) {
    return CreateRSFEC();
}

FENNOR_API void DestroyRSFEC(IRS_FEC_Manager* manager) {
    // Null stays null through the cast, and deleting it does nothing.
    delete Concrete(manager);
}

FENNOR_API void rs_fec_delete(IRS_FEC_Manager* manager) {
    DestroyRSFEC(manager);
}

FENNOR_API int rs_fec_init(IRS_FEC_Manager* manager, int k, int m, int max_len) {
    // A null manager and a failed Init give the same -1.
    return manager != nullptr && manager->Init(k, m, max_len) ? 0 : -1;
}

FENNOR_API int rs_fec_encode(IRS_FEC_Manager* manager, rs_fec_encode_param param) {
    return manager != nullptr ? manager->Encode(param) : fennor::kFecNotInitialised;
}

FENNOR_API int rs_fec_decode(IRS_FEC_Manager* manager, rs_fec_decode_param param) {
    return manager != nullptr ? manager->Decode(param) : fennor::kFecNotInitialised;
}

FENNOR_API void rs_fec_get_rtp_packet_seq(const uint8_t* packet, int* seq_a, int* seq_b) {
    // Read as 16-bit values and then widened, so the caller's ints lie between 0 and 65535.
    uint16_t a = 0;
    uint16_t b = 0;
    fennor::FecPacketReader(packet).ReadSequences(&a, &b);
    *seq_a = a;
    *seq_b = b;
}

FENNOR_API int fec_encode(int row_len, int parity_rows, int total_len, uint8_t** rows,
                          uint8_t** parity) {
    return fennor::EncodeRowBlock(row_len, parity_rows, total_len, rows, parity);
}
