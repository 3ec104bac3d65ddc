// IDHTNode: the client node's object interface, as the application holds it after a join.
#pragma once

#include "node/AppCallbacks.h"
#include "node/NodeRecords.h"

namespace VYNFramework {

class ValueComposer;

// Every operation but the destructor is pure; the client node implements them. Results are
// result codes; transaction ids are written to the out arguments.
class IDHTNode {
public:
    virtual ~IDHTNode() {}

    virtual int SetValue(const char* key, ValueComposer* composer, ISetValueCallBack* callback,
                         bool flag, unsigned* transaction_id) = 0;
    virtual int SetValue(const char* key, const char* value, int value_length,
                         ISetValueCallBack* callback, bool flag, unsigned* transaction_id) = 0;
    virtual int GetValue(const char* key, IGetValueCallBack* callback, unsigned* transaction_id,
                         const char* user_message, int user_message_length) = 0;
    virtual int SendMsgTo(const char* name, int name_length, AddressInfo* target, int* message_id,
                          const char* data, int data_length, ISendMessageCallBack* callback,
                          bool flag, unsigned* transaction_id) = 0;
    virtual int SendMsg(const char* key, int* message_id, const char* data, int data_length,
                        ISendMessageCallBack* callback, bool flag, unsigned* transaction_id) = 0;
    virtual int Reserved6(void* a, void* b, void* c) = 0;
    virtual int Cancel(unsigned transaction_id, ICancelCallback* callback) = 0;
    virtual NodeName GetLocalName() = 0;
    virtual PeerAddress GetLocalAddress() = 0;
    virtual int Reserved10(void* a, void* b) = 0;
    virtual int CommonRequest(int type, const char* data, int length,
                              iCommonRequestCallback* callback, unsigned* transaction_id) = 0;
};

}  // namespace VYNFramework
