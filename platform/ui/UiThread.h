// The GUI thread's side of the kit: its message queue (woken through Qt's event loop), the loops
// that run on it (MessageLoop and nested modal loops) and the quit state. WM_QUIT ends every running
// loop, innermost first, and a MessageLoop started after it returns at once.
//
// GUI thread only, except Queue().Post* through window ports and PostQuit, which any thread may call.
#pragma once

#include <functional>
#include <vector>

#include "platform/winmsg/MessageQueue.h"

class QEventLoop;
class QObject;

namespace lumavo::ui {

class UiThread {
public:
    // The kit's instance (created with the first use on the GUI thread, after QApplication).
    static UiThread& Instance();

    winmsg::MessageQueue& Queue() { return m_queue; }

    // Runs until WM_QUIT; returns its exit code.
    int MessageLoop();
    // Runs a nested loop until `done` is true (checked after every dispatch) or WM_QUIT came.
    // Returns false when WM_QUIT ended it.
    bool RunNested(const std::function<bool()>& done);
    // Wakes running nested loops so that they check their condition.
    void WakeLoops();

    void PostQuit(int exitCode) { m_queue.PostQuit(exitCode); }
    bool Quitting() const { return m_quitting; }
    // Tests: forget a WM_QUIT that was handled so that later loops run again.
    void ResetQuit() { m_quitting = false; }

private:
    UiThread();
    void Drain();
    void ScheduleDrain();  // any thread

    winmsg::MessageQueue m_queue;
    QObject* m_waker = nullptr;
    std::vector<QEventLoop*> m_loops;
    bool m_quitting = false;
    int m_exitCode = 0;
};

}  // namespace lumavo::ui
