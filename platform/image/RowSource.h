// A decoder that hands out a picture one RGB row at a time, top to bottom. Open reads the header
// (format by content, limits checked); Start picks the output scale and prepares the rows.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>

#include "platform/image/Image.h"

namespace lumavo::image {

class RowSource {
public:
    virtual ~RowSource() = default;
    // Width and height of the stored picture, then (after Start) of the rows handed out.
    int Width() const { return m_width; }
    int Height() const { return m_height; }
    // Prepares decoding; a JPEG may be reduced by 1/2, 1/4 or 1/8 as long as the rows stay at
    // least minWidth x minHeight (0 x 0: full size).
    virtual bool Start(int minWidth, int minHeight) = 0;
    // The next row, Width() * 3 bytes; false on corrupt data or after the last row.
    virtual bool ReadRow(uint8_t* rgb) = 0;

protected:
    int m_width = 0;
    int m_height = 0;
};

// The decoder for the file's content (the file stays owned by the caller and must outlive the
// source); null for an unknown format, a corrupt header or a picture beyond the limits.
std::unique_ptr<RowSource> OpenRowSource(FILE* file, const ImageLimits& limits);

std::unique_ptr<RowSource> OpenJpegSource(FILE* file, const ImageLimits& limits);
std::unique_ptr<RowSource> OpenPngSource(FILE* file, const ImageLimits& limits);
std::unique_ptr<RowSource> OpenBmpSource(FILE* file, const ImageLimits& limits);

}  // namespace lumavo::image
