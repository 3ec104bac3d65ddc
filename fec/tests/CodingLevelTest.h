// A test fixture run once per coding level; a level the CPU lacks is skipped, and the best one is
// restored afterwards.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "CodingLevel.h"

namespace fennor::test {

class CodingLevelTest : public ::testing::TestWithParam<CodingLevel> {
protected:
    void SetUp() override {
        if (!SetCodingLevel(GetParam()))
            GTEST_SKIP() << "CPU lacks " << CodingLevelName(GetParam());
    }
    void TearDown() override { SetCodingLevel(BestCodingLevel()); }
};

inline auto AllCodingLevels() {
    return ::testing::Values(CodingLevel::kColumn, CodingLevel::kScalar, CodingLevel::kSsse3,
                             CodingLevel::kAvx2, CodingLevel::kAvx2Gfni, CodingLevel::kAvx512,
                             CodingLevel::kAvx512Gfni);
}

inline std::string LevelName(const ::testing::TestParamInfo<CodingLevel>& info) {
    return CodingLevelName(info.param);
}

}  // namespace fennor::test
