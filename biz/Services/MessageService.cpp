/*
 * Exchanges contact invitations and shared albums with the message server and keeps them in the
 * user's database. A login or a short message starts a fetch; the reply's messages are stored,
 * unread ones are marked read and requested in full, and that last reply lets SetMessage load the
 * card or album behind them. In the other direction the own card is written, uploaded and
 * announced by an invitation. OnLogin has to run first, as it fills the account copy that supplies
 * the token, number and folder. That copy and the last card URL are shared under m_lock, which is
 * released before any call that may take it again.
 */
#include "biz/Services/MessageService.h"

#include <sys/stat.h>

#include <cstdio>
#include <fstream>

#include "biz/Database/LocalDatabases.h"
#include "biz/Database/SqliteDB.h"
#include "biz/Protocols/FileProtocols.h"
#include "biz/Protocols/PassportProtocols.h"
#include "biz/Services/AccountService.h"
#include "biz/Services/ContactCard.h"
#include "biz/Services/ContactService.h"
#include "biz/Services/MessageStore.h"
#include "biz/Services/NoticeService.h"
#include "biz/Services/SIPClientService.h"
#include "biz/Services/ServiceManager.h"
#include "biz/Tools/BizLog.h"
#include "biz/Tools/HttpClient.h"
#include "biz/Tools/IconPath.h"
#include "biz/Tools/StringUtil.h"
#include "biz/include/Notice.h"
#include "platform/atomicfile/AtomicFile.h"

namespace {

// The families select requests and follow-ups. kFamilyTrust matters for fetching: its replies are
// stored under kFamilyContacts. kFamilyAlbum must equal kAlbumFamily in MessageAlbums.cpp.
constexpr int kFamilyContacts = 0;
constexpr int kFamilyTrust = 1;
constexpr int kFamilyAlbum = 2;

// The upload of the own card for one invitation: holds that invitation's target until the
// upload answers, then hands both to the service and ends.
class CardUpload final : public IProtocolDelegate {
public:
    // The target is taken by value because the caller's object may be gone when the reply arrives.
    // The object must come from new and get one callback, since either one deletes it; the service
    // must outlive it.
    CardUpload(MessageService& service, ContactInfo target)
        : m_service(service), m_target(std::move(target)) {}
    void OnRequestSuccess(int, ProtocolBase* request) override {
        m_service.OnCardUploaded(static_cast<ProtocolUploadFile*>(request)->m_url, m_target);
        delete this;
    }
    // Nothing reaches the service here, so the card URL of an earlier upload stays in use and no
    // invitation goes out.
    void OnRequestFailed(int, int code, const char* text) override {
        BIZ_LOG("错误码： %d , 错误提示：%s", code, text ? text : "");
        delete this;
    }

private:
    MessageService& m_service;
    ContactInfo m_target;
};

bool IsWebUrl(const std::string& text) {
    return text.rfind("http://", 0) == 0 || text.rfind("https://", 0) == 0;
}

SIPClientService* SipService() {
    ServiceManager* manager = ServiceManager::Instance();
    return manager ? manager->GetSIPClientService() : nullptr;
}

}  // namespace

MessageService::MessageService(LocalDatabases& databases) : m_databases(databases) {}

MessageService::~MessageService() {
    Unregister();
}

void MessageService::RegisterNotices() {
    ServiceManager* manager = ServiceManager::Instance();
    NoticeService* hub = manager ? manager->GetNoticeService() : nullptr;
    // Without a hub the flag stays false, so a later call can still register and Unregister has
    // nothing to undo.
    if (!hub) return;
    for (int type : {NOTICE_AGENT_MESSAGE, NOTICE_LOGIN_SUCCESS, NOTICE_UPLOAD_PROGRESS}) {
        hub->RegisterReceiver(type, this);
    }
    m_registered = true;
}

void MessageService::Unregister() {
    if (!m_registered) return;
    // Cleared first, so a second call, such as the destructor's after an explicit one, does
    // nothing. The types below must match those in RegisterNotices, or the hub would keep a
    // pointer to a destroyed service.
    m_registered = false;
    ServiceManager* manager = ServiceManager::Instance();
    if (NoticeService* hub = manager ? manager->GetNoticeService() : nullptr) {
        for (int type : {NOTICE_AGENT_MESSAGE, NOTICE_LOGIN_SUCCESS, NOTICE_UPLOAD_PROGRESS}) {
            hub->UnregisterReceiver(type, this);
        }
    }
}

std::shared_ptr<SqliteDB> MessageService::UserDb() const {
    return m_databases.UserDb();
}

// Returns a copy, so callers can go on to slow network work without holding m_lock, and the fields
// all stem from the same login.
MessageService::OwnAccount MessageService::Own() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_own;
}

MessageProtocol* MessageService::NewRequest(int kind, int operation) {
    // Kind 22 yields a ProtocolContactMessage, on which the cast in SendInvitation relies; any
    // other kind yields an album request. The token is read now, so a request made before login
    // carries none.
    MessageProtocol* request = kind == 22 ? static_cast<MessageProtocol*>(new ProtocolContactMessage(this))
                                          : new ProtocolAlbumMessage(this);
    request->m_accessToken = Own().accessToken;
    request->m_operation = operation;
    return request;
}

// ---- notices

void MessageService::OnNotice(int type, Notice* notice) {
    if (type == NOTICE_LOGIN_SUCCESS) {
        OnLogin();
    } else if (type == NOTICE_AGENT_MESSAGE && notice) {
        const std::string& text = notice->text;
        // The first tag found wins, wherever it stands in the text: "SM4:接受邀请" fetches trusts. The
        // fetch is synchronous and holds the notifying thread until the server has answered.
        if (text.find("SM3") != std::string::npos) {
            FetchNewMessages(kFamilyContacts);
        } else if (text.find("SM4") != std::string::npos) {
            FetchNewMessages(kFamilyTrust);
        } else if (text.find("SM1") != std::string::npos) {
            FetchNewMessages(kFamilyAlbum);
        }
    }
    // The receiver owns the notice, so it is released for every type, including those not handled
    // above.
    if (notice) notice->Release();
}

void MessageService::OnLogin() {
    ServiceManager* manager = ServiceManager::Instance();
    AccountService* accounts = manager ? manager->GetAccountService() : nullptr;
    if (!accounts) return;
    {
        // The fields change together under the lock, so Own cannot return the number of one
        // account with the token of another. The block must end before UserSubfolder and
        // NewRequest, which lock the same non-recursive mutex through Own.
        std::lock_guard<std::mutex> guard(m_lock);
        m_own.nickname = accounts->GetNickname();
        m_own.headUrl = accounts->GetHeadUrl();
        m_own.accessToken = accounts->GetAccessToken();
        m_own.keloNumber = accounts->GetKeloNumber();
        m_own.uid = accounts->GetUid();
    }
    EnsureWritableFolder(UserSubfolder("vcard"));
    // The replies to these two logins start the first fetch of contacts and albums, in
    // OnRequestSuccess.
    HttpClient::SendRequest(NewRequest(22, CONTACT_MSG_LOGIN), new RequestHolder(), HTTP_POST);
    HttpClient::SendRequest(NewRequest(23, ALBUM_MSG_LOGIN), new RequestHolder(), HTTP_POST);
}

std::string MessageService::UserSubfolder(const std::string& folder) const {
    ServiceManager* manager = ServiceManager::Instance();
    const std::string number = Own().keloNumber;
    // An empty result means that no usable number is known yet; callers must test for it before
    // building a path. DataFolder is joined without a separator and so has to end with one.
    if (!manager || !IsFolderNumber(number)) return {};
    return manager->DataFolder() + number + "/" + folder;
}

// ---- invitations

int MessageService::SendMessage(std::string origin, std::string name, ContactInfo target) {
    // Origin "sender" reuses the card URL of the last upload and gives -1 if there is none. Any
    // other origin writes and uploads a fresh card; 0 then means just that the upload has started,
    // and the invitation follows in OnCardUploaded.
    if (origin.empty() || target.keloNumber.empty()) return -2;
    if (origin == "sender") {
        std::string url;
        {
            // Copied out because SendInvitation locks m_lock again through Own.
            std::lock_guard<std::mutex> guard(m_lock);
            url = m_cardUrl;
        }
        return SendInvitation(url, target);
    }
    std::string path;
    if (!WriteOwnCard(name, path)) {
        BIZ_LOG("own card not written");
        return -1;
    }
    UploadOwnCard(path, target);
    return 0;
}

bool MessageService::WriteOwnCard(const std::string& name, std::string& path) {
    const std::string folder = UserSubfolder("vcard");
    if (folder.empty() || !EnsureWritableFolder(folder)) return false;
    const OwnAccount own = Own();
    // The name is fixed, so each invitation replaces the previous card, possibly while an earlier
    // upload is still reading it; hence the atomic write.
    path = folder + "/MyInformation.vcf";
    return lumavo::WriteFileAtomically(
        path, WriteContactCard({name, own.keloNumber, own.uid, own.nickname, own.headUrl}));
}

void MessageService::UploadOwnCard(const std::string& path, const ContactInfo& target) {
    // Each upload gets its own delegate instead of the service, so invitations running at the same
    // time keep their targets apart.
    auto* upload = new ProtocolUploadFile(new CardUpload(*this, target));
    upload->m_filePath = path;
    HttpClient::SendRequest(upload, new RequestHolder(), HTTP_UPLOAD_FILE);
}

void MessageService::OnCardUploaded(const std::string& url, const ContactInfo& target) {
    {
        std::lock_guard<std::mutex> guard(m_lock);
        // An empty URL is stored as well, so a following SendMessage with "sender" returns -1
        // until an upload brings a new one.
        m_cardUrl = url;
    }
    if (url.empty()) {
        ServiceManager::Post(NOTICE_UPLOAD_FILE_NO_URL, new Notice(0, ""));
        return;
    }
    SendInvitation(url, target);
}

int MessageService::SendInvitation(const std::string& cardUrl, const ContactInfo& target) {
    if (cardUrl.empty()) return -1;
    MessageInfo sent;
    // Both ids are made locally. Together with readStatus 1, which stops AfterStored, this keeps
    // the server from being asked about a message it did not issue.
    sent.msgId = sent.folderId = CreateGuidString();
    sent.receiver = target.keloNumber;
    sent.title = "发送好友邀请";
    sent.type = "send_msg";
    sent.body = "发送邀请";
    sent.readStatus = 1;
    sent.time = GetCurrentTimeText();
    sent.isDownLoad = 1;
    StoreMessage(kFamilyContacts, sent);

    // These are the values of GetRelation. In 1 and 3 the other side wrote first, so the answer is
    // a trust without a card; 2 sends the card URL. An existing contact has 0 and gets -2.
    const bool trust = target.friendState == 1 || target.friendState == 3;
    if (!trust && target.friendState != 2) return -2;
    auto* request = static_cast<ProtocolContactMessage*>(
        NewRequest(22, trust ? CONTACT_MSG_SEND_TRUST : CONTACT_MSG_SEND_CARD));
    request->m_sender = Own().keloNumber;
    request->m_receiver = target.keloNumber;
    if (!trust) request->m_body = cardUrl;
    HttpClient::SendRequest(request, new RequestHolder(), HTTP_POST);
    if (SIPClientService* sip = SipService()) {
        // The tags match those in OnNotice: "SM4" makes the other side fetch trusts, "SM3" cards.
        // Without a SIP service the server request alone goes out, and the result is still 0.
        sip->SendShortMsg(target.keloNumber, AnsiToUtf8(trust ? "SM4:接受邀请" : "SM3:视频邀请"));
    }
    return 0;
}

// ---- fetching and storing

void MessageService::FetchNewMessages(int family) {
    MessageProtocol* request =
        family == kFamilyAlbum  ? NewRequest(23, ALBUM_MSG_GET_NEW_PICTURES)
        : family == kFamilyTrust ? NewRequest(22, CONTACT_MSG_GET_NEW_TRUSTS)
                                 : NewRequest(22, CONTACT_MSG_GET_NEW_CARDS);
    // The reply runs through OnRequestSuccess, which stores the messages, before the request is
    // deleted here; a send that returned earlier would leave the handler with a dead object.
    HttpClient::SendRequestSync(request, new RequestHolder(), HTTP_POST);
    delete request;
}

int MessageService::StoreMessage(int family, const MessageInfo& message) {
    const std::shared_ptr<SqliteDB> db = UserDb();
    const int rc = MessageStore::Insert(*db, message);
    // A message that was not inserted is neither marked as read on the server nor requested in
    // full.
    if (rc == SQLITE_OK) AfterStored(family, message);
    return rc;
}

void MessageService::AfterStored(int family, const MessageInfo& message) {
    // Own messages are stored with readStatus 1 and end here. For the others, the show request
    // brings the content, which SetMessage then writes over the stored row.
    if (message.readStatus == 1 || (family != kFamilyContacts && family != kFamilyAlbum)) return;
    const bool album = family == kFamilyAlbum;
    MessageProtocol* mark = album ? NewRequest(23, ALBUM_MSG_SET_READ) : NewRequest(22, CONTACT_MSG_SET_READ);
    MessageProtocol* show = album ? NewRequest(23, ALBUM_MSG_SHOW) : NewRequest(22, CONTACT_MSG_SHOW);
    for (MessageProtocol* request : {mark, show}) {
        request->m_folderId = message.folderId;
        request->m_msgId = message.msgId;
        HttpClient::SendRequest(request, new RequestHolder(), HTTP_POST);
    }
}

void MessageService::StoreNewMessages(int family, const std::vector<MessageInfo>& messages,
                                      const char* log) {
    const std::shared_ptr<SqliteDB> db = UserDb();
    std::vector<int> results;
    // The loop reads results by the index of messages, so InsertAll must deliver one result per
    // message in the same order. The log text is a format and needs exactly one %s, for the
    // sender.
    MessageStore::InsertAll(*db, messages, results);
    for (size_t i = 0; i < messages.size(); ++i) {
        if (results[i] == SQLITE_OK) AfterStored(family, messages[i]);
        BIZ_LOG(log, messages[i].sender.c_str());
        ServiceManager::Post(NOTICE_NEW_MESSAGE, new Notice(0, ""));
    }
}

int MessageService::SetMessage(const std::string& msgId, int family, MessageInfo message) {
    if (message.msgId.empty()) return -1;
    // For a contact message the body, a card URL, is replaced by the line read from the card;
    // GetMessages later takes the number from it. If the card is refused, the stored row stays
    // unchanged. An album keeps its body, and its pictures go into a separate album task.
    if (family == kFamilyContacts) {
        std::optional<std::string> video = ReadReceivedCard(message);
        if (!video) {
            BIZ_LOG("[SetMessage] msgId:%s, ret:-1", msgId.c_str());
            return -1;
        }
        message.body = *video;
    } else if (family == kFamilyAlbum) {
        ReceiveAlbum(message);
    }
    const int rc = MessageStore::SetContent(*UserDb(), msgId, message);
    BIZ_LOG("[SetMessage] msgId:%s, ret:%d", msgId.c_str(), rc);
    return rc;
}

std::optional<std::string> MessageService::ReadReceivedCard(const MessageInfo& message) {
    const std::string& url = message.body;
    if (!IsWebUrl(url)) return std::nullopt;  // bodies come from other users
    const size_t slash = url.find_last_of('/');
    const size_t dot = url.find_last_of('.');
    // The dot must follow the last slash, and ".vcf" must end the URL in lower case; otherwise the
    // file is saved without an extension.
    const bool vcf = dot != std::string::npos && (slash == std::string::npos || dot > slash) &&
                     url.compare(dot, std::string::npos, ".vcf") == 0;
    std::string path;
    // Only -1 ends the read: -2 means the same URL was downloaded before, and that file is read
    // again.
    if (DownloadToUserFolder(url, "vcard", MD5String(url), path, vcf ? ".vcf" : "") == -1) {
        return std::nullopt;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        BIZ_LOG("open localfile failed : %s", path.c_str());
        return std::nullopt;
    }
    // One byte more than allowed is requested, so an oversized file shows itself without being
    // read whole: a file of exactly kMaxCardBytes passes, a larger one fills the extra byte and is
    // refused.
    std::string card(kMaxCardBytes + 1, '\0');
    in.read(card.data(), static_cast<std::streamsize>(card.size()));
    card.resize(static_cast<size_t>(in.gcount()));
    if (card.size() > kMaxCardBytes) {
        BIZ_LOG("card too large : %s", path.c_str());
        return std::nullopt;
    }
    std::optional<std::string> video = ReadCardVideoLine(card);
    // The card must name its sender: "<sender>_<uid>".
    if (!video || video->substr(0, video->find('_')) != message.sender) {
        BIZ_LOG("card of another number : %s", message.msgId.c_str());
        return std::nullopt;
    }
    return video;
}

int MessageService::DownloadToUserFolder(const std::string& url, const std::string& folder,
                                         const std::string& name, std::string& path,
                                         const std::string& extension) {
    // Returns 0 for a new file, -2 when the file is already there and -1 on failure. The path is
    // usable for 0 and -2.
    if (url.empty() || name.empty() || folder.empty()) return -1;
    const std::string directory = UserSubfolder(folder);
    if (directory.empty() || !EnsureWritableFolder(directory)) return -1;
    path = directory + "/" + name + extension;
    struct stat st{};
    if (stat(path.c_str(), &st) == 0) return -2;
    ProtocolDownloadFile download(this);
    download.m_sourceUrl = url;
    download.m_filePath = path;
    HttpClient::SendRequestSync(&download, new RequestHolder(), HTTP_DOWNLOAD_FILE);
    if (!download.m_resultPath.empty()) path = download.m_resultPath;
    // Success is judged by the file on disk, not by the reply, and at the path the download
    // reported if it named one.
    return stat(path.c_str(), &st) == 0 ? 0 : -1;
}

// ---- reads

int MessageService::GetMessages() {
    const std::shared_ptr<SqliteDB> db = UserDb();
    std::vector<MessageStore::InvitationRow> rows;
    const int rc = MessageStore::ReadInvitations(*db, rows);
    if (rc != SQLITE_OK) return rc;
    std::string numbers;
    std::vector<std::string> unread;
    for (const MessageStore::InvitationRow& row : rows) {
        std::string number;
        // A row with a receiver was sent from here, so its receiver is the other party. Just
        // received rows are collected as unread.
        if (!row.receiver.empty()) {
            number = row.receiver;
        } else {
            if (row.readStatus == 0) unread.push_back(row.msgId);
            if (row.type == "Contacts_multitrust") {
                number = row.title;
            } else if (row.body.find('_') != std::string::npos) {
                number = row.body.substr(0, row.body.find('_'));
            }
        }
        // Builds the search list: a row sent to "111" and a received body "222_5" give "111,222,".
        numbers += number + ",";
    }
    MessageStore::MarkRead(*db, unread);
    // The accounts come later, with the reply of kind 9, as NOTICE_FRIEND_REQUESTS. Without rows
    // there is no search and so no notice.
    if (!numbers.empty()) {
        auto* search = new ProtocolSearchAccount(this);
        search->m_keloNumbers = numbers;
        HttpClient::SendRequest(search, new RequestHolder(), HTTP_POST);
    }
    return rc;
}

int MessageService::GetUnreadCount() {
    const int count = MessageStore::UnreadSenders(*UserDb());
    // A negative count reports a failed query and is shown as no unread messages.
    return count < 0 ? 0 : count;
}

int MessageService::GetRelation(std::string number) {
    ServiceManager* manager = ServiceManager::Instance();
    ContactService* contacts = manager ? manager->GetContactService() : nullptr;
    // Returns 0 for a contact, 2 if something was sent to the number or nothing came from it, 1 if
    // its first message is a card and 3 if it is another kind. Having sent outweighs having
    // received: a number with both gives 2.
    if (contacts && contacts->FindContact("kelo", number) == 0) return 0;
    const std::shared_ptr<SqliteDB> db = UserDb();
    bool any = false, firstIsCard = false, sent = false;
    MessageStore::FirstFrom(*db, number, any, firstIsCard);
    MessageStore::SentTo(*db, number, sent);
    if (sent || !any) return 2;
    return firstIsCard ? 1 : 3;
}

int MessageService::DeleteMessages(std::string number) {
    return MessageStore::DeleteWith(*UserDb(), number);
}

std::vector<ContactInfo> MessageService::ContactsForRequests(const std::vector<UserInfo>& accounts) {
    ServiceManager* manager = ServiceManager::Instance();
    ContactService* contacts = manager ? manager->GetContactService() : nullptr;
    AccountService* own = manager ? manager->GetAccountService() : nullptr;
    std::vector<ContactInfo> out;
    for (const UserInfo& user : accounts) {
        ContactInfo contact;
        if (contacts && contacts->GetContactByNumber(user.keloNumber, contact) == 0) {
            // Someone already in the contacts keeps the stored details; just the state and the uid
            // are set anew.
            contact.friendState = 0;
            contact.userId = user.uid;
        } else {
            // Resets whatever the failed lookup may have left in the object.
            contact = ContactInfo();
            contact.keloNumber = user.keloNumber;
            contact.userId = user.uid;
            contact.nickname = user.nickname;
            contact.phone = user.securityNumber;
            contact.headUrl = user.headUrl;
            if (own && IsWebUrl(user.headUrl)) own->DownloadHeadImage(user.headUrl, user.uid);
            contact.friendState = GetRelation(user.keloNumber);
        }
        out.push_back(std::move(contact));
    }
    return out;
}

// ---- replies

void MessageService::OnRequestSuccess(int kind, ProtocolBase* request) {
    // The kind alone decides the casts below, so it must agree with the request's real type.
    if (kind == 22 || kind == 23) {
        auto* message = static_cast<MessageProtocol*>(request);
        const int op = message->m_operation;
        if (kind == 22) {
            switch (op) {
                // The fetch is sent from within the reply to the login, so this worker waits for
                // the second answer too.
                case CONTACT_MSG_LOGIN: FetchNewMessages(kFamilyContacts); break;
                case CONTACT_MSG_SEND_CARD: BIZ_LOG("发送消息成功"); break;
                case CONTACT_MSG_GET_NEW_CARDS:
                    StoreNewMessages(kFamilyContacts, message->m_messages, "收到%s的名片");
                    break;
                case CONTACT_MSG_SHOW:
                    SetMessage(message->m_message.msgId, kFamilyContacts, message->m_message);
                    break;
                case CONTACT_MSG_GET_NEW_TRUSTS:
                    // Stored under kFamilyContacts, because AfterStored sends nothing for
                    // kFamilyTrust.
                    StoreNewMessages(kFamilyContacts, message->m_messages, "收到%s的好友反馈");
                    break;
                default: break;
            }
        } else {
            switch (op) {
                case ALBUM_MSG_LOGIN: FetchNewMessages(kFamilyAlbum); break;
                case ALBUM_MSG_GET_NEW_PICTURES:
                    StoreNewMessages(kFamilyAlbum, message->m_messages, "收到%s分享的图片");
                    break;
                case ALBUM_MSG_SHOW:
                    SetMessage(message->m_message.msgId, kFamilyAlbum, message->m_message);
                    break;
                default: break;
            }
        }
    } else if (kind == 9) {
        auto* search = static_cast<ProtocolSearchAccount*>(request);
        auto* notice = new Notice(0, "");
        notice->users = search->m_users;
        // Built here on the reply's thread, as it queries the database and may start head image
        // downloads.
        notice->contacts = ContactsForRequests(search->m_users);
        ServiceManager::Post(NOTICE_FRIEND_REQUESTS, notice);
    } else if (kind == 17) {
        auto* notice = new Notice(0, "");
        // DownloadToUserFolder names this service as delegate, so card and album picture downloads
        // are announced here as well.
        notice->extra = static_cast<ProtocolDownloadFile*>(request)->m_resultPath;
        ServiceManager::Post(NOTICE_MESSAGE_FILE_DOWNLOADED, notice);
    }
}

void MessageService::OnRequestFailed(int, int code, const char* text) {
    // Failures are just logged. Synchronous callers notice them by an empty result or a missing
    // file; a null text is replaced because %s needs a string.
    BIZ_LOG("错误码： %d , 错误提示：%s", code, text ? text : "");
}
