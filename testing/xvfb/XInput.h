// Input as the X server delivers it: pointer moves, button presses and keys through the XTest
// extension (so they reach whichever window the server routes them to, grabs and window managers
// included), and a plain move of a window by a configure request. Qt-free.
#pragma once

#include <cstdint>
#include <string>

struct xcb_connection_t;

namespace lumavo::doubles {

class XInput {
public:
    // Connects to `display` (":N"); Connected() is false when that failed or XTest is missing.
    explicit XInput(const std::string& display);
    ~XInput();
    XInput(const XInput&) = delete;
    XInput& operator=(const XInput&) = delete;

    bool Connected() const { return m_connection != nullptr; }

    void MoveTo(int x, int y);
    void Press(int button = 1);
    void Release(int button = 1);
    // Moves there, presses and releases the button.
    void Click(int x, int y, int button = 1);
    // Press and release of the key that carries `keysym` (0xff1b Escape, 0xff0d Return, 'A'), with
    // Shift held when the keysym is on the key's shifted level; false when the keyboard map has no
    // such key.
    bool Key(uint32_t keysym);
    // Asks the server (and a window manager, if one runs) to put `window`'s corner at x,y of its
    // parent, as any X client may.
    void MoveWindow(uint32_t window, int x, int y);
    // Whether another client holds the pointer grabbed (a click would go to it wherever it lands), or
    // holds its events back (a window manager handling a click on a window it frames).
    bool PointerGrabbed();
    // Waits until the server has handled every request sent so far.
    void Sync();
    // The window that has the keyboard focus (1 for the pointer's root, 0 for none).
    uint32_t InputFocus();
    // The deepest window under the pointer (the root when none).
    uint32_t WindowUnderPointer();

    // The atom of `name` (made when missing); 0 when not connected.
    uint32_t Atom(const std::string& name);
    // The major opcode of the extension `name` ("XInputExtension"); 0 when the server lacks it.
    uint8_t ExtensionOpcode(const std::string& name);
    // Sends a client message of `type` carrying `first` and `second` to the clients that watch the
    // root window's properties or structure (a Qt application does); each gets it after every event
    // the input sent so far brought it.
    void SendToRoot(uint32_t type, uint32_t first, uint32_t second);

private:
    struct KeyPlace {
        uint8_t code = 0;  // 0: no key carries the keysym
        bool shifted = false;
    };
    KeyPlace Keycode(uint32_t keysym) const;

    xcb_connection_t* m_connection = nullptr;
    uint32_t m_root = 0;
};

inline constexpr uint32_t kKeyEscape = 0xff1b;
inline constexpr uint32_t kKeyReturn = 0xff0d;
inline constexpr uint32_t kKeyTab = 0xff09;
inline constexpr uint32_t kKeyBackSpace = 0xff08;
inline constexpr uint32_t kKeyEnd = 0xff57;
inline constexpr uint32_t kKeyShiftLeft = 0xffe1;

}  // namespace lumavo::doubles
