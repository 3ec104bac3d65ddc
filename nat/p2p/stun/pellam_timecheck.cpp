/*
 * Times a scope from construction to destruction on pellam's clock; the name is kept as a pointer,
 * so it must outlive the object.
 */
#include "nat/p2p/stun/pellam_timecheck.h"

#include "nat/p2p/stun/pellam_clock.h"
#include "nat/p2p/stun/pellam_log.h"

pellam_timecheck::pellam_timecheck(const char* name)
    : m_name(name), m_start_ms(pellam::clock().now_ms()) {}

pellam_timecheck::~pellam_timecheck() {
    const long long used = pellam::clock().now_ms() - m_start_ms;
    if (used > 100) pellam_log_detail("TIMECHECK   %s  used %d ms", m_name, static_cast<int>(used));
}
