// The remote window of mediapeer: each received picture is read as the pattern camera's picture,
// rebuilt from its number and compared; one line per frame ("frame NUMBER psnr DB", number -1
// when it does not read).
#pragma once

#include <functional>
#include <string>

#include "platform/sipstack/VideoSink.h"

namespace mediapeer {

class PsnrSink : public sipstack::IVideoSink {
public:
    explicit PsnrSink(std::function<void(const std::string&)> print) : m_print(std::move(print)) {}
    void OnFrame(const uint8_t* i420, int width, int height) override;

private:
    std::function<void(const std::string&)> m_print;
};

}  // namespace mediapeer
