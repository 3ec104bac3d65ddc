// MessageService: friend invitations with contact cards, trust messages, relations and shared
// albums (MessageAlbums.cpp), over request kinds 9, 16, 17, 22 and 23 and the user database's
// message and albumTask tables.
//
// Threads: the slots run on the client's UI thread and never wait for the network; replies of
// queued requests arrive on executor workers; the fetches of notice 44 and the downloads run on
// the thread that asked (inside the hub's lock for notice 44). The own-account fields and the last
// card URL are guarded by m_lock; the album queue by m_albumLock; the database serialises itself.
// Each card upload carries its own invitation target (CardUpload), so two quick invitations go
// each to its own target.
#pragma once

#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "biz/Protocols/MessageProtocols.h"
#include "biz/include/IMessageService.h"
#include "biz/include/INoticeService.h"

class LocalDatabases;
class SqliteDB;

class MessageService final : public IMessageService,
                             public IProtocolDelegate,
                             public INoticeReceiver {
public:
    static constexpr size_t kMaxCardBytes = 64 * 1024;
    // Pictures fetched of one received album message; the rest stay in its row by their URL.
    static constexpr size_t kMaxAlbumPictures = 64;

    explicit MessageService(LocalDatabases& databases);
    ~MessageService();
    MessageService(const MessageService&) = delete;
    MessageService& operator=(const MessageService&) = delete;

    int SendMessage(std::string origin, std::string name, ContactInfo target) override;
    int DeleteMessages(std::string number) override;
    int GetMessages() override;
    int GetUnreadCount() override;
    int GetRelation(std::string number) override;
    int ShareAlbum(std::string receiver, std::vector<std::string> paths) override;
    void Reserved6(int) override {}
    void Reserved7() override {}
    int ReadAlbumTasks(std::vector<AlbumTask>& list) override;

    void OnRequestSuccess(int kind, ProtocolBase* request) override;
    void OnRequestFailed(int kind, int code, const char* text) override;
    void OnNotice(int type, Notice* notice) override;

    // Subscribes to notices 44, 1 and 48 (after construction, outside the manager's lock).
    void RegisterNotices();
    // Unregisters from the hub; called by the manager before the hub goes.
    void Unregister();

    // The albums queued by ShareAlbum, each taken once (run by ShareAlbumTask on a worker).
    void DoAlbumTask();
    // The own card's upload answered (from its upload's delegate): notice 50 without a URL,
    // else the invitation's second phase for the upload's own target.
    void OnCardUploaded(const std::string& url, const ContactInfo& target);

private:
    struct OwnAccount {
        std::string keloNumber, uid, headUrl, nickname, accessToken;
    };

    void OnLogin();
    int SendInvitation(const std::string& cardUrl, const ContactInfo& target);
    OwnAccount Own() const;
    std::shared_ptr<SqliteDB> UserDb() const;
    MessageProtocol* NewRequest(int kind, int operation);
    void FetchNewMessages(int family);
    // Stores the messages (one transaction) and asks for the content of the unread new ones;
    // posts notice 45 for each.
    void StoreNewMessages(int family, const std::vector<MessageInfo>& messages, const char* log);
    int StoreMessage(int family, const MessageInfo& message);
    void AfterStored(int family, const MessageInfo& message);
    int SetMessage(const std::string& msgId, int family, MessageInfo message);
    // The X-VIDEO text of the card the body names; nothing when it cannot be read or names
    // another sender.
    std::optional<std::string> ReadReceivedCard(const MessageInfo& message);
    bool WriteOwnCard(const std::string& name, std::string& path);
    void UploadOwnCard(const std::string& path, const ContactInfo& target);
    std::vector<ContactInfo> ContactsForRequests(const std::vector<UserInfo>& accounts);
    // Downloads the URL into data/<own number>/<folder>/<name><extension> on this thread: 0 and the path,
    // -2 and the path when it exists, -1 when nothing could be done.
    int DownloadToUserFolder(const std::string& url, const std::string& folder,
                             const std::string& name, std::string& path,
                             const std::string& extension);
    std::string UserSubfolder(const std::string& folder) const;

    // Albums (MessageAlbums.cpp).
    int StoreAlbumTask(AlbumTask& task);
    void FileReceivedPicture(AlbumPicture& picture);
    bool UploadAlbumPicture(const std::string& path, std::string& url);
    void ReceiveAlbum(const MessageInfo& message);

    LocalDatabases& m_databases;
    mutable std::mutex m_lock;
    OwnAccount m_own;       // guarded by m_lock
    std::string m_cardUrl;  // the last uploaded card's URL; guarded by m_lock
    std::mutex m_albumLock;
    std::deque<AlbumTask> m_albumQueue;  // guarded by m_albumLock
    bool m_registered = false;
};
