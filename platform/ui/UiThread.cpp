#include "platform/ui/UiThread.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QObject>
#include <cstdlib>
#include <memory>

#include "platform/ui/DriverServer.h"

namespace lumavo::ui {

UiThread& UiThread::Instance() {
    static UiThread* instance = new UiThread();  // lives as long as the GUI thread's application
    return *instance;
}

UiThread::UiThread()
    : m_queue([this] { ScheduleDrain(); }), m_waker(new QObject(QCoreApplication::instance())) {}

void UiThread::ScheduleDrain() {
    QMetaObject::invokeMethod(m_waker, [this] { Drain(); }, Qt::QueuedConnection);
}

void UiThread::Drain() {
    int code = 0;
    if (m_queue.DispatchPending(&code)) {
        m_quitting = true;
        m_exitCode = code;
        for (QEventLoop* loop : m_loops) loop->exit(code);
        // Messages behind WM_QUIT wait for the next loop.
        if (m_queue.Size() > 0) ScheduleDrain();
    }
    WakeLoops();
}

int UiThread::MessageLoop() {
    // The cross-process test driver serves while the program's loop runs, when asked for.
    std::unique_ptr<DriverServer> driver;
    if (std::getenv("LUMAVO_UI_DRIVER")) driver = std::make_unique<DriverServer>();
    RunNested([] { return false; });
    return m_exitCode;
}

bool UiThread::RunNested(const std::function<bool()>& done) {
    if (m_quitting) return false;
    QEventLoop loop;
    m_loops.push_back(&loop);
    while (!m_quitting && !done()) {
        // A loop entered from a handler runs inside a dispatch pass: take the rest of the queue
        // here, as no post will wake it.
        if (m_queue.Size() > 0) ScheduleDrain();
        loop.exec();
    }
    m_loops.pop_back();
    return !m_quitting;
}

void UiThread::WakeLoops() {
    // Every loop checks its condition; the innermost runs again unless it is done.
    for (QEventLoop* loop : m_loops) loop->exit(0);
}

}  // namespace lumavo::ui
