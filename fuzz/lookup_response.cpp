// The lookup response path as a whole, on datagrams from the network: each is decoded as a VYNP
// response and handed to one Local_Get_Value in turn (status, counting by response id,
// decompression, JSON, filtering against earlier answers, callbacks), without a network: what
// the lookup would send is discarded.
//
// Input: a mode byte, then datagrams, each preceded by its length (2 bytes, little-endian).
// Mode bit 0: a lookup made for a message (a follow-up, no value callback), else a value lookup.
// Bit 1: the value callback clears the continue flag.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "log/Log.h"
#include "log/LogLevel.h"
#include "node/AppCallbacks.h"
#include "protocol/VYNPMessage.h"
#include "transaction/LObject.h"
#include "transaction/LocalGetValue.h"

using namespace VYNFramework;

namespace {

// Checks what the application sees: values only with status 0 and their own length, and
// nothing after the final call.
class Answers : public IGetValueCallBack, public ISendMessageCallBack {
public:
    bool stop = false;
    int OnGetValueResponse(const char* key, const char* value, int length, int status, NodeName*,
                           unsigned id, bool* proceed) override {
        if (m_final || id != 1 || std::strcmp(key, "bob") != 0) abort();
        if (status == 1) {
            if (value != nullptr) abort();
            m_final = true;
        } else if (status != 0 || value == nullptr || std::strlen(value) != size_t(length)) {
            abort();
        }
        if (stop) *proceed = false;
        return 0;
    }
    int OnSendMessageResponse(NodeName*, PeerAddress*, int, unsigned id, int*, const char* data,
                              int, bool final, bool*) override {
        if (m_final || id != 1 || data != nullptr || !final) abort();
        m_final = true;
        return 0;
    }

private:
    bool m_final = false;
};

class Lookup : public Local_Get_Value {
public:
    explicit Lookup(bool& gone) : m_gone(gone) {}
    ~Lookup() override { m_gone = true; }

private:
    bool& m_gone;
};

Lookup* make_lookup(bool& gone, Answers& answers, bool message) {
    auto* object = new LObject();
    object->key = "bob";
    object->kind = LObject::kValueLookup;
    auto* param = new VYN_Param_Lookup();
    param->set_object(object);
    param->set_ip("127.0.0.1");
    param->set_port(1);
    param->set_transaction_id(1);
    if (message) {
        auto* follow = new VYN_Param_Custom_Message();
        follow->set_key("bob");
        follow->set_data("hello");
        follow->set_callback(&answers);
        follow->set_ori_transaction_id(1);
        param->set_next_param(follow);
    } else {
        param->set_callback(&answers);
    }
    auto* lookup = new Lookup(gone);
    lookup->set_param(param);
    return lookup;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = [] {
        LogConf conf;
        conf.flags = LOG_TO_CALLBACK;
        conf.level = LOG_FATAL;
        log_configure(conf);
        return true;
    }();
    (void)quiet;
    if (size < 1) return 0;
    const uint8_t mode = data[0];
    Answers answers;
    answers.stop = (mode & 2) != 0;
    bool gone = false;
    Lookup* lookup = make_lookup(gone, answers, (mode & 1) != 0);
    size_t at = 1;
    while (!gone && at + 2 <= size) {
        const size_t length = data[at] | (size_t{data[at + 1]} << 8);
        at += 2;
        if (length > size - at) break;
        VYNPMessage message;
        if (message.decode(data + at, static_cast<int>(length)) == 0) {
            lookup->on_response_ack(&message);
        }
        at += length;
    }
    if (!gone) delete lookup;
    return 0;
}
