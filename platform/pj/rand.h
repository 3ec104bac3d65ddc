// Random numbers for transaction ids, tie-breakers and ICE credentials. The generator is seeded
// from the system's random source; pj_srand mixes a seed in but never makes the numbers
// predictable. Thread-safe.
#pragma once

#include "pj/types.h"

void pj_srand(unsigned seed);
// A number of 0 .. 0x7FFFFFFF.
int pj_rand();
