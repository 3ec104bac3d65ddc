// The window kit: 500 list rows built from a 20-control item skin against the same rows built
// by hand from Qt widgets (target: at most 2x), and window messages posted from another thread
// handled by the GUI thread (target: 100,000/s or more).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>
#include <cstdlib>
#include <thread>

#include "platform/ui/CDialogBuilder.h"
#include "platform/ui/CListUI.h"
#include "platform/ui/CPaintManagerUI.h"
#include "platform/ui/CWindowWnd.h"
#include "platform/ui/UiThread.h"
#include "platform/ui/skin/SkinReader.h"

namespace {

using namespace lumavo::ui;

// Shared by both row benchmarks, so their times can be compared directly.
constexpr int kRows = 500;

// Creates the one QApplication a process may have, on first use, and never deletes it. The
// platform is set before construction, since Qt picks its plugin there, and "offscreen" needs no
// display. argc and argv are static because QApplication keeps referring to them.
void EnsureApp() {
    static QApplication* app = [] {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        static int argc = 1;
        static char name[] = "bench_ui";
        static char* argv[] = {name, nullptr};
        return new QApplication(argc, argv);
    }();
    (void)app;
}

// One row of 20 labels, l0 to l19. Height, label width, names and text match the rows in
// BM_HandBuiltQtRows; change both together or the comparison loses its meaning.
std::string ItemSkin() {
    std::string skin = R"(<ListContainerElement height="40" bkcolor="0xFFFFFFFF">)";
    for (int i = 0; i < 20; ++i) {
        skin += R"(<Label name="l)" + std::to_string(i) + R"(" text="张三" width="20" textcolor="0xFF000000"/>)";
    }
    return skin + "</ListContainerElement>";
}

void BM_SkinRowsIntoList(benchmark::State& state) {
    EnsureApp();
    // The skin is parsed once, outside the loop, so the time covers building controls from the
    // tree and not reading XML.
    const auto tree = ReadSkin(ItemSkin()).root;
    CPaintManagerUI manager;
    for (auto _ : state) {
        CListUI list;
        list.SetManager(&manager);
        CDialogBuilder builder;
        for (int r = 0; r < kRows; ++r) list.Add(builder.Create(*tree, nullptr, &manager));
        benchmark::DoNotOptimize(list.GetCount());
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_SkinRowsIntoList)->Unit(benchmark::kMillisecond);

void BM_HandBuiltQtRows(benchmark::State& state) {
    EnsureApp();
    for (auto _ : state) {
        // Destroying this widget at the end of each iteration deletes all the rows through Qt's
        // parent ownership, so teardown is timed too.
        QWidget list;
        auto* rows = new QVBoxLayout(&list);
        for (int r = 0; r < kRows; ++r) {
            auto* row = new QWidget();
            row->setFixedHeight(40);
            auto* cells = new QHBoxLayout(row);
            for (int i = 0; i < 20; ++i) {
                auto* label = new QLabel(QString::fromUtf8("张三"));
                label->setObjectName(QStringLiteral("l%1").arg(i));
                label->setFixedWidth(20);
                // Plain text spares Qt the check for rich text on every label.
                label->setTextFormat(Qt::PlainText);
                cells->addWidget(label);
            }
            // Adding the row to the layout makes it a child of list, which then owns it.
            rows->addWidget(row);
        }
        benchmark::DoNotOptimize(rows->count());
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_HandBuiltQtRows)->Unit(benchmark::kMillisecond);

class CountingWindow : public CWindowWnd {
public:
    // A plain int is enough: the handler changes it and the wait condition reads it on the GUI
    // thread, while the posting thread never touches it.
    int handled = 0;

protected:
    const char* GetWindowClassName() const override { return "BenchCounter"; }
    LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override {
        if (uMsg == WM_USER) ++handled;
        return DefWindowProc(uMsg, wParam, lParam);
    }
};

void BM_PostsFromAnotherThread(benchmark::State& state) {
    EnsureApp();
    const int count = static_cast<int>(state.range(0));
    CountingWindow window;
    window.Create(nullptr, "bench", 0, 0);
    for (auto _ : state) {
        // Reset before the poster starts, or early messages could be lost from the count.
        window.handled = 0;
        std::thread poster([&] {
            for (int i = 0; i < count; ++i) window.PostMessage(WM_USER, static_cast<WPARAM>(i), 0);
        });
        // Runs the message loop here until every post has been handled. The condition needs the
        // exact count, so a single dropped message would keep it false.
        UiThread::Instance().RunNested([&] { return window.handled == count; });
        // A joinable std::thread must be joined before it is destroyed, or the program terminates.
        poster.join();
    }
    state.SetItemsProcessed(state.iterations() * count);
    window.DestroyWindow();
}
// With 100,000 posts per iteration, the target is met at 1000 ms or less.
BENCHMARK(BM_PostsFromAnotherThread)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
