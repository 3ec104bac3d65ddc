/*
 * Finds the version record by walking an ELF image's section table and the notes inside each note
 * section. The file and buffer entry points differ only in the ReadAt callback they build; both
 * run the same parser, which passes a section's bytes to FindInNotes and a matching descriptor to
 * DecodeDescriptor. Sizes read from the image are checked before they are used, and a failure
 * comes back as an empty optional.
 */
#include "platform/version/VersionNote.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <vector>

namespace lumavo::version {

namespace {

constexpr uint32_t kShtNote = 7;
constexpr size_t kElfHeaderBytes = 64;
constexpr size_t kSectionHeaderBytes = 64;
constexpr uint16_t kMaxSections = 4096;
constexpr uint64_t kMaxNoteSection = 1 << 20;

// Built from single bytes, so neither the alignment of p nor the host's byte order matters: bytes
// 01 02 give 0x0201.
uint16_t LoadU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t LoadU32(const uint8_t* p) { return LoadU16(p) | (static_cast<uint32_t>(LoadU16(p + 2)) << 16); }
uint64_t LoadU64(const uint8_t* p) { return LoadU32(p) | (static_cast<uint64_t>(LoadU32(p + 4)) << 32); }

// Rounds up to a multiple of 4: 7 becomes 8, 8 stays 8. Callers pass widened 32-bit sizes, so
// adding 3 cannot wrap.
uint64_t Align4(uint64_t value) { return (value + 3) & ~uint64_t{3}; }

// The next 0-terminated text of at most kMaxVersionText bytes inside [at, end); false without one.
bool TakeText(const uint8_t*& at, const uint8_t* end, std::string& text) {
    const void* zero = std::memchr(at, 0, static_cast<size_t>(end - at));
    if (!zero) return false;
    const size_t length = static_cast<size_t>(static_cast<const uint8_t*>(zero) - at);
    if (length > kMaxVersionText) return false;
    text.assign(reinterpret_cast<const char*>(at), length);
    // Steps past the terminator, so that the next call starts at the following text.
    at += length + 1;
    return true;
}

std::optional<VersionRecord> DecodeDescriptor(const uint8_t* desc, size_t size, uint64_t offset) {
    if (size < kVersionFixedBytes) return std::nullopt;
    VersionRecord record;
    for (size_t i = 0; i < 4; ++i) {
        record.fileVersion[i] = LoadU16(desc + 2 * i);
        record.productVersion[i] = LoadU16(desc + 8 + 2 * i);
    }
    record.fileFlags = LoadU32(desc + 16);
    record.fileOs = LoadU32(desc + 20);
    record.fileType = LoadU32(desc + 24);
    record.fileSubtype = LoadU32(desc + 28);
    const uint8_t* at = desc + kVersionFixedBytes;
    const uint8_t* end = desc + size;
    if (!TakeText(at, end, record.companyName) || !TakeText(at, end, record.productName) ||
        !TakeText(at, end, record.fileDescription))
        return std::nullopt;
    record.descriptorOffset = offset;
    return record;
}

// The version note among the notes of one section's bytes.
std::optional<VersionRecord> FindInNotes(const std::vector<uint8_t>& notes, uint64_t sectionOffset) {
    // The size stored in a note counts the name's terminator, hence the extra 1.
    const size_t nameBytes = std::strlen(kVersionNoteName) + 1;
    uint64_t at = 0;
    while (at + 12 <= notes.size()) {
        const uint64_t nameSize = LoadU32(&notes[at]);
        const uint64_t descSize = LoadU32(&notes[at + 4]);
        const uint32_t type = LoadU32(&notes[at + 8]);
        const uint64_t nameAt = at + 12;
        const uint64_t descAt = nameAt + Align4(nameSize);
        // The size is compared with the space left, not added to descAt. A note that overruns ends
        // the search of this section, because the next note's position depends on its sizes.
        if (descAt > notes.size() || descSize > notes.size() - descAt) return std::nullopt;
        if (type == kVersionNoteType && nameSize == nameBytes &&
            std::memcmp(&notes[nameAt], kVersionNoteName, nameBytes) == 0) {
            return DecodeDescriptor(&notes[descAt], descSize, sectionOffset + descAt);
        }
        // With at 0, a 7-byte name and a 45-byte descriptor, the descriptor starts at 12 + 8 = 20
        // and the next note at 20 + 48 = 68.
        at = descAt + Align4(descSize);
    }
    return std::nullopt;
}

}  // namespace

std::optional<VersionRecord> ParseVersionNote(const ReadAt& read, uint64_t size) {
    uint8_t header[kElfHeaderBytes];
    if (size < kElfHeaderBytes || !read(0, header, sizeof header)) return std::nullopt;
    const bool elf64le = std::memcmp(header, "\x7f" "ELF", 4) == 0 && header[4] == 2 && header[5] == 1;
    if (!elf64le) return std::nullopt;
    const uint64_t tableOffset = LoadU64(header + 0x28);
    const uint16_t entrySize = LoadU16(header + 0x3A);
    const uint16_t count = LoadU16(header + 0x3C);
    // Entries longer than 64 bytes are accepted: the loop steps by entrySize and reads just the
    // leading part of each.
    if (entrySize < kSectionHeaderBytes || count > kMaxSections) return std::nullopt;
    // Testing tableOffset first keeps the subtraction from wrapping; the product is computed in 64
    // bits.
    if (tableOffset > size || uint64_t{count} * entrySize > size - tableOffset) return std::nullopt;
    for (uint16_t i = 0; i < count; ++i) {
        uint8_t section[kSectionHeaderBytes];
        if (!read(tableOffset + uint64_t{i} * entrySize, section, sizeof section)) return std::nullopt;
        if (LoadU32(section + 4) != kShtNote) continue;
        const uint64_t offset = LoadU64(section + 0x18);
        const uint64_t length = LoadU64(section + 0x20);
        // An unusable note section is skipped and later ones are still tried, whereas an
        // unreadable section header ends the parse. The length limit also bounds the allocation
        // below.
        if (offset > size || length > size - offset || length > kMaxNoteSection) continue;
        std::vector<uint8_t> notes(length);
        if (length != 0 && !read(offset, notes.data(), notes.size())) continue;
        if (auto record = FindInNotes(notes, offset)) return record;
    }
    return std::nullopt;
}

std::optional<VersionRecord> ParseVersionNote(const uint8_t* data, size_t size) {
    return ParseVersionNote(
        [data, size](uint64_t offset, void* buffer, size_t length) {
            if (offset > size || length > size - offset) return false;
            std::memcpy(buffer, data + offset, length);
            return true;
        },
        size);
}

std::optional<VersionRecord> ReadVersionNote(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    struct stat info {};
    std::optional<VersionRecord> record;
    // Checked on the open descriptor, so type and size belong to the file being read. A directory
    // can be opened read-only but is turned away here.
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
        const uint64_t size = static_cast<uint64_t>(info.st_size);
        record = ParseVersionNote(
            [fd, size](uint64_t offset, void* buffer, size_t length) {
                if (offset > size || length > size - offset) return false;
                // A short read counts as failure, for example when the file shrank after fstat.
                return ::pread(fd, buffer, length, static_cast<off_t>(offset)) ==
                       static_cast<ssize_t>(length);
            },
            size);
    }
    ::close(fd);
    return record;
}

std::string FormatVersion(const std::array<uint16_t, 4>& parts) {
    return std::to_string(parts[0]) + "." + std::to_string(parts[1]) + "." +
           std::to_string(parts[2]) + "." + std::to_string(parts[3]);
}

}  // namespace lumavo::version
