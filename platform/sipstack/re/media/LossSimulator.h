// Drops a seeded share of received datagrams, for tests of loss and FEC (0 % drops none).
#pragma once

#include <cstdint>
#include <random>

namespace sipstack::media {

class LossSimulator {
public:
    void Reset(int percent, uint32_t seed) {
        m_percent = percent < 0 ? 0 : percent > 100 ? 100 : percent;
        m_random.seed(seed);
    }
    bool Drop() {
        if (m_percent == 0) return false;
        return std::uniform_int_distribution<int>(0, 99)(m_random) < m_percent;
    }

private:
    int m_percent = 0;
    std::mt19937 m_random;
};

}  // namespace sipstack::media
