// The version note stamped into this test program is read back from its file; damaged images
// give nothing instead of reading outside the bytes.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <vector>

#include "platform/version/VersionNote.h"

namespace {

using lumavo::version::ParseVersionNote;
using lumavo::version::ReadVersionNote;

// Binary mode and the whole file, so that an index into the vector equals a file offset.
std::vector<uint8_t> OwnImage() {
    std::ifstream in("/proc/self/exe", std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(VersionNote, ReadsTheStampedRecordOfThisProgram) {
    const auto record = ReadVersionNote("/proc/self/exe");
    ASSERT_TRUE(record);
    // The last part is 65535, the largest value a 16-bit field holds, which would expose a signed
    // or narrowed read.
    EXPECT_EQ(lumavo::version::FormatVersion(record->fileVersion), "2.5.17.65535");
    EXPECT_EQ(lumavo::version::FormatVersion(record->productVersion), "3.0.0.1");
    EXPECT_EQ(record->companyName, "Lumavo");
    EXPECT_EQ(record->productName, "Lumavo test");
    EXPECT_EQ(record->fileDescription, "版本 test");

    const std::vector<uint8_t> image = OwnImage();
    ASSERT_LT(record->descriptorOffset + 8, image.size());
    // Shows that descriptorOffset counts from the start of the file, not of the section.
    EXPECT_EQ(image[record->descriptorOffset], 2);  // the major part, little-endian
}

TEST(VersionNote, FilesWithoutARecordGiveNothing) {
    EXPECT_FALSE(ReadVersionNote("/nonexistent/file"));
    // A directory: it opens, but fails the regular-file check.
    EXPECT_FALSE(ReadVersionNote("/proc/self"));
    // Seven bytes, fewer than an ELF header, so the size check refuses them before any read.
    const std::vector<uint8_t> text = {'#', '!', '/', 'b', 'i', 'n', '\n'};
    EXPECT_FALSE(ParseVersionNote(text.data(), text.size()));
}

TEST(VersionNote, DamagedImagesGiveNothing) {
    const std::vector<uint8_t> image = OwnImage();
    const auto record = ParseVersionNote(image.data(), image.size());
    ASSERT_TRUE(record);
    const uint64_t desc = record->descriptorOffset;

    struct Damage {
        const char* what;
        uint64_t offset;
        std::vector<uint8_t> bytes;
    };
    // The descriptor follows a 12-byte note header and the 7-byte name padded to 8, so the note
    // starts at desc - 20 and its descriptor size field, 4 bytes in, lies at desc - 16.
    const Damage damages[] = {
        {"section table beyond the file", 0x28, {0xF0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0}},
        {"too many sections", 0x3C, {0xFF, 0xFF}},
        {"descriptor size beyond the section", desc - 16, {0xFF, 0xFF, 0xFF, 0x7F}},
        {"descriptor shorter than its fixed part", desc - 16, {8, 0, 0, 0}},
    };
    for (const Damage& damage : damages) {
        // A fresh copy for each case, so that one damage cannot hide the effect of another.
        std::vector<uint8_t> copy = image;
        std::copy(damage.bytes.begin(), damage.bytes.end(), copy.begin() + damage.offset);
        EXPECT_FALSE(ParseVersionNote(copy.data(), copy.size())) << damage.what;
    }
    // Cut inside the note: the section now runs past the end.
    EXPECT_FALSE(ParseVersionNote(image.data(), desc + 4)) << "cut";

    // Texts without their terminator inside the descriptor.
    std::vector<uint8_t> unterminated = image;
    // Takes the low two bytes of the size field, enough for a descriptor below 65536 bytes.
    const uint32_t descSize = unterminated[desc - 16] | (unterminated[desc - 15] << 8);
    // Overwrites everything after the fixed part, terminators included, so the search for the
    // first text's 0 byte reaches the descriptor's end without a match.
    std::fill(unterminated.begin() + desc + lumavo::version::kVersionFixedBytes,
              unterminated.begin() + desc + descSize, 'x');
    EXPECT_FALSE(ParseVersionNote(unterminated.data(), unterminated.size())) << "unterminated";
}

}  // namespace
