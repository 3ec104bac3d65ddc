// The main window's lists, offscreen: a refill of 500 contacts and of the 100-row call-log page
// from their item skins (target: under 100 ms each), and one kinetic animation step of a list of
// 500 rows (target: under 1 ms).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <cstdlib>
#include <vector>

#include "client/lists/CallLogsListUI.h"
#include "client/lists/FriendsListUI.h"
#include "platform/ui/CPaintManagerUI.h"

namespace {

using namespace lumavo;
using lumavo::client::CallLogsListUI;
using lumavo::client::FriendsListUI;

// The function-local static runs the lambda once, on the first call; later calls do nothing. Qt
// widgets can't be built before a QApplication exists, so each benchmark calls this before it
// makes a list.
void EnsureListApp() {
    static QApplication* app = [] {
        // Qt picks its platform plugin while QApplication is constructed, so the variable has to
        // be set first.
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        // QApplication keeps references to argc and argv for its whole life, so they are static
        // and not locals of the lambda.
        static int argc = 1;
        static char name[] = "bench_client_lists";
        static char* argv[] = {name, nullptr};
        auto* created = new QApplication(argc, argv);
        ui::CPaintManagerUI::SetResourcePath(CLIENT_SKIN_DIR);
        return created;
    }();
    (void)app;
}

// The window's event loop runs between two refills (layout requests, deferred deletes); not timed.
void DrainEvents(benchmark::State& state) {
    state.PauseTiming();
    QCoreApplication::processEvents();
    // processEvents() alone leaves DeferredDelete events queued when no event loop is running.
    // Sending them here keeps objects released by one refill from piling up into the next.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    state.ResumeTiming();
}

// The rows depend on the index alone, so every run fills the same list: i = 4 gives "id4", number
// 100004, phone 13810000004 and deviceType 1 + 4 % 3 = 2.
std::vector<ContactInfo> Contacts(int count) {
    std::vector<ContactInfo> contacts(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        ContactInfo& c = contacts[static_cast<size_t>(i)];
        c.id = "id" + std::to_string(i);
        c.keloNumber = std::to_string(100000 + i);
        c.name = "联系人" + std::to_string(i);
        c.phone = "138" + std::to_string(10000000 + i);
        c.deviceType = 1 + i % 3;
    }
    return contacts;
}

// Of 500 contacts, 0 to 249 go under the online node and 250 to 499 under the offline one; an odd
// count puts the extra contact offline. The index passed on runs through both groups and doesn't
// restart at the second.
void FillContacts(FriendsListUI& list, const std::vector<ContactInfo>& contacts) {
    list.RemoveAll();
    const size_t half = contacts.size() / 2;
    client::ListTreeNode* online = list.AddNode(nullptr, client::kOnlineGroup, nullptr, -1);
    for (size_t i = 0; i < half; ++i) list.AddNode(&contacts[i], client::kOnlineGroup, online, static_cast<int>(i));
    client::ListTreeNode* offline = list.AddNode(nullptr, client::kOfflineGroup, nullptr, -1);
    for (size_t i = half; i < contacts.size(); ++i) {
        list.AddNode(&contacts[i], client::kOfflineGroup, offline, static_cast<int>(i));
    }
}

void BM_ContactRefill500(benchmark::State& state) {
    EnsureListApp();
    const std::vector<ContactInfo> contacts = Contacts(500);
    FriendsListUI list;
    for (auto _ : state) {
        // The clearing is timed too: from the second iteration on, a refill first removes the
        // previous 500 contacts.
        FillContacts(list, contacts);
        benchmark::DoNotOptimize(list.GetCount());
        DrainEvents(state);
    }
}
BENCHMARK(BM_ContactRefill500)->Unit(benchmark::kMillisecond);

void BM_CallLogRefill100(benchmark::State& state) {
    EnsureListApp();
    std::vector<CallLogInfo> rows(100);
    for (size_t i = 0; i < rows.size(); ++i) {
        rows[i].number = std::to_string(200000 + i);
        // Calls start a minute apart, so row 99 is at 1700005940.
        rows[i].startTime = 1700000000 + static_cast<int32_t>(i) * 60;
        rows[i].callType = static_cast<int32_t>(i % 2);
    }
    CallLogsListUI list;
    for (auto _ : state) {
        list.RemoveAll();
        for (size_t i = 0; i < rows.size(); ++i) list.AddNode(rows[i], static_cast<int>(i));
        benchmark::DoNotOptimize(list.GetCount());
        DrainEvents(state);
    }
}
BENCHMARK(BM_CallLogRefill100)->Unit(benchmark::kMillisecond);

void BM_KineticStep500(benchmark::State& state) {
    EnsureListApp();
    const std::vector<ContactInfo> contacts = Contacts(500);
    FriendsListUI list;
    FillContacts(list, contacts);
    list.resize(300, 400);
    client::KineticScroll kinetic;
    for (auto _ : state) {
        // A spent flick is renewed from the middle of the scroll range with the clock stopped, so
        // the timing covers Step() and not the setup.
        if (kinetic.Remaining() == 0) {
            state.PauseTiming();
            list.SetScrollPos(0, list.GetScrollRange() / 2);
            kinetic.Flick(120);
            state.ResumeTiming();
        }
        benchmark::DoNotOptimize(kinetic.Step(list));
    }
}
BENCHMARK(BM_KineticStep500)->Unit(benchmark::kMicrosecond);

}  // namespace
