// The libre stack against the SIP peer double: each call road with its wire messages and end
// reason, registration, SDP and the local port event.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "platform/sipstack/SipStack.h"
#include "platform/sipstack/re/ReStack.h"
#include "platform/sipstack/tests/KeptMediaSettings.h"
#include "testing/sippeer/SipPeerDouble.h"

namespace sipstack::re {
namespace {

using lumavo::doubles::SipMessage;
using lumavo::doubles::SipPeerDouble;

// One callback from the stack. The data is held as an owned string, so an entry can be read after
// the callback has returned.
struct StackEvent {
    int handle, event, reason;
    std::string data;
};

// The meeting point of the stack's callback, which adds events, and the test body, which waits for
// them. Entries are never consumed by a wait; they stay until Clear, so a row that waits without a
// handle has to clear the log first.
class EventLog {
public:
    static EventLog& Instance() {
        // Allocated once and never deleted, so a callback that comes during process exit still
        // finds a live mutex and list.
        static EventLog* log = new EventLog();
        return *log;
    }
    void Clear() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_events.clear();
    }
    // Takes the event by value and moves it in. Waiters wake on each addition and check the whole
    // list again.
    void Add(StackEvent event) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_events.push_back(std::move(event));
        m_cv.notify_all();
    }
    // Waits for an event with this id (and handle, when not 0); its copy or event 0 on time-out.
    StackEvent WaitFor(int id, int handle = 0) {
        // The predicate is checked before sleeping, so an event that arrived before the wait is
        // found at once. The scan goes from the oldest entry, so the first match wins.
        std::unique_lock<std::mutex> lock(m_mutex);
        // On time-out the handle stays 0. The calls under test have handles of at least 1, so
        // comparing the handle also proves that the event came.
        StackEvent found{0, 0, 0, ""};
        m_cv.wait_for(lock, std::chrono::seconds(10), [&] {
            // The comma expression below copies the match into found and then yields true, all
            // under the lock, so the copy cannot race with Add or Clear.
            for (const StackEvent& e : m_events)
                if (e.event == id && (handle == 0 || e.handle == handle)) return found = e, true;
            return false;
        });
        return found;
    }
    size_t Count(int id) {
        std::lock_guard<std::mutex> lock(m_mutex);
        size_t n = 0;
        // The comparison adds 1 for a match and 0 otherwise.
        for (const StackEvent& e : m_events) n += e.event == id;
        return n;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::vector<StackEvent> m_events;
};

// Registered by the fixture as the stack's event callback. A null data pointer becomes an empty
// string, because building a std::string from null is undefined.
void RecordStackEvent(int handle, int event, int reason, const char* data) {
    EventLog::Instance().Add({handle, event, reason, data ? data : ""});
}

// A UDP port held by the test, so that the stack has to take another.
class TakenPort {
public:
    // sin_port stays 0 from the zero initialisation, so the system picks a free port at bind;
    // getsockname then reads back which one it was.
    TakenPort() {
        m_fd = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // getsockname reads this as the buffer size and overwrites it with the size used, so it
        // must be set before the call.
        socklen_t length = sizeof(address);
        bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof(address));
        getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
    }
    // Closing the socket frees the port, so the object has to live as long as a test relies on the
    // port being taken.
    ~TakenPort() { close(m_fd); }
    int Port() const { return m_port; }

private:
    int m_fd = -1;
    int m_port = 0;
};

// Gives each test a freshly started stack on loopback whose preferred port is already in use.
// Tests drive it through the C functions, watch the callback events in EventLog and check the wire
// messages at a SipPeerDouble.
class ReStackTest : public testing::Test {
protected:
    ReStackTest() {
        EventLog::Instance().Clear();
        // Shortens the wait for an answer to one second, so that an unanswered call ends with 408
        // well inside the ten seconds of EventLog::WaitFor.
        ReStack::Instance().SetCallTimeout(std::chrono::milliseconds(1000));
        set_audio_codec(0);
        set_vedio_codec(kVideoCodecH264);
        set_support_video(1);
        // Set before init and start, so that the port event raised by the start is recorded.
        set_send_message_cb(RecordStackEvent);
        EXPECT_EQ(init_zrphone(), 0);
        set_usr_name("100");
        set_local_addr("127.0.0.1", m_taken.Port());
        EXPECT_EQ(start_zrphone(), 0);
        // The port event carries the bound port in its reason field. Incoming-call tests send
        // their INVITE to this port, not to the one asked for.
        StackEvent port = EventLog::Instance().WaitFor(EVT_LOCAL_PORT);
        m_port = port.reason;
    }
    // Runs before the members are destroyed, so the stack is down before the peer and the held
    // port go away. A test that uninitialises the stack itself must initialise it again, or this
    // expectation fails.
    ~ReStackTest() override { EXPECT_EQ(uninit_zrphone(), 0); }

    // Plain substring search over the whole message, so one check can match the headers or the SDP
    // body.
    static bool Has(const SipMessage& m, const std::string& text) {
        return m.text.find(text) != std::string::npos;
    }

    KeptMediaSettings m_kept;  // ends last, after uninit
    // Built before the constructor body runs, so its port is already taken when the stack starts.
    TakenPort m_taken;
    int m_port = 0;
    SipPeerDouble m_peer;
};

TEST_F(ReStackTest, ATakenPortGivesASystemPortReportedBy1029) {
    EXPECT_GT(m_port, 0);
    EXPECT_NE(m_port, m_taken.Port());
    char ip[kSipStackRelayAddrSize];
    int port = 0;
    ASSERT_EQ(zrVYN_get_sip_relay_addr("1.2.3.4", 3478, ip, &port), 0);
    EXPECT_STREQ(ip, "127.0.0.1");
    EXPECT_EQ(port, m_port);
    EXPECT_EQ(start_zrphone(), 0);  // a second start does no harm
    EXPECT_EQ(init_zrphone(), 0);
}

// Walks one stack through uninitialised, initialised with a bad address, and started. Calls give
// -106 in the first two states, and registering without an initialised stack gives -1.
TEST_F(ReStackTest, AFailedStartBindsNothingAndAStoppedStackRefusesCalls) {
    ASSERT_EQ(uninit_zrphone(), 0);
    EXPECT_EQ(make_call(m_peer.Contact().c_str(), 0), -106);
    EXPECT_EQ(register_phone("100", "100", "pw", 0, "127.0.0.1", m_peer.Port(), 60), -1);
    ASSERT_EQ(init_zrphone(), 0);
    set_local_addr("not-an-address", 5070);
    EXPECT_EQ(start_zrphone(), -1);
    char ip[kSipStackRelayAddrSize];
    int port = 0;
    EXPECT_EQ(zrVYN_get_sip_relay_addr("s", 1, ip, &port), -1);
    EXPECT_EQ(make_call(m_peer.Contact().c_str(), 0), -106);
    set_local_addr("127.0.0.1", m_taken.Port());
    // After a failed start a corrected address is enough; no second init is needed. This also
    // leaves the stack initialised for the fixture's destructor.
    EXPECT_EQ(start_zrphone(), 0);
    EXPECT_EQ(zrVYN_get_sip_relay_addr("s", 1, ip, &port), 0);
}

// One outgoing call: what the peer answers, who ends the call, and what both sides must then see.
struct OutgoingCase {
    const char* name;
    // The statuses the peer sends to the INVITE, in order; {100, 180, 486} rings and then refuses
    // as busy.
    std::vector<int> script;
    const char* end;        // "local", "remote" or "" (the far side ends it)
    int reason;
    const char* wire;       // the request the peer sees at the end, "" for none
    bool connects;
};

// Example of the row "ringing, local hang-up": the peer sends 100 and 180, the ringback event
// comes, hangup_call sends CANCEL since no final answer arrived, the end event has reason 0, and a
// second hangup_call gives -1.
TEST_F(ReStackTest, OutgoingCallRoads) {
    // In the last row neither side hangs up: the peer stops at 100, and the fixture's one-second
    // limit makes the stack send CANCEL and report 408.
    const std::vector<OutgoingCase> cases = {
        {"answered, local hang-up", {100, 180, 200}, "local", 0, "BYE", true},
        {"answered, remote hang-up", {100, 180, 200}, "remote", 0, "", true},
        {"busy", {100, 180, 486}, "", 486, "ACK", false},
        {"ringing, local hang-up", {100, 180}, "local", 0, "CANCEL", false},
        {"nobody answers", {100}, "", 408, "CANCEL", false},
    };
    for (const OutgoingCase& row : cases) {
        SCOPED_TRACE(row.name);
        // A new peer for each row, so a request recorded in an earlier row cannot satisfy this
        // row's waits.
        SipPeerDouble peer;
        peer.SetInviteScript(row.script);
        EventLog::Instance().Clear();
        int handle = make_call(peer.Contact().c_str(), 0);
        ASSERT_GE(handle, 1);
        SipMessage invite = peer.WaitForRequest("INVITE");
        EXPECT_TRUE(Has(invite, "m=audio")) << invite.text;
        EXPECT_TRUE(Has(invite, "PCMU/8000"));
        EXPECT_FALSE(Has(invite, "m=video"));  // media mode 0: audio only
        // Ringback is expected only where the script has a 180; the row with only 100 would
        // otherwise wait the full ten seconds and fail.
        if (std::find(row.script.begin(), row.script.end(), 180) != row.script.end()) {
            EXPECT_EQ(EventLog::Instance().WaitFor(EVT_RINGBACK, handle).handle, handle);
        }
        if (row.connects) {
            EXPECT_EQ(EventLog::Instance().WaitFor(EVT_CALL_CONNECTED, handle).handle, handle);
            // The ACK shows that the peer has a confirmed dialog before either side ends it with
            // BYE.
            EXPECT_FALSE(peer.WaitForRequest("ACK").text.empty());
        }
        // Converted to std::string because comparing two char pointers would compare addresses,
        // not text.
        if (std::string(row.end) == "local") {
            EXPECT_EQ(hangup_call(handle), 0);
        }
        if (std::string(row.end) == "remote") peer.Bye();
        StackEvent end = EventLog::Instance().WaitFor(EVT_CALL_DISCONNECTED, handle);
        EXPECT_EQ(end.handle, handle);
        EXPECT_EQ(end.reason, row.reason);
        // Empty for the remote hang-up, where the peer sends the BYE itself. The busy row expects
        // ACK, since SIP also acknowledges a refusing final response.
        if (*row.wire) {
            EXPECT_FALSE(peer.WaitForRequest(row.wire).text.empty());
        }
        // The log was cleared at the start of the row, so this proves that the call ended exactly
        // once.
        EXPECT_EQ(EventLog::Instance().Count(EVT_CALL_DISCONNECTED), 1u);
        // Once the end event is out the handle no longer names a call.
        EXPECT_EQ(hangup_call(handle), -1);
    }
}

TEST_F(ReStackTest, IncomingCallRoads) {
    // Offers payload 8 (PCMA) before 0 (PCMU), the reverse of our own offer's order, so the answer
    // shows whose order is kept.
    const std::string offer =
        "v=0\r\no=peer 1 1 IN IP4 127.0.0.1\r\ns=-\r\nc=IN IP4 127.0.0.1\r\nt=0 0\r\n"
        "m=audio 7000 RTP/AVP 8 0\r\n";
    struct Row {
        const char* name;
        const char* end;  // "answer+bye", "local", "cancel"
        int reason;
        int peerStatus;   // the final status the peer receives
    };
    // The reason we report and the status the peer gets can differ: a local refusal is reason 0
    // here but 603 on the wire, while a cancelled call is 487 on both sides.
    const std::vector<Row> rows = {
        {"answered, remote hang-up", "answer+bye", 0, 200},
        {"refused locally", "local", 0, 603},
        {"cancelled", "cancel", 487, 487},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SipPeerDouble peer;
        EventLog::Instance().Clear();
        peer.Invite("100", static_cast<uint16_t>(m_port), offer);
        // Both events must carry the same handle. The log keeps entries, so these two waits do not
        // check which event came first.
        StackEvent relay = EventLog::Instance().WaitFor(EVT_INCOMING_RELAY);
        StackEvent incoming = EventLog::Instance().WaitFor(EVT_CALL_INCOMING);
        ASSERT_GE(incoming.handle, 1);
        EXPECT_EQ(relay.handle, incoming.handle);
        EXPECT_EQ(incoming.data, "<sip:" + peer.Contact() + ">");
        EXPECT_FALSE(peer.WaitForResponse("INVITE", 180).text.empty());
        std::string end = row.end;
        if (end == "answer+bye") {
            EXPECT_EQ(answer_call(incoming.handle), 0);
            SipMessage ok = peer.WaitForResponse("INVITE", 200);
            // The answer keeps the offer's order, 8 before 0.
            EXPECT_TRUE(Has(ok, "RTP/AVP 8 0")) << ok.text;
            EXPECT_EQ(EventLog::Instance().WaitFor(EVT_CALL_CONNECTED, incoming.handle).handle,
                      incoming.handle);
            peer.Bye();
            EXPECT_FALSE(peer.WaitForResponse("BYE", 200).text.empty());
        } else if (end == "local") {
            EXPECT_EQ(hangup_call(incoming.handle), 0);
        } else {
            peer.Cancel();
        }
        StackEvent ended = EventLog::Instance().WaitFor(EVT_CALL_DISCONNECTED, incoming.handle);
        EXPECT_EQ(ended.reason, row.reason);
        EXPECT_FALSE(peer.WaitForResponse("INVITE", row.peerStatus).text.empty());
        EXPECT_EQ(EventLog::Instance().Count(EVT_CALL_DISCONNECTED), 1u);
    }
}

// Neither refused INVITE may reach the application: the second peer gets 486 while a call is up,
// the third gets 488 because it offers only G.722.
TEST_F(ReStackTest, IncomingCallsThatAreRefusedByTheStack) {
    SipPeerDouble first, second, third;
    int handle = make_call(first.Contact().c_str(), 0);
    ASSERT_GE(handle, 1);
    ASSERT_EQ(EventLog::Instance().WaitFor(EVT_CALL_CONNECTED, handle).handle, handle);
    second.Invite("100", static_cast<uint16_t>(m_port),
                  "v=0\r\nc=IN IP4 127.0.0.1\r\nm=audio 7000 RTP/AVP 0\r\n");
    EXPECT_FALSE(second.WaitForResponse("INVITE", 486).text.empty());
    EXPECT_EQ(hangup_call(handle), 0);
    // The first call must be gone before the third INVITE, or that one could be refused as busy
    // with 486 instead of 488 for its codec.
    EventLog::Instance().WaitFor(EVT_CALL_DISCONNECTED, handle);

    third.Invite("100", static_cast<uint16_t>(m_port),
                 "v=0\r\nc=IN IP4 127.0.0.1\r\nm=audio 7000 RTP/AVP 9\r\na=rtpmap:9 G722/8000\r\n");
    EXPECT_FALSE(third.WaitForResponse("INVITE", 488).text.empty());
    // The log is not cleared in this test, so the count covers both refused INVITEs.
    EXPECT_EQ(EventLog::Instance().Count(EVT_CALL_INCOMING), 0u);
}

TEST_F(ReStackTest, OfferFollowsTheCodecMasksOfBuiltCodecs) {
    struct Row {
        const char* name;
        int audioMask;
        // Substrings the INVITE must and must not contain. A pattern ending in \r\n also pins the
        // end of the format list: "RTP/AVP 8 101\r\n" fails if another format follows 101.
        std::vector<const char*> present, absent;
        int videoMask = kVideoCodecH264;
    };
    // Mask 0 means a default, not nothing: audio 0 offers Opus, PCMU and PCMA, and video 0 offers
    // VP8. A mask holding only unknown video bits leaves the video stream out. An unbuilt codec is
    // dropped from a mix: PCMA with iLBC offers 8 and the telephone events 101.
    const std::vector<Row> rows = {
        {"mask 0, video H.264", 0, {"m=audio", "RTP/AVP 100 0 8 101\r\n", "a=rtpmap:100 opus/48000/2",
                                    "PCMU/8000", "PCMA/8000", "RTP/AVP 99\r\n", "a=rtpmap:99 H264/90000",
                                    "a=fmtp:99 profile-level-id=42e01f;packetization-mode=1"},
         {"iLBC", "VP8", "H263"}},
        {"PCMA and unbuilt iLBC", kAudioCodecPcma | kAudioCodecIlbc,
         {"RTP/AVP 8 101\r\n", "a=rtpmap:101 telephone-event/8000"},
         {"iLBC", "opus"}},
        // No camera is set: the video is received only.
        {"video mask 0", kAudioCodecPcmu, {"RTP/AVP 102\r\n", "a=rtpmap:102 VP8/90000", "a=recvonly"},
         {"H264", "H263"}, 0},
        {"every video codec: H.264 first", kAudioCodecPcmu,
         {"RTP/AVP 99 103 102\r\n", "a=rtpmap:103 H263-1998/90000", "a=fmtp:103 CIF4=1;CIF=1;QCIF=1"}, {"m=video 0"},
         kVideoCodecH264 | kVideoCodecH263 | kVideoCodecVp8},
        {"H.263 and VP8", kAudioCodecPcmu, {"RTP/AVP 103 102\r\n"}, {"H264"},
         kVideoCodecH263 | kVideoCodecVp8},
        {"unknown video bits only", kAudioCodecPcmu, {"m=audio"}, {"m=video"}, 0x1000000},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SipPeerDouble peer;
        set_audio_codec(row.audioMask);
        set_vedio_codec(row.videoMask);
        // Media mode 2 asks for audio and video; mode 0 in the other tests is audio only.
        int handle = make_call(peer.Contact().c_str(), 2);
        ASSERT_GE(handle, 1);
        SipMessage invite = peer.WaitForRequest("INVITE");
        for (const char* text : row.present) EXPECT_TRUE(Has(invite, text)) << text << invite.text;
        for (const char* text : row.absent) EXPECT_FALSE(Has(invite, text)) << text;
        EXPECT_EQ(hangup_call(handle), 0);
        // The log is not cleared between these rows, so the handle is needed to tell this call's
        // end from the earlier ones.
        EventLog::Instance().WaitFor(EVT_CALL_DISCONNECTED, handle);
    }
    set_vedio_codec(kVideoCodecH264);
    SipPeerDouble peer;
    set_audio_codec(kAudioCodecIlbc);  // nothing offerable: refused, nothing sent
    EXPECT_EQ(make_call(peer.Contact().c_str(), 0), -106);
    EXPECT_TRUE(peer.Received().empty());
}

// Our answer keeps the first offered video format we build and can send in (H.264 only in
// packetization mode 1); none: the video stream is refused with port 0.
TEST_F(ReStackTest, AnswerPicksTheFirstCommonVideoFormat) {
    // Session and audio lines shared by the rows; each row's video stream is appended, so it must
    // stay the last part of the offer.
    const std::string head =
        "v=0\r\no=peer 1 1 IN IP4 127.0.0.1\r\ns=-\r\nc=IN IP4 127.0.0.1\r\nt=0 0\r\n"
        "m=audio 7000 RTP/AVP 0\r\n";
    struct Row {
        const char* name;
        int videoMask;
        const char* video;  // the offer's video stream
        std::vector<const char*> present, absent;
    };
    // The offer's order and payload numbers count, not ours. In the first row 96 names no
    // packetization mode, which means mode 0, so 97 is taken and VP8 is dropped. In the second VP8
    // wins as 100, although our own offers put H.264 first and number VP8 102. In the third the
    // static H.263 payload 34 is passed over for 110.
    const std::vector<Row> rows = {
        {"H.264 mode 0 skipped", kVideoCodecH264 | kVideoCodecH263 | kVideoCodecVp8,
         "m=video 7002 RTP/AVP 96 97 102\r\na=rtpmap:96 H264/90000\r\n"
         "a=fmtp:96 profile-level-id=42e01f\r\na=rtpmap:97 H264/90000\r\n"
         "a=fmtp:97 profile-level-id=42e01f; packetization-mode=1\r\na=rtpmap:102 VP8/90000\r\n",
         {" RTP/AVP 97\r\n", "a=rtpmap:97 H264/90000", "a=fmtp:97 profile-level-id=42e01f;packetization-mode=1"},
         {"VP8", "a=rtpmap:96"}},
        {"VP8 offered first", kVideoCodecH264 | kVideoCodecVp8,
         "m=video 7002 RTP/AVP 100 99\r\na=rtpmap:100 VP8/90000\r\na=rtpmap:99 H264/90000\r\n"
         "a=fmtp:99 packetization-mode=1\r\n",
         {" RTP/AVP 100\r\n", "a=rtpmap:100 VP8/90000"}, {"H264"}},
        {"H.263-1998 only", kVideoCodecH263,
         "m=video 7002 RTP/AVP 34 110\r\na=rtpmap:110 H263-1998/90000\r\n",
         {" RTP/AVP 110\r\n", "a=rtpmap:110 H263-1998/90000"}, {"a=rtpmap:34"}},
        {"nothing common", kVideoCodecVp8, "m=video 7002 RTP/AVP 34\r\n", {"m=video 0 RTP/AVP 0"}, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        set_vedio_codec(row.videoMask);
        SipPeerDouble peer;
        // The wait for the incoming call has no handle to filter by, so an event left from the
        // previous row would give that row's handle.
        EventLog::Instance().Clear();
        peer.Invite("100", static_cast<uint16_t>(m_port), head + row.video);
        StackEvent incoming = EventLog::Instance().WaitFor(EVT_CALL_INCOMING);
        ASSERT_GE(incoming.handle, 1);
        EXPECT_EQ(answer_call(incoming.handle), 0);
        SipMessage ok = peer.WaitForResponse("INVITE", 200);
        for (const char* text : row.present) EXPECT_TRUE(Has(ok, text)) << text << ok.text;
        for (const char* text : row.absent) EXPECT_FALSE(Has(ok, text)) << text << ok.text;
        EventLog::Instance().WaitFor(EVT_CALL_CONNECTED, incoming.handle);
        peer.Bye();
        EventLog::Instance().WaitFor(EVT_CALL_DISCONNECTED, incoming.handle);
    }
    set_vedio_codec(kVideoCodecH264);
}

// create_conf and close_conf act as an ordinary outgoing call and its hang-up, and reject_conf as
// refusing an incoming call with 603. The member, join and subscribe functions give -1.
TEST_F(ReStackTest, ConferencesPassThroughAsCalls) {
    int handle = create_conf(m_peer.Contact().c_str(), 0, 0, 0);
    ASSERT_GE(handle, 1);
    StackEvent connected = EventLog::Instance().WaitFor(EVT_CALL_CONNECTED, handle);
    EXPECT_EQ(connected.reason, 1);
    EXPECT_EQ(connected.data, m_peer.Contact());
    EXPECT_EQ(close_conf(handle), 0);
    EXPECT_FALSE(m_peer.WaitForRequest("BYE").text.empty());
    // The result is not needed; the wait makes sure the first call is over, since an INVITE during
    // a call is refused with 486.
    EventLog::Instance().WaitFor(EVT_CALL_DISCONNECTED, handle);

    SipPeerDouble inviter;
    inviter.Invite("100", static_cast<uint16_t>(m_port),
                   "v=0\r\nc=IN IP4 127.0.0.1\r\nm=audio 7000 RTP/AVP 0\r\n");
    StackEvent incoming = EventLog::Instance().WaitFor(EVT_CALL_INCOMING);
    ASSERT_GE(incoming.handle, 1);
    EXPECT_EQ(reject_conf(incoming.handle), 0);
    EXPECT_FALSE(inviter.WaitForResponse("INVITE", 603).text.empty());
    // The first rejection ended the call, so the handle is no longer valid.
    EXPECT_EQ(reject_conf(incoming.handle), -1);
    for (int result : {join_conf(1, 2), call_conf_member(1, 2, 3), hangup_conf_member(1, 2),
                       subscribe_conf(1, 2)})
        EXPECT_EQ(result, -1);
}

// Another stack answers our request for video at once: with video (4119 0; our video runs
// until update_media(h, 0), whatever that re-INVITE's answer says) or with the video port 0
// (4119 488).
TEST_F(ReStackTest, VideoRequestAnsweredAtOnceByAnotherStack) {
    set_vedio_codec(kVideoCodecVp8);
    const int handle = make_call(m_peer.Contact().c_str(), 0);
    ASSERT_GE(handle, 1);
    ASSERT_EQ(EventLog::Instance().WaitFor(EVT_CALL_CONNECTED, handle).handle, handle);
    EXPECT_FALSE(m_peer.WaitForRequest("ACK").text.empty());
    // Builds the peer's answer to a re-INVITE. The audio stream stays up in both rows; only the
    // video port changes, and port 0 refuses the stream in SDP.
    auto answer = [&](int videoPort) {
        return "v=0\r\no=peer 1 2 IN IP4 127.0.0.1\r\ns=-\r\nc=IN IP4 127.0.0.1\r\nt=0 0\r\n"
               "m=audio " + std::to_string(m_peer.Port() + 2) + " RTP/AVP 0\r\na=rtpmap:0 PCMU/8000\r\n"
               "m=video " + std::to_string(videoPort) + " RTP/AVP 102\r\na=rtpmap:102 VP8/90000\r\n"
               "a=sendrecv\r\n";
    };
    // Counts INVITEs with a video line, including one with port 0, so the re-INVITE that ends
    // video counts too. Callers therefore compare with a count taken just before.
    auto videoInvites = [&] {
        size_t n = 0;
        for (const SipMessage& m : m_peer.Received()) n += m.method == "INVITE" && Has(m, "m=video");
        return n;
    };
    struct Row {
        const char* name;
        int videoPort;  // in the far side's answer
        int reason;
    };
    const std::vector<Row> rows = {{"taken", m_peer.Port() + 4, 0}, {"refused", 0, 488}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EventLog::Instance().Clear();
        // Set before update_media, because the peer answers the re-INVITE without waiting for the
        // test.
        m_peer.SetAnswerSdp(answer(row.videoPort));
        const size_t before = videoInvites();
        ASSERT_EQ(update_media(handle, 2), 0);
        EXPECT_EQ(EventLog::Instance().WaitFor(EVT_CALL_4119, handle).reason, row.reason);
        EXPECT_EQ(videoInvites(), before + 1);
        // A refused request leaves no running video to repeat or end, so the rest applies to the
        // first row only.
        if (row.reason != 0) continue;
        // Video runs: asking again sends nothing; ending it does, and the answer's video port
        // does not start it again (its ACK follows our reading of the answer).
        EXPECT_NE(ReStack::Instance().MediaCounters(handle).find("vsent="), std::string::npos);
        EXPECT_EQ(update_media(handle, 2), 0);
        EXPECT_EQ(videoInvites(), before + 1);
        EXPECT_EQ(update_media(handle, 0), 0);
        // Ending video keeps the stream line with port 0. The space after the 0 keeps the match to
        // exactly that port.
        SipMessage down = m_peer.WaitFor(
            [&](const SipMessage& m) { return m.method == "INVITE" && Has(m, "m=video 0 "); });
        // An ACK repeats the number of its INVITE, so "3 INVITE" becomes "3 ACK". Looking for that
        // exact value avoids matching the ACK of an earlier INVITE.
        const std::string cseq = down.Header("CSeq");
        const std::string ack = cseq.substr(0, cseq.find(' ')) + " ACK";
        EXPECT_FALSE(m_peer.WaitFor([&](const SipMessage& m) { return m.Header("CSeq") == ack; }).text.empty());
        // The peer still answers with a non-zero video port here, so checking after the ACK shows
        // that the answer did not bring the video counters back.
        EXPECT_EQ(ReStack::Instance().MediaCounters(handle).find("vsent="), std::string::npos);
    }
    // Mode 3 is refused even though the call is up.
    EXPECT_EQ(update_media(handle, 3), -1);
    EXPECT_EQ(accept_update(handle), -1);  // nothing asked of us
    EXPECT_EQ(reject_update(handle), -1);
    EXPECT_EQ(hangup_call(handle), 0);
}

TEST_F(ReStackTest, RegistrationWithDigestAndUnregistration) {
    struct Row {
        SipPeerDouble::Registrar mode;
        // The password the registrar expects. The stack registers with "pw" in each row, so
        // "other" makes the digest wrong and gives 403.
        const char* password;
        int event;
        int reason;
    };
    const std::vector<Row> rows = {
        {SipPeerDouble::Registrar::Accept, "", EVT_REGISTER_OK, 200},
        {SipPeerDouble::Registrar::Challenge, "pw", EVT_REGISTER_OK, 200},
        {SipPeerDouble::Registrar::Challenge, "other", EVT_REGISTER_FAILED, 403},
        {SipPeerDouble::Registrar::Forbid, "", EVT_REGISTER_FAILED, 403},
    };
    for (const Row& row : rows) {
        SipPeerDouble registrar;
        registrar.SetRegistrar(row.mode, row.password);
        EventLog::Instance().Clear();
        // A result of 0 means only that the request was taken; the registrar's verdict comes later
        // as an event.
        ASSERT_EQ(register_phone("100", "100", "pw", 0, "127.0.0.1", registrar.Port(), 60), 0);
        StackEvent result = EventLog::Instance().WaitFor(row.event);
        // A time-out gives event 0, so this tells a missing event from one with the wrong reason.
        EXPECT_EQ(result.event, row.event);
        EXPECT_EQ(result.reason, row.reason);
        if (row.event == EVT_REGISTER_OK) {
            EXPECT_EQ(unregister_phone(), 0);
            // Unregistering is a REGISTER with lifetime 0, which SIP allows either in the Expires
            // header or as a Contact parameter, so both forms are accepted.
            SipMessage last = registrar.WaitFor([](const SipMessage& m) {
                return m.request && m.method == "REGISTER" &&
                       (m.Header("Expires") == "0" || m.text.find("expires=0") != std::string::npos);
            });
            EXPECT_FALSE(last.text.empty());
        }
        // Holds for the wrong password too: the stack must answer the challenge with credentials
        // before it can be refused.
        if (row.mode == SipPeerDouble::Registrar::Challenge) {
            EXPECT_FALSE(registrar.WaitFor([](const SipMessage& m) {
                return !m.Header("Authorization").empty();
            }).text.empty());
        }
    }
}

}  // namespace
}  // namespace sipstack::re
