// Texts that reach the call agent from other overlay users: messages (short messages, presence
// texts, a login answer), look-up answers (signalling servers, callee records) and server
// addresses, read by the overlay adapter. The first byte picks the path.
#include <cstddef>
#include <cstdint>
#include <string>

#include <vector>

#include "agent/overlay/CVYNClient.h"
#include "agent/overlay/SipContact.h"
#include "agent/overlay/VYNValues.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const char* text = reinterpret_cast<const char*>(data + 1);
    int length = static_cast<int>(size - 1);
    morvik::CVYNClient& client = morvik::CVYNClient::Instance();
    switch (data[0] % 5) {
    case 0: {
        morvik::CDHTApplication app;
        char reply[64];
        int replyLength = static_cast<int>(data[0] % 64);
        bool replied = false;
        app.OnMessage(1000, text, length, reply, &replyLength, &replied, nullptr);
        break;
    }
    case 1:
        client.OnLookupAnswer("SignalTraverser", text, length, 1);
        break;
    case 3:  // a presence-server text answering a login
        client.SendLoginToUCS("UCS4{}");
        client.OnUcsText(std::string(text, static_cast<size_t>(length)));
        break;
    case 4: {  // callee records
        std::string key;
        std::vector<morvik::LookupRecord> records;
        morvik::ParseLookupRecords(text, static_cast<size_t>(length), &key, &records);
        for (const morvik::LookupRecord& record : records)
            morvik::IsCalleeContact(morvik::ParseSipContact(record.value), "200");
        client.OnCalleeAnswer("200", text, length, 1, 7);
        break;
    }
    default: {
        std::string address;
        int port = 0;
        morvik::ParseServerAddr(std::string(text, static_cast<size_t>(length)), &address, &port);
        break;
    }
    }
    client.ResetForTest();
    return 0;
}
