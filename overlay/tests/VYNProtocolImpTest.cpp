// Request and response builders, checked on the wire (encode, then decode).
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "EngineTestSupport.h"
#include "NetTestSupport.h"
#include "protocol/VYNPMessage.h"
#include "protocol/VYNProtocolImp.h"
#include "transaction/LObject.h"

using namespace VYNFramework;
using enginetest::TestNode;

namespace {

class Builders : public ::testing::Test {
protected:
    // The builders take the name, ids and session from the installed node, so it is set up before
    // any of them is called.
    Builders() {
        LocalNode::install(&node);
        node.set_session("session-0001");
    }
    // The transport is global, and a socket left in it would add an address to messages built by
    // later tests.
    ~Builders() override {
        LocalNode::install(nullptr);
        g_transport.clear_sockets();
    }

    // The message as the peer reads it.
    static VYNPMessage wire(VYNPMessage& message) {
        // Encode updates the message, hence the non-const parameter. EXPECT is used because ASSERT
        // needs a function that returns void.
        unsigned char buffer[4096];
        const int length = message.encode(buffer, sizeof buffer);
        EXPECT_GT(length, 0);
        VYNPMessage read;
        EXPECT_EQ(read.decode(buffer, length), 0);
        return read;
    }

    // The session is a run of bytes with a length, so the string is built from both and needs no
    // terminator.
    static std::string session_of(const VYNPMessage& m) {
        const auto& s = m.peer_info.session;
        return std::string(reinterpret_cast<const char*>(s.data), static_cast<size_t>(s.length));
    }

    // A received request from a super node with a 20-byte id of 0xee bytes.
    static VYNPMessage request_from_peer(uint8_t method, uint32_t id) {
        // The class is left at its default, a request; tests that need a response change it
        // themselves.
        VYNPMessage request;
        request.method = method;
        request.transaction_id = id;
        std::memset(request.originator_id, 0xee, 20);
        request.originator_id_length = 20;
        return request;
    }

    TestNode node;
    // The builders are one shared instance; what differs between tests comes from the node and the
    // arguments.
    VYNProtocolImp& builders = *VYNProtocolImp::instance();
};

}  // namespace

TEST_F(Builders, BootstrapCarriesAnAnonymousIdTheNameAndTheAddresses) {
    // release() gives the socket up to the transport, which the fixture clears afterwards.
    g_transport.add_socket(nettest::open_udp().release());
    // The port is read back from the socket, so the test does not depend on a fixed number being
    // free.
    const uint16_t port = g_transport.get_socket(UDP)->get_local_port();
    node.set_service_type(nullptr, SERVICE_SIGNAL_TRAVERSER);
    VYNPMessage m;
    ASSERT_EQ(builders.bootstrap(&m, 0xfe000010u), SUCCESS);
    const VYNPMessage read = wire(m);
    EXPECT_EQ(read.method, METHOD_BOOTSTRAP);
    EXPECT_EQ(read.msg_class, CLASS_REQUEST);
    EXPECT_FALSE(read.peer_flag);
    EXPECT_EQ(read.originator_id_length, 4);
    // The id part is eight hex zeros, since bootstrap is sent before the node shows its own id;
    // the number prints as 4261412880.
    EXPECT_EQ(read.get_key(), "00000000" + std::to_string(0xfe000010u));
    EXPECT_EQ(read.peer_info.id.length, 4);
    // Compared as memory, because a string comparison would stop at the first zero byte.
    EXPECT_EQ(std::memcmp(read.peer_info.id.data, "\0\0\0\0", 4), 0);
    EXPECT_STREQ(read.peer_info.name.text, "alice");
    ASSERT_EQ(read.peer_info.addresses.count, 1);
    EXPECT_EQ(read.peer_info.addresses.entries[0].port, port);
    EXPECT_EQ(read.attr36.number, static_cast<uint32_t>(SERVICE_SIGNAL_TRAVERSER));
    EXPECT_EQ(read.attr36.len1, 0u);
    EXPECT_EQ(read.attr36.len2, 0u);
}

TEST_F(Builders, LoginCarriesTheAuthenticationTextAndTheSession) {
    // The flag only selects the method; all other fields must be the same for both.
    for (bool force : {false, true}) {
        VYNPMessage m;
        ASSERT_EQ(builders.authenticate("alice", "digest-abc", force, 77, &m), SUCCESS);
        const VYNPMessage read = wire(m);
        EXPECT_EQ(read.method, force ? METHOD_AUTHENTICATE : METHOD_TRY_AUTHENTICATE);
        EXPECT_TRUE(read.peer_flag == node.is_service_node());
        // At login the peer info's session field carries the authentication text, and the real
        // session moves to the first payload text.
        EXPECT_EQ(session_of(read), "digest-abc");
        EXPECT_STREQ(read.attr36.text1, "session-0001");
        EXPECT_EQ(read.attr36.number, 77u);
        EXPECT_EQ(read.originator_id_length, 20);
    }
}

TEST_F(Builders, SendMessageBoundsItsTexts) {
    // (A value of 12 + 1399 + 99 bytes is more than a reader keeps, so the texts are checked in
    // the message, the session on the wire.)
    VYNPMessage m;
    // With its terminator this fills 1400 bytes exactly, the longest text accepted.
    const std::string text1399(1399, 't');
    const std::string key(150, 'k');
    ASSERT_EQ(builders.send_message(key.c_str(), text1399.c_str(), &m, 5, 9), SUCCESS);
    EXPECT_EQ(m.method, METHOD_SEND_CUSTOM_MESSAGE);
    EXPECT_EQ(m.attr36.len1, 1399u);
    EXPECT_EQ(std::string(m.attr36.text1), text1399);
    // An overlong key is cut to 99 characters without an error, whereas an overlong text is
    // refused further down.
    EXPECT_EQ(std::string(m.attr36.text2), key.substr(0, 99));
    EXPECT_EQ(m.attr36.len2, 99u);
    EXPECT_EQ(m.attr36.number, 9u);
    EXPECT_EQ(session_of(wire(m)), "session-0001");

    const std::string text1400(1400, 't');
    VYNPMessage refused;
    EXPECT_EQ(builders.send_message("k", text1400.c_str(), &refused, 5, 9), INVALID_PARAM);
    EXPECT_EQ(builders.send_message("k", "t", nullptr, 5, 9), INVALID_PARAM);
}

TEST_F(Builders, AnswersCopyTheRequestAndNameTheLocalNode) {
    VYNPMessage request = request_from_peer(METHOD_KEEP_ALIVE, 4242);
    VYNPMessage answer;
    ASSERT_EQ(builders.keep_alive_response(&request, &answer), SUCCESS);
    const VYNPMessage read = wire(answer);
    EXPECT_EQ(read.msg_class, CLASS_RESPONSE);
    EXPECT_EQ(read.status, 200);
    EXPECT_EQ(read.transaction_id, 4242u);
    // The originator id and transaction id are both copied, so the asker finds its transaction by
    // the same key.
    EXPECT_EQ(read.get_key(), request.get_key());
    // The last byte of the local node's id; the request's id consists of 0xee bytes.
    EXPECT_EQ(read.responder_id[19], 19);
    EXPECT_EQ(builders.keep_alive_response(nullptr, &answer), INVALID_PARAM);
}

TEST_F(Builders, CommonRequestAnswerCarriesDataOnlyWithinBounds) {
    VYNPMessage request = request_from_peer(METHOD_COMMON_REQUEST, 1);
    // 1401 real bytes, so even the oversized length does not point outside the data.
    const std::vector<unsigned char> data(1401, 'x');
    // Lengths of 0 and 1401 still give a successful answer, only without data, so the status and
    // number reach the asker in each case.
    for (int32_t length : {0, 1401, 5}) {
        VYNPMessage answer;
        ASSERT_EQ(
            builders.common_request_response(408, &request, &answer, 10007, data.data(), length),
            SUCCESS);
        const VYNPMessage read = wire(answer);
        EXPECT_EQ(read.status, 408);
        EXPECT_EQ(read.attr41.number, 10007u);
        EXPECT_EQ(read.attr41.length, length == 5 ? 5u : 0u) << length;
    }
}

TEST_F(Builders, CustomMessageReplyIsReadOnlyWithinItsBuffer) {
    VYNPMessage request = request_from_peer(METHOD_SEND_CUSTOM_MESSAGE, 3);
    request.attr36.number = 12;
    request.attr36.present = true;
    // The application filled the whole 1400-byte reply buffer, without a terminator.
    std::vector<char> reply(1400, 'r');
    VYNPMessage answer;
    // The builder must stop at the given size, since no terminator ends the reply. It keeps 1399
    // characters to leave room for its own.
    ASSERT_EQ(
        builders.custom_message_response(&request, &answer, 200, reply.data(), 1400, "bob", 3),
        SUCCESS);
    EXPECT_EQ(answer.attr36.len1, 1399u);
    EXPECT_EQ(std::string(answer.attr36.text1), std::string(1399, 'r'));
    EXPECT_STREQ(answer.attr36.text2, "bob");
    // The number comes from the request, so it has to be copied along with the ids.
    EXPECT_EQ(answer.attr36.number, 12u);
    EXPECT_EQ(answer.status, 200);
    VYNPMessage read;

    // Only the first three bytes change and the rest stay 'r', so the length must come from the
    // terminator and not from the buffer size.
    std::strcpy(reply.data(), "ok");
    ASSERT_EQ(
        builders.custom_message_response(&request, &answer, 200, reply.data(), 1400, nullptr, 0),
        SUCCESS);
    read = wire(answer);
    EXPECT_STREQ(read.attr36.text1, "ok");
    // The answer object is reused, and nothing of the earlier "bob" may remain in it.
    EXPECT_EQ(read.attr36.len2, 0u);

    // A reply length of 0 leaves the payload out, although the buffer still holds "ok".
    ASSERT_EQ(builders.custom_message_response(&request, &answer, 404, reply.data(), 0, nullptr, 0),
              SUCCESS);
    EXPECT_FALSE(wire(answer).attr36.present);
    // This builder reports a null request as NULL_POINTER, where keep_alive_response returns
    // INVALID_PARAM.
    EXPECT_EQ(builders.custom_message_response(nullptr, &answer, 200, nullptr, 0, nullptr, 0),
              NULL_POINTER);
}

TEST_F(Builders, AcknowledgementKeepsTheResponseAndHidesTheBootstrapId) {
    VYNPMessage response = request_from_peer(METHOD_BOOTSTRAP, 88);
    response.msg_class = CLASS_RESPONSE;
    response.status = 302;
    // Bootstrap ids have 4 bytes on the wire, so both lengths must match what decode expects for
    // this method.
    response.originator_id_length = 4;
    response.responder_id_length = 4;
    response.attr38.value = 3;
    response.attr38.present = true;
    VYNPMessage ack;
    ASSERT_EQ(builders.response_ack(&response, &ack), SUCCESS);
    const VYNPMessage read = wire(ack);
    EXPECT_TRUE(read.ack);
    EXPECT_EQ(read.msg_class, CLASS_RESPONSE);
    EXPECT_EQ(read.status, 302);
    EXPECT_EQ(read.get_key(), response.get_key());
    // The acknowledgement's peer info shows four zero bytes in place of the local id, as the
    // bootstrap request does.
    EXPECT_EQ(read.peer_info.id.length, 4);
    EXPECT_EQ(std::memcmp(read.peer_info.id.data, "\0\0\0\0", 4), 0);
    EXPECT_EQ(read.attr38.value, 3u);

    VYNPMessage keep_alive = request_from_peer(METHOD_KEEP_ALIVE, 89);
    keep_alive.msg_class = CLASS_RESPONSE;
    keep_alive.responder_id_length = 20;
    // The same object is filled again, so attribute 38 of the first acknowledgement must be gone.
    // Outside bootstrap the full 20-byte id is sent.
    ASSERT_EQ(builders.response_ack(&keep_alive, &ack), SUCCESS);
    EXPECT_EQ(wire(ack).peer_info.id.length, 20);
    EXPECT_FALSE(wire(ack).attr38.present);
}

TEST_F(Builders, ValueRequestsCarryTheObject) {
    LObject object;
    object.resource.present = true;
    object.resource.name.length = 3;
    // Copies the terminator too, while the stored length counts the three characters only.
    std::memcpy(object.resource.name.text, "one", 4);
    object.resource.name.present = true;
    // A second, empty resource: publish sends the object's own resource first and then those in
    // the list.
    object.resources.emplace_back();
    object.resources.back().clear();
    object.lookup.present = true;
    object.lookup.b0 = 4;

    VYNPMessage publish;
    ASSERT_EQ(builders.set_value(&object, &publish, 1), SUCCESS);
    VYNPMessage read = wire(publish);
    EXPECT_EQ(read.method, METHOD_PUBLISH_OBJECT);
    ASSERT_EQ(read.resources.size(), 2u);
    EXPECT_STREQ(read.resources.front().name.text, "one");

    VYNPMessage lookup;
    // The same object serves a lookup, which sends its lookup key as attribute 12.
    ASSERT_EQ(builders.get_value(&object, &lookup, 2), SUCCESS);
    read = wire(lookup);
    EXPECT_EQ(read.method, METHOD_LOOKUP_OBJECT);
    EXPECT_TRUE(read.attr12.present);
    EXPECT_EQ(read.attr12.b0, 4);
    EXPECT_EQ(session_of(read), "session-0001");

    VYNPMessage cancel;
    // The second argument travels in attribute 38.
    ASSERT_EQ(builders.cancel(3, 0xfe000123u, &cancel), SUCCESS);
    EXPECT_EQ(wire(cancel).attr38.value, 0xfe000123u);

    const unsigned char data[] = "{\"a\":1}";
    VYNPMessage common;
    // The text has 7 characters; the array's terminator is not part of the payload.
    ASSERT_EQ(builders.common_request(4, data, 7, 4, &common), SUCCESS);
    read = wire(common);
    EXPECT_EQ(read.method, METHOD_COMMON_REQUEST);
    EXPECT_EQ(read.attr41.number, 4u);
    EXPECT_EQ(read.attr41.length, 7u);
    // A null pointer with a length above 0 is refused before anything is copied.
    EXPECT_EQ(builders.common_request(4, nullptr, 7, 4, &common), INVALID_PARAM);
}
