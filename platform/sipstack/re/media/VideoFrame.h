// A decoded or captured picture: I420 (full-size Y plane, then U and V at half size, planes
// packed without padding). Width and height are even.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace sipstack::media {

struct VideoFrame {
    int width = 0, height = 0;
    std::vector<uint8_t> data;

    static VideoFrame Blank(int width, int height) {
        VideoFrame frame;
        frame.width = width;
        frame.height = height;
        frame.data.assign(static_cast<size_t>(width) * height * 3 / 2, 0);
        return frame;
    }
    size_t LumaSize() const { return static_cast<size_t>(width) * height; }
    size_t ChromaSize() const { return LumaSize() / 4; }
    uint8_t* Y() { return data.data(); }
    uint8_t* U() { return data.data() + LumaSize(); }
    uint8_t* V() { return data.data() + LumaSize() + ChromaSize(); }
    const uint8_t* Y() const { return data.data(); }
    const uint8_t* U() const { return data.data() + LumaSize(); }
    const uint8_t* V() const { return data.data() + LumaSize() + ChromaSize(); }
};

}  // namespace sipstack::media
