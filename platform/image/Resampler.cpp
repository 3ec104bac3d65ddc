/*
 * Scales a picture row by row, by nearest pixel or by area average, in whole-number arithmetic.
 * The constructor works out which source columns feed each target column. PushRow then takes the
 * source rows in order from the top, ReduceRow brings them to the target width, and EmitRow
 * divides, rounds and passes finished rows to the sink. In Area mode m_sum carries a partly
 * covered target row from one PushRow to the next.
 */
#include "platform/image/Resampler.h"

#include <algorithm>

namespace lumavo::image {

Resampler::Resampler(int sourceWidth, int sourceHeight, int width, int height, ResampleMode mode,
                     RowSink& sink)
    : m_sourceWidth(sourceWidth),
      m_sourceHeight(sourceHeight),
      m_width(width),
      m_height(height),
      m_mode(mode),
      m_sink(sink),
      m_spans(static_cast<size_t>(width)),
      m_reduced(static_cast<size_t>(width) * 3),
      m_row(static_cast<size_t>(width) * 3) {
    const int64_t ws = sourceWidth, wd = width;
    for (int x = 0; x < width; ++x) {
        Span& span = m_spans[static_cast<size_t>(x)];
        if (mode == ResampleMode::Nearest) {
            // Picks the source pixel under the target pixel's centre, doubled to avoid halves:
            // from 10 columns to 4, x = 1 gives 3 * 10 / 8 = 3.
            span = {static_cast<int>((2 * x + 1) * ws / (2 * wd)), 1, 0};
            continue;
        }
        // Target column x covers [x*ws, (x+1)*ws); source column i covers [i*wd, (i+1)*wd).
        const int64_t begin = x * ws, end = (x + 1) * ws;
        // From 3 columns to 2, target 0 covers [0, 3) and takes source columns 0 and 1 with
        // weights 2 and 1; target 1 takes columns 1 and 2 with 1 and 2. The weights of a target
        // column add up to sourceWidth.
        const int64_t first = begin / wd, last = (end - 1) / wd;
        span = {static_cast<int>(first), static_cast<int>(last - first + 1),
                static_cast<int>(m_weights.size())};
        for (int64_t i = first; i <= last; ++i) {
            int64_t overlap = std::min(end, (i + 1) * wd) - std::max(begin, i * wd);
            m_weights.push_back(static_cast<uint32_t>(overlap));
        }
    }
    if (mode == ResampleMode::Area) m_sum.assign(static_cast<size_t>(width) * 3, 0);
}

void Resampler::ReduceRow(const uint8_t* rgb) {
    uint64_t* out = m_reduced.data();
    for (const Span& span : m_spans) {
        const uint8_t* in = rgb + static_cast<size_t>(span.first) * 3;
        if (m_mode == ResampleMode::Nearest) {
            out[0] = in[0];
            out[1] = in[1];
            out[2] = in[2];
        } else {
            uint64_t r = 0, g = 0, b = 0;
            const uint32_t* weight = m_weights.data() + span.weight;
            for (int i = 0; i < span.count; ++i, in += 3) {
                r += uint64_t{weight[i]} * in[0];
                g += uint64_t{weight[i]} * in[1];
                b += uint64_t{weight[i]} * in[2];
            }
            out[0] = r;
            out[1] = g;
            out[2] = b;
        }
        out += 3;
    }
}

bool Resampler::EmitRow(uint64_t divisor) {
    const std::vector<uint64_t>& values = m_mode == ResampleMode::Area ? m_sum : m_reduced;
    for (size_t i = 0; i < m_row.size(); ++i) {
        // Adding half the divisor rounds to nearest: a sum of 1000 over 6 gives 1003 / 6 = 167. A
        // divisor of 1 leaves the value unchanged.
        m_row[i] = static_cast<uint8_t>((values[i] + divisor / 2) / divisor);
    }
    ++m_outRow;
    return m_sink.WriteRow(m_row.data());
}

bool Resampler::PushRow(const uint8_t* rgb) {
    const int64_t hs = m_sourceHeight, hd = m_height;
    const int y = m_inRow++;
    // Source rows after the last target row are accepted and ignored.
    if (m_outRow >= m_height) return true;
    if (m_mode == ResampleMode::Nearest) {
        bool reduced = false;
        // When enlarging, one source row may serve several target rows, so it is reduced once and
        // emitted repeatedly: from 2 rows to 4, row 0 gives targets 0 and 1. A row that no target
        // needs is not reduced at all.
        while (m_outRow < m_height && (2 * m_outRow + 1) * hs / (2 * hd) == y) {
            if (!reduced) ReduceRow(rgb);
            reduced = true;
            if (!EmitRow(1)) return false;
        }
        return true;
    }
    ReduceRow(rgb);
    // Source row y covers [y*hd, (y+1)*hd); target row j covers [j*hs, (j+1)*hs).
    int64_t start = y * hd;
    const int64_t end = (y + 1) * hd;
    // Column weights add up to sourceWidth and row weights to sourceHeight, so their product is
    // the total weight behind each finished value.
    const uint64_t divisor = static_cast<uint64_t>(m_sourceWidth) * static_cast<uint64_t>(hs);
    // A source row can straddle target rows. From 3 rows to 2, source row 1 covers [2, 4): weight
    // 1 completes target row 0, which ends at 3, and the other 1 goes to target row 1.
    while (m_outRow < m_height && start < end) {
        const int64_t rowEnd = (m_outRow + 1) * hs;
        const int64_t stop = std::min(end, rowEnd);
        const uint64_t weight = static_cast<uint64_t>(stop - start);
        for (size_t i = 0; i < m_sum.size(); ++i) m_sum[i] += weight * m_reduced[i];
        start = stop;
        // The target row still needs later source rows, so m_sum is kept for the next call.
        if (stop != rowEnd) break;
        if (!EmitRow(divisor)) return false;
        std::fill(m_sum.begin(), m_sum.end(), 0);
    }
    return true;
}

}  // namespace lumavo::image
