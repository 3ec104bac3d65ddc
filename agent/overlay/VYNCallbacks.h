// The objects through which the overlay library calls the agent, on the library's threads.
// They hold no data and reach the adapter through CVYNClient::Instance().
#pragma once

#include "node/AppCallbacks.h"

namespace morvik {

// Handles what the overlay brings up on its own, namely messages, errors and commands; the other
// classes here take the answers to calls the agent made.
class CDHTApplication : public VYNFramework::IDHTApplication {
public:
    // `replyLength` works both ways: the room in `reply` on entry, the length of the text without
    // its NUL on return. With too little room, reply, length and flag all stay untouched.
    int OnMessage(int messageId, const char* text, int length, char* reply, int* replyLength,
                  bool* replyFlag, VYNFramework::PeerAddress* from) override;
    // `node` is used only with the reconnect code and may be null; `processed` is left as the
    // library set it.
    int OnError(int code, const char* name, int length, VYNFramework::IDHTNode* node,
                bool* processed) override;
    // Marks every command as processed, whatever its number, and writes no reply.
    int OnCommand(int command, const char* param, int length, char* reply, int* replyLength,
                  bool* processed) override;
};

// Answers of the contact publications.
class Phone_SetValueCallBack : public VYNFramework::ISetValueCallBack {
public:
    int OnSetValueResponse(const char* key, VYNFramework::PeerAddress* node, int, bool,
                           unsigned transactionId, bool*) override;
};

// Hands answers on without their transaction id, unlike the callee look-ups below.
class Phone_GetValueCallBack : public VYNFramework::IGetValueCallBack {
public:
    int OnGetValueResponse(const char* key, const char* value, int length, int status,
                           VYNFramework::NodeName* owner, unsigned transactionId,
                           bool* proceed) override;
};

// Answers of the callee and conference look-ups.
class Phone_GetSipCalleeCallBack : public VYNFramework::IGetValueCallBack {
public:
    int OnGetValueResponse(const char* key, const char* value, int length, int status,
                           VYNFramework::NodeName* owner, unsigned transactionId,
                           bool* proceed) override;
};

// Changes nothing in the agent: the outcome of a send ends up in the log and nowhere else.
class Phone_SendMsgCallback : public VYNFramework::ISendMessageCallBack {
public:
    int OnSendMessageResponse(VYNFramework::NodeName* destination,
                              VYNFramework::PeerAddress* peers, int count, unsigned transactionId,
                              int* messageId, const char* response, int length, bool final,
                              bool* proceed) override;
};

// Drops the result, so a request made with this object learns nothing of its outcome through it.
class PhoneCommonRequestCallback : public VYNFramework::iCommonRequestCallback {
public:
    int OnRequestResult(unsigned, int, int, const char*, int) override { return 0; }
};

}  // namespace morvik
