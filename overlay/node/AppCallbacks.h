// The interfaces that the application implements and the overlay library calls.
//
// The library keeps plain pointers to the application's objects, never deletes them, and calls
// them synchronously on worker threads. The last argument of most calls points to a flag that
// the application may change and that the library reads right after the call.
#pragma once

#include "node/NodeRecords.h"

namespace VYNFramework {

class IDHTNode;

class IDHTApplication {
public:
    virtual ~IDHTApplication() {}
    // A custom message for the application: it writes its reply into `reply` (1400 bytes) and may
    // set *reply_length (1400 on entry) and *reply_flag.
    virtual int OnMessage(int message_id, const char* text, int length, char* reply,
                          int* reply_length, bool* reply_flag, PeerAddress* from) = 0;
    // Two operations the library never calls.
    virtual int Reserved2() { return 0; }
    virtual int Reserved3() { return 0; }
    // An error report: a result code, its name and the name's length, the node or null.
    virtual int OnError(int code, const char* name, int length, IDHTNode* node,
                        bool* processed) = 0;
    // A command of the super node outside the library's own: the reply goes into `reply`
    // (2800 bytes, *reply_length 2800 on entry) when the application sets *processed.
    virtual int OnCommand(int command, const char* param, int length, char* reply,
                          int* reply_length, bool* processed) = 0;
};

class ISetValueCallBack {
public:
    virtual ~ISetValueCallBack() {}
    virtual int OnSetValueResponse(const char* key, PeerAddress* peer, int count, bool last,
                                   unsigned transaction_id, bool* proceed) = 0;
};

class IGetValueCallBack {
public:
    virtual ~IGetValueCallBack() {}
    // status 0: more may follow, 1: final.
    virtual int OnGetValueResponse(const char* key, const char* value, int length, int status,
                                   NodeName* owner, unsigned transaction_id, bool* proceed) = 0;
};

class ISendMessageCallBack {
public:
    virtual ~ISendMessageCallBack() {}
    virtual int OnSendMessageResponse(NodeName* destination, PeerAddress* peers, int count,
                                      unsigned transaction_id, int* message_id,
                                      const char* response, int length, bool final,
                                      bool* proceed) = 0;
};

class iCommonRequestCallback {
public:
    virtual ~iCommonRequestCallback() {}
    virtual int OnRequestResult(unsigned transaction_id, int type, int result, const char* info,
                                int length) = 0;
};

class ICancelCallback {
public:
    virtual ~ICancelCallback() {}
    // Answered exactly once per cancellation, with result 0.
    virtual int OnCancel(unsigned transaction_id, int result) = 0;
};

}  // namespace VYNFramework
