#include "pj/rand.h"

#include <sys/random.h>

#include <cerrno>
#include <cstdlib>

// Every number comes straight from the system's random source, so no output tells anything about
// the next one (transaction ids, ICE credentials and tie-breakers stay unpredictable).
void pj_srand(unsigned) {}

int pj_rand() {
    unsigned value = 0;
    ssize_t got = 0;
    do {
        got = getrandom(&value, sizeof value, 0);
    } while (got < 0 && errno == EINTR);
    if (got != static_cast<ssize_t>(sizeof value)) std::abort();  // no system randomness: unsafe
    return static_cast<int>(value & 0x7FFFFFFFu);
}
