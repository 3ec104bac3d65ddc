// Every reply reader of the business library's requests (service JSON from the network).
//
// Input: one byte choosing the request kind, then the reply bytes. The delegate reads the result
// members the way the services do.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "biz/Protocols/ContactProtocols.h"
#include "biz/Protocols/FileProtocols.h"
#include "biz/Protocols/MessageProtocols.h"
#include "biz/Protocols/OrderProtocols.h"
#include "biz/Protocols/PassportProtocols.h"
#include "biz/Protocols/ProtocolCheckUpdate.h"
#include "biz/Protocols/ProtocolGetServiceParameters.h"
#include "biz/Protocols/ProtocolLogin.h"

namespace {

// Counts outcomes: success and failure each add one to calls, so the entry point can require
// exactly one for a reply. Both abort on a malformed report, which the fuzzer records as a crash.
// The two contact callbacks are not outcomes and leave calls alone.
class FuzzDelegate final : public IProtocolDelegate, public IContactUploadRefusal {
public:
    void OnRequestSuccess(int kind, ProtocolBase* request) override {
        ++calls;
        if (kind != request->Kind()) abort();
    }
    // An empty text is accepted, a null one is not.
    void OnRequestFailed(int, int, const char* text) override {
        ++calls;
        if (!text) abort();
    }
    void DownloadAllContacts() override {}
    void MergeContacts(const std::vector<ContactInfo>& contacts) override {
        // Adding up the id lengths makes the test read each contact it is handed.
        for (const ContactInfo& c : contacts) total += c.id.size();
    }
    int calls = 0;
    size_t total = 0;
};

// The remainder picks the request: 30 % 26 = 4 gives ProtocolGetKeloNumberList. Cases 0 to 24 and
// the default make 26, so a new kind needs a larger divisor, which changes what existing inputs
// select. The caller owns the request; d is passed on as a plain pointer and stays the caller's.
std::unique_ptr<ProtocolBase> MakeRequest(uint8_t which, IProtocolDelegate* d) {
    switch (which % 26) {
        case 0: return std::make_unique<ProtocolActivateAccount>(d);
        case 1: return std::make_unique<ProtocolRegisterAccount>(d);
        case 2: return std::make_unique<ProtocolSendActivateCode>(d);
        case 3: return std::make_unique<ProtocolLogin>(d);
        case 4: return std::make_unique<ProtocolGetKeloNumberList>(d);
        case 5: return std::make_unique<ProtocolGetAccount>(d);
        case 6: return std::make_unique<ProtocolSetAccount>(d);
        case 7: return std::make_unique<ProtocolSearchAccount>(d);
        case 8: return std::make_unique<ProtocolSendCodeForResetPwd>(d);
        case 9: return std::make_unique<ProtocolResetPassword>(d);
        case 10: return std::make_unique<ProtocolChangePassword>(d);
        case 11: return std::make_unique<ProtocolGetServiceParameters>(d);
        case 12: return std::make_unique<ProtocolSetAttrApp>(d);
        case 13: return std::make_unique<ProtocolDownloadContacts>(d);
        case 14: return std::make_unique<ProtocolUploadFile>(d);
        case 15: return std::make_unique<ProtocolDownloadFile>(d);
        case 16: return std::make_unique<ProtocolUploadContacts>(d);
        case 17: return std::make_unique<ProtocolQueryOrderList>(d);
        case 18: return std::make_unique<ProtocolRecharge>(d);
        case 19: return std::make_unique<ProtocolCheckUpdate>(d);
        case 20: return std::make_unique<ProtocolContactMessage>(d);
        case 21: return std::make_unique<ProtocolAlbumMessage>(d);
        case 22: return std::make_unique<ProtocolQueryActivityList>(d);
        case 23: return std::make_unique<ProtocolParticipateActivity>(d);
        case 24: return std::make_unique<ProtocolBindKeloNumber>(d);
        default: {
            // Remainder 25 is the same upload class as case 14, but with its category set before
            // the reply is parsed.
            auto album = std::make_unique<ProtocolUploadFile>(d);
            album->m_category = "album";
            return album;
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    // Declared before the request, so it is destroyed after it and the pointer given to the
    // request stays valid throughout.
    FuzzDelegate delegate;
    std::unique_ptr<ProtocolBase> request = MakeRequest(data[0], &delegate);
    HttpResponseBuffer reply(std::string(reinterpret_cast<const char*>(data + 1), size - 1));
    request->Parse(&reply);
    // No call means a reply whose outcome was never reported, and two mean one that was reported
    // twice.
    if (delegate.calls != 1) abort();
    return 0;
}
