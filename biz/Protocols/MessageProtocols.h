// The requests of the message endpoint: kind 22 (contact messages, application "Contacts") and
// kind 23 (album messages, application "FamilyAlbum"). The operation selects the body.
// Status: a JSON number; success 0.
#pragma once

#include <string>
#include <vector>

#include "biz/Protocols/ProtocolBase.h"
#include "biz/include/ServiceRecords.h"

// Operations of kind 22.
enum ContactMessageOperation {
    CONTACT_MSG_LOGIN = 0,
    CONTACT_MSG_SEND_CARD = 1,
    CONTACT_MSG_SEND_TRUST = 2,
    CONTACT_MSG_GET_NEW_CARDS = 3,
    CONTACT_MSG_SHOW = 4,
    CONTACT_MSG_SET_READ = 5,
    CONTACT_MSG_GET_NEW_TRUSTS = 6,
};

// Operations of kind 23.
enum AlbumMessageOperation {
    ALBUM_MSG_LOGIN = 0,
    ALBUM_MSG_SEND_PICTURES = 1,
    ALBUM_MSG_GET_NEW_PICTURES = 2,
    ALBUM_MSG_SHOW = 3,
    ALBUM_MSG_SET_READ = 4,
};

// The members and reply of both kinds.
class MessageProtocol : public ProtocolBase {
public:
    MessageProtocol(int kind, IProtocolDelegate* d)
        : ProtocolBase(kind, d, ServiceEndpoint::Message) {}
    std::string m_accessToken;
    int m_operation = 0;
    std::string m_sender, m_receiver, m_folderId, m_msgId;
    std::vector<MessageInfo> m_messages;
    MessageInfo m_message;

protected:
    void ReadResults(const Json::Value& root, int32_t status) override;
    // The body before "&app=": the show and mark-read operations.
    std::string ShowBody() const;
    std::string SetReadBody() const;
    std::string WithApp(const std::string& body, const char* app) const;
};

class ProtocolContactMessage final : public MessageProtocol {
public:
    explicit ProtocolContactMessage(IProtocolDelegate* d) : MessageProtocol(22, d) {}
    std::string m_body;

protected:
    std::string BuildParams() override;
};

class ProtocolAlbumMessage final : public MessageProtocol {
public:
    explicit ProtocolAlbumMessage(IProtocolDelegate* d) : MessageProtocol(23, d) {}
    std::vector<std::string> m_images;

protected:
    std::string BuildParams() override;
    std::string PrepareReply(std::string_view reply) override;
};
