// fec_encode on several threads at once (the first calls race to build the library-wide code), and
// managers used by one thread each: every thread gets the single-threaded result.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "FecBlock.h"

namespace fennor::test {
namespace {

constexpr int kThreads = 4;

// Encodes the rows into four parity rows. All rows must share the length of data[0], so an empty
// input is not allowed. The check is an EXPECT because gtest's fatal ASSERT macros need a function
// returning void.
std::vector<std::vector<uint8_t>> RowParity(const std::vector<std::vector<uint8_t>>& data) {
    std::vector<std::vector<uint8_t>> parity(4, std::vector<uint8_t>(data[0].size()));
    std::vector<uint8_t*> rows;
    std::vector<uint8_t*> out;
    for (const auto& r : data) rows.push_back(const_cast<uint8_t*>(r.data()));
    for (auto& p : parity) out.push_back(p.data());
    const int len = static_cast<int>(data[0].size());
    EXPECT_EQ(fec_encode(len, 4, len * static_cast<int>(data.size()), rows.data(), out.data()), 0);
    return parity;
}

TEST(ConcurrencyTest, BlockEncoderServesThreadsAtOnce) {
    std::vector<std::vector<uint8_t>> data(20, std::vector<uint8_t>(100));
    for (size_t i = 0; i < data.size(); ++i) data[i].assign(100, static_cast<uint8_t>(i * 7 + 1));
    std::vector<std::vector<std::vector<uint8_t>>> results(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // The index t is captured by value since the loop changes it. Each thread writes only its
        // own element of the presized results, so no lock is needed.
        threads.emplace_back([&, t] {
            for (int i = 0; i < 50; ++i) results[t] = RowParity(data);
        });
    }
    for (auto& t : threads) t.join();
    // Computed after the joins; encoding here first would build the shared code before the threads
    // could race for it.
    const auto expected = RowParity(data);
    for (const auto& r : results) EXPECT_EQ(r, expected);
}

TEST(ConcurrencyTest, ManagersOnTheirOwnThreadsAreIndependent) {
    std::vector<int> failures(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&failures, t] {
            auto manager = NewManager(8, 3, 200);
            FecBlock block(200, {200, 150, 200, 3, 200, 200, 77, 200}, 3, t + 1);
            for (int round = 0; round < 50; ++round) {
                // The previous round wiped the lost buffers, so the original data must return
                // before encoding again.
                block.Restore();
                if (block.Encode(manager.get()) != 0) ++failures[t];
                // The mask loses packets 0, 2 and 5, then 1, 3 and 6, then 2, 4 and 7: always
                // three data packets, which takes all three FEC packets to rebuild.
                block.LoseMask(0b0100101u << (round % 3));
                if (block.Decode(manager.get()) != 0 || !block.DataIntact()) ++failures[t];
            }
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(failures, std::vector<int>(kThreads, 0));
}

}  // namespace
}  // namespace fennor::test
