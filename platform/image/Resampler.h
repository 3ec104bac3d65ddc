// Resamples a stream of RGB rows to another size as they arrive: each source row is reduced
// horizontally at once and added to the target rows it covers, so only one target row is held.
// Weights are exact integer overlaps (source and target spans scaled to a common unit).
#pragma once

#include <cstdint>
#include <vector>

#include "platform/image/Image.h"
#include "platform/image/RowSink.h"

namespace lumavo::image {

class Resampler {
public:
    Resampler(int sourceWidth, int sourceHeight, int width, int height, ResampleMode mode,
              RowSink& sink);
    // Takes the next source row; false when the sink refused a row.
    bool PushRow(const uint8_t* rgb);
    // True once every target row went to the sink.
    bool Done() const { return m_outRow == m_height; }

private:
    struct Span {
        int first;   // first source column
        int count;   // columns taken
        int weight;  // index of the first weight in m_weights
    };
    void ReduceRow(const uint8_t* rgb);
    bool EmitRow(uint64_t divisor);

    int m_sourceWidth, m_sourceHeight, m_width, m_height;
    ResampleMode m_mode;
    RowSink& m_sink;
    std::vector<Span> m_spans;          // one per target column
    std::vector<uint32_t> m_weights;    // horizontal overlaps (Area)
    std::vector<uint64_t> m_reduced;    // the current source row, reduced horizontally
    std::vector<uint64_t> m_sum;        // the target row being built (Area)
    std::vector<uint8_t> m_row;         // the target row handed to the sink
    int m_inRow = 0;
    int m_outRow = 0;
};

}  // namespace lumavo::image
