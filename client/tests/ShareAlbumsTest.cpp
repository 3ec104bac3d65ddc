/*
 * Exercises the album sharing window with real picture files written under the test home. A test
 * picks files through a queued file dialog answer, then compares the window's controls with its
 * selection, whose photos and upload paths run in parallel. Sharing goes to the fake message
 * service, and progress and result come back as notices posted to the fake hub. The receiver is
 * set before the window opens, because its title line is built from it.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <filesystem>
#include <fstream>

#include "client/album/AlbumSelection.h"
#include "client/album/ShareAlbums.h"
#include "client/common/ImagePaths.h"
#include "client/tests/ClientTestSupport.h"
#include "platform/ui/CContainerUI.h"
#include "platform/ui/FrameWidget.h"

namespace veltro {
namespace {

using testing::PumpMessages;

constexpr const char* kAlbumClass = "UIShareAlbumsDialog";

// The album window for contact 10086002 of a logged-in user with an icon folder.
class ShareAlbumsTest : public testing::ClientWindowTest {
protected:
    ShareAlbumsTest() {
        std::filesystem::create_directories(home.File("data/10086001"));
        CImagePaths::Instance().SetIconFolder("10086001");
        receiver.keloNumber = "10086002";
        receiver.nickname = "bob";
        window = CShareAlbums::CreateShown(receiver);
    }
    ~ShareAlbumsTest() override {
        // Closes a window that the test left open; after a finished share there is none. The pump
        // comes before Reset, so the close is handled while the icon folder is still set.
        if (CShareAlbums::Current()) CShareAlbums::Current()->SendMessage(WM_KEYDOWN, VK_ESCAPE);
        PumpMessages();
        CImagePaths::Instance().Reset();
    }
    // A JPEG of the size in pixels, padded after its end to `bytes` when given.
    std::string Picture(const std::string& relative, int width, int height, int64_t bytes = 0) {
        const std::string path = home.File(relative);
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        QImage image(width, height, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        EXPECT_TRUE(image.save(QString::fromStdString(path), "JPG"));
        // Growing a file appends zero bytes behind the finished JPEG, which still decodes. A
        // number below the encoded size would cut the picture instead, so it has to be larger.
        if (bytes > 0) std::filesystem::resize_file(path, static_cast<uintmax_t>(bytes));
        return path;
    }
    // A file of the size that is no picture.
    std::string Blob(const std::string& relative, int64_t bytes) {
        const std::string path = home.File(relative);
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        // The temporary stream is closed at the end of this statement, so the full size is on disk
        // when the path is returned.
        std::ofstream(path, std::ios::binary) << std::string(static_cast<size_t>(bytes), 'x');
        return path;
    }
    // The dialog's answer is one string with a newline after each path. An empty list makes an
    // empty answer, which counts as a cancelled dialog. The answer has to be queued before the
    // click that opens the dialog.
    void Pick(const std::vector<std::string>& files, const char* button = "choosePhotoBtn") {
        std::string answer;
        for (const std::string& file : files) answer += file + "\n";
        driver.QueueFileAnswer(answer);
        ASSERT_TRUE(driver.Click(kAlbumClass, button));
    }
    int Tiles() const {
        auto* list = dynamic_cast<CContainerUI*>(driver.Control(kAlbumClass, "share_albums_list"));
        // -1 tells a missing list control from an empty list, which gives 0.
        return list ? list->GetCount() : -1;
    }
    // Fills the two fields that progress and result notices use: the number in value and, for
    // progress, the file path in extra.
    void Notice(int type, int value, const std::string& extra = "") {
        auto* notice = new ::Notice(0, "");
        notice->value = value;
        notice->extra = extra;
        fake.Hub().PostNotice(type, notice);
        PumpMessages();
    }
    // Reads the live selection through the raw window pointer, so it must not be called after the
    // window has closed.
    const CAlbumSelection& Selection() const { return window->Selection(); }

    ContactInfo receiver;
    CShareAlbums* window = nullptr;
};

TEST_F(ShareAlbumsTest, PicturesAbove2MiBAreReducedAndNamedByTheirSource) {
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(driver.Read(kAlbumClass, "shareKelo")->text, "分享给：bob(10086002)");
    // The limit itself still passes: this file keeps its own path, while one byte more leads to a
    // reduced copy.
    const std::string exact = Picture("p/exact.jpg", 3000, 2000, kAlbumReduceAbove);
    const std::string a1 = Picture("one/a.jpg", 3000, 2000, kAlbumReduceAbove + 1);
    const std::string a2 = Picture("two/a.jpg", 3000, 2000, kAlbumReduceAbove + 1);
    Pick({exact, a1, a2});
    const auto& paths = Selection().Paths();
    ASSERT_EQ(paths.size(), 3u);
    EXPECT_EQ(paths[0], exact);
    EXPECT_EQ(paths[1], Selection().DerivedFile(a1));
    EXPECT_EQ(paths[2], Selection().DerivedFile(a2));
    EXPECT_NE(paths[1], paths[2]);  // two "a.jpg" stay two pictures
    // Fitting 3000x2000 into a width of 2048 in proportion would give a height of 1365. The
    // expected 1200 shows that the ratio is not kept.
    EXPECT_EQ(QImage(QString::fromStdString(paths[1])).size(), QSize(2048, 1200));
    EXPECT_EQ(QImage(QString::fromStdString(paths[2])).size(), QSize(2048, 1200));
    EXPECT_EQ(QImage(QString::fromStdString(Selection().Photos()[0].thumbnail)).size(), QSize(120, 90));
    EXPECT_EQ(Tiles(), 4);  // three photos and "continue"
}

TEST_F(ShareAlbumsTest, TheSummarySwitchesToMegabytesAbove1024KB) {
    // Twice 512 KB is exactly 1024 KB and still shown in KB. The single byte added below makes
    // 1048577 bytes, which switches the text to 1.00M.
    Pick({Blob("b/x.dat", 512 * 1024), Blob("b/y.dat", 512 * 1024)});
    EXPECT_EQ(driver.Read(kAlbumClass, "share_text")->text, "共2张图片,1024.0KB（上传过程中请不要删除原始图片）");
    // Files that are no pictures keep their place without a thumbnail: the lists stay parallel.
    EXPECT_EQ(Selection().Photos().size(), Selection().Paths().size());
    EXPECT_EQ(Selection().Photos()[0].thumbnail, "");
    Pick({Blob("b/z.dat", 1)}, "continue");
    EXPECT_EQ(driver.Read(kAlbumClass, "share_text")->text, "共3张图片,1.00M（上传过程中请不要删除原始图片）");
}

TEST_F(ShareAlbumsTest, AddModeKeepsOneTilePerFileAndACancelKeepsTheSelection) {
    const std::string photo = Picture("p/one.jpg", 200, 150);
    Pick({photo});
    // The same path picked again through "continue" is not added a second time.
    Pick({photo}, "continue");
    EXPECT_EQ(Selection().Paths().size(), 1u);
    Pick({}, "choosePhotoBtn");  // cancelled
    EXPECT_EQ(Selection().Paths().size(), 1u);
    // One tile for the photo and one for "continue".
    EXPECT_EQ(Tiles(), 2);
    EXPECT_TRUE(driver.Read(kAlbumClass, "sharePhotoUI")->visible);
}

TEST_F(ShareAlbumsTest, RemovingTheOnlyPhotoReturnsToTheEmptyView) {
    Pick({Picture("p/one.jpg", 200, 150)});
    EXPECT_TRUE(driver.Read(kAlbumClass, "emptybtn")->visible);
    ASSERT_TRUE(driver.Click(kAlbumClass, "deletebtn"));
    EXPECT_TRUE(Selection().Empty());
    // The "continue" tile goes together with the last photo, so the list is really empty and not
    // left with one tile.
    EXPECT_EQ(Tiles(), 0);
    EXPECT_FALSE(driver.Read(kAlbumClass, "emptybtn")->visible);
    EXPECT_TRUE(driver.Read(kAlbumClass, "choosePhotoUI")->visible);
    window->OnItemDelete(3);  // outside the list: nothing
}

TEST_F(ShareAlbumsTest, SharingShowsProgressAndRetriesAfterAFailure) {
    const std::string photo = Picture("p/one.jpg", 200, 150);
    Pick({photo});
    ASSERT_TRUE(driver.Click(kAlbumClass, "sharePhotoBtn"));
    // The small photo needed no reduced copy, so the original path is sent.
    EXPECT_EQ(fake.Messages().script.Calls().back(), "ShareAlbum 10086002 " + photo);
    EXPECT_FALSE(driver.Read(kAlbumClass, "sharePhotoBtn")->enabled);

    Notice(NOTICE_UPLOAD_PROGRESS, 40, home.File("p/other.jpg"));  // not in the list
    // Progress finds its photo by path. An unknown path changes nothing, and -1 is the value
    // before the first progress.
    EXPECT_EQ(Selection().Photos()[0].progress, -1);
    Notice(NOTICE_UPLOAD_PROGRESS, 40, photo);
    EXPECT_EQ(Selection().Photos()[0].progress, 40);
    EXPECT_EQ(driver.Read(kAlbumClass, "upload_label")->text, "40%");

    // Result 5 is a failure: the window stays, and the button is enabled again with the retry
    // text. The next test uses 10 for success.
    Notice(NOTICE_ALBUM_SHARE_RESULT, 5);
    EXPECT_NE(CShareAlbums::Current(), nullptr);
    EXPECT_EQ(driver.Read(kAlbumClass, "sharePhotoBtn")->text, "重新分享");
    EXPECT_TRUE(driver.Read(kAlbumClass, "sharePhotoBtn")->enabled);
    EXPECT_EQ(driver.Read(kAlbumClass, "share_text")->text, "网络不给力，分享失败了... ");
}

TEST_F(ShareAlbumsTest, AFinishedShareClosesAfterItsBox) {
    Pick({Picture("p/one.jpg", 200, 150)});
    ASSERT_TRUE(driver.Click(kAlbumClass, "sharePhotoBtn"));
    // The answer must be waiting before the notice, because Notice pumps and the box appears
    // during that pump.
    driver.QueueBoxAnswer(IDOK);
    Notice(NOTICE_ALBUM_SHARE_RESULT, 10);
    ASSERT_FALSE(driver.BoxesShown().empty());
    EXPECT_EQ(driver.BoxesShown().back().text, "分享给10086002的照片成功");
    // The window is gone from here on, so the fixture's pointer and Selection() may no longer be
    // used.
    EXPECT_EQ(CShareAlbums::Current(), nullptr);
    EXPECT_EQ(fake.Hub().Registrations(), 0);
}

TEST_F(ShareAlbumsTest, AnotherContactEmptiesTheSelectionTheSameKeepsIt) {
    Pick({Picture("p/one.jpg", 200, 150)});
    // False means the contact is the one already shown, and the selection stays.
    EXPECT_FALSE(window->SetContact(receiver));
    ContactInfo other;
    other.keloNumber = "10086003";
    other.nickname = "carol";
    // Open reuses the window that is already there, so the fixture's pointer remains valid for the
    // checks below.
    CShareAlbums::Open(other);
    EXPECT_TRUE(Selection().Empty());
    EXPECT_EQ(driver.Read(kAlbumClass, "shareKelo")->text, "分享给：carol(10086003)");
}

}  // namespace
}  // namespace veltro
