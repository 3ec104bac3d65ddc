// An encoder that takes a picture one RGB row at a time, top to bottom.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>

#include "platform/image/Image.h"

namespace lumavo::image {

class RowSink {
public:
    virtual ~RowSink() = default;
    // Width * 3 bytes.
    virtual bool WriteRow(const uint8_t* rgb) = 0;
    // Ends the stream after the last row.
    virtual bool Finish() = 0;
};

// Jpeg or Png into the open file (owned by the caller); null for another format.
std::unique_ptr<RowSink> OpenRowSink(FILE* file, ImageFormat format, int width, int height,
                                     int quality);

std::unique_ptr<RowSink> OpenJpegSink(FILE* file, int width, int height, int quality);
std::unique_ptr<RowSink> OpenPngSink(FILE* file, int width, int height);

}  // namespace lumavo::image
