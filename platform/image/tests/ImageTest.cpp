/*
 * Takes small generated pictures through saving, loading and resizing and compares the result as a
 * whole or at chosen points. Quadrants supplies the usual picture, four flat colours that meet at
 * half the width and height, so expected values can be worked out by hand. PNG results are held to
 * exact values where the averages come out whole, JPEG results to a tolerance. BMP files are built
 * byte by byte in memory by Bmp, and the interlaced PNG is written with libpng directly. The
 * fixture gives each of its tests an empty directory, which lets a test check for files left
 * behind.
 */
#include <gtest/gtest.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/image/Image.h"

using namespace lumavo::image;

namespace {

// GoogleTest builds a new fixture object for each test and runs TearDown even after a failed
// ASSERT, so the directory goes away in that case too. m_dir is set in SetUp, so Path has no use
// before it.
class ImageFiles : public ::testing::Test {
protected:
    void SetUp() override {
        const char* base = std::getenv("LUMAVO_TEST_TMP");
        std::filesystem::path root = base ? base : std::filesystem::temp_directory_path();
        // The process id keeps test programs running side by side apart, and the test name does
        // the same for the tests of one process.
        m_dir = root / ("image-" + std::to_string(getpid()) + "-" +
                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A run that was killed may have left a directory of the same name, as process ids are
        // reused; old files would upset the checks that count files.
        std::filesystem::remove_all(m_dir);
        std::filesystem::create_directories(m_dir);
    }
    void TearDown() override { std::filesystem::remove_all(m_dir); }

    std::string Path(const std::string& name) const { return (m_dir / name).string(); }

    // The stream is a temporary that closes at the end of the statement, so the bytes are in the
    // file when the function returns.
    static void WriteBytes(const std::string& path, const std::string& bytes) {
        std::ofstream(path, std::ios::binary) << bytes;
    }
    // A file that can't be opened gives an empty string, which then fails the caller's comparison.
    static std::string ReadBytes(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    std::filesystem::path m_dir;
};

// Four flat quadrants: red, green / blue, white.
RgbImage Quadrants(int width, int height) {
    // The cast makes the whole product size_t, so it can't overflow int.
    RgbImage image{width, height, std::vector<uint8_t>(static_cast<size_t>(width) * height * 3)};
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            uint8_t* p = &image.pixels[(static_cast<size_t>(y) * width + x) * 3];
            // Halves round down: at 33 x 17 the left part has 16 columns and the right 17, the top
            // 8 rows and the bottom 9.
            bool right = x >= width / 2, bottom = y >= height / 2;
            // White needs all three channels, so red is set top left and bottom right, green in
            // the right half and blue in the whole bottom half.
            p[0] = (!bottom && !right) || (bottom && right) ? 255 : 0;
            p[1] = (!bottom && right) || (bottom && right) ? 255 : 0;
            p[2] = bottom ? 255 : 0;
        }
    }
    return image;
}

// The pointer leads into image.pixels and is valid only until that vector changes; x and y are not
// checked.
const uint8_t* Pixel(const RgbImage& image, int x, int y) {
    return &image.pixels[(static_cast<size_t>(y) * image.width + x) * 3];
}

void ExpectNear(const uint8_t* p, int r, int g, int b, int tolerance) {
    EXPECT_NEAR(p[0], r, tolerance);
    EXPECT_NEAR(p[1], g, tolerance);
    EXPECT_NEAR(p[2], b, tolerance);
}

// Low byte first, as BMP stores its numbers: 0x1234 becomes the bytes 34 12.
std::string Le16(unsigned v) {
    return {static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF)};
}
std::string Le32(uint32_t v) {
    return Le16(v & 0xFFFF) + Le16(v >> 16);
}

// A BMP with a 40-byte header; rows given top to bottom, padded here.
std::string Bmp(int width, int height, int bits, const std::string& palette,
                const std::vector<std::string>& topDownRows, bool storeTopDown) {
    std::string data;
    for (size_t i = 0; i < topDownRows.size(); ++i) {
        // Rows are stored bottom-up unless storeTopDown is set, so with 2 rows the first one
        // written is row 1, then row 0.
        std::string row = topDownRows[storeTopDown ? i : topDownRows.size() - 1 - i];
        // Each stored row fills up to a multiple of 4 bytes: two 24-bit pixels take 6 bytes and
        // become 8, while a 1-byte row becomes 4.
        row.resize((row.size() + 3) / 4 * 4, '\0');
        data += row;
    }
    // Pixel data follows the 14-byte file header, the 40-byte info header and the palette: 54
    // without a palette, 62 with two entries of 4 bytes.
    uint32_t offset = 14 + 40 + static_cast<uint32_t>(palette.size());
    std::string out = "BM" + Le32(offset + static_cast<uint32_t>(data.size())) + Le32(0) +
                      Le32(offset);
    // A negative height marks top-down rows. The cast to uint32_t wraps it to the two's complement
    // bit pattern the field holds.
    out += Le32(40) + Le32(static_cast<uint32_t>(width)) +
           Le32(static_cast<uint32_t>(storeTopDown ? -height : height)) + Le16(1) + Le16(bits) +
           Le32(0) + Le32(static_cast<uint32_t>(data.size())) + Le32(0) + Le32(0) +
           Le32(static_cast<uint32_t>(palette.size() / 4)) + Le32(0);
    return out + palette + data;
}

TEST(ImageFormats, ByContentAndByExtension) {
    const uint8_t jpeg[] = {0xFF, 0xD8, 0xFF, 0xE0};
    const uint8_t png[] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    const uint8_t bmp[] = {'B', 'M', 0};
    const uint8_t other[] = {'G', 'I', 'F', '8'};
    EXPECT_EQ(SniffImageFormat(jpeg, sizeof jpeg), ImageFormat::Jpeg);
    EXPECT_EQ(SniffImageFormat(png, sizeof png), ImageFormat::Png);
    // All 8 signature bytes are needed; 7 correct ones are not enough.
    EXPECT_EQ(SniffImageFormat(png, 7), ImageFormat::Unknown);
    EXPECT_EQ(SniffImageFormat(bmp, sizeof bmp), ImageFormat::Bmp);
    EXPECT_EQ(SniffImageFormat(other, sizeof other), ImageFormat::Unknown);

    EXPECT_EQ(FormatFromExtension("/a/b.png"), ImageFormat::Png);
    EXPECT_EQ(FormatFromExtension("/a/B.PnG"), ImageFormat::Png);
    EXPECT_EQ(FormatFromExtension("/a/b.jpg"), ImageFormat::Jpeg);
    // Anything but .png in any case maps to Jpeg, even .bmp. The next line checks that a dot in a
    // directory name doesn't count as an extension.
    EXPECT_EQ(FormatFromExtension("/a/b.bmp"), ImageFormat::Jpeg);
    EXPECT_EQ(FormatFromExtension("/a.png/b"), ImageFormat::Jpeg);
    EXPECT_EQ(FormatFromExtension("/a/b.pngx"), ImageFormat::Jpeg);
}

TEST_F(ImageFiles, PngKeepsPixelsAndJpegComesClose) {
    RgbImage image = Quadrants(64, 32);
    ASSERT_TRUE(SaveImageFile(Path("q.png"), image, ImageFormat::Png));
    RgbImage back;
    ASSERT_TRUE(LoadImageFile(Path("q.png"), back));
    EXPECT_EQ(back.width, 64);
    EXPECT_EQ(back.height, 32);
    // PNG is lossless, so the whole pixel buffer has to match, not just samples.
    EXPECT_EQ(back.pixels, image.pixels);

    // A JPEG named .png is still read as what it holds.
    ASSERT_TRUE(SaveImageFile(Path("j.png"), image, ImageFormat::Jpeg));
    ImageFormat format;
    int width = 0, height = 0;
    ASSERT_TRUE(ReadImageInfo(Path("j.png"), &format, &width, &height));
    EXPECT_EQ(format, ImageFormat::Jpeg);
    EXPECT_EQ(width, 64);
    EXPECT_EQ(height, 32);
    ASSERT_TRUE(LoadImageFile(Path("j.png"), back));
    // Both points lie well inside their quadrants, away from the edges at x = 32 and y = 16 where
    // JPEG loss shows most; 12 levels cover the rest.
    ExpectNear(Pixel(back, 5, 5), 255, 0, 0, 12);
    ExpectNear(Pixel(back, 60, 28), 255, 255, 255, 12);
}

TEST_F(ImageFiles, AreaResampleAveragesAndNearestPicksPixels) {
    ASSERT_TRUE(SaveImageFile(Path("q.png"), Quadrants(40, 20), ImageFormat::Png));
    ASSERT_TRUE(ResizeImageFile(Path("q.png"), Path("small.png"), 2, 2, ImageFormat::Png,
                                ResampleMode::Area));
    RgbImage small;
    ASSERT_TRUE(LoadImageFile(Path("small.png"), small));
    ASSERT_EQ(small.width, 2);
    ASSERT_EQ(small.height, 2);
    // Each target pixel covers 20 x 10 source pixels, exactly one quadrant, so the average is the
    // flat colour itself and the tolerance can be 0.
    ExpectNear(Pixel(small, 0, 0), 255, 0, 0, 0);
    ExpectNear(Pixel(small, 1, 0), 0, 255, 0, 0);
    ExpectNear(Pixel(small, 0, 1), 0, 0, 255, 0);
    ExpectNear(Pixel(small, 1, 1), 255, 255, 255, 0);

    // 3 x 1 over the quadrants: the middle pixel covers a quarter of each.
    ASSERT_TRUE(ResizeImageFile(Path("q.png"), Path("odd.png"), 3, 1, ImageFormat::Png,
                                ResampleMode::Area));
    RgbImage odd;
    ASSERT_TRUE(LoadImageFile(Path("odd.png"), odd));
    ExpectNear(Pixel(odd, 1, 0), 128, 128, 128, 1);
    // The left pixel covers columns 0 to 13.33 over the full height, half red and half blue: 255 /
    // 2 = 127.5 in red and blue, none in green. The tolerance of 1 allows either rounding.
    ExpectNear(Pixel(odd, 0, 0), 128, 0, 128, 1);

    // Enlarging by nearest pixel repeats each source pixel.
    ASSERT_TRUE(ResizeImageFile(Path("small.png"), Path("big.png"), 6, 4, ImageFormat::Png,
                                ResampleMode::Nearest));
    RgbImage big;
    ASSERT_TRUE(LoadImageFile(Path("big.png"), big));
    // From 2 x 2 to 6 x 4 each source pixel becomes a block 3 wide and 2 high. The points checked
    // sit at block borders: (2, 1) is the last red pixel and (3, 1) the first green one.
    ExpectNear(Pixel(big, 2, 1), 255, 0, 0, 0);
    ExpectNear(Pixel(big, 3, 1), 0, 255, 0, 0);
    ExpectNear(Pixel(big, 5, 3), 255, 255, 255, 0);
}

TEST_F(ImageFiles, ReducedJpegDecodeGivesTheRequestedSize) {
    ASSERT_TRUE(SaveImageFile(Path("big.jpg"), Quadrants(1600, 1200), ImageFormat::Jpeg));
    // The rule gets the source size and fixes the height, with the width in proportion: 150.0 /
    // 1200 * 1600 = 200. The factor is exactly 0.125, so the cast to int cuts nothing off. The
    // target is 1/8 of the source, a scale a JPEG can be decoded at.
    SizeRule rule = [](int w, int h, int* width, int* height) {
        *height = 150;
        *width = static_cast<int>(150.0 / h * w);
        return true;
    };
    ASSERT_TRUE(ResizeImageFile(Path("big.jpg"), Path("thumb.jpg"), rule, ImageFormat::Jpeg,
                                ResampleMode::Area));
    RgbImage thumb;
    ASSERT_TRUE(LoadImageFile(Path("thumb.jpg"), thumb));
    EXPECT_EQ(thumb.width, 200);
    EXPECT_EQ(thumb.height, 150);
    // The quadrants now meet at (100, 75), so both points are far from an edge.
    ExpectNear(Pixel(thumb, 20, 20), 255, 0, 0, 16);
    ExpectNear(Pixel(thumb, 180, 130), 255, 255, 255, 16);
}

TEST_F(ImageFiles, InterlacedPngIsReadWhole) {
    // Neither 33 nor 17 is a multiple of 8, so the Adam7 passes end in incomplete 8 x 8 blocks at
    // the right and bottom.
    RgbImage image = Quadrants(33, 17);
    FILE* file = std::fopen(Path("i.png").c_str(), "wb");
    ASSERT_NE(file, nullptr);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, file);
    png_set_IHDR(png, info, 33, 17, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_ADAM7,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    std::vector<png_bytep> rows;
    // libpng keeps these row pointers and doesn't copy the pixels, so rows and image have to live
    // until png_write_png has run.
    for (int y = 0; y < 17; ++y) rows.push_back(&image.pixels[static_cast<size_t>(y) * 33 * 3]);
    png_set_rows(png, info, rows.data());
    png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
    png_destroy_write_struct(&png, &info);
    std::fclose(file);

    RgbImage back;
    ASSERT_TRUE(LoadImageFile(Path("i.png"), back));
    EXPECT_EQ(back.pixels, image.pixels);
}

TEST_F(ImageFiles, BitmapsOfEachDepth) {
    // Entries are blue, green, red and a spare byte: index 0 is red and index 1 blue. The explicit
    // lengths are needed because a plain literal would end at its first zero byte.
    const std::string palette = std::string("\x00\x00\xFF\x00", 4) + std::string("\xFF\x00\x00\x00", 4);
    struct BmpCase {
        const char* name;
        std::string file;
    };
    // Each case holds the same picture, red and blue on top, blue and red below. In the 1-bit case
    // the highest bit is the leftmost pixel: 0x40 starts with bits 0 1, red then blue, and 0x80
    // with 1 0.
    const BmpCase cases[] = {
        {"24 bottom-up", Bmp(2, 2, 24, "", {std::string("\x00\x00\xFF\xFF\x00\x00", 6),
                                            std::string("\xFF\x00\x00\x00\x00\xFF", 6)}, false)},
        {"24 top-down", Bmp(2, 2, 24, "", {std::string("\x00\x00\xFF\xFF\x00\x00", 6),
                                           std::string("\xFF\x00\x00\x00\x00\xFF", 6)}, true)},
        {"8 palette", Bmp(2, 2, 8, palette, {std::string("\x00\x01", 2), std::string("\x01\x00", 2)},
                          false)},
        {"1 palette", Bmp(2, 2, 1, palette, {std::string("\x40", 1), std::string("\x80", 1)}, false)},
        {"32 plain", Bmp(2, 2, 32, "", {std::string("\x00\x00\xFF\x00\xFF\x00\x00\x00", 8),
                                        std::string("\xFF\x00\x00\x00\x00\x00\xFF\x00", 8)}, false)},
    };
    for (const BmpCase& c : cases) {
        RgbImage image;
        ASSERT_TRUE(LoadImageMemory(reinterpret_cast<const uint8_t*>(c.file.data()), c.file.size(),
                                    image))
            << c.name;
        ASSERT_EQ(image.width, 2) << c.name;
        ExpectNear(Pixel(image, 0, 0), 255, 0, 0, 0);
        ExpectNear(Pixel(image, 1, 0), 0, 0, 255, 0);
        ExpectNear(Pixel(image, 0, 1), 0, 0, 255, 0);
        ExpectNear(Pixel(image, 1, 1), 255, 0, 0, 0);
    }
}

TEST_F(ImageFiles, RefusesCorruptAndOversizedPictures) {
    ASSERT_TRUE(SaveImageFile(Path("q.png"), Quadrants(200, 100), ImageFormat::Png));
    ASSERT_TRUE(SaveImageFile(Path("q.jpg"), Quadrants(200, 100), ImageFormat::Jpeg));
    RgbImage image;
    ImageLimits narrow;
    // Only the width of 200 breaks this limit; the height of 100 is within it.
    narrow.maxSide = 150;
    EXPECT_FALSE(LoadImageFile(Path("q.png"), image, narrow));
    EXPECT_FALSE(LoadImageFile(Path("q.jpg"), image, narrow));
    ImageLimits few;
    // The picture has 200 * 100 = 20000 pixels, one more than allowed. The load after it, with the
    // default limits, shows that the file itself is good.
    few.maxPixels = 19999;
    EXPECT_FALSE(LoadImageFile(Path("q.png"), image, few));
    EXPECT_TRUE(LoadImageFile(Path("q.png"), image));

    for (const char* name : {"q.png", "q.jpg"}) {
        std::string bytes = ReadBytes(Path(name));
        WriteBytes(Path("cut"), bytes.substr(0, bytes.size() / 2));
        EXPECT_FALSE(LoadImageFile(Path("cut"), image)) << name;
        EXPECT_FALSE(ResizeImageFile(Path("cut"), Path("out.jpg"), 10, 10, ImageFormat::Jpeg,
                                     ResampleMode::Area))
            << name;
    }
    // A resize that fails on its source must leave no target file, not even a partial one.
    EXPECT_FALSE(std::filesystem::exists(Path("out.jpg")));

    const std::string zeroHigh = Bmp(2, 0, 24, "", {}, false);
    // The single row is complete, 49155 bytes padded to 49156, so it's the width that has to be
    // refused, not a lack of data.
    const std::string wide = Bmp(16385, 1, 24, "", {std::string(16385 * 3, '\0')}, false);
    const std::string rle = [] {
        std::string b = Bmp(2, 1, 8, std::string(8, '\0'), {std::string(2, '\0')}, false);
        // Byte 30 is the low byte of the compression field: 14 bytes of file header plus 16 into
        // the info header.
        b[30] = 1;  // BI_RLE8
        return b;
    }();
    for (const std::string& b : {zeroHigh, wide, rle, std::string("BM"), std::string("GIF89a")}) {
        EXPECT_FALSE(LoadImageMemory(reinterpret_cast<const uint8_t*>(b.data()), b.size(), image));
    }
    EXPECT_FALSE(LoadImageFile(Path("missing.png"), image));
}

TEST_F(ImageFiles, FailedWritesLeaveTheTargetAlone) {
    RgbImage image = Quadrants(8, 8);
    WriteBytes(Path("keep.png"), "old");
    RgbImage empty;
    // The target exists already, and each of these calls fails for another reason: no pixels, a
    // format that can't be written, a missing source, a zero width.
    EXPECT_FALSE(SaveImageFile(Path("keep.png"), empty, ImageFormat::Png));
    EXPECT_FALSE(SaveImageFile(Path("keep.png"), image, ImageFormat::Bmp));
    EXPECT_FALSE(ResizeImageFile(Path("missing.png"), Path("keep.png"), 4, 4, ImageFormat::Png,
                                 ResampleMode::Area));
    EXPECT_FALSE(ResizeImageFile(Path("keep.png"), Path("keep.png"), 0, 4, ImageFormat::Png,
                                 ResampleMode::Area));
    EXPECT_EQ(ReadBytes(Path("keep.png")), "old");
    EXPECT_FALSE(SaveImageFile(Path("no/such/dir.png"), image, ImageFormat::Png));
    // Only keep.png may be left, so no failed call leaves a temporary file. This has to come
    // before self.png is saved, which would raise the count.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(m_dir), {}), 1);

    // A picture resized onto itself.
    ASSERT_TRUE(SaveImageFile(Path("self.png"), image, ImageFormat::Png));
    // Source and target are the same path, so the target may be replaced only once the source has
    // been read.
    ASSERT_TRUE(ResizeImageFile(Path("self.png"), Path("self.png"), 4, 4, ImageFormat::Png,
                                ResampleMode::Nearest));
    RgbImage back;
    ASSERT_TRUE(LoadImageFile(Path("self.png"), back));
    EXPECT_EQ(back.width, 4);
}

}  // namespace
