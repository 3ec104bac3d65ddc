#include <gtest/gtest.h>

#include <csignal>

#include "dovlog/LogLevel.h"
#include "dovlog/LogServerSender.h"
#include "dovlog/tests/ManagerSupport.h"
#include "testing/logserver/LogServerDouble.h"

namespace dovlog {
namespace {

using lumavo::doubles::LogServerDouble;
using namespace std::chrono_literals;

// Drops the connection numbers, so that a comparison covers only the text and order of the lines.
std::vector<std::string> Texts(const std::vector<LogServerDouble::Line>& lines) {
    std::vector<std::string> texts;
    for (const auto& line : lines) texts.push_back(line.text);
    return texts;
}

TEST(DovLogServer, ClientReconnectsAfterTheServerClosedWithoutSigpipe) {
    // A send on a closed connection would end the process with SIGPIPE unless it is suppressed.
    struct sigaction current {};
    // The default action must be in force here: if the signal were already ignored in this
    // process, the test would pass even with a sender that does not suppress it.
    ASSERT_EQ(sigaction(SIGPIPE, nullptr, &current), 0);
    ASSERT_EQ(current.sa_handler, SIG_DFL);

    LogServerDouble server;
    ASSERT_TRUE(server.Listening());
    LogServerSender sender(100, 10ms, nullptr);
    sender.Start("127.0.0.1", server.Port());
    sender.Push("[ER]first");
    sender.Push("[FR]second");
    ASSERT_TRUE(server.WaitForLines(2));
    EXPECT_EQ(Texts(server.Lines()), (std::vector<std::string>{"[ER]first", "[FR]second"}));
    // Connections are numbered from 1, so the second line arriving on 1 shows that the sender did
    // not reconnect between the two.
    EXPECT_EQ(server.Lines()[1].connection, 1u);

    server.CloseConnections();
    // A line sent before the client learns of the close may be lost; later ones use a new
    // connection.
    for (int i = 0; i < 50 && server.Connections() < 2; ++i) {
        // Each round offers another line, because the close may only show on a later send. 50
        // rounds of up to 200 ms bound the loop at about 10 s.
        sender.Push("[ER]after close " + std::to_string(i));
        server.WaitForConnections(2, 200ms);
    }
    ASSERT_EQ(server.Connections(), 2u);
    sender.Push("[ER]last");
    ASSERT_TRUE(server.WaitForLine("[ER]last"));
    EXPECT_EQ(server.Lines().back().connection, 2u);
}

TEST(DovLogServer, LinesWaitForAServerThatComesUpLater) {
    uint16_t port;
    {
        LogServerDouble probe;  // a free port, closed again: connects are refused
        ASSERT_TRUE(probe.Listening());
        // The number outlives the probe, whose scope ends before the sender starts, so the first
        // connects find nobody listening.
        port = probe.Port();
    }
    LogServerSender sender(100, 10ms, nullptr);
    sender.Start("127.0.0.1", port);
    for (const char* line : {"[ER]one", "[ER]two", "[ER]three"}) sender.Push(line);

    LogServerDouble server(port);
    ASSERT_TRUE(server.Listening());
    ASSERT_TRUE(server.WaitForLines(3));
    EXPECT_EQ(Texts(server.Lines()), (std::vector<std::string>{"[ER]one", "[ER]two", "[ER]three"}));
}

TEST(DovLogServer, StopEndsTheSenderWhileItWaitsToRetry) {
    uint16_t port;
    {
        LogServerDouble probe;
        port = probe.Port();
    }
    // With an hour between retries, a Stop that slept out the delay would hang the test. Getting
    // to the end is therefore the whole check.
    LogServerSender sender(100, std::chrono::hours(1), nullptr);
    sender.Start("127.0.0.1", port);
    sender.Push("[ER]never sent");
    sender.Push("[ER]never sent either");
    sender.Stop();  // returns at once, not after the hour
    SUCCEED();
}

class DovLogManagerServer : public test::ManagerTest {};

TEST_F(DovLogManagerServer, FatalErrorAndPlainTraceLinesReachTheServer) {
    LogServerDouble server;
    ASSERT_TRUE(server.Listening());
    std::filesystem::create_directories(m_dir / "logs");
    SetKey("LogPath", m_dir / "logs");
    SetKey("NMLogServer", "127.0.0.1:" + std::to_string(server.Port()));
    auto log = Manager();
    log->Initialize("agent");
    log->Open(nullptr);

    Write(*log, kLevelError, "error %d", 1);
    Write(*log, kLevelWarn, "warning");
    Write(*log, kLevelTrace, "trace");
    Write(*log, kLevelInfo, "info");
    Write(*log, kLevelDebug, "debug");
    log->Trace("plain");
    Write(*log, kLevelFatal, "fatal");
    // Seven lines are written and three are expected. The fatal one comes last, so a forwarded
    // warning or info line would take a place before it and break the comparison below.
    ASSERT_TRUE(server.WaitForLines(3));
    std::string stamp = test::kStamp;
    EXPECT_EQ(Texts(server.Lines()), (std::vector<std::string>{
                                         "[ER]" + stamp + "error 1",
                                         stamp + "plain",
                                         "[FR]" + stamp + "fatal",
                                     }));
    // The file, unlike the server, gets every line: six with a level and the plain one.
    EXPECT_EQ(test::ReadLines(m_dir / "logs/agent.log").size(), 7u);
    log.reset();  // stops and joins the sender
}

}  // namespace
}  // namespace dovlog
