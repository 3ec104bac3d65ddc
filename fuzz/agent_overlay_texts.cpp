// Texts that reach the call agent from other overlay users: messages (short messages, presence
// texts) and look-up answers, read by the overlay adapter. The first byte picks the path.
#include <cstddef>
#include <cstdint>
#include <string>

#include "agent/overlay/CVYNClient.h"
#include "agent/overlay/VYNValues.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const char* text = reinterpret_cast<const char*>(data + 1);
    int length = static_cast<int>(size - 1);
    morvik::CVYNClient& client = morvik::CVYNClient::Instance();
    switch (data[0] % 3) {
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
