/*
 * Lets another process of the same user drive this program's windows through text commands on a
 * local socket. The server thread takes one client at a time, checks its user, reads one packet
 * and queues the command to the GUI thread, then waits for the answer through a promise and sends
 * it back. RunDriverCommand parses the words and calls the driver; Send is the matching client.
 * The stop flag is checked in each wait loop, so the destructor can join the thread even while a
 * command is pending.
 */
#include "platform/ui/DriverServer.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QMetaObject>
#include <chrono>
#include <cstring>
#include <future>
#include <sstream>

#include "platform/ipc/ClassSocket.h"
#include "platform/ui/CControlUI.h"
#include "platform/ui/UiDriver.h"

namespace lumavo::ui {
namespace {

bool FillDriverAddress(const std::string& path, sockaddr_un& address) {
    // The copy below includes the terminating zero, so the path must be shorter than sun_path: at
    // most 107 bytes in Linux's 108. The constructor checks the temporary name, four bytes longer
    // than m_path, so m_path fits as well.
    if (path.empty() || path.size() >= sizeof(address.sun_path)) return false;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return true;
}

bool PeerIsThisUser(int client) {
    ucred peer{};
    socklen_t length = sizeof(peer);
    // The kernel records these credentials when the client connects, so the client cannot choose
    // them in its packet.
    return ::getsockopt(client, SOL_SOCKET, SO_PEERCRED, &peer, &length) == 0 &&
           length == sizeof(peer) && peer.uid == ::getuid();
}

}  // namespace

std::string DriverServer::SocketPath(long pid) {
    const auto folder = ipc::RuntimeFolder();
    const auto path = folder ? ipc::ClassSocketPath(*folder, "uidriver-" + std::to_string(pid))
                             : std::nullopt;
    return path ? *path : std::string();
}

DriverServer::DriverServer() : m_driver(std::make_shared<UiDriver>()), m_path(SocketPath(::getpid())) {
    // Bound under a temporary name and renamed once listening, so that a client that sees the
    // socket can connect.
    const std::string temporary = m_path + ".new";
    sockaddr_un address{};
    if (!FillDriverAddress(temporary, address)) return;
    ::unlink(temporary.c_str());
    m_listener = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    if (m_listener < 0) return;
    // The order matters: the rename comes last and replaces a socket file already at m_path. If
    // any step fails, m_listener goes back to -1, which makes Listening false and leaves the
    // destructor nothing to close or unlink.
    if (::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        ::listen(m_listener, 4) != 0 || ::rename(temporary.c_str(), m_path.c_str()) != 0) {
        ::close(m_listener);
        ::unlink(temporary.c_str());
        m_listener = -1;
        return;
    }
    m_thread = std::thread([this] { Run(); });
}

DriverServer::~DriverServer() {
    m_stop = true;
    // Joined before the listener is closed, because Run still polls and accepts on it.
    if (m_thread.joinable()) m_thread.join();
    if (m_listener >= 0) {
        ::close(m_listener);
        ::unlink(m_path.c_str());
    }
}

void DriverServer::Run() {
    while (!m_stop) {
        pollfd p{m_listener, POLLIN, 0};
        // The 50 ms limit is there so that m_stop is noticed when no client comes.
        if (::poll(&p, 1, 50) <= 0) continue;
        const int client = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) continue;
        char packet[kDriverPacketMax];
        pollfd c{client, POLLIN, 0};
        ssize_t size = -1;
        // A client that connects but sends nothing holds up the others for at most one second.
        if (PeerIsThisUser(client) && ::poll(&c, 1, 1000) > 0) {
            // MSG_TRUNC makes recv return the packet's real length: a packet of 1,500 bytes gives
            // 1,500, fails the size check below and is dropped without an answer, instead of
            // running as a command cut at 1,024.
            size = ::recv(client, packet, sizeof(packet), MSG_TRUNC);
        }
        if (size > 0 && static_cast<size_t>(size) <= sizeof(packet)) {
            // The command runs on the GUI thread; waiting ends early when the server stops.
            auto answer = std::make_shared<std::promise<std::string>>();
            auto result = answer->get_future();
            const std::string command(packet, static_cast<size_t>(size));
            // The server may be gone when the call runs: it holds the driver only weakly.
            std::weak_ptr<UiDriver> driver = m_driver;
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [driver, answer, command] {
                    const auto live = driver.lock();
                    answer->set_value(live ? RunDriverCommand(*live, command) : "error");
                },
                Qt::QueuedConnection);
            bool ready = false;
            // Without the m_stop check, a destructor running on the GUI thread would wait for this
            // thread while this thread waits for the GUI thread.
            while (!(ready = result.wait_for(std::chrono::milliseconds(50)) == std::future_status::ready) &&
                   !m_stop) {
            }
            if (ready) {  // also when the command ended the program's loop
                std::string reply = result.get();
                // A longer answer is cut to its first 1,024 bytes, the size of the client's
                // buffer.
                reply.resize(std::min(reply.size(), kDriverPacketMax));
                ::send(client, reply.data(), reply.size(), MSG_NOSIGNAL);
            }
        }
        ::close(client);
    }
}

// Reads the command word by word, as far as its verb needs: first the verbs without a window
// class, then those with a class only, then those with a class and a second word. A missing word
// ends in "error" at the step that wants it.
std::string RunDriverCommand(UiDriver& driver, const std::string& command) {
    std::istringstream in(command);
    std::string verb, windowClass, control;
    in >> verb;
    if (verb == "answer") {
        int button = 0;
        if (!(in >> button)) return "error";
        driver.QueueBoxAnswer(button);
        return "ok";
    }
    if (verb == "advance") {
        uint64_t ms = 0;
        if (!(in >> ms)) return "error";
        driver.Advance(ms);
        return "ok";
    }
    if (verb == "box") {
        size_t index = 0;
        // The index counts from 0: with two boxes shown, 0 and 1 are answered and 2 is an error.
        if (!(in >> index) || index >= driver.BoxesShown().size()) return "error";
        const BoxRequest& box = driver.BoxesShown()[index];
        return "ok " + box.caption + "\t" + box.text;
    }
    if (!(in >> windowClass)) return "error";
    if (verb == "shown") {
        const auto shown = driver.Shown(windowClass);
        return shown ? (*shown ? "ok 1" : "ok 0") : "error";
    }
    if (!(in >> control)) return "error";
    if (verb == "read") {
        const auto state = driver.Read(windowClass, control);
        if (!state) return "error";
        // The text comes last because it may hold tabs itself; a reader splits at the first four
        // tabs only.
        return "ok " + state->className + "\t" + std::to_string(state->visible) + "\t" +
               std::to_string(state->enabled) + "\t" + std::to_string(state->selected) + "\t" + state->text;
    }
    if (verb == "place") {
        const auto place = driver.Place(windowClass, control);
        if (!place) return "error";
        return "ok " + std::to_string(place->x) + " " + std::to_string(place->y) + " " +
               std::to_string(place->width) + " " + std::to_string(place->height);
    }
    if (verb == "click") return driver.Click(windowClass, control) ? "ok" : "error";
    // Here the second word is the PNG file, not a control, so its path cannot contain spaces.
    if (verb == "grab") return driver.GrabToPng(windowClass, control) ? "ok" : "error";
    std::string rest;
    // Takes the rest of the line with its inner spaces: "edit Main title Hello there" gives "Hello
    // there". With nothing left, rest stays empty and edit passes an empty text.
    std::getline(in >> std::ws, rest);
    if (verb == "edit") return driver.SetEdit(windowClass, control, rest) ? "ok" : "error";
    if (verb == "wheel" && (rest == "up" || rest == "down")) {
        return driver.Wheel(windowClass, control, rest == "up") ? "ok" : "error";
    }
    return "error";
}

std::string DriverServer::Send(long pid, const std::string& command) {
    sockaddr_un address{};
    // An empty result stands for every failure, from an oversized command to no answer within ten
    // seconds.
    if (command.size() > kDriverPacketMax || !FillDriverAddress(SocketPath(pid), address)) return {};
    const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    if (fd < 0) return {};
    std::string reply;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
        ::send(fd, command.data(), command.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(command.size())) {
        char packet[kDriverPacketMax];
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 10000) > 0) {
            const ssize_t size = ::recv(fd, packet, sizeof(packet), 0);
            if (size > 0) reply.assign(packet, static_cast<size_t>(size));
        }
    }
    ::close(fd);
    return reply;
}

}  // namespace lumavo::ui
