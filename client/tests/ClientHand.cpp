/*
 * Works a running client from outside: questions go to its driver as text commands, while clicks
 * and keys go in as real input on its display. Follow has to find a program before the other calls
 * have one to ask. Each action first waits for the state it needs and returns false when that does
 * not come, so calls can be chained. The count of boxes read belongs to the followed program and
 * starts again with the next one.
 */
#include "client/tests/ClientHand.h"

#include <sstream>

#include "platform/ui/UiDriver.h"

namespace veltro::test {

namespace {

using Place = lumavo::ui::ControlPlace;

// The control's place on the screen, as the driver answers "place" (nothing when it cannot).
std::optional<Place> PlaceOf(const DrivenClient& client, const std::string& window, const std::string& control) {
    std::istringstream in(client.Ask("place " + window + " " + control));
    std::string ok;
    Place place;
    if (!(in >> ok >> place.x >> place.y >> place.width >> place.height) || ok != "ok") return std::nullopt;
    return place;
}

}  // namespace

ClientHand::ClientHand(std::string run, const std::string& display) : m_run(std::move(run)), m_input(display) {}

bool ClientHand::Follow() {
    // The present pid is passed to be left out. When nothing else is found, the old client and its
    // box count stay as they were.
    const long pid = DriverPidIn(m_run, m_client.Pid());
    if (pid == 0) return false;
    m_client = DrivenClient(pid, m_run);
    m_boxes = 0;
    return true;
}

bool ClientHand::Click(const std::string& window, const std::string& control) {
    if (!m_client.UntilWindow(window, true)) return false;
    // A window placed or laid out anew reports its final place twice in a row.
    std::optional<Place> place, before;
    const bool settled = m_client.Until([&] {
        // The first round has no earlier place to compare with, so at least two answers are
        // needed. A width of 0 does not count as settled.
        before = place;
        place = PlaceOf(m_client, window, control);
        return place && place == before && place->width > 0;
    });
    if (!settled) return false;
    m_input.Click(place->x + place->width / 2, place->y + place->height / 2);
    m_input.Sync();
    return true;
}

bool ClientHand::TypeInto(const std::string& window, const std::string& field, const std::string& text,
                          const std::string& cover) {
    // The answer to Shows is a visibility flag, a tab and the text, so "1\t" at the start means
    // the cover is visible.
    const bool covered = !cover.empty() && m_client.Shows(window, cover).rfind("1\t", 0) == 0;
    if (!Click(window, covered ? cover : field)) return false;
    const std::string shown = m_client.Shows(window, field);
    if (shown.size() < 2) return false;
    if (!m_input.Key(lumavo::doubles::kKeyEnd)) return false;
    // One BackSpace a byte: enough for any text, a few too many for other than ASCII.
    for (size_t left = shown.size() - 2; left > 0; --left) {
        if (!m_input.Key(lumavo::doubles::kKeyBackSpace)) return false;
    }
    for (const char c : text) {
        if (!m_input.Key(static_cast<unsigned char>(c))) return false;
    }
    m_input.Sync();
    return m_client.UntilShows(window, field, text);
}

bool ClientHand::UntilClosed(const std::string& window) const {
    // Any answer but "ok 1" counts as closed, so a window that no longer exists ends the wait too.
    return m_client.Until([&] { return m_client.Ask("shown " + window) != "ok 1"; });
}

bool ClientHand::ChooseMenuItem(int index) {
    // An earlier menu must be gone first, so that the item clicked belongs to the menu opened
    // here.
    return UntilClosed("UIMenuWnd") && Click("UIMainFrame", "menubtn") &&
           Click("UIMenuWnd", "menuitem" + std::to_string(index));
}

std::string ClientHand::NextBox() {
    const std::string command = "box " + std::to_string(m_boxes);
    std::string answer;
    if (!m_client.Until([&] { return (answer = m_client.Ask(command)).rfind("ok ", 0) == 0; })) return {};
    // Raised only after a box was read; after a timeout the next call asks for the same box again.
    ++m_boxes;
    return answer.substr(answer.find('\t') + 1);
}

}  // namespace veltro::test
