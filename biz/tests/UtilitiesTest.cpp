// The helpers of the services: call-result texts, the picture folder, the local address,
// thumbnails and the mixer volumes on fake cards.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "biz/Services/HelperService.h"
#include "biz/Tools/MixerVolume.h"
#include "biz/Tools/Utilities.h"
#include "biz/tests/BizTestEnv.h"
#include "biz/tests/FakeMixerCards.h"
#include "platform/image/Image.h"

namespace {

namespace img = lumavo::image;

// The getter returns the stored code when it delivers the text, so its own results 1 and 2 stand
// for a buffer it cannot use. A listed code has its own wording, 999 shows the general one, and
// the code is appended to both.
TEST(HelperService, CallErrorTexts) {
    biztest::UseFreshHome("HelperCallErrors");
    HelperService helper;
    struct ErrorCase {
        int code;
        const char* text;
    };
    const ErrorCase cases[] = {
        {404, "被叫不在线,原因值:404"},
        {-5, "超时,原因值:-5"},
        {103, "话路建立失败,请联系客服,原因值:103"},
        {999, "呼叫失败,请联系客服,原因值:999"},
        {0, ""},
    };
    // One helper serves all cases, so each code must replace the text before it. The last case
    // shows this best: after 999, code 0 has to leave an empty text.
    for (const ErrorCase& c : cases) {
        helper.SetCallError(c.code);
        char buffer[260];
        EXPECT_EQ(helper.GetLastErrorText(buffer, sizeof buffer), c.code);
        EXPECT_STREQ(buffer, c.text);
    }
    helper.SetCallError(999);
    // strlen counts bytes, not characters, and leaves out the terminating zero. A buffer of
    // exactly this length is therefore one byte short, and length + 1 is the smallest size that
    // works.
    const int length = static_cast<int>(std::strlen("呼叫失败,请联系客服,原因值:999"));
    char exact[64];
    EXPECT_EQ(helper.GetLastErrorText(exact, length), 2);  // no room for the zero
    EXPECT_EQ(helper.GetLastErrorText(exact, length + 1), 999);
    EXPECT_EQ(helper.GetLastErrorText(nullptr, 100), 1);
}

TEST(HelperService, SettingsFileBesideTheProgram) {
    const std::string dir = biztest::UseFreshHome("HelperSettings");
    HelperService helper;
    EXPECT_EQ(helper.SettingsFile(), dir + "/home/VivEderi.ini");
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // first read. The 300 characters of "Long" come back as 259, the most a read returns.
    std::ofstream(helper.SettingsFile()) << "[S]\nLong=" << std::string(300, 'x') << "\nN=12\n";
    EXPECT_EQ(helper.ReadSetting("Long", "S", ""), std::string(259, 'x'));
    EXPECT_EQ(helper.ReadSetting("None", "S", "dflt"), "dflt");
    EXPECT_EQ(helper.ReadNumber("N", "S", 0), 12);
    EXPECT_TRUE(helper.WriteSetting("VIDEO", "DriverName", "cam"));
    // A value holding a carriage return is refused, and the next read shows that the refused write
    // left "cam" in place.
    EXPECT_FALSE(helper.WriteSetting("VIDEO", "DriverName", "a\rb"));
    EXPECT_EQ(helper.ReadSetting("DriverName", "VIDEO", ""), "cam");
    // Reading "Long" again after the writes shows that adding another section keeps the entries
    // already in the file.
    EXPECT_EQ(helper.ReadSetting("Long", "S", "").size(), 259u);
}

TEST(PicturesFolder, ReadsXdgPicturesDir) {
    struct DirsCase {
        const char* text;
        std::optional<std::string> expected;
    };
    // A value must be quoted and, once $HOME is replaced, absolute. $HOME counts only as a whole
    // word, so "$HOMEX/p" yields nothing. A closing slash is dropped, escaped quotes are
    // unescaped, and of two entries the later wins: "/a" then "/b" gives "/b".
    const DirsCase cases[] = {
        {"XDG_PICTURES_DIR=\"$HOME/Pictures\"\n", "/home/u/Pictures"},
        {"# c\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_PICTURES_DIR=\"$HOME/Bilder\"\n", "/home/u/Bilder"},
        {"XDG_PICTURES_DIR=\"/srv/pics/\"\n", "/srv/pics"},
        {"XDG_PICTURES_DIR=\"$HOME\"\n", "/home/u"},
        {"XDG_PICTURES_DIR=\"$HOME/My \\\"Pics\\\"\"\r\n", "/home/u/My \"Pics\""},
        {"XDG_PICTURES_DIR=\"relative/pics\"\n", std::nullopt},
        {"XDG_PICTURES_DIR=$HOME/Pictures\n", std::nullopt},
        {"XDG_PICTURES_DIR=\"$HOMEX/p\"\n", std::nullopt},
        {"XDG_PICTURES_DIR=\"/a\"\nXDG_PICTURES_DIR=\"/b\"\n", "/b"},
        {"  XDG_PICTURES_DIR = \"/a\"\n", std::nullopt},
        {"", std::nullopt},
    };
    for (const DirsCase& c : cases) {
        EXPECT_EQ(ParsePicturesDir(c.text, "/home/u"), c.expected) << c.text;
    }
}

TEST(PicturesFolder, CreatesTheFolder) {
    const std::string dir = biztest::UseFreshHome("PicturesFolder");
    const std::string home = dir + "/home";
    const char* oldHome = std::getenv("HOME");
    // The value is copied because setenv may invalidate the pointer that getenv returned. HOME
    // belongs to the whole process, so the last line of the test puts it back for the tests that
    // follow.
    const std::string savedHome = oldHome ? oldHome : "";
    setenv("HOME", home.c_str(), 1);
    std::string folder;
    EXPECT_EQ(GetPicturesFolder(folder), 0);
    EXPECT_EQ(folder, home + "/Pictures");
    EXPECT_TRUE(std::filesystem::is_directory(folder));
    // Neither "a" nor "a/b" has been made by the test, so the call must create nested folders. The
    // changed result also shows that the file is read again on each call.
    std::ofstream(dir + "/config/user-dirs.dirs") << "XDG_PICTURES_DIR=\"$HOME/a/b\"\n";
    EXPECT_EQ(GetPicturesFolder(folder), 0);
    EXPECT_EQ(folder, home + "/a/b");
    EXPECT_TRUE(std::filesystem::is_directory(folder));
    // An ordinary file now stands where the folder should be, so no directory can be made there
    // and the call reports -1.
    std::ofstream(home + "/file") << "x";
    std::ofstream(dir + "/config/user-dirs.dirs") << "XDG_PICTURES_DIR=\"$HOME/file\"\n";
    EXPECT_EQ(GetPicturesFolder(folder), -1);
    setenv("HOME", savedHome.c_str(), 1);
}

TEST(LocalAddress, ThroughTheProbe) {
    // A loopback target gives the loopback address back, so this check does not depend on the
    // network of the machine. Text that cannot be read as an address gives an empty string.
    EXPECT_EQ(GetLocalIP("127.0.0.1"), "127.0.0.1");
    EXPECT_EQ(GetLocalIP("not an address"), "");
}

// Each test works in a fresh folder named after itself, so pictures of one test cannot be mistaken
// for those of another. Picture stores a real image, while PngHeaderOnly claims any size in a few
// bytes.
class ThumbnailTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_dir = biztest::UseFreshHome(::testing::UnitTest::GetInstance()->current_test_info()->name());
    }
    std::string Picture(const std::string& name, int width, int height, img::ImageFormat format) {
        // Three bytes per pixel, all 200, make an even grey. The cast comes first so that the
        // product is computed in size_t and not in int.
        img::RgbImage image{width, height,
                            std::vector<uint8_t>(static_cast<size_t>(width) * height * 3, 200)};
        const std::string path = m_dir + "/" + name;
        // This is EXPECT and not ASSERT because a fatal gtest assertion can only be used in a
        // function returning void.
        EXPECT_TRUE(img::SaveImageFile(path, image, format));
        return path;
    }
    // A PNG signature and header chunk only: the size is all a reader learns.
    std::string PngHeaderOnly(const std::string& name, uint32_t width, uint32_t height) {
        // The chunk type goes in first because a PNG checksum covers type and data, but not the
        // length field before them.
        std::string chunk = "IHDR";
        for (uint32_t v : {width, height}) {
            // PNG numbers are stored with the highest byte first: 16385, or 0x4001, becomes 00 00
            // 40 01.
            for (int shift = 24; shift >= 0; shift -= 8) chunk += static_cast<char>((v >> shift) & 0xFF);
        }
        // The explicit length keeps the zero bytes, which would otherwise end the string early.
        // With the two sizes of four bytes each, the data comes to 13 bytes, the 0x0D written as
        // the chunk length below.
        chunk += std::string("\x08\x02\x00\x00\x00", 5);
        const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(chunk.data()), chunk.size());
        std::string file = "\x89PNG\r\n\x1A\n" + std::string("\x00\x00\x00\x0D", 4) + chunk;
        for (int shift = 24; shift >= 0; shift -= 8) file += static_cast<char>((crc >> shift) & 0xFF);
        const std::string path = m_dir + "/" + name;
        std::ofstream(path, std::ios::binary) << file;
        return path;
    }
    std::string m_dir;
};

TEST_F(ThumbnailTest, HeightOf150AndTheSourceFormat) {
    struct ThumbCase {
        const char* name;
        int width, height;
        img::ImageFormat stored;
        int thumbWidth;
        img::ImageFormat written;
    };
    // Width follows the scale that brings the height to 150: 300 * 150 / 600 = 75. Smaller
    // pictures are enlarged the same way, so 10 x 20 also ends at 75. The third case holds PNG
    // data under a .jpeg name and is written as JPEG, so the name decides the output format.
    const ThumbCase cases[] = {
        {"tall.PNG", 300, 600, img::ImageFormat::Png, 75, img::ImageFormat::Png},
        {"wide.jpg", 400, 100, img::ImageFormat::Jpeg, 600, img::ImageFormat::Jpeg},
        {"png-content.jpeg", 301, 150, img::ImageFormat::Png, 301, img::ImageFormat::Jpeg},
        {"small.png", 10, 20, img::ImageFormat::Png, 75, img::ImageFormat::Png},
    };
    for (const ThumbCase& c : cases) {
        const std::string source = Picture(c.name, c.width, c.height, c.stored);
        const std::string target = m_dir + "/thumb-" + c.name;
        // A failure stops the test here, since the checks below need the written file.
        ASSERT_EQ(MakeThumbnail(source, target), 0) << c.name;
        img::ImageFormat format;
        int width = 0, height = 0;
        ASSERT_TRUE(img::ReadImageInfo(target, &format, &width, &height)) << c.name;
        EXPECT_EQ(width, c.thumbWidth) << c.name;
        EXPECT_EQ(height, 150) << c.name;
        EXPECT_EQ(format, c.written) << c.name;
    }
}

TEST_F(ThumbnailTest, RefusesBeforeAnyBuffer) {
    const std::string narrow = Picture("narrow.png", 1, 2000, img::ImageFormat::Png);  // width 0
    const std::string high = PngHeaderOnly("high.png", 1, 16385);
    const std::string zero = PngHeaderOnly("zero.png", 10, 0);
    // 8193 * 8193 is 67,125,249, just above 64 * 1024 * 1024 = 67,108,864. The header alone must
    // be enough for the refusal, as no pixel data follows it.
    const std::string big = PngHeaderOnly("big.png", 8193, 8193);  // over 64 MP
    // The file starts with the bytes of a JPEG but has no image behind them, so recognising the
    // signature is not enough to succeed.
    std::ofstream(m_dir + "/corrupt.jpg") << "\xFF\xD8\xFF garbage";
    for (const std::string& source : {narrow, high, zero, big, m_dir + "/corrupt.jpg", m_dir + "/none.png"}) {
        EXPECT_EQ(MakeThumbnail(source, m_dir + "/out.png"), -1) << source;
    }
    // All sources share one target, so a single check after the loop finds output left by any of
    // them.
    EXPECT_FALSE(std::filesystem::exists(m_dir + "/out.png"));
    EXPECT_EQ(MakeThumbnail("", m_dir + "/out.png"), -1);
}

TEST(MixerVolume, OpensOnceAndFindsItsElements) {
    biztest::FakeMixerCards cards;
    cards.AddCard({sound::MixerElement::Master});  // speakers only
    cards.AddCard({});                              // no mixer elements
    cards.AddCard({sound::MixerElement::Capture});  // microphone only
    MixerVolume mixer(cards);
    unsigned maximum = 0, value = 7;
    EXPECT_FALSE(mixer.FindMicrophone());  // before Open
    EXPECT_FALSE(mixer.GetSpeakerVolume(maximum, value));
    // A thousand calls may open each of the three cards only once, including the one without
    // elements.
    for (int i = 0; i < 1000; ++i) ASSERT_TRUE(mixer.Open());
    EXPECT_EQ(cards.Opens(), 3);
    EXPECT_TRUE(mixer.FindMicrophone());
    // Only card 2 has a Capture element, so the value must arrive there, on a scale that runs from
    // 0 to 0xFFFF.
    EXPECT_TRUE(mixer.SetMicrophoneVolume(0x8000));
    EXPECT_TRUE(mixer.GetMicrophoneVolume(maximum, value));
    EXPECT_EQ(maximum, 0xFFFFu);
    EXPECT_EQ(value, 0x8000u);
    EXPECT_EQ(cards.Volume(2, sound::MixerElement::Capture), 0x8000);
    // Cut to 16 bits, 70000 would turn into 4464; the value read back shows that it is limited
    // instead.
    EXPECT_TRUE(mixer.SetSpeakerVolume(70000));  // capped to the scale
    EXPECT_TRUE(mixer.GetSpeakerVolume(maximum, value));
    EXPECT_EQ(value, 0xFFFFu);
    EXPECT_EQ(cards.Volume(0, sound::MixerElement::Master), 0xFFFF);

    biztest::FakeMixerCards none;
    MixerVolume empty(none);
    EXPECT_FALSE(empty.Open());
    // The 7 is a marker: a failed read must leave the output argument as it was.
    value = 7;
    EXPECT_FALSE(empty.GetSpeakerVolume(maximum, value));
    EXPECT_EQ(value, 7u);
}

}  // namespace
