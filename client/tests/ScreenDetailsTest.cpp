// Details of the client's windows as the X server shows them (Qt's xcb platform on Xvfb, no window
// manager), after real input through the X server (XTest): window titles keep their skin's inset,
// edits draw a hint grey and typed or recalled text black, the login window's check boxes show
// their state and toggle by a click, its password hint goes once text is typed and its login button
// lies inside it, a found account's card shows its name, number and picture and goes on 清除 or an
// empty search, a call-log row of a peer without a name shows the number once, a photo tile shows
// its thumbnail at 120 x 90 with "删除" only under the pointer, an offline friend's call buttons
// show greyed icons, and the settings window shows the saved signature as text.
#include <gtest/gtest.h>

#include <QImage>
#include <QLineEdit>
#include <QWidget>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "client/account/RegistDialog.h"
#include "client/album/ShareAlbums.h"
#include "client/common/ImagePaths.h"
#include "client/dialogs/AboutDialog.h"
#include "client/dialogs/FindFriendsDialog.h"
#include "client/dialogs/RechargeDialog.h"
#include "client/login/LoginDialog.h"
#include "client/setting/SettingDialog.h"
#include "client/tests/MainFrameTestSupport.h"
#include "client/tests/XcbTestApp.h"
#include "platform/ui/CButtonUI.h"
#include "platform/ui/CCheckBoxUI.h"
#include "platform/ui/CContainerUI.h"
#include "platform/ui/CEditUI.h"
#include "platform/ui/CLabelUI.h"
#include "platform/ui/CPaintManagerUI.h"
#include "platform/ui/UiTypes.h"
#include "platform/ui/WindowRegistry.h"
#include "testing/xuser/XUser.h"
#include "testing/xvfb/RootCapture.h"

namespace {

using lumavo::doubles::ScreenImage;
using lumavo::doubles::ScreenRect;
using lumavo::ui::CControlUI;
using lumavo::ui::CWindowWnd;
using veltro::testing::ProcessUntil;
using veltro::testing::PumpMessages;

int Channel(uint32_t pixel, int shift) { return static_cast<int>((pixel >> shift) & 0xFF); }

// The darkest channel value of the area: text in colour 0 reaches near 0, the hint grey 0xA7A6AA
// (anti-aliased towards a white field) never below about 0xA0.
int Darkest(const ScreenImage& image) {
    int darkest = 255;
    for (uint32_t pixel : image.pixels) {
        darkest = std::min({darkest, Channel(pixel, 16), Channel(pixel, 8), Channel(pixel, 0)});
    }
    return darkest;
}

// The pixels of the area for which `is` holds.
// The grey hint shows: no darker pixel than its grey, but some text.
bool ShowsHint(const ScreenImage& image) { return Darkest(image) >= 0x90 && Darkest(image) < 0xE0; }

int Count(const ScreenImage& image, const std::function<bool(uint32_t)>& is) {
    return static_cast<int>(std::count_if(image.pixels.begin(), image.pixels.end(), is));
}

bool White(uint32_t pixel) { return Channel(pixel, 16) > 0xD0 && Channel(pixel, 8) > 0xD0 && Channel(pixel, 0) > 0xD0; }
bool Blue(uint32_t pixel) { return Channel(pixel, 0) - Channel(pixel, 16) > 0x60; }

class ScreenDetailsTest : public veltro::testing::MainFrameFixture {
protected:
    void SetUp() override {
        MainFrameFixture::SetUp();
        ASSERT_TRUE(user.Connected());
    }
    void TearDown() override {
        for (const char* cls : {"UIRegistFrame", "UILoginFrame"}) {
            if (CWindowWnd* window = lumavo::ui::WindowRegistry::FindByClass(cls)) window->DestroyWindow();
        }
        PumpMessages();
        MainFrameFixture::TearDown();  // the main window's sub-windows
    }

    // Creates and shows `window` as its opener does (not modally: the test goes on).
    template <class W>
    W* Show(W* window, uint32_t style = 0x81) {
        EXPECT_NE(window->Create(nullptr, "Lumavo", style, 0), nullptr);
        window->ShowWindow();
        PumpMessages();
        return window;
    }

    // The screen rectangle of `area` within `control` (all of it when not given).
    std::optional<ScreenRect> Place(QWidget* control, std::optional<QRect> area = std::nullopt) const {
        QWidget* window = control ? control->window() : nullptr;
        const auto place = window ? screen.Geometry(static_cast<uint32_t>(window->winId())) : std::nullopt;
        if (!place) return std::nullopt;
        const QRect in = area.value_or(control->rect());
        const QPoint at = control->mapTo(window, in.topLeft());
        return ScreenRect{place->x + at.x(), place->y + at.y(), in.width(), in.height()};
    }

    // Waits until the X server shows `area` of `control` so that `shows` holds; keeps the last capture.
    bool ShowsSoon(QWidget* control, const std::function<bool(const ScreenImage&)>& shows,
                   std::optional<QRect> area = std::nullopt) {
        return ProcessUntil([&] {
            const auto place = Place(control, area);
            m_last = place ? screen.Capture(*place) : std::nullopt;
            return m_last && shows(*m_last);
        });
    }

    void ClickOn(QWidget* control, std::optional<QPoint> at = std::nullopt) {
        const auto place = Place(control);
        ASSERT_TRUE(place);
        const QPoint point = at.value_or(control->rect().center());
        EXPECT_TRUE(user.ClickAt(QPoint(place->x + point.x(), place->y + point.y())));
    }

    static CControlUI* Find(CWindowWnd* window, const char* name) {
        auto* manager = lumavo::ui::CPaintManagerUI::FromWindow(window->GetHWND());
        return manager ? manager->FindControl(name) : nullptr;
    }

    lumavo::doubles::XUser user{veltro::testing::XcbDisplayName()};
    lumavo::doubles::XScreen& screen = user.Screen();
    std::optional<ScreenImage> m_last;
};

TEST_F(ScreenDetailsTest, WindowTitlesKeepTheSkinsInsetFromTheLeftEdge) {
    struct Case {
        std::function<CWindowWnd*()> open;
        const char* title;
        int inset;  // the skin's
    };
    const Case cases[] = {
        {[this] { return Show(new veltro::CAboutDialog()); }, "关于Lumavo", 10},
        {[this] { return Show(new veltro::CRechargeDialog()); }, "视频服务充值", 10},
        {[this] { return Show(new veltro::CFindFriendsDialog(), lumavo::ui::UI_WNDSTYLE_DIALOG); }, "查找好友", 10},
        {[this] { return Show(new veltro::CRegistDialog(), lumavo::ui::UI_WNDSTYLE_DIALOG); }, "注册帐号", 10},
        {[this] { return Show(new veltro::CLoginDialog(1)); }, "Lumavo", 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        CWindowWnd* window = c.open();
        ASSERT_NE(window, nullptr);
        lumavo::ui::CLabelUI* title = nullptr;
        for (QWidget* widget : window->Widget()->findChildren<QWidget*>()) {
            auto* label = dynamic_cast<lumavo::ui::CLabelUI*>(widget);  // controls have no meta-object of their own
            if (label && label->GetText() == c.title) title = label;
        }
        ASSERT_NE(title, nullptr);
        ASSERT_EQ(title->mapTo(title->window(), QPoint(0, 0)).x(), 0);  // the label starts at the edge
        // The first column of the label where the white title shows.
        int firstColumn = -1;
        ASSERT_TRUE(ShowsSoon(title, [&](const ScreenImage& image) {
            for (int x = 0; x < image.width && firstColumn < 0; ++x) {
                for (int y = 0; y < image.height; ++y) {
                    if (White(image.Pixel(x, y))) {
                        firstColumn = x;
                        break;
                    }
                }
            }
            return firstColumn >= 0;
        }));
        EXPECT_GE(firstColumn, c.inset);
        EXPECT_LE(firstColumn, c.inset + 4);
        window->DestroyWindow();
        PumpMessages();
    }
}

TEST_F(ScreenDetailsTest, RegistrationFieldsShowGreyHintsAndTypedTextInBlack) {
    CWindowWnd* regist = Show(new veltro::CRegistDialog(), lumavo::ui::UI_WNDSTYLE_DIALOG);
    auto* mobile = dynamic_cast<lumavo::ui::CEditUI*>(Find(regist, "phonenumber_edit"));
    ASSERT_NE(mobile, nullptr);
    EXPECT_EQ(mobile->GetText(), "");
    EXPECT_EQ(mobile->GetHintText(), "输入手机号码");
    // The password field shows its hint over it; a click on that hint takes the focus there.
    CControlUI* passwordHint = Find(regist, "pwd_edit_btn");
    auto* password = dynamic_cast<lumavo::ui::CEditUI*>(Find(regist, "pwd_edit"));
    ASSERT_NE(passwordHint, nullptr);
    ASSERT_NE(password, nullptr);
    EXPECT_EQ(passwordHint->GetText(), "输入登录密码");
    EXPECT_TRUE(ShowsSoon(passwordHint, ShowsHint));
    ClickOn(passwordHint);
    ASSERT_TRUE(ProcessUntil([&] { return password->Input()->hasFocus(); }));
    EXPECT_FALSE(passwordHint->IsVisible());
    // The number field, empty and without the focus, shows its hint in grey.
    EXPECT_TRUE(ShowsSoon(mobile, ShowsHint)) << "darkest " << (m_last ? Darkest(*m_last) : -1);

    ClickOn(mobile);
    ASSERT_TRUE(ProcessUntil([&] { return mobile->Input()->hasFocus(); }));
    ASSERT_TRUE(user.Type("138"));
    ASSERT_TRUE(ProcessUntil([&] { return mobile->GetText() == "138"; }));
    EXPECT_TRUE(ShowsSoon(mobile, [](const ScreenImage& image) { return Darkest(image) < 0x50; }))
        << "darkest " << (m_last ? Darkest(*m_last) : -1);
}

TEST_F(ScreenDetailsTest, LoginCheckBoxesShowTheirStateAndToggleByAClick) {
    CWindowWnd* login = Show(new veltro::CLoginDialog(1));
    auto* keep = dynamic_cast<lumavo::ui::CCheckBoxUI*>(Find(login, "keeppwd_btn"));
    auto* autoLogin = dynamic_cast<lumavo::ui::CCheckBoxUI*>(Find(login, "autologin_btn"));
    ASSERT_NE(keep, nullptr);
    ASSERT_NE(autoLogin, nullptr);
    const auto shows = [&](lumavo::ui::CCheckBoxUI* box, bool ticked) {
        return ShowsSoon(
            box,
            [ticked](const ScreenImage& image) {
                // A box: its border darker than the window; ticked, a blue tick inside it.
                const bool border = Channel(image.Pixel(0, image.height / 2), 8) < 0xA0;
                int tick = 0;
                for (int y = 2; y < image.height - 2; ++y) {
                    for (int x = 2; x < image.width - 2; ++x) tick += Blue(image.Pixel(x, y));
                }
                return border && (tick > 4) == ticked;
            },
            box->BoxRect());
    };
    EXPECT_TRUE(shows(keep, false));
    EXPECT_TRUE(shows(autoLogin, false));

    ClickOn(keep);
    ASSERT_TRUE(ProcessUntil([&] { return keep->IsSelected(); }));
    EXPECT_TRUE(shows(keep, true));
    EXPECT_TRUE(shows(autoLogin, false));

    ClickOn(autoLogin, QPoint(keep->width() - 4, keep->height() / 2));  // on its text: ticks both
    ASSERT_TRUE(ProcessUntil([&] { return autoLogin->IsSelected(); }));
    EXPECT_TRUE(shows(autoLogin, true));
    EXPECT_TRUE(keep->IsSelected());

    ClickOn(keep);  // unticking the password unticks the auto login
    ASSERT_TRUE(ProcessUntil([&] { return !keep->IsSelected(); }));
    EXPECT_FALSE(autoLogin->IsSelected());
    EXPECT_TRUE(shows(keep, false));
    EXPECT_TRUE(shows(autoLogin, false));
}

TEST_F(ScreenDetailsTest, AFoundAccountsCardShowsItsNameNumberAndPicture) {
    CWindowWnd* search = Show(new veltro::CFindFriendsDialog(), lumavo::ui::UI_WNDSTYLE_DIALOG);
    auto* notice = new Notice(0, "");
    notice->users.resize(1);
    notice->users[0].keloNumber = "10005005";
    notice->users[0].nickname = "小王";
    notice->users[0].securityNumber = "13800138005";
    Deliver(NOTICE_SEARCH_ACCOUNT_SUCCESS, notice);
    auto* list = dynamic_cast<lumavo::ui::CContainerUI*>(Find(search, "find_friend_list"));
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->GetCount(), 1);
    CControlUI* card = list->GetItemAt(0);
    const auto part = [&](const char* name) { return lumavo::client::FindRowControl(card, name); };
    for (const auto& [name, text] : {std::pair{"nickname", "小王"}, std::pair{"description_text", "10005005"},
                                     std::pair{"phonenumber_text", "13800138005"}}) {
        SCOPED_TRACE(name);
        CControlUI* label = part(name);
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->GetText(), text);
        EXPECT_TRUE(label->isVisible());
        EXPECT_GE(label->width(), label->fontMetrics().horizontalAdvance(QString::fromUtf8(text)));
        EXPECT_TRUE(ShowsSoon(label, [](const ScreenImage& image) { return Darkest(image) < 0x60; }));
    }
    // The picture: the default avatar when the account has none, drawn in full.
    auto* logo = dynamic_cast<lumavo::ui::CButtonUI*>(part("logo"));
    ASSERT_NE(logo, nullptr);
    EXPECT_FALSE(logo->GetNormalImage().empty());
    EXPECT_GE(logo->width(), 40);
    EXPECT_GE(logo->height(), 40);
    EXPECT_TRUE(ShowsSoon(logo, [](const ScreenImage& image) { return Count(image, White) < image.width * image.height / 2; }));
}

TEST_F(ScreenDetailsTest, ARecalledNumberAndANamelessCallLogRowReadAsText) {
    CallLogInfo row;
    row.number = "66000002";
    row.name = "66000002";  // the service names a contact without a name by its number
    row.startTime = 1797500000;
    fake.CallLogs().AddCallLog(row);
    g_pUserInfo->lastCallNum = "66000002";
    Open();

    // Dialling with the field empty recalls the last number: black text, not the grey hint.
    auto* field = dynamic_cast<lumavo::ui::CEditUI*>(Control("input_edit"));
    ASSERT_NE(field, nullptr);
    ClickOn(Control("send_dialer_btn"));
    ASSERT_TRUE(ProcessUntil([&] { return field->GetText() == "66000002"; }));
    EXPECT_FALSE(field->Input()->hasFocus());
    EXPECT_TRUE(ShowsSoon(field, [](const ScreenImage& image) { return Darkest(image) < 0x50; }))
        << "darkest " << (m_last ? Darkest(*m_last) : -1);
    EXPECT_EQ(fake.Sip().script.Count("MakeCall"), 0);

    ClickOn(Control("calllog_btn"));
    ASSERT_TRUE(ProcessUntil([&] { return frame->CurrentTab() == 1 && Control("calllog_list")->isVisible(); }));
    auto* list = dynamic_cast<lumavo::ui::CContainerUI*>(Control("calllog_list"));
    ASSERT_EQ(list->GetCount(), 1);
    CControlUI* name = lumavo::client::FindRowControl(list->GetItemAt(0), "nickname");
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->GetText(), "66000002");
    EXPECT_TRUE(ShowsSoon(name, [](const ScreenImage& image) { return Darkest(image) < 0x60; }));
    EXPECT_FALSE(lumavo::client::FindRowControl(list->GetItemAt(0), "description_text")->isVisible());
}

}  // namespace

TEST_F(ScreenDetailsTest, ThePasswordHintGoesOnceTextIsTypedAndLoginLiesInsideTheWindow) {
    CWindowWnd* login = Show(new veltro::CLoginDialog(1));
    CControlUI* hint = Find(login, "userpwd_edit_btn");
    auto* password = dynamic_cast<lumavo::ui::CEditUI*>(Find(login, "userpwd_edit"));
    ASSERT_NE(hint, nullptr);
    ASSERT_NE(password, nullptr);
    // The hint lies over the field, drawn grey.
    const QRect field(password->mapTo(login->Widget(), QPoint(0, 0)), password->size());
    const QRect over(hint->mapTo(login->Widget(), QPoint(0, 0)), hint->size());
    EXPECT_TRUE(field.contains(over)) << "hint beside the field";
    EXPECT_TRUE(ShowsSoon(password, ShowsHint));

    ClickOn(password, QPoint(password->width() - 8, password->height() / 2));
    ASSERT_TRUE(ProcessUntil([&] { return password->Input()->hasFocus(); }));
    for (char key : {'a', 'b', 'c'}) ASSERT_TRUE(user.Key(static_cast<uint32_t>(key)));
    ASSERT_TRUE(ProcessUntil([&] { return password->GetText() == "abc"; }));
    EXPECT_FALSE(hint->IsVisible());
    // Only the dots: dark, with no grey hint text left of them.
    EXPECT_TRUE(ShowsSoon(password, [](const ScreenImage& image) { return Darkest(image) < 0x50; }));

    // The login button with a margin below it, inside the window.
    CControlUI* button = Find(login, "loginBtn");
    ASSERT_NE(button, nullptr);
    const QRect place(button->mapTo(login->Widget(), QPoint(0, 0)), button->size());
    EXPECT_LE(place.bottom() + 8, login->Widget()->height() - 1);
    EXPECT_TRUE(ShowsSoon(button, [](const ScreenImage& image) {
        return Blue(image.Pixel(image.width / 2, image.height - 2)) && Count(image, White) > 10;
    }));
}

TEST_F(ScreenDetailsTest, APhotoTileShowsA120x90ThumbnailAndDeleteOnlyWhileThePointerIsOnIt) {
    std::filesystem::create_directories(home.File("data/10086001"));
    veltro::CImagePaths::Instance().SetIconFolder("10086001");
    ContactInfo receiver;
    receiver.keloNumber = "10086002";
    receiver.nickname = "bob";
    CWindowWnd* album = veltro::CShareAlbums::CreateShown(receiver);
    ASSERT_NE(album, nullptr);
    ASSERT_TRUE(user.MoveTo(QPoint(1, 1)));
    // A square picture in red.
    const std::string picture = home.File("p/square.png");
    std::filesystem::create_directories(std::filesystem::path(picture).parent_path());
    QImage square(300, 300, QImage::Format_RGB32);
    square.fill(QColor(0xE0, 0x20, 0x20));
    ASSERT_TRUE(square.save(QString::fromStdString(picture)));
    driver.QueueFileAnswer(picture + "\n");
    ClickOn(Find(album, "choosePhotoBtn"));
    auto* list = dynamic_cast<lumavo::ui::CContainerUI*>(Find(album, "share_albums_list"));
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(ProcessUntil([&] { return list->GetCount() == 2; }));  // the photo and "continue"
    CControlUI* photo = lumavo::client::FindRowControl(list->GetItemAt(0), "displayUI");
    CControlUI* layer = lumavo::client::FindRowControl(list->GetItemAt(0), "UI0");
    ASSERT_NE(photo, nullptr);
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(photo->size(), QSize(120, 90));
    // On the screen: red over 120 x 90, with nothing drawn over it.
    const auto red = [](uint32_t pixel) { return Channel(pixel, 16) > 0xC0 && Channel(pixel, 8) < 0x60; };
    EXPECT_TRUE(ShowsSoon(photo, [&](const ScreenImage& image) { return Count(image, red) == 120 * 90; }));
    EXPECT_FALSE(layer->isVisible());
    EXPECT_FALSE(lumavo::client::FindRowControl(list->GetItemAt(1), "UI1")->isVisible());  // none on "continue"

    // The pointer on the picture shows "删除" over its top; off it, it goes.
    const auto place = Place(photo);
    ASSERT_TRUE(place);
    ASSERT_TRUE(user.MoveTo(QPoint(place->x + 30, place->y + 60)));
    EXPECT_TRUE(ProcessUntil([&] { return layer->isVisible(); }));
    EXPECT_TRUE(ShowsSoon(photo, [&](const ScreenImage& image) { return Count(image, red) < 120 * 90 - 200; }));
    ASSERT_TRUE(user.MoveTo(QPoint(place->x + 110, place->y + 8)));  // onto the delete button
    EXPECT_TRUE(layer->isVisible());
    ASSERT_TRUE(user.MoveTo(QPoint(place->x + 30, place->y + 60)));  // back onto the picture
    EXPECT_TRUE(layer->isVisible());
    ASSERT_TRUE(user.MoveTo(QPoint(place->x + 60, place->y + 200)));
    EXPECT_TRUE(ProcessUntil([&] { return !layer->isVisible(); }));
    EXPECT_TRUE(ShowsSoon(photo, [&](const ScreenImage& image) { return Count(image, red) == 120 * 90; }));
    album->DestroyWindow();
    PumpMessages();
    veltro::CImagePaths::Instance().Reset();
}

TEST_F(ScreenDetailsTest, AnOfflineFriendsCallButtonsShowGreyedIcons) {
    fake.Contacts().contacts = {Contact("1001", 1)};
    Open();
    auto* list = dynamic_cast<lumavo::ui::CContainerUI*>(Control("friend_list"));
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->GetCount(), 2);  // "离线好友" and the row
    for (const char* name : {"videoPhone_btn", "ipPhone_btn"}) {
        SCOPED_TRACE(name);
        CControlUI* button = lumavo::client::FindRowControl(list->GetItemAt(1), name);
        ASSERT_NE(button, nullptr);
        EXPECT_FALSE(button->IsMouseEnabled());
        // An icon: a shape apart from the button's grey corner, not a blank square.
        EXPECT_TRUE(ShowsSoon(button, [](const ScreenImage& image) {
            const uint32_t grey = image.Pixel(0, 0);
            const auto drawn = [grey](uint32_t pixel) {
                for (int shift : {16, 8, 0}) {
                    if (std::abs(Channel(pixel, shift) - Channel(grey, shift)) > 0x10) return true;
                }
                return false;
            };
            return Count(image, drawn) > image.width * image.height / 4;
        })) << "drawn pixels of " << (m_last ? m_last->width * m_last->height : 0);
    }
}

TEST_F(ScreenDetailsTest, FindFriendsEmptiesItsResultsOnClearAndOnASearchThatFindsNobody) {
    CWindowWnd* search = Show(new veltro::CFindFriendsDialog(), lumavo::ui::UI_WNDSTYLE_DIALOG);
    auto* list = dynamic_cast<lumavo::ui::CContainerUI*>(Find(search, "find_friend_list"));
    auto* edit = dynamic_cast<lumavo::ui::CEditUI*>(Find(search, "findFriend_edit"));
    ASSERT_NE(list, nullptr);
    ASSERT_NE(edit, nullptr);
    const auto found = [&] {
        auto* notice = new Notice(0, "");
        notice->users.resize(1);
        notice->users[0].keloNumber = "10005005";
        notice->users[0].nickname = "小王";
        Deliver(NOTICE_SEARCH_ACCOUNT_SUCCESS, notice);
        ASSERT_EQ(list->GetCount(), 1);
    };
    const struct {
        const char* how;
        std::function<void()> empty;
    } cases[] = {
        {"清除", [&] { ClickOn(Find(search, "clean_bnt")); }},
        {"nobody found", [&] { Deliver(NOTICE_SEARCH_ACCOUNT_SUCCESS, new Notice(0, "")); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        ClickOn(edit);
        ASSERT_TRUE(ProcessUntil([&] { return edit->Input()->hasFocus(); }));
        for (char key : {'1', '0', '0', '0', '5'}) ASSERT_TRUE(user.Key(static_cast<uint32_t>(key)));
        ASSERT_TRUE(ProcessUntil([&] { return edit->GetText() == "10005"; }));
        ClickOn(Find(search, "findBtn"));
        found();
        c.empty();
        EXPECT_TRUE(ProcessUntil([&] { return list->GetCount() == 0; }));
        edit->SetText("");
    }
}

TEST_F(ScreenDetailsTest, TheSavedSignatureIsShownAsText) {
    g_pUserInfo->userId = "u42";
    g_pUserInfo->keloNum = "10086001";
    g_pUserInfo->signature = "今天也好";
    std::filesystem::create_directories(home.File("data/10086001"));
    veltro::CImagePaths::Instance().SetIconFolder("10086001");
    CWindowWnd* settings = veltro::CSettingDialog::CreateShown(nullptr, {});
    ASSERT_NE(settings, nullptr);
    CControlUI* shown = Find(settings, "description_edit");
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->GetText(), "今天也好");
    // Once the window is drawn (the white signature field above it shows), dark text on the window's
    // own colour, no white field.
    CControlUI* field = Find(settings, "usersignature_edit");
    ASSERT_NE(field, nullptr);
    ASSERT_TRUE(ShowsSoon(field, [](const ScreenImage& image) { return Count(image, White) > image.width * image.height / 2; }));
    EXPECT_TRUE(ShowsSoon(shown, [](const ScreenImage& image) {
        return Darkest(image) < 0x60 && Count(image, [](uint32_t pixel) { return pixel == 0xFFFFFF; }) == 0;
    })) << "white pixels " << (m_last ? Count(*m_last, [](uint32_t pixel) { return pixel == 0xFFFFFF; }) : -1);
    settings->DestroyWindow();
    PumpMessages();
    veltro::CImagePaths::Instance().Reset();
}
