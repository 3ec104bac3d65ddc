// The album window: a progress notice refills the tiles of an album of 50 photos (thumbnails
// and the item skin cached after the first refill). Target: each refill under 20 ms.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <cstdlib>
#include <filesystem>

#include "biz/include/INoticeService.h"
#include "client/album/ShareAlbums.h"
#include "client/biz/BizExports.h"
#include "client/common/ImagePaths.h"
#include "client/common/ProgramFolder.h"
#include "platform/ui/UiDriver.h"
#include "testing/clienthome/ClientHome.h"
#include "testing/fakebiz/FakeBiz.h"

namespace {

// Both the number of pictures made and the divisor that picks a notice's photo, so the index
// always fits `paths`.
constexpr int kPhotos = 50;

// Sets up a client home with a fake business library, writes the pictures and opens the album
// window with all of them chosen. The paths are kept, since the notices name photos by path.
struct AlbumBench {
    AlbumBench() {
        bizlib::SetBizExports(fake.Exports());
        fake.Init();
        veltro::SetKitFolders();
        std::filesystem::create_directories(home.File("data/10086001"));
        veltro::CImagePaths::Instance().SetIconFolder("10086001");
        std::string files;
        for (int i = 0; i < kPhotos; ++i) {
            const std::string path = home.File("pick/p" + std::to_string(i) + ".jpg");
            std::filesystem::create_directories(home.File("pick"));
            QImage image(640, 480, QImage::Format_RGB32);
            // A hue step of 7 gives each photo its own colour: the last is 49 x 7 = 343, still
            // below 360.
            image.fill(QColor::fromHsv(i * 7 % 360, 200, 200));
            image.save(QString::fromStdString(path), "JPG");
            files += path + "\n";
            paths.push_back(path);
        }
        ContactInfo receiver;
        receiver.keloNumber = "10086002";
        window = veltro::CShareAlbums::CreateShown(receiver);
        // The answer is queued before the click, because the click is what asks for the files; the
        // paths go in one per line.
        driver.QueueFileAnswer(files);
        driver.Click("UIShareAlbumsDialog", "choosePhotoBtn");
    }
    ~AlbumBench() {
        // The window goes first, while the fake, the driver and the folder still exist. The image
        // paths and the exports are global and would otherwise keep pointing to this bench's
        // folder and fake.
        window->DestroyWindow();
        veltro::CImagePaths::Instance().Reset();
        bizlib::SetBizExports({});
    }

    lumavo::doubles::ClientHome home;
    lumavo::fakebiz::FakeBiz fake;
    lumavo::ui::UiDriver driver;
    std::vector<std::string> paths;
    veltro::CShareAlbums* window = nullptr;
};

void EnsureAlbumApp() {
    // Built on the first call only and never deleted. The platform has to be set before the
    // constructor reads it, and argc and argv are static because QApplication keeps referring to
    // them.
    static QApplication* app = [] {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        static int argc = 1;
        static char name[] = "bench_share_albums";
        static char* argv[] = {name, nullptr};
        return new QApplication(argc, argv);
    }();
    (void)app;
}

void BM_ProgressNoticeRefill(benchmark::State& state) {
    EnsureAlbumApp();
    AlbumBench bench;
    int value = 0;
    for (auto _ : state) {
        auto* notice = new Notice(0, "");
        // Progress runs from 0 to 100 and starts again, while the photo changes with each notice.
        // In 100 iterations each photo is named twice: photo 0 at 0 and at 50.
        notice->value = value % 101;
        notice->extra = bench.paths[static_cast<size_t>(value % kPhotos)];
        ++value;
        bench.window->SendMessage(WM_SERVICE_NOTICE, NOTICE_UPLOAD_PROGRESS, reinterpret_cast<lumavo::ui::LPARAM>(notice));
    }
    state.SetItemsProcessed(state.iterations());
}
// The count is fixed, so the slower first refill, which fills the caches, always weighs one
// hundredth in the mean.
BENCHMARK(BM_ProgressNoticeRefill)->Iterations(100)->Unit(benchmark::kMillisecond);

}  // namespace
