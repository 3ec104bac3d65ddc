// fennor's encode and erasure decode beside Intel ISA-L, in blocks per second and payload MB/s, for
// k in {4, 10, 20}, m in {1, 2, 4} and packets of 160, 1200 and 1400 bytes.
//
// ISA-L gets fennor's own parity matrix (the code is linear: encoding unit blocks yields it) and
// must produce bit-identical parity; each setup checks that, and that every decoder rebuilds the
// block, before it is timed. Variants:
//   fennor         the exports at the best coding level of this CPU
//   fennor_scalar  the exports on the scalar kernel
//   fennor_column  the exports on the column-by-column codec (small blocks only: it is slow)
//   isal           ec_encode_data with tables prepared once (for decode: the decode matrix too)
//   isal_base      ec_encode_data_base, ISA-L's portable code, likewise
//   isal_full      decode as a receiver runs it per block: invert the survivors' matrix, build the
//                  tables, then ec_encode_data
//   isal_checked   decode with prepared tables, then encode the FEC packets beyond the losses again
//                  and compare them with the received ones: the work fennor does when more FEC
//                  packets arrived than were needed (it checks them, so that a corrupted packet is
//                  corrected or refused as the column decoder would)
#include <benchmark/benchmark.h>
#include <isa-l/erasure_code.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "CodingLevel.h"
#include "fennor.h"

namespace {

using fennor::CodingLevel;

struct Config {
    int k, m, len;
};

using Rows = std::vector<std::vector<uint8_t>>;

std::vector<uint8_t*> Pointers(Rows& rows, size_t offset = 0) {
    std::vector<uint8_t*> p;
    for (auto& r : rows) p.push_back(r.data() + offset);
    return p;
}

// A block of k random packets of equal length, its m FEC packets, and the same code for ISA-L.
class Block {
public:
    explicit Block(Config c) : m_c(c), m_manager(CreateRSFEC()) {
        std::mt19937 rng(c.k * 1000 + c.m * 10 + c.len);
        m_data.assign(c.k, std::vector<uint8_t>(c.len));
        for (auto& row : m_data) {
            for (auto& b : row) b = static_cast<uint8_t>(rng());
        }
        m_original = m_data;
        m_lengths.assign(c.k, static_cast<uint16_t>(c.len));
        m_fec.assign(c.m, std::vector<uint8_t>(23 + c.len + 2 * c.k));
        m_coding.assign(c.m, std::vector<uint8_t>(c.len));
        m_codingPtr = Pointers(m_coding);
        m_dataPtr = Pointers(m_data);
        m_fecPtr = Pointers(m_fec);
        rs_fec_init(m_manager, c.k, c.m, c.len);
        m_matrix = UnitParity();
        m_tables.resize(32 * c.k * c.m);
        ec_init_tables(c.k, c.m, m_matrix.data(), m_tables.data());
    }
    ~Block() { DestroyRSFEC(m_manager); }
    Block(const Block&) = delete;
    Block& operator=(const Block&) = delete;

    int EncodeFennor() { return EncodeBlock(m_dataPtr.data(), m_lengths.data(), m_fecPtr.data()); }
    void EncodeIsal(bool base) {
        if (base) {
            ec_encode_data_base(m_c.len, m_c.k, m_c.m, m_tables.data(), m_dataPtr.data(),
                                m_codingPtr.data());
        } else {
            ec_encode_data(m_c.len, m_c.k, m_c.m, m_tables.data(), m_dataPtr.data(),
                           m_codingPtr.data());
        }
    }
    bool IsalParityMatches() {
        for (int p = 0; p < m_c.m; ++p) {
            if (!std::equal(m_coding[p].begin(), m_coding[p].end(), m_fec[p].begin() + 23)) {
                return false;
            }
        }
        return true;
    }

    // The first `lost` data packets spread over the block are lost; every FEC packet arrived.
    void Lose(int lost) {
        m_lost.clear();
        for (int j = 0; j < lost; ++j) m_lost.push_back(lost == 1 ? m_c.k / 2 : j * m_c.k / lost);
        m_present.assign(m_c.k + m_c.m, 1);
        for (int i : m_lost) m_present[i] = 0;
        // ISA-L's survivors: the received data rows, then as many parity rows as were lost.
        m_survivorRows.clear();
        m_survivors.clear();
        for (int i = 0; i < m_c.k; ++i) {
            if (m_present[i] == 0) continue;
            m_survivorRows.push_back(i);
            m_survivors.push_back(m_data[i].data());
        }
        for (int p = 0; p < lost; ++p) {
            m_survivorRows.push_back(m_c.k + p);
            m_survivors.push_back(m_fec[p].data() + 23);
        }
        m_recovered.assign(lost, std::vector<uint8_t>(m_c.len));
        m_recoveredPtr = Pointers(m_recovered);
        const int spare = m_c.m - lost;
        m_check.assign(spare, std::vector<uint8_t>(m_c.len));
        m_checkPtr = Pointers(m_check);
        m_checkSources = m_dataPtr;
        m_checkTables.resize(32 * m_c.k * spare + 1);
        if (spare > 0) {
            ec_init_tables(m_c.k, spare, &m_matrix[lost * m_c.k], m_checkTables.data());
        }
        m_decodeTables.resize(32 * m_c.k * lost);
        PrepareIsalDecode();
    }

    int DecodeFennor() {
        rs_fec_decode_param d{};
        d.k = static_cast<uint8_t>(m_c.k);
        d.n = static_cast<uint8_t>(m_c.k + m_c.m);
        d.present = m_present.data();
        d.data = m_dataPtr.data();
        d.fec = m_fecPtr.data();
        d.lengths = m_lengths.data();
        return rs_fec_decode(m_manager, d);
    }
    void DecodeIsal(bool base) {
        const int lost = static_cast<int>(m_lost.size());
        if (base) {
            ec_encode_data_base(m_c.len, m_c.k, lost, m_decodeTables.data(), m_survivors.data(),
                                m_recoveredPtr.data());
        } else {
            ec_encode_data(m_c.len, m_c.k, lost, m_decodeTables.data(), m_survivors.data(),
                           m_recoveredPtr.data());
        }
    }
    // The spare parity rows encoded again from the rebuilt block must equal the received ones.
    bool DecodeIsalChecked() {
        DecodeIsal(false);
        const int lost = static_cast<int>(m_lost.size());
        const int spare = m_c.m - lost;
        if (spare == 0) return true;
        std::vector<uint8_t*>& rows = m_checkSources;
        for (size_t j = 0; j < m_lost.size(); ++j) rows[m_lost[j]] = m_recovered[j].data();
        ec_encode_data(m_c.len, m_c.k, spare, m_checkTables.data(), rows.data(), m_checkPtr.data());
        for (int s = 0; s < spare; ++s) {
            if (std::memcmp(m_check[s].data(), m_fec[lost + s].data() + 23, m_c.len) != 0) {
                return false;
            }
        }
        return true;
    }
    void DecodeIsalFull() {
        PrepareIsalDecode();
        DecodeIsal(false);
    }
    void WipeLost() {
        for (int i : m_lost) std::fill(m_data[i].begin(), m_data[i].end(), 0);
    }
    bool FennorRebuilt() const { return m_data == m_original; }
    bool IsalRebuilt() const {
        for (size_t j = 0; j < m_lost.size(); ++j) {
            if (m_recovered[j] != m_original[m_lost[j]]) return false;
        }
        return true;
    }

private:
    int EncodeBlock(uint8_t** data, uint16_t* lengths, uint8_t** fec) {
        rs_fec_encode_param p{};
        p.data = data;
        p.lengths = lengths;
        p.k = static_cast<uint8_t>(m_c.k);
        p.m = static_cast<uint8_t>(m_c.m);
        p.fec = fec;
        return rs_fec_encode(m_manager, p);
    }

    // Row p, column i: FEC packet p's parity over a block whose only non-zero byte is packet i's 1.
    std::vector<uint8_t> UnitParity() {
        std::vector<uint8_t> matrix(m_c.m * m_c.k);
        Rows unit(m_c.k, std::vector<uint8_t>(1, 0));
        Rows fec(m_c.m, std::vector<uint8_t>(23 + 1 + 2 * m_c.k));
        std::vector<uint16_t> lengths(m_c.k, 1);
        for (int i = 0; i < m_c.k; ++i) {
            unit[i][0] = 1;
            auto data = Pointers(unit);
            auto out = Pointers(fec);
            EncodeBlock(data.data(), lengths.data(), out.data());
            for (int q = 0; q < m_c.m; ++q) matrix[q * m_c.k + i] = fec[q][23];
            unit[i][0] = 0;
        }
        return matrix;
    }

    // The lost rows of the inverse of the survivors' rows of [I; parity matrix], as ISA-L tables.
    void PrepareIsalDecode() {
        const int k = m_c.k;
        std::vector<uint8_t> square(k * k, 0);
        std::vector<uint8_t> inverse(k * k);
        for (int r = 0; r < k; ++r) {
            const int row = m_survivorRows[r];
            if (row < k) {
                square[r * k + row] = 1;
            } else {
                std::memcpy(&square[r * k], &m_matrix[(row - k) * k], k);
            }
        }
        gf_invert_matrix(square.data(), inverse.data(), k);
        std::vector<uint8_t> decode(m_lost.size() * k);
        for (size_t j = 0; j < m_lost.size(); ++j) {
            std::memcpy(&decode[j * k], &inverse[m_lost[j] * k], k);
        }
        ec_init_tables(k, static_cast<int>(m_lost.size()), decode.data(), m_decodeTables.data());
    }

    Config m_c;
    IRS_FEC_Manager* m_manager;
    Rows m_data, m_original, m_fec, m_coding, m_recovered;
    std::vector<uint16_t> m_lengths;
    Rows m_check;
    std::vector<uint8_t> m_matrix, m_tables, m_decodeTables, m_checkTables, m_present;
    std::vector<int> m_lost, m_survivorRows;
    std::vector<uint8_t*> m_survivors, m_dataPtr, m_fecPtr, m_codingPtr, m_recoveredPtr;
    std::vector<uint8_t*> m_checkPtr, m_checkSources;
};

void Count(benchmark::State& state, const Config& c) {
    state.counters["blocks/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["MB/s"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * c.k * c.len / 1e6, benchmark::Counter::kIsRate);
}

// Runs the fennor variants on their coding level and restores the best one afterwards.
struct LevelScope {
    explicit LevelScope(CodingLevel level) { fennor::SetCodingLevel(level); }
    ~LevelScope() { fennor::SetCodingLevel(fennor::BestCodingLevel()); }
};

CodingLevel LevelOf(const std::string& variant) {
    if (variant == "fennor_scalar") return CodingLevel::kScalar;
    if (variant == "fennor_column") return CodingLevel::kColumn;
    return fennor::BestCodingLevel();
}

void Encode(benchmark::State& state, Config c, std::string variant) {
    Block block(c);
    LevelScope level(LevelOf(variant));
    block.EncodeFennor();
    block.EncodeIsal(false);
    if (!block.IsalParityMatches())
        return state.SkipWithError("ISA-L parity differs from fennor's");
    block.EncodeIsal(true);
    if (!block.IsalParityMatches()) return state.SkipWithError("ISA-L base parity differs");
    for (auto _ : state) {
        if (variant == "isal") {
            block.EncodeIsal(false);
        } else if (variant == "isal_base") {
            block.EncodeIsal(true);
        } else {
            benchmark::DoNotOptimize(block.EncodeFennor());
        }
        benchmark::ClobberMemory();
    }
    Count(state, c);
}

void Decode(benchmark::State& state, Config c, int lost, std::string variant) {
    Block block(c);
    LevelScope level(LevelOf(variant));
    block.EncodeFennor();
    block.Lose(lost);
    block.WipeLost();
    if (block.DecodeFennor() != 0 || !block.FennorRebuilt()) {
        return state.SkipWithError("fennor did not rebuild the block");
    }
    block.DecodeIsalFull();
    if (!block.IsalRebuilt() || !block.DecodeIsalChecked()) {
        return state.SkipWithError("ISA-L did not rebuild the block");
    }
    for (auto _ : state) {
        if (variant == "isal") {
            block.DecodeIsal(false);
        } else if (variant == "isal_base") {
            block.DecodeIsal(true);
        } else if (variant == "isal_full") {
            block.DecodeIsalFull();
        } else if (variant == "isal_checked") {
            benchmark::DoNotOptimize(block.DecodeIsalChecked());
        } else {
            benchmark::DoNotOptimize(block.DecodeFennor());
        }
        benchmark::ClobberMemory();
    }
    Count(state, c);
}

std::string Name(const char* op, const Config& c, const std::string& variant) {
    return std::string(op) + "/k:" + std::to_string(c.k) + "/m:" + std::to_string(c.m) +
           "/len:" + std::to_string(c.len) + "/" + variant;
}

const bool kRegistered = [] {
    const std::vector<std::string> encoders = {"fennor", "fennor_scalar", "isal", "isal_base"};
    const std::vector<std::string> decoders = {"fennor",    "fennor_scalar", "isal",
                                               "isal_base", "isal_full",     "isal_checked"};
    for (int len : {160, 1200, 1400}) {
        for (int k : {4, 10, 20}) {
            for (int m : {1, 2, 4}) {
                const Config c{k, m, len};
                std::vector<std::string> encodeVariants = encoders;
                std::vector<std::string> decodeVariants = decoders;
                if (len == 160 && k == 10) {
                    encodeVariants.push_back("fennor_column");
                    decodeVariants.push_back("fennor_column");
                }
                for (const auto& v : encodeVariants) {
                    benchmark::RegisterBenchmark(Name("encode", c, v).c_str(), Encode, c, v)
                        ->MinTime(0.2);
                }
                for (int lost : m == 1 ? std::vector<int>{1} : std::vector<int>{1, m}) {
                    const std::string op = lost == 1 ? "decode1" : "decode" + std::to_string(m);
                    for (const auto& v : decodeVariants) {
                        if (v == "isal_checked" && lost == m) continue;  // nothing to check
                        benchmark::RegisterBenchmark(Name(op.c_str(), c, v).c_str(), Decode, c,
                                                     lost, v)
                            ->MinTime(0.2);
                    }
                }
            }
        }
    }
    return true;
}();

}  // namespace
