// What a control draws, read from its own rendering: text kept off the edges by its padding, a
// background picture stretched by its corners, and a check box that shows its state and toggles by a
// click.
#include <gtest/gtest.h>

#include <QImage>
#include <QPoint>
#include <filesystem>
#include <string>

#include "platform/ui/CCheckBoxUI.h"
#include "platform/ui/CLabelUI.h"
#include "platform/ui/CPaintManagerUI.h"

using namespace lumavo::ui;

namespace {

constexpr uint32_t kBlue = 0xFF2E8BEF;
constexpr uint32_t kWhite = 0xFFFFFFFF;

bool IsWhite(QRgb pixel) { return qRed(pixel) > 0xD0 && qGreen(pixel) > 0xD0 && qBlue(pixel) > 0xD0; }
bool IsBlue(QRgb pixel) { return qBlue(pixel) - qRed(pixel) > 0x60; }

// The first column of `image` within `area` that holds a pixel for which `is` holds; -1 for none.
template <typename Is>
int FirstColumn(const QImage& image, const QRect& area, Is is) {
    for (int x = area.left(); x <= area.right(); ++x) {
        for (int y = area.top(); y <= area.bottom(); ++y) {
            if (is(image.pixel(x, y))) return x;
        }
    }
    return -1;
}

TEST(ControlLookTest, TextKeepsTheSkinsPaddingFromTheEdges) {
    struct Case {
        const char* attribute;  // null: none
        const char* value;
        int from;  // the first white column lies within [from, from + 4]
    };
    const Case cases[] = {
        {nullptr, "", 0},
        {"inset", "10,0,0,0", 10},  // a title label's inset
        {"textpadding", "16,0,0,0", 16},
        {"inset", "bad", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.attribute ? std::string(c.attribute) + "=" + c.value : "none");
        CLabelUI label;
        label.resize(120, 30);
        label.SetBkColor(kBlue);
        label.SetTextColor(kWhite);
        label.SetText("Lumavo");
        if (c.attribute) label.SetAttribute(c.attribute, c.value);
        const QImage image = label.grab().toImage();
        const int first = FirstColumn(image, image.rect(), IsWhite);
        EXPECT_GE(first, c.from);
        EXPECT_LE(first, c.from + 4);
    }
}

TEST(ControlLookTest, ABackgroundPictureStretchesByItsCorners) {
    // A menu's picture: a 30 pixel blue band on the left of a white 60 x 40.
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "control_look_pictures";
    std::filesystem::create_directories(folder);
    QImage picture(60, 40, QImage::Format_ARGB32);
    picture.fill(kWhite);
    for (int y = 0; y < 40; ++y) {
        for (int x = 0; x < 30; ++x) picture.setPixel(x, y, kBlue);
    }
    ASSERT_TRUE(picture.save(QString::fromStdString((folder / "band.png").string())));
    const std::string before = CPaintManagerUI::GetResourcePath();
    CPaintManagerUI::SetResourcePath(folder.string());
    struct Case {
        const char* image;
        int bandEnd;  // the first white column at mid-height
    };
    const Case cases[] = {
        {"file='band.png' corner='30,8,8,8'", 30},  // the corner keeps the band at 30
        {"file='band.png'", 100},                   // stretched whole: 30 of 60 becomes 100 of 200
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.image);
        CLabelUI label;
        label.resize(200, 80);
        ASSERT_TRUE(label.SetBkImage(c.image));
        const QImage image = label.grab().toImage();
        EXPECT_EQ(FirstColumn(image, QRect(0, 40, 200, 1), IsWhite), c.bandEnd);
    }
    CPaintManagerUI::SetResourcePath(before);
    std::filesystem::remove_all(folder);
}

TEST(ControlLookTest, ACheckBoxShowsItsStateAndAClickTogglesIt) {
    CCheckBoxUI box;
    box.resize(90, 24);
    box.SetAttribute("bkcolor", "0xFFEBF2FA");
    box.SetText("记住密码");
    const QRect inside = box.BoxRect().adjusted(2, 2, -2, -2);
    const auto ticked = [&] { return FirstColumn(box.grab().toImage(), inside, IsBlue) >= 0; };
    const auto click = [&](QPoint at) {
        for (int type : {UIEVENT_BUTTONDOWN, UIEVENT_BUTTONUP}) {
            TEventUI event;
            event.Type = type;
            event.pSender = &box;
            event.ptMouse = POINT{at.x(), at.y()};
            box.Event(event);
        }
    };
    const QImage plain = box.grab().toImage();
    EXPECT_LT(qGreen(plain.pixel(box.BoxRect().left(), box.BoxRect().center().y())), 0xA0);  // its border
    EXPECT_GT(FirstColumn(plain, plain.rect().adjusted(box.BoxRect().right() + 1, 0, 0, 0),
                          [](QRgb p) { return qGreen(p) < 0x80; }),
              box.BoxRect().right());  // its text right of the box
    EXPECT_FALSE(ticked());

    click(box.BoxRect().center());
    EXPECT_TRUE(box.IsSelected());
    EXPECT_TRUE(ticked());
    click(QPoint(box.width() - 6, box.height() / 2));  // on its text
    EXPECT_FALSE(box.IsSelected());
    EXPECT_FALSE(ticked());
    box.Selected(true);  // set from code, as a window restores a saved choice
    EXPECT_TRUE(ticked());
}

}  // namespace
