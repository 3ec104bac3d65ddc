// One I420 picture as the call stack hands it over: planes packed, Y (width x height), then U and
// V (each (width / 2) x (height / 2)). Even sizes only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace lumavo::video {

struct I420Picture {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> data;

    static size_t SizeOf(int width, int height) {
        return static_cast<size_t>(width) * height * 3 / 2;
    }
    bool Empty() const { return width <= 0 || height <= 0 || data.size() < SizeOf(width, height); }
};

}  // namespace lumavo::video
