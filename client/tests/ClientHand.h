// A sandbox client as its user meets it: what its windows show is read through the client's driver
// socket (texts, boxes, places on the screen), and clicks and keys go through the X server of the
// client's own screen (XTest), so they take the path a person's input takes.
#pragma once

#include <cstdint>
#include <string>

#include "client/tests/SandboxClients.h"
#include "testing/xvfb/XInput.h"

namespace veltro::test {

class ClientHand {
public:
    // `run` is the client's runtime folder, `display` its screen (":N").
    ClientHand(std::string run, const std::string& display);

    bool Connected() const { return m_input.Connected(); }
    const DrivenClient& Client() const { return m_client; }

    // Finds the client's program: the one started in the runtime folder other than the one followed
    // so far (the program restarts itself after a logout); false when none appeared.
    bool Follow();

    // Waits until the window shows, then clicks the control's centre.
    bool Click(const std::string& window, const std::string& control);
    // Clicks the field (or `cover`, a button laid over it while it is empty, when that shows),
    // empties it by End and BackSpace, types `text` key by key and waits until the field holds it.
    bool TypeInto(const std::string& window, const std::string& field, const std::string& text,
                  const std::string& cover = "");
    // Waits until the window is hidden or gone.
    bool UntilClosed(const std::string& window) const;
    // Chooses item `index` of the main window's ≡ menu.
    bool ChooseMenuItem(int index);
    // The text of the next message box the program shows, empty when none came within 20 s (the
    // program's driver answers it, with Cancel where it asks).
    std::string NextBox();

private:
    std::string m_run;
    DrivenClient m_client{0, ""};
    lumavo::doubles::XInput m_input;
    size_t m_boxes = 0;  // boxes of this program read so far
};

}  // namespace veltro::test
