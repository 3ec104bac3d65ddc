/*
 * Sends the device model and MAC and turns the reply's "paramList" into a ServiceParameters
 * record. Each entry of that list is a text that itself holds JSON, so it is parsed a second time
 * before its values can be read. An entry that is absent or does not parse leaves its fields
 * untouched.
 */
#include "biz/Protocols/ProtocolGetServiceParameters.h"

#include "biz/Tools/BizLog.h"
#include "biz/Tools/JsonText.h"
#include "biz/Tools/StringUtil.h"

namespace {

// The entry's own JSON text, parsed; false when absent or not JSON.
bool ParamEntry(const Json::Value& list, const char* name, Json::Value& entry) {
    std::string text;
    return JsonReadText(list, name, text) && ParseJsonText(text, entry);
}

void ReadAddressAndPort(const Json::Value& list, const char* name, std::string& address,
                        std::string& port) {
    Json::Value entry;
    if (!ParamEntry(list, name, entry)) return;
    // Cleared only once the entry has parsed, so an entry without "loginPort" gives an empty port
    // rather than an older one.
    address.clear();
    port.clear();
    JsonReadText(entry, "loginUrl", address);
    JsonReadText(entry, "loginPort", port);
}

void ReadAddress(const Json::Value& list, const char* name, std::string& address) {
    Json::Value entry;
    if (!ParamEntry(list, name, entry)) return;
    address.clear();
    JsonReadText(entry, "loginUrl", address);
}

}  // namespace

std::string ProtocolGetServiceParameters::BuildParams() {
    Json::Value p;
    p["devModel"] = m_devModel;
    p["mac"] = m_mac;
    return "params=" + WriteJsonText(p);
}

void ProtocolGetServiceParameters::ReadResults(const Json::Value& root, int32_t) {
    const Json::Value* list = JsonMember(root, "paramList");
    if (!list) return;
    ServiceParameters& s = m_parameters;
    ReadAddressAndPort(*list, "Bootstrap", s.bootstrapAddress, s.bootstrapPort);
    // Keeps the part before the first '#': "5060#5061" becomes "5060". Without a '#', find returns
    // npos and substr keeps the whole text.
    s.bootstrapPort = s.bootstrapPort.substr(0, s.bootstrapPort.find('#'));
    ReadAddressAndPort(*list, "Authorzie", s.authorizeAddress, s.authorizePort);
    ReadAddressAndPort(*list, "ContactService", s.contactServiceAddress, s.contactServicePort);
    ReadAddressAndPort(*list, "passport", s.passportAddress, s.passportPort);
    ReadAddress(*list, "QueryOrderList", s.orderListAddress);
    ReadAddress(*list, "charge", s.rechargeAddress);
    ReadAddress(*list, "UpdateService", s.updateAddress);
    ReadAddress(*list, "message", s.messageAddress);
    ReadAddress(*list, "KeloActivityService", s.promotionAddress);
    Json::Value phones;
    std::string numbers;
    // The numbers arrive as one text inside the entry; SplitString breaks it into the list.
    if (ParamEntry(*list, "CustomerServicePhone", phones) &&
        JsonReadText(phones, "keloPhone", numbers)) {
        SplitString(numbers, s.customerServiceNumbers);
        BIZ_LOG("customer kelos count:%d", static_cast<int>(s.customerServiceNumbers.size()));
    }
}
