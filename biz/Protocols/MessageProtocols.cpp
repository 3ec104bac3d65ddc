/*
 * Builds the form bodies of contact and album messages and reads their replies. Each BuildParams
 * picks a body by m_operation, and WithApp then appends the application name and the access token.
 * The show and mark-read bodies are shared through the base class, as is the reading of replies,
 * which looks for a message list and a single message whatever the operation was.
 */
#include "biz/Protocols/MessageProtocols.h"

#include "biz/Protocols/ServiceRecordReaders.h"
#include "biz/Tools/BizLog.h"
#include "biz/Tools/JsonText.h"

void MessageProtocol::ReadResults(const Json::Value& root, int32_t) {
    // The two keys are independent: a reply may carry either, and the member of a missing one is
    // left alone.
    if (const Json::Value* msgs = JsonArray(root, "msgs")) ParseMessageList(*msgs, m_messages);
    if (const Json::Value* msg = JsonMember(root, "msg")) ParseMessageInfo(*msg, m_message);
}

std::string MessageProtocol::ShowBody() const {
    Json::Value p;
    p["folderId"] = m_folderId;
    p["msgId"] = m_msgId;
    return ServiceCallBody("showMessage", p);
}

std::string MessageProtocol::SetReadBody() const {
    Json::Value p;
    p["folderId"] = m_folderId;
    p["msgIds"] = JsonList(m_msgId);
    // The service gets the text "true" here, not a JSON boolean.
    p["readStatus"] = "true";
    return ServiceCallBody("setMsgStatus", p);
}

std::string MessageProtocol::WithApp(const std::string& body, const char* app) const {
    return body + "&app=" + app + "&accessToken=" + m_accessToken;
}

std::string ProtocolContactMessage::BuildParams() {
    std::string body;
    Json::Value msg;
    // m_operation is a plain int whose meaning depends on the class: 3 asks for new cards here but
    // shows a message in ProtocolAlbumMessage.
    switch (m_operation) {
        case CONTACT_MSG_LOGIN: body = "service=login"; break;
        case CONTACT_MSG_SEND_CARD:
            msg["body"] = JsonList(m_body);
            msg["receivers"] = JsonList(m_receiver);
            msg["sender"] = m_sender;
            // A sender "1001" gives the title "1001_好友请求"; a trust message carries the bare sender
            // and no body.
            msg["title"] = m_sender + "_好友请求";
            break;
        case CONTACT_MSG_SEND_TRUST:
            msg["receivers"] = JsonList(m_receiver);
            msg["sender"] = m_sender;
            msg["title"] = m_sender;
            break;
        case CONTACT_MSG_GET_NEW_CARDS: body = "service=getNewMsgs&type=vcard"; break;
        case CONTACT_MSG_SHOW: body = ShowBody(); break;
        case CONTACT_MSG_SET_READ: body = SetReadBody(); break;
        case CONTACT_MSG_GET_NEW_TRUSTS: body = "service=getNewMsgs&type=multitrust"; break;
        default: break;
    }
    // Both send operations only filled msg above; their shared wrapping, which differs in the type
    // alone, happens here.
    if (m_operation == CONTACT_MSG_SEND_CARD || m_operation == CONTACT_MSG_SEND_TRUST) {
        Json::Value p;
        p["msg"] = msg;
        body = std::string("service=sendMessage&type=") +
               (m_operation == CONTACT_MSG_SEND_CARD ? "vcard" : "multitrust") +
               "&params=" + WriteJsonText(p);
    }
    return WithApp(body, "Contacts");
}

std::string ProtocolAlbumMessage::BuildParams() {
    std::string body;
    switch (m_operation) {
        case ALBUM_MSG_LOGIN: body = "service=login"; break;
        // The braces are needed: C++ forbids jumping to the later cases past the initialisation of
        // images.
        case ALBUM_MSG_SEND_PICTURES: {
            Json::Value msg;
            Json::Value& images = msg["body"] = Json::Value(Json::arrayValue);
            for (const std::string& image : m_images) images.append(image);
            msg["receivers"] = JsonList(m_receiver);
            msg["sender"] = m_sender;
            msg["title"]["msgInfo"] = "来自PC客户端";
            msg["title"]["sender"] = m_sender;
            Json::Value p;
            p["msg"] = msg;
            body = "service=sendMessage&type=picture&params=" + WriteJsonText(p);
            break;
        }
        case ALBUM_MSG_GET_NEW_PICTURES: body = "service=getNewMsgs&type=picture"; break;
        case ALBUM_MSG_SHOW: body = ShowBody(); break;
        case ALBUM_MSG_SET_READ: body = SetReadBody(); break;
        default: break;
    }
    return WithApp(body, "FamilyAlbum");
}

std::string ProtocolAlbumMessage::PrepareReply(std::string_view reply) {
    // Logs only the size, so the message contents are not written to the log here; the reply
    // itself passes on unchanged.
    BIZ_LOG("[ProtocolAlbumMessage] reply bytes:%zu", reply.size());
    return std::string(reply);
}
