// A window of the kit: a frameless top-level QWidget (or a child widget) driven by Win32-numbered
// messages. Derived windows override the virtuals below, in this order (the kit's slot order).
//
// Messages: SendMessage handles at once on the GUI thread; PostMessage (any thread, through the
// window's port) joins the GUI thread's FIFO. From WM_DESTROY on the port is dead: posts return
// false, messages still queued go to OnDiscardMessage once each, nothing more is delivered.
// Close by the window manager runs SC_CLOSE -> WM_CLOSE -> WM_DESTROY -> OnFinalMessage through the
// default handling. OnFinalMessage (which may delete the object) runs only after every handler of
// the window on the stack has returned. Threads: everything but PostMessage on the GUI thread.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/UiTypes.h"

class QWidget;

namespace lumavo::winmsg {
class IWindow;
class WindowPort;
}

namespace lumavo::ui {

class ClassPublisher;
class FrameWidget;
class WindowSink;

class CWindowWnd {
public:
    CWindowWnd();
    virtual ~CWindowWnd();
    CWindowWnd(const CWindowWnd&) = delete;
    CWindowWnd& operator=(const CWindowWnd&) = delete;

    HWND GetHWND() const { return m_hWnd; }
    operator HWND() const { return m_hWnd; }

    // Creates the window and handles WM_CREATE; null when a window exists already.
    HWND Create(HWND hwndParent, const char* pstrName, uint32_t dwStyle, uint32_t dwExStyle,
                int x = 0, int y = 0, int cx = 0, int cy = 0);
    // Shows (restored, when minimised) or hides the window; a shown one with bTakeFocus comes to
    // the front with the focus.
    void ShowWindow(bool bShow = true, bool bTakeFocus = true);
    // Shows the window and runs a nested loop until the window is destroyed (also from outside)
    // or WM_QUIT arrives; returns the code given to Close. Meanwhile the owner takes no input from
    // the user, the window itself does; a window already shown is not mapped again. At the end the
    // owner takes input again and comes to the front with the focus.
    UINT ShowModal();
    void Close(UINT nRet = IDOK);
    void CenterWindow();
    void ResizeClient(int cx = -1, int cy = -1);
    // Ends the window now: first the windows it owns (and its child windows), then WM_DESTROY,
    // then OnFinalMessage once no handler is on the stack.
    void DestroyWindow();

    LRESULT SendMessage(UINT uMsg, WPARAM wParam = 0, LPARAM lParam = 0);
    bool PostMessage(UINT uMsg, WPARAM wParam = 0, LPARAM lParam = 0);
    bool IsAlive() const;
    // The window as libraries see it (platform/winmsg's IWindow), with one reference for the
    // caller: Post from any thread joins this window's queue, IsAlive is false from WM_DESTROY on,
    // a message still queued then goes to its discard callback. Null before Create.
    winmsg::IWindow* GetWindowQueue() const;

    // Makes the window's class reachable from the user's other processes for the listed message
    // numbers (WM_USER and above) and the show-and-raise request, until WM_DESTROY. False when
    // another process serves the class.
    bool PublishClass(std::vector<UINT> accepted);

    // A rounded-rectangle region (mask) of the given size and corner; cornerCx 0 clears it.
    void SetRoundRegion(int cx, int cy, int cornerCx, int cornerCy);

    // The kit's side.
    QWidget* Widget() const;
    bool IsTopLevel() const { return m_topLevel; }
    // The owner (or, for a child window, the parent) given to Create.
    HWND Owner() const { return m_owner; }
    std::string ClassName() const { return GetWindowClassName(); }

protected:
    virtual const char* GetWindowClassName() const = 0;
    virtual const char* GetSuperClassName() const { return nullptr; }
    virtual UINT GetClassStyle() const { return 0; }
    virtual LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam);
    virtual void OnFinalMessage(HWND hWnd);

    // A queued message that its window will not get (posted before WM_DESTROY, still queued):
    // release what it carries.
    virtual void OnDiscardMessage(UINT uMsg, WPARAM wParam, LPARAM lParam);
    // The default handling of every message the window does not answer itself.
    LRESULT DefWindowProc(UINT uMsg, WPARAM wParam, LPARAM lParam);

private:
    friend class FrameWidget;
    friend class WindowSink;
    void Deliver(UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT* result);
    void FinishIfDone();
    void DestroyOwned();

    HWND m_hWnd = nullptr;
    HWND m_owner = nullptr;
    bool m_topLevel = true;
    FrameWidget* m_widget = nullptr;
    std::unique_ptr<WindowSink> m_sink;
    std::shared_ptr<winmsg::WindowPort> m_port;
    std::unique_ptr<ClassPublisher> m_publisher;
    int m_handlerDepth = 0;
    bool m_destroyed = false;
    bool m_finalPending = false;
    UINT m_modalResult = IDOK;
    UINT* m_modalSlot = nullptr;  // the running ShowModal's result
};

// Win32-style calls on handles; a stale or null handle does nothing and answers 0/false.
// PostMessage may be called from any thread, the others on the GUI thread.
LRESULT SendMessage(HWND hWnd, UINT uMsg, WPARAM wParam = 0, LPARAM lParam = 0);
bool PostMessage(HWND hWnd, UINT uMsg, WPARAM wParam = 0, LPARAM lParam = 0);
bool IsWindow(HWND hWnd);
// False for a stale handle and while a modal window of this one runs (ShowModal, a box, a file dialog).
bool IsWindowEnabled(HWND hWnd);
void PostQuitMessage(int exitCode);
// The first top-level window of this process with that class name, or null.
HWND FindWindowInProcess(const char* className);

}  // namespace lumavo::ui
