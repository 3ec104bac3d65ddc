// Random numbers for transaction ids, tie-breakers and ICE credentials, drawn from the system's
// random source (getrandom) on every call; pj_srand is kept for callers and changes nothing.
// Thread-safe.
#pragma once

#include "pj/types.h"

void pj_srand(unsigned seed);
// A number of 0 .. 0x7FFFFFFF.
int pj_rand();
