// Reads a crash dump (DumpFormat.h) outside the crashed process. Every length is bounded by the
// bytes at hand; an incomplete or malformed dump is refused whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace lumavo::crash {

struct CrashDump {
    int32_t signal = 0;
    int32_t code = 0;
    uint64_t fault_address = 0;
    int32_t pid = 0;
    int32_t tid = 0;
    int64_t seconds = 0;  // wall clock at the crash
    int64_t nanoseconds = 0;
    std::vector<uint64_t> registers;  // glibc gregset_t order; empty when the dump has none
    uint64_t stack_start = 0;
    std::vector<uint8_t> stack;
    std::vector<uint64_t> frames;  // innermost first; the first is the crashing instruction
    std::string maps;              // /proc/self/maps of the crashed process

    uint64_t instruction_pointer() const;  // 0 without registers
    uint64_t stack_pointer() const;
};

// Nothing for a dump that is not whole: wrong magic or version, a section longer than what is
// left, a fixed-size section of another size, a repeated section, no crash section, no end
// section, or bytes after it. Sections of unknown tags are skipped.
std::optional<CrashDump> read_dump(const uint8_t* data, size_t size);
// The same for a file; nothing when it cannot be read.
std::optional<CrashDump> read_dump_file(const std::string& path);

}  // namespace lumavo::crash
