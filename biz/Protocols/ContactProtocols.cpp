/*
 * Builds the bodies of the contact download and upload requests and turns the replies into
 * ContactInfo lists. An upload uses m_contacts in both directions: BuildParams serialises it, then
 * ReadResults replaces it with the service's list and marks that it did. BeforeFailure relies on
 * that mark, so the reply has to be read before it runs.
 */
#include "biz/Protocols/ContactProtocols.h"

#include <cstdlib>

#include "biz/Protocols/ServiceRecordReaders.h"
#include "biz/Tools/JsonText.h"

namespace {

Json::Value ContactUploadObject(const ContactInfo& c) {
    Json::Value o;
    o["contactId"] = c.id;
    o["createTime"] = c.createTime;
    Json::Value extend;
    extend["headUrl"] = JsonList(c.headUrl);
    o["extendProperties"].append(extend);
    o["isDeleted"] = c.isDeleted;
    Json::Value kelo;
    kelo["contactUserId"] = c.userId;
    kelo["keloNumber"] = c.keloNumber;
    o["keloInfos"].append(kelo);
    o["name"] = c.name;
    o["nickName"] = c.nickname;
    Json::Value number;
    number["number"] = c.phone;
    Json::Value phone;
    // Appending to a null Json::Value makes it an array, so the number ends up as phones:
    // [{"mobile": [{"number": ...}]}].
    phone["mobile"].append(number);
    o["phones"].append(phone);
    o["timestamp"] = c.timeStamp;
    return o;
}

}  // namespace

std::string ProtocolDownloadContacts::BuildParams() {
    Json::Value p;
    // An empty time stamp sends hasDelete "0" and no timestamp key; otherwise the stamp goes out
    // as a JSON number, not as text.
    p["hasDelete"] = m_timeStamp.empty() ? "0" : "1";
    p["maxNum"] = "2000";
    p["startLineNo"] = "1";
    if (!m_timeStamp.empty()) p["timestamp"] = std::strtod(m_timeStamp.c_str(), nullptr);
    return "service=downloadContactsData&accessToken=" + m_accessToken +
           "&params=" + WriteJsonText(p);
}

void ProtocolDownloadContacts::ReadResults(const Json::Value& root, int32_t) {
    if (const Json::Value* contacts = JsonArray(root, "contacts"))
        ParseContactList(*contacts, m_contacts);
}

std::string ProtocolUploadContacts::BuildParams() {
    Json::Value p;
    // The explicit array type makes an empty contact list go out as [] instead of null.
    Json::Value& list = p["contacts"] = Json::Value(Json::arrayValue);
    for (const ContactInfo& c : m_contacts) list.append(ContactUploadObject(c));
    return "service=uploadContactsData&accessToken=" + m_accessToken +
           "&params=" + WriteJsonText(p);
}

void ProtocolUploadContacts::ReadResults(const Json::Value& root, int32_t) {
    const Json::Value* contacts = JsonArray(root, "contacts");
    if (!contacts) return;
    // Set for an empty list too. Without it m_contacts still holds the uploaded contacts, which
    // must not be merged as the service's own.
    m_replyHadContacts = true;
    m_contacts.clear();
    ParseContactList(*contacts, m_contacts);
}

void ProtocolUploadContacts::BeforeFailure(int32_t status) {
    auto* refusal = dynamic_cast<IContactUploadRefusal*>(Delegate());
    if (!refusal) return;
    // This status wins over the merge: contacts in the same reply are then not handed on.
    if (status == -1003) {
        refusal->DownloadAllContacts();
    } else if (m_replyHadContacts) {
        refusal->MergeContacts(m_contacts);
    }
}
