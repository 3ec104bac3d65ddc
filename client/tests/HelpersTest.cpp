// The client's shared helpers: text tests, versions, dates, icon folders and avatar names,
// image attributes, the autostart entry, starting programs and URLs, re-encoding pictures.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>

#include "client/common/ImagePaths.h"
#include "client/common/SystemHelpers.h"
#include "client/common/TextHelpers.h"
#include "client/tests/ClientTestSupport.h"
#include "platform/image/Image.h"
#include "testing/clienthome/ProgramRecorder.h"

namespace {

using namespace veltro;
using lumavo::doubles::ProgramRecorder;

// Checks the client's shared helpers, first the text functions that need no surroundings, then
// those that touch files, programs and pictures. The second group runs on the fixture's own home
// folder, and started programs are copies of a recorder that reports the arguments it received.
// Some state belongs to the whole process: the time zone, PATH and the image path object. Tests
// that change it put it back or reset it, so that their order does not matter.
TEST(TextHelpers, BlanksDigitsAndFormatting) {
    EXPECT_TRUE(IsAllBlank(""));
    EXPECT_TRUE(IsAllBlank("   "));
    EXPECT_FALSE(IsAllBlank("  a "));
    // Only the space character counts as blank here; a tab does not.
    EXPECT_FALSE(IsAllBlank("\t"));
    // Empty text is blank but not numeric, so callers cannot take one test as the opposite of the
    // other.
    EXPECT_FALSE(IsAllDigits(""));
    EXPECT_TRUE(IsAllDigits("0123"));
    EXPECT_FALSE(IsAllDigits("12a"));
    EXPECT_FALSE(IsAllDigits("１２"));  // full-width digits are not digits
    EXPECT_TRUE(IsEmptyText(nullptr));
    EXPECT_TRUE(IsEmptyText(""));
    EXPECT_EQ(TrimBlanks("  12 3  "), "12 3");
    // Long enough to show that the result is not cut at a small fixed size.
    const std::string longText(250, 'x');
    EXPECT_EQ(FormatString("%s-%d", longText.c_str(), 7), longText + "-7");
}

TEST(TextHelpers, VersionComparison) {
    struct Case {
        const char* first;
        const char* second;
        bool lower;
    };
    // Parts are compared as numbers, so 9 is below 10 although it sorts after it as text. A
    // version without four parts gives false on either side, as "1.0.0" and "" show. A part that
    // is no number ranks below 1.
    const Case cases[] = {
        {"1.0.0.9", "1.0.0.10", true}, {"1.2.0.0", "1.1.9.9", false}, {"1.0.0", "1.0.0.1", false},
        {"1.0.0.1", "1.0.0.1", false}, {"1.0.0.65537", "1.0.0.2", true},  // 65537 counts as 1
        {"", "1.0.0.1", false},        {"1.0.0.x", "1.0.0.1", true},      {"1.0.0.1", "", false},
    };
    for (const Case& c : cases) EXPECT_EQ(IsVersionLower(c.first, c.second), c.lower) << c.first << " " << c.second;
    std::vector<std::string> parts;
    EXPECT_FALSE(SplitVersion("", parts));
    // A lone dot is accepted and yields two empty parts; just the empty string is refused.
    EXPECT_TRUE(SplitVersion(".", parts));
    EXPECT_EQ(parts, (std::vector<std::string>{"", ""}));
}

TEST(TextHelpers, DatesInTheLocalZone) {
    const char* old = std::getenv("TZ");
    // Copied before the variable is changed, since setenv may invalidate the pointer that getenv
    // returned.
    const std::string saved = old ? old : "";
    ::setenv("TZ", "CST-8", 1);
    ::tzset();
    // The POSIX sign is reversed, so "CST-8" lies eight hours ahead of UTC. One day in
    // milliseconds is thus 2 January, 08:00.
    EXPECT_EQ(FormatDate(86400000), "1970年1月2日");
    // In UTC this is still 14 November, 22:13, so the expected 15th proves that the local zone is
    // used.
    EXPECT_EQ(FormatDate(1700000000000), "2023年11月15日");
    EXPECT_EQ(FormatDate(-86400000), "1969年12月31日");
    // A variable that was not set before is removed, not left behind as an empty value.
    old ? ::setenv("TZ", saved.c_str(), 1) : ::unsetenv("TZ");
    ::tzset();
}

class HelpersTest : public veltro::testing::ClientWindowTest {
protected:
    // The path object is shared by the process, so it is reset on both sides: a folder set by an
    // earlier test would spoil the "no folder yet" check.
    HelpersTest() { CImagePaths::Instance().Reset(); }
    ~HelpersTest() override { CImagePaths::Instance().Reset(); }
};

TEST_F(HelpersTest, IconFolderAndAvatarNamesStayInsideTheFolder) {
    CImagePaths& paths = CImagePaths::Instance();
    EXPECT_EQ(paths.MakeAvatarPath("http://h/42.png", "42"), "");  // no folder yet
    // The folder name has to be digits only and of limited length: the last entry has 33 digits.
    // This keeps "../1" and "1/2" from leading to another folder.
    for (const char* bad : {"", "12a", "../1", "1/2", "123456789012345678901234567890123"}) {
        EXPECT_EQ(paths.SetIconFolder(bad), "") << bad;
    }
    // Writing a file brings data/5001 into being; the icon folder below it is expected from
    // SetIconFolder.
    ASSERT_TRUE(home.Write("data/5001/keep", ""));
    const std::string folder = paths.SetIconFolder("5001");
    EXPECT_EQ(folder, home.File("data/5001/icon/"));
    struct stat info {};
    EXPECT_EQ(::stat(folder.c_str(), &info), 0);
    EXPECT_EQ(paths.GetIconFolder(), folder);

    struct Case {
        const char* url;
        const char* name;
        std::string expected;
    };
    // The ending is taken from the URL without query or fragment and put in lower case:
    // "42.PNG?x=.exe" gives ".png". An absent or unsuitable ending becomes ".jpg". The second URL,
    // which has no dot anywhere, gives no path.
    const Case cases[] = {
        {"", "42", ""},
        {"http://host/avatar", "42", ""},
        {"http://img.host.com/u/42.png", "42", folder + "42.png"},
        {"http://img.host.com/u/42.PNG?x=.exe", "a_b-C", folder + "a_b-C.png"},
        {"http://img.host.com/u/42", "42", folder + "42.jpg"},
        {"http://h/x.exe", "42", folder + "42.jpg"},
        {"https://h/p/x.jpeg#f.gif", "42", folder + "42.jpeg"},
    };
    for (const Case& c : cases) EXPECT_EQ(paths.MakeAvatarPath(c.url, c.name), c.expected) << c.url;
    // Names with slashes or non-ASCII characters, an empty name and one of 65 characters are
    // replaced by a 32-character file name, followed by the four characters of ".png".
    for (const std::string& name : {std::string("../../etc/passwd"), std::string("a/b"),
                                    std::string(), std::string("名字"), std::string(65, 'a')}) {
        const std::string path = paths.MakeAvatarPath("http://h/x.png", name);
        // Has to stop the test on failure, because the substr below throws when the path is
        // shorter than the folder.
        ASSERT_EQ(path.rfind(folder, 0), 0u) << name;
        const std::string file = path.substr(folder.size());
        EXPECT_EQ(file.size(), 32u + 4u) << name;
        EXPECT_EQ(file.find('/'), std::string::npos) << name;
    }

    EXPECT_FALSE(paths.CheckOwnAvatar("http://h/u1.jpg", "u1"));
    // The path is remembered although the file was not there yet, so a later download knows where
    // to go.
    EXPECT_EQ(paths.GetOwnAvatarPath(), folder + "u1.jpg");
    ASSERT_TRUE(home.Write("data/5001/icon/u1.jpg", "x"));
    EXPECT_TRUE(paths.CheckOwnAvatar("http://h/u1.jpg", "u1"));
}

TEST_F(HelpersTest, ImageAttributesNameExistingFilesOnly) {
    CImagePaths& paths = CImagePaths::Instance();
    ASSERT_TRUE(home.Write("pics/a.png", "x"));
    ASSERT_TRUE(home.Write("pics/it's.png", "x"));
    const std::string file = home.File("pics/a.png");
    EXPECT_EQ(paths.MakeImageAttr(file), "file='" + file + "' ");
    EXPECT_EQ(paths.MakeFadedImageAttr(file), "file='" + file + "' mask='#FFC6C6C6' fade='100'");
    EXPECT_FALSE(paths.MakeImageAttr(home.File("pics/missing.png")));
    // This file exists but is still refused: the attribute puts the path in single quotes, and the
    // one in the name would end the value early.
    EXPECT_FALSE(paths.MakeImageAttr(home.File("pics/it's.png")));
    EXPECT_FALSE(paths.MakeImageAttr(file + "\n"));
    EXPECT_EQ(ToImageSource(file), file);
    // Backslashes in a URL become slashes, and no file has to exist for it. A local path without a
    // file gives empty text instead.
    EXPECT_EQ(ToImageSource("http:\\\\h\\a.png"), "http://h/a.png");
    EXPECT_EQ(ToImageSource(home.File("none.png")), "");
}

TEST_F(HelpersTest, ModuleDirIsTheProgramFolder) {
    char buffer[512];
    EXPECT_FALSE(GetModuleDir(nullptr, 10));
    ASSERT_TRUE(GetModuleDir(buffer, sizeof buffer));
    EXPECT_EQ(std::string(buffer), home.Path());
    // A short buffer still reports success: size 5 holds the first four characters and the
    // terminator.
    ASSERT_TRUE(GetModuleDir(buffer, 5));
    EXPECT_EQ(std::string(buffer), home.Path().substr(0, 4));
}

TEST_F(HelpersTest, AutoStartEntryOnAndOff) {
    const std::string entry = home.File("config/autostart/Veltro.desktop");
    // Switching off an entry that was never written reports ENOENT, so callers can tell this from
    // a real removal.
    EXPECT_EQ(SetAutoStart(false), ENOENT);
    EXPECT_EQ(SetAutoStart(true), 0);
    const std::string text = home.Read("config/autostart/Veltro.desktop").value_or("");
    char self[4096] = {};
    // readlink writes no terminator, so the zeroed buffer and the one byte held back supply it.
    ASSERT_GT(::readlink("/proc/self/exe", self, sizeof self - 1), 0);
    EXPECT_NE(text.find("\nExec=\"" + std::string(self) + "\"\n"), std::string::npos) << text;
    EXPECT_EQ(text.rfind("[Desktop Entry]\n", 0), 0u);
    EXPECT_EQ(SetAutoStart(false), 0);
    EXPECT_FALSE(home.Exists("config/autostart/Veltro.desktop"));

    EXPECT_EQ(DesktopExecValue("/opt/my app/Veltro"), "\"/opt/my app/Veltro\"");
    // Two layers of escaping apply, the Exec quoting and that of desktop file strings. A quote,
    // dollar sign or backtick therefore gets two backslashes, and a backslash becomes four. The
    // percent sign is doubled because it would otherwise begin a field code.
    EXPECT_EQ(DesktopExecValue("/o/a\"b$c`d\\e%f"), "\"/o/a\\\\\"b\\\\$c\\\\`d\\\\\\\\e%%f\"");
}

TEST_F(HelpersTest, ProgramsAndUrlsGetTheirArgumentsUnchanged) {
    ProgramRecorder recorder(home.Path());
    const std::string program = home.File("bin/Estran");
    ::mkdir(home.File("bin").c_str(), 0700);
    ASSERT_TRUE(ProgramRecorder::PlaceCopy(program));
    // Blanks and both kinds of quotes are in the URL on purpose; it has to arrive as one argument,
    // which it would not if a shell split the line.
    const std::string url = "http://h/pkg 1.exe?a=\"b\"&c='d'";
    EXPECT_EQ(RunProgram(program, url, "da39a3ee5e6b4b0d3255bfef95601890afd80709"), 0);
    auto start = recorder.Next();
    ASSERT_TRUE(start);
    EXPECT_EQ(start->argv, (std::vector<std::string>{program, url,
                                                     "da39a3ee5e6b4b0d3255bfef95601890afd80709"}));
    EXPECT_EQ(RunProgram(home.File("bin/missing"), "a", "b"), -1);

    ASSERT_TRUE(ProgramRecorder::PlaceCopy(home.File("bin/xdg-open")));
    // PATH is narrowed to the folder with the recorder's copy, so OpenUrl finds that one and not
    // the desktop's real xdg-open.
    const char* oldPath = std::getenv("PATH");
    const std::string savedPath = oldPath ? oldPath : "";
    ::setenv("PATH", home.File("bin").c_str(), 1);
    // Refused are other schemes, blanks or line breaks, a URL without a host and a leading dash,
    // which the started program could read as an option.
    for (const char* refused : {"ftp://h/x", "file:///etc/passwd", "javascript:x", "http://h/a b",
                                "http://h/\n", "http://", "-http://h"}) {
        EXPECT_EQ(OpenUrl(refused), -1) << refused;
    }
    EXPECT_EQ(OpenUrl("HTTPS://pay.example.com/x?y=1"), 0);
    ::setenv("PATH", savedPath.c_str(), 1);
    // The next recorded start has to be the accepted URL, which also shows that none of the
    // refused ones started a program.
    start = recorder.Next();
    ASSERT_TRUE(start);
    EXPECT_EQ(start->argv, (std::vector<std::string>{"xdg-open", "HTTPS://pay.example.com/x?y=1"}));
}

// A 24-bit bottom-up BMP of one colour.
void WriteBmp(const std::string& path, int width, int height) {
    // BMP rows are padded to a multiple of four bytes: a width of 10 needs 30 and takes 32, while
    // the 20 used here needs exactly 60.
    const int row = (width * 3 + 3) & ~3;
    // The 54 bytes are the 14 of the file header and the 40 of the info header. At 20 by 10 the
    // file has 654 bytes.
    const uint32_t size = 54 + static_cast<uint32_t>(row * height);
    std::vector<uint8_t> bytes(size, 0);
    // Writes the low byte first, as the BMP format demands, whatever the byte order of the
    // machine.
    auto put32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    bytes[0] = 'B';
    bytes[1] = 'M';
    put32(2, size);
    put32(10, 54);
    put32(14, 40);
    put32(18, static_cast<uint32_t>(width));
    // A positive height marks the rows as stored from the bottom up.
    put32(22, static_cast<uint32_t>(height));
    bytes[26] = 1;
    bytes[28] = 24;
    // Pixels are stored as blue, green, red, so offset 2 sets the red part; the other two stay 0.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) bytes[54 + y * row + x * 3 + 2] = 200;
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), size);
}

TEST_F(HelpersTest, ResizeWritesTheFormatOfTheSourceName) {
    using namespace lumavo::image;
    RgbImage image;
    image.width = 40;
    image.height = 30;
    image.pixels.assign(40 * 30 * 3, 90);
    const std::string png = home.File("source.PNG");
    ASSERT_TRUE(SaveImageFile(png, image, ImageFormat::Png));
    const std::string bmp = home.File("source.bmp");
    WriteBmp(bmp, 20, 10);

    struct Case {
        std::string source;
        int width, height;
        int result;
        ImageFormat written;
    };
    // The format follows the source name without regard to case: ".PNG" stays PNG, and a BMP is
    // written as JPEG. Sizes of 0 and 16385 are refused, as are an absent source and an empty
    // name.
    const Case cases[] = {
        {png, 10, 12, 0, ImageFormat::Png},
        {bmp, 64, 64, 0, ImageFormat::Jpeg},
        {home.File("missing.jpg"), 10, 10, -1, ImageFormat::Unknown},
        {png, 16385, 10, -1, ImageFormat::Unknown},
        {png, 0, 10, -1, ImageFormat::Unknown},
        {"", 10, 10, -1, ImageFormat::Unknown},
    };
    for (const Case& c : cases) {
        // The target is removed before each case, so a picture left from the one before cannot
        // pass for a new result.
        const std::string target = home.File("out.img");
        ::unlink(target.c_str());
        EXPECT_EQ(veltro::ResizeImageFile(c.source, target, c.width, c.height), c.result) << c.source;
        if (c.result != 0) continue;
        ImageFormat format = ImageFormat::Unknown;
        int width = 0;
        int height = 0;
        ASSERT_TRUE(ReadImageInfo(target, &format, &width, &height));
        EXPECT_EQ(format, c.written);
        // The size is met exactly, without keeping the proportions: 40 by 30 becomes 10 by 12.
        EXPECT_EQ(width, c.width);
        EXPECT_EQ(height, c.height);
    }
}

}  // namespace
