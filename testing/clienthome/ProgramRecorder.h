// Copies of the recording stand-in program (veltro_test_recorder) placed where the client starts
// programs, stamped with a version, and the FIFO through which each start reports its working
// folder and argument vector. The FIFO is made in the constructor (LUMAVO_RECORDER_OUT points at
// it for children started afterwards) and removed by the destructor.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace lumavo::doubles {

struct RecordedStart {
    std::string folder;
    std::vector<std::string> argv;
};

class ProgramRecorder {
public:
    explicit ProgramRecorder(const std::string& folder);
    ~ProgramRecorder();
    ProgramRecorder(const ProgramRecorder&) = delete;
    ProgramRecorder& operator=(const ProgramRecorder&) = delete;

    // Copies the stand-in to `path` (mode 0700) with its version note set to `version`.
    static bool PlaceCopy(const std::string& path, const std::array<uint16_t, 4>& version = {});

    // The next start's record, or nothing when none came within `timeout`.
    std::optional<RecordedStart> Next(std::chrono::milliseconds timeout = std::chrono::seconds(10));

private:
    std::string m_fifo;
    int m_fd = -1;
    std::string m_buffer;
};

}  // namespace lumavo::doubles
