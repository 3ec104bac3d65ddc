#include "pj/rand.h"

#include <sys/random.h>

#include <chrono>
#include <mutex>
#include <random>

namespace {

std::mutex g_rand_lock;

std::mt19937& generator() {
    static std::mt19937 gen = [] {
        unsigned seed[4] = {};
        if (getrandom(seed, sizeof seed, 0) != static_cast<ssize_t>(sizeof seed)) {
            seed[0] =
                static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count());
        }
        std::seed_seq seq(std::begin(seed), std::end(seed));
        return std::mt19937(seq);
    }();
    return gen;
}

}  // namespace

void pj_srand(unsigned seed) {
    std::lock_guard<std::mutex> guard(g_rand_lock);
    std::mt19937& gen = generator();
    std::seed_seq seq{static_cast<unsigned>(gen()), static_cast<unsigned>(gen()), seed};
    gen.seed(seq);
}

int pj_rand() {
    std::lock_guard<std::mutex> guard(g_rand_lock);
    return static_cast<int>(generator()() & 0x7FFFFFFFu);
}
