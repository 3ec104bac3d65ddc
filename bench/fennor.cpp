// fennor's encode and erasure decode beside Intel ISA-L, in blocks per second and payload MB/s, for
// k in {4, 10, 20}, m in {1, 2, 4} and packets of 160, 1200 and 1400 bytes.
//
// ISA-L gets fennor's own parity matrix (the code is linear: encoding unit blocks yields it) and
// must produce bit-identical parity; each setup checks that, and that every decoder rebuilds the
// block, before it is timed. Variants:
//   fennor         the exports at the best coding level of this CPU
//   fennor_avx2    the exports on the AVX2 split-table kernel
//   fennor_scalar  the exports on the scalar kernel
//   fennor_column  the exports on the column-by-column codec (small blocks only: it is slow)
//   isal           ec_encode_data with tables prepared once (for decode: the decode matrix too)
//   isal_avx2      ec_encode_data_avx2, likewise
//   isal_base      ec_encode_data_base, ISA-L's portable code, likewise
//   isal_full      decode as a receiver runs it per block: invert the survivors' matrix, build the
//                  tables, then ec_encode_data
//   isal_checked   decode with prepared tables, then encode the FEC packets beyond the losses again
//                  and compare them with the received ones: the work fennor does when more FEC
//                  packets arrived than were needed (it checks them, so that a corrupted packet is
//                  corrected or refused as the column decoder would)
// The end of the report sets each fennor row beside ISA-L's: fennor beside isal (beside
// isal_checked where spare FEC packets arrived), fennor_avx2 beside isal_avx2, fennor_scalar beside
// isal_base. Medians of interleaved repetitions on one core:
//   taskset -c 3 bench_fennor --benchmark_filter='/len:(160|1400)/(fennor|isal|isal_checked)/'
//       --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true
//       --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>
#include <isa-l/erasure_code.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "CodingLevel.h"
#include "RatioReporter.h"
#include "fennor.h"

namespace {

using fennor::CodingLevel;
using IsalCode = void (*)(int len, int k, int rows, unsigned char* tables, unsigned char** data,
                          unsigned char** coding);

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
        m_encodeParam = Param(m_dataPtr.data(), m_lengths.data(), m_fecPtr.data());
        m_matrix = UnitParity();
        m_tables.resize(32 * c.k * c.m);
        ec_init_tables(c.k, c.m, m_matrix.data(), m_tables.data());
    }
    ~Block() { DestroyRSFEC(m_manager); }
    Block(const Block&) = delete;
    Block& operator=(const Block&) = delete;

    int EncodeFennor() { return rs_fec_encode(m_manager, m_encodeParam); }
    void EncodeIsal(IsalCode code = ec_encode_data) {
        code(m_c.len, m_c.k, m_c.m, m_tables.data(), m_dataPtr.data(), m_codingPtr.data());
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
        m_decodeParam = rs_fec_decode_param{};
        m_decodeParam.k = static_cast<uint8_t>(m_c.k);
        m_decodeParam.n = static_cast<uint8_t>(m_c.k + m_c.m);
        m_decodeParam.present = m_present.data();
        m_decodeParam.data = m_dataPtr.data();
        m_decodeParam.fec = m_fecPtr.data();
        m_decodeParam.lengths = m_lengths.data();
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

    int DecodeFennor() { return rs_fec_decode(m_manager, m_decodeParam); }
    void DecodeIsal(IsalCode code = ec_encode_data) {
        code(m_c.len, m_c.k, static_cast<int>(m_lost.size()), m_decodeTables.data(),
             m_survivors.data(), m_recoveredPtr.data());
    }
    // The spare parity rows encoded again from the rebuilt block must equal the received ones.
    bool DecodeIsalChecked() {
        DecodeIsal();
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
        DecodeIsal();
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
    rs_fec_encode_param Param(uint8_t** data, uint16_t* lengths, uint8_t** fec) const {
        rs_fec_encode_param p{};
        p.data = data;
        p.lengths = lengths;
        p.k = static_cast<uint8_t>(m_c.k);
        p.m = static_cast<uint8_t>(m_c.m);
        p.fec = fec;
        return p;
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
            rs_fec_encode(m_manager, Param(data.data(), lengths.data(), out.data()));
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
    rs_fec_encode_param m_encodeParam{};
    rs_fec_decode_param m_decodeParam{};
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

enum class Variant {
    kFennor,
    kFennorAvx2,
    kFennorScalar,
    kFennorColumn,
    kIsal,
    kIsalAvx2,
    kIsalBase,
    kIsalFull,
    kIsalChecked,
};

const char* NameOf(Variant v) {
    switch (v) {
        case Variant::kFennor:
            return "fennor";
        case Variant::kFennorAvx2:
            return "fennor_avx2";
        case Variant::kFennorScalar:
            return "fennor_scalar";
        case Variant::kFennorColumn:
            return "fennor_column";
        case Variant::kIsal:
            return "isal";
        case Variant::kIsalAvx2:
            return "isal_avx2";
        case Variant::kIsalBase:
            return "isal_base";
        case Variant::kIsalFull:
            return "isal_full";
        case Variant::kIsalChecked:
            return "isal_checked";
    }
    return "?";
}

// Runs the fennor variants on their coding level and restores the best one afterwards.
struct LevelScope {
    explicit LevelScope(Variant v) {
        fennor::SetCodingLevel(v == Variant::kFennorScalar   ? CodingLevel::kScalar
                               : v == Variant::kFennorColumn ? CodingLevel::kColumn
                               : v == Variant::kFennorAvx2   ? CodingLevel::kAvx2
                                                             : fennor::BestCodingLevel());
    }
    ~LevelScope() { fennor::SetCodingLevel(fennor::BestCodingLevel()); }
};

void Encode(benchmark::State& state, Config c, Variant variant) {
    Block block(c);
    LevelScope level(variant);
    block.EncodeFennor();
    for (IsalCode code :
         {IsalCode(ec_encode_data), IsalCode(ec_encode_data_base), IsalCode(ec_encode_data_avx2)}) {
        block.EncodeIsal(code);
        if (!block.IsalParityMatches()) {
            return state.SkipWithError("ISA-L parity differs from fennor's");
        }
    }
    switch (variant) {
        case Variant::kIsal:
            for (auto _ : state) block.EncodeIsal();
            break;
        case Variant::kIsalBase:
            for (auto _ : state) block.EncodeIsal(ec_encode_data_base);
            break;
        case Variant::kIsalAvx2:
            for (auto _ : state) block.EncodeIsal(ec_encode_data_avx2);
            break;
        default:
            for (auto _ : state) benchmark::DoNotOptimize(block.EncodeFennor());
            break;
    }
    Count(state, c);
}

void Decode(benchmark::State& state, Config c, int lost, Variant variant) {
    Block block(c);
    LevelScope level(variant);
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
    switch (variant) {
        case Variant::kIsal:
            for (auto _ : state) block.DecodeIsal();
            break;
        case Variant::kIsalAvx2:
            for (auto _ : state) block.DecodeIsal(ec_encode_data_avx2);
            break;
        case Variant::kIsalBase:
            for (auto _ : state) block.DecodeIsal(ec_encode_data_base);
            break;
        case Variant::kIsalFull:
            for (auto _ : state) block.DecodeIsalFull();
            break;
        case Variant::kIsalChecked:
            for (auto _ : state) benchmark::DoNotOptimize(block.DecodeIsalChecked());
            break;
        default:
            for (auto _ : state) benchmark::DoNotOptimize(block.DecodeFennor());
            break;
    }
    Count(state, c);
}

std::string Name(const std::string& op, const Config& c, Variant variant) {
    return op + "/k:" + std::to_string(c.k) + "/m:" + std::to_string(c.m) +
           "/len:" + std::to_string(c.len) + "/" + NameOf(variant);
}

const bool kRegistered = [] {
    using V = Variant;
    for (int len : {160, 1200, 1400}) {
        for (int k : {4, 10, 20}) {
            for (int m : {1, 2, 4}) {
                const Config c{k, m, len};
                std::vector<V> encoders = {V::kFennor, V::kFennorAvx2, V::kFennorScalar,
                                           V::kIsal,   V::kIsalAvx2,   V::kIsalBase};
                std::vector<V> decoders = {V::kFennor,   V::kFennorAvx2, V::kFennorScalar,
                                           V::kIsal,     V::kIsalAvx2,   V::kIsalBase,
                                           V::kIsalFull, V::kIsalChecked};
                if (len == 160 && k == 10) {  // the column codec is slow: one size shows it
                    encoders.push_back(V::kFennorColumn);
                    decoders.push_back(V::kFennorColumn);
                }
                for (V v : encoders) {
                    benchmark::RegisterBenchmark(Name("encode", c, v).c_str(), Encode, c, v)
                        ->MinTime(0.2);
                }
                for (int lost : m == 1 ? std::vector<int>{1} : std::vector<int>{1, m}) {
                    const std::string op = "decode" + std::to_string(lost);
                    for (V v : decoders) {
                        if (v == V::kIsalChecked && lost == m) continue;  // nothing to check
                        benchmark::RegisterBenchmark(Name(op, c, v).c_str(), Decode, c, lost, v)
                            ->MinTime(0.2);
                    }
                }
            }
        }
    }
    return true;
}();

// The ISA-L row that does the work of a fennor row; "" for other rows.
std::string IsalRow(const std::string& row) {
    const size_t op = row.find('/');
    const size_t variant = row.find("/fennor");
    if (op == std::string::npos || variant == std::string::npos) return "";
    const size_t end = row.find('/', variant + 1);
    const std::string name = row.substr(variant + 1, end - variant - 1);
    const std::string peer = name == "fennor_avx2"     ? "isal_avx2"
                             : name == "fennor_scalar" ? "isal_base"
                             : name == "fennor"        ? "isal"
                                                       : "";
    if (peer.empty()) return "";
    // decode<lost>/k:../m:<m>/..: a decode with spare FEC packets checks them.
    const int m = std::stoi(row.substr(row.find("/m:") + 3));
    const bool checked = row.rfind("decode", 0) == 0 && std::stoi(row.substr(6, op - 6)) < m;
    return row.substr(0, variant + 1) + (checked && peer == "isal" ? "isal_checked" : peer) +
           row.substr(end);
}

}  // namespace

int main(int argc, char** argv) {
    return lumavo::bench::RunWithRatios(argc, argv, IsalRow);
}
