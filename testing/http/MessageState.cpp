// The message service of the double: contact cards, trust messages and albums, kept per receiver
// until read. A card or trust message repeated while the earlier one is still unread replaces it
// (one pending friend request per sender); every album is kept.
#include "testing/http/ReplyFields.h"
#include "testing/http/ServiceState.h"

namespace lumavo::doubles {

namespace {

// Each request needs a valid token and is then dispatched by service name over one message list
// that holds the messages of all receivers. A send runs StoreMessage once per receiver, which
// either overwrites an unread entry or appends a new one. Fetching filters the list by receiver,
// type and read flag but changes nothing, so a message is delivered again until setMsgStatus marks
// it. Entries are not erased here, so a read message can still be shown by its id.
std::string JsonText(const Json::Value& v) { return Json::writeString(Json::StreamWriterBuilder(), v); }

}  // namespace

Json::Value HttpServiceDouble::State::Message(const Request& r) {
    Account* a = ByToken(r);
    if (!a) return StatusReply("-1000", "accessToken失效");
    const std::string service = r.Service();
    const std::string type = r.form.count("type") ? r.form.at("type") : std::string();
    const Json::Value p = r.Params();
    Json::Value v;
    v["status"] = 0;
    v["message"] = "";
    if (service == "login") return v;
    if (service == "sendMessage") {
        // Both branches give a const reference, so nothing is copied. A request without a usable
        // msg or receivers array stores nothing and still gets status 0.
        const Json::Value& msg = p.isObject() ? p["msg"] : Json::Value::nullSingleton();
        if (msg.isObject() && msg["receivers"].isArray()) {
            for (const Json::Value& to : msg["receivers"]) StoreMessage(to.asString(), type, r, msg);
        }
        return v;
    }
    if (service == "getNewMsgs") {
        Json::Value& msgs = v["msgs"] = Json::Value(Json::arrayValue);
        for (StoredMessage& m : messages) {
            if (m.receiver != a->keloNumber || m.type != type || m.read) continue;
            Json::Value element;
            element["folderId"] = "inbox";
            element["msg"] = m.msg;
            msgs.append(element);
        }
        return v;
    }
    if (service == "showMessage" || service == "setMsgStatus") {
        std::string id = service == "showMessage" ? TextMember(p, "msgId") : FirstText(p, "msgIds");
        // The id is looked up among the messages of all receivers. An unknown id leaves status 0
        // with no "msg" member.
        for (StoredMessage& m : messages) {
            if (m.msg["msgId"].asString() != id) continue;
            if (service == "setMsgStatus") m.read = true;
            v["msg"] = m.msg;
        }
        return v;
    }
    v["status"] = -1;
    return v;
}

void HttpServiceDouble::State::StoreMessage(const std::string& receiver, const std::string& type,
                                           const Request& r, const Json::Value& msg) {
    const std::string app = r.form.count("app") ? r.form.at("app") : std::string();
    Json::Value stored = msg;
    stored.removeMember("receivers");
    // Stored as the application's type: "Contacts_vcard", "FamilyAlbum_picture", ...
    stored["type"] = app + "_" + type;
    stored["time"] = std::to_string(now);
    stored["body"] = JsonText(msg["body"]);
    if (stored["title"].isObject()) stored["title"] = JsonText(stored["title"]);
    for (StoredMessage& m : messages) {
        if (app != "Contacts" || m.read || m.receiver != receiver || m.type != type ||
            m.msg["sender"] != stored["sender"])
            continue;
        // The replacement keeps the id and list position of the unread entry, so an id a client
        // already holds now shows the newer content.
        stored["msgId"] = m.msg["msgId"];
        m.msg = stored;
        return;
    }
    // Numbering follows the list size: with three entries stored, the next gets number 4. Erasing
    // entries would make numbers repeat.
    stored["msgId"] = Numbered("m", messages.size() + 1);
    messages.push_back({receiver, type, stored});
}

}  // namespace lumavo::doubles
