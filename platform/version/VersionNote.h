// The version record of a program or package, kept in an ELF note (name "Lumavo", type
// kVersionNoteType) in place of a Windows version resource. The note's descriptor, little-endian:
//
//   u16 file version[4]      major, minor, build, revision
//   u16 product version[4]
//   u32 file flags, file OS, file type, file subtype
//   company name, product name, file description: three texts, each ending in a 0 byte
//
// The build stamps it into a target with lumavo_version_stamp (VersionStamp.cmake).
// Every read is bounded by the file: offsets and sizes that leave it make the read fail.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace lumavo::version {

inline constexpr uint32_t kVersionNoteType = 0x4C560001;
inline constexpr const char* kVersionNoteName = "Lumavo";
inline constexpr size_t kVersionFixedBytes = 32;
inline constexpr size_t kMaxVersionText = 519;

struct VersionRecord {
    std::array<uint16_t, 4> fileVersion{};
    std::array<uint16_t, 4> productVersion{};
    uint32_t fileFlags = 0;
    uint32_t fileOs = 0;
    uint32_t fileType = 0;
    uint32_t fileSubtype = 0;
    std::string companyName;
    std::string productName;
    std::string fileDescription;
    // Where the descriptor starts in the file.
    uint64_t descriptorOffset = 0;
};

// Reads `length` bytes at `offset`; false when they are not all there.
using ReadAt = std::function<bool(uint64_t offset, void* buffer, size_t length)>;

// The record of an ELF64 little-endian image of `size` bytes read through `read`; nothing when it
// has no such note or anything about it leaves the image.
std::optional<VersionRecord> ParseVersionNote(const ReadAt& read, uint64_t size);
// The same on a buffer.
std::optional<VersionRecord> ParseVersionNote(const uint8_t* data, size_t size);
// The same on a file.
std::optional<VersionRecord> ReadVersionNote(const std::string& path);

// "%d.%d.%d.%d".
std::string FormatVersion(const std::array<uint16_t, 4>& parts);

}  // namespace lumavo::version
