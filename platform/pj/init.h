// Start and stop of the layer. pj_init may be called again after pj_shutdown.
#pragma once

#include "pj/types.h"

pj_status_t pj_init();
void pj_shutdown();
// Registers the texts of the utility range (320000 ..).
pj_status_t pjlib_util_init();

constexpr pj_status_t PJLIB_UTIL_ERRNO_START = 320000;

// The version text of the layer ("1.0"), as the STUN server name quotes it.
const char* pj_get_version();
