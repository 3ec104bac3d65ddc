/*
 * Checks the attribute readers and the font reader with tables of accepted and refused texts. A
 * refused text must give an empty optional, never a partly filled value. The cases gather at the
 * edges of each form: digit counts, ranges, unknown keys and paths that climb out.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/ui/skin/SkinAttributes.h"
#include "platform/ui/skin/SkinFont.h"

using namespace lumavo::ui;

namespace {

TEST(SkinAttributes, ColoursRectsAndSizes) {
    const struct {
        const char* text;
        std::optional<uint32_t> colour;
    } colours[] = {
        {"0xFFA7A6AA", 0xFFA7A6AAu}, {"#00000000", 0u}, {"0XffFFffFF", 0xFFFFFFFFu},
        {"0xFFA7A6A", std::nullopt}, {"0xFFA7A6AA0", std::nullopt}, {"FFA7A6AA", std::nullopt},
        {"0x-FA7A6AA", std::nullopt}, {"#GG000000", std::nullopt}, {"", std::nullopt},
    };
    for (const auto& c : colours) EXPECT_EQ(ParseColour(c.text), c.colour) << c.text;

    EXPECT_EQ(ParseRect("30,8,8,8"), (SkinRect{30, 8, 8, 8}));
    // Blanks around a number are accepted, before and after the comma.
    EXPECT_EQ(ParseRect(" -2, 0,10 ,4"), (SkinRect{-2, 0, 10, 4}));
    // 100001 is one past kMaxCoordinate, and 99999999999 does not even fit a 32-bit int, so the
    // reader must not wrap it into range.
    for (const char* bad : {"1,2,3", "1,2,3,4,5", "1,,3,4", "a,2,3,4", "1,2,3,100001",
                            "99999999999,0,0,0", ""}) {
        EXPECT_FALSE(ParseRect(bad)) << bad;
    }
    EXPECT_EQ(ParseSize("800,572"), (SkinSize{800, 572}));
    EXPECT_FALSE(ParseSize("-1,5"));
    EXPECT_EQ(ParseBool("false"), false);
    EXPECT_FALSE(ParseBool("FALSE"));
}

TEST(SkinAttributes, ImageStrings) {
    ImageSpec full;
    full.file = "menu/bk.png";
    full.corner = {30, 8, 8, 8};
    full.fade = 128;
    full.mask = 0xFFFF00FFu;
    EXPECT_EQ(ParseImageString("file='menu/bk.png' corner='30,8,8,8' fade='128' mask='#FFFF00FF'"),
              full);
    EXPECT_EQ(ParseImageString("logo.png")->file, "logo.png");
    EXPECT_EQ(ParseImageString("file='登录.png'")->fade, 255);
    // Pictures outside the skins (avatars, albums) are named by their absolute path.
    EXPECT_EQ(ParseImageString("file='/home/u/data/1/icon/42.jpg' ")->file, "/home/u/data/1/icon/42.jpg");

    // An absolute path is accepted above, yet a ".." inside one, a doubled leading slash or a
    // backslash is still refused.
    for (const char* bad : {
             "", "file='a.png", "file=a.png", "corner='1,2,3,4'", "file='a.png' fade='256'",
             "file='a.png' mask='red'", "file='a.png' source='0,0,1,1'", "file='../x.png'",
             "file='a/../../x.png'", "file='/a/../x.png'", "..", "a\\b.png", "file='//x.png'",
         }) {
        EXPECT_FALSE(ParseImageString(bad)) << bad;
    }
    // The name alone has 1024 characters; the seven around it bring the text to 1031, over the
    // limit.
    EXPECT_FALSE(ParseImageString("file='" + std::string(kMaxAttributeText, 'a') + "'"));
}

TEST(SkinAttributes, Fonts) {
    SkinNode node{"Font", {{"id", "1"}, {"name", "微软雅黑"}, {"size", "14"}, {"bold", "true"}}, {}};
    const auto font = ParseFont(node);
    ASSERT_TRUE(font);
    EXPECT_EQ(font->id, 1);
    EXPECT_EQ(font->family, "微软雅黑");
    EXPECT_EQ(font->pixelSize, 14);
    EXPECT_TRUE(font->bold);
    EXPECT_FALSE(font->isDefault);

    // In turn: no id, a negative id, a size below 1, a size above 200 and a flag that is neither
    // "true" nor "false".
    for (const auto& attrs : std::vector<std::vector<std::pair<std::string, std::string>>>{
             {}, {{"id", "-1"}}, {{"id", "0"}, {"size", "0"}}, {{"id", "0"}, {"size", "500"}},
             {{"id", "0"}, {"bold", "yes"}}}) {
        EXPECT_FALSE(ParseFont(SkinNode{"Font", attrs, {}}));
    }
    EXPECT_FALSE(ParseFont(SkinNode{"Label", {{"id", "0"}}, {}}));
}

}  // namespace
