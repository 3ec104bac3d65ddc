/*
 * Parses a dump from memory or from a file into a CrashDump. read_dump checks the header, then
 * walks the sections, bounding each length before read_section decodes the payload into the
 * result. The walk succeeds only at an end section that closes the data exactly; every other way
 * out of it returns nothing, so a caller does not see a partly filled dump.
 */
#include "platform/crash/DumpReader.h"

#include <cstring>
#include <fstream>
#include <iterator>

#include "platform/crash/DumpFormat.h"

namespace lumavo::crash {
namespace {

// Little-endian reads from a range whose size the caller checked.
uint32_t dump_u32(const uint8_t* at) {
    return static_cast<uint32_t>(at[0]) | static_cast<uint32_t>(at[1]) << 8 |
           static_cast<uint32_t>(at[2]) << 16 | static_cast<uint32_t>(at[3]) << 24;
}

uint64_t dump_u64(const uint8_t* at) {
    return static_cast<uint64_t>(dump_u32(at)) | static_cast<uint64_t>(dump_u32(at + 4)) << 32;
}

std::vector<uint64_t> dump_words(const uint8_t* at, size_t count) {
    std::vector<uint64_t> words(count);
    for (size_t i = 0; i < count; ++i) words[i] = dump_u64(at + 8 * i);
    return words;
}

// The offsets mirror the order in which write_crash_section puts the fields, so the two must
// change together.
bool read_crash_section(const uint8_t* at, size_t length, CrashDump& out) {
    if (length != dump::kCrashSize) return false;
    out.signal = static_cast<int32_t>(dump_u32(at));
    out.code = static_cast<int32_t>(dump_u32(at + 4));
    out.fault_address = dump_u64(at + 8);
    out.pid = static_cast<int32_t>(dump_u32(at + 16));
    out.tid = static_cast<int32_t>(dump_u32(at + 20));
    out.seconds = static_cast<int64_t>(dump_u64(at + 24));
    out.nanoseconds = static_cast<int64_t>(dump_u64(at + 32));
    return true;
}

bool read_section(uint32_t tag, const uint8_t* at, size_t length, CrashDump& out) {
    switch (tag) {
        case dump::kCrashTag:
            return read_crash_section(at, length, out);
        case dump::kRegistersTag:
            if (length != dump::kRegisterCount * 8) return false;
            out.registers = dump_words(at, dump::kRegisterCount);
            return true;
        case dump::kStackTag:
            // The payload starts with the 8-byte address; a length of exactly 8 is valid and
            // leaves the stack empty.
            if (length < 8) return false;
            out.stack_start = dump_u64(at);
            out.stack.assign(at + 8, at + length);
            return true;
        case dump::kFramesTag:
            // A length of 24 gives three frames, and 0 gives an empty list.
            if (length % 8 != 0) return false;
            out.frames = dump_words(at, length / 8);
            return true;
        case dump::kMapsTag:
            out.maps.assign(reinterpret_cast<const char*>(at), length);
            return true;
        default:
            return true;
    }
}

}  // namespace

uint64_t CrashDump::instruction_pointer() const {
    // The size check covers dumps without a registers section, where indexing would run past the
    // empty vector.
    return registers.size() == dump::kRegisterCount ? registers[dump::kRegisterRip] : 0;
}

uint64_t CrashDump::stack_pointer() const {
    return registers.size() == dump::kRegisterCount ? registers[dump::kRegisterRsp] : 0;
}

std::optional<CrashDump> read_dump(const uint8_t* data, size_t size) {
    if (size < dump::kHeaderSize || std::memcmp(data, dump::kMagic, sizeof dump::kMagic) != 0 ||
        dump_u32(data + 8) != dump::kVersion) {
        return std::nullopt;
    }
    CrashDump out;
    uint32_t seen = 0;  // bit per known tag
    size_t at = dump::kHeaderSize;
    // at never exceeds size, so the subtraction cannot wrap around.
    while (size - at >= dump::kSectionHeaderSize) {
        const uint32_t tag = dump_u32(data + at);
        const size_t length = dump_u32(data + at + 4);
        at += dump::kSectionHeaderSize;
        // Comparing with what is left, instead of adding length to at, avoids any overflow.
        if (length > size - at) return std::nullopt;
        if (tag == dump::kEndTag) {
            const bool whole = length == 0 && at == size && (seen & (1u << dump::kCrashTag)) != 0;
            return whole ? std::optional<CrashDump>(std::move(out)) : std::nullopt;
        }
        // The bound keeps the shift below 32 for tags of any value; tags above it are not tracked
        // and may repeat.
        if (tag <= dump::kMapsTag) {
            if ((seen & (1u << tag)) != 0) return std::nullopt;
            seen |= 1u << tag;
        }
        if (!read_section(tag, data + at, length, out)) return std::nullopt;
        at += length;
    }
    // The data ran out before an end section, as in a dump whose writing was cut short.
    return std::nullopt;
}

std::optional<CrashDump> read_dump_file(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return std::nullopt;
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)),
                                     std::istreambuf_iterator<char>());
    // An empty file is refused by the size check before data() is read.
    return read_dump(bytes.data(), bytes.size());
}

}  // namespace lumavo::crash
