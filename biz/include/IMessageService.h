// Friend invitations with contact cards, trust messages, relations and shared albums. The slots
// never wait for the network: requests they cause are queued; results arrive as notices
// (43 invitation list, 45 new card, 47 download, 49 album sent, 50 card upload without URL).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "biz/include/ServiceRecords.h"

// One picture of an album.
struct AlbumPicture {
    std::string imagePath;  // local path of the picture
    std::string smallIcon;  // local path of its thumbnail
    std::string url;        // URL of the picture at the service
};

// One shared or received album (a row of the albumTask table).
struct AlbumTask {
    std::vector<AlbumPicture> pictures;
    std::string receiver;
    std::string sender;
    int32_t id = 0;
    // -5 received and filed; 0 new or nothing uploaded; 5 partly uploaded; 10 sent.
    int32_t status = 0;
};

class IMessageService {
public:
    // Invites the target (card) or answers its invitation (trust message) by its friendState:
    // 0 queued, -1 no card URL yet, -2 empty origin or number, or a friendState without message.
    virtual int SendMessage(std::string origin, std::string name, ContactInfo target) = 0;
    // Deletes the messages from the number and the invitations sent to it; SQLite result.
    virtual int DeleteMessages(std::string number) = 0;
    // Reads the invitation list; SQLite result; the list arrives as notice 43.
    virtual int GetMessages() = 0;
    // Number of senders with unread invitations, 0 on any failure.
    virtual int GetUnreadCount() = 0;
    // 0 contact, 1 invited us, 2 nothing or we invited, 3 sent us a trust message.
    virtual int GetRelation(std::string number) = 0;
    // Stores and queues the album for upload; 0 (notice 49 when done).
    virtual int ShareAlbum(std::string receiver, std::vector<std::string> paths) = 0;
    virtual void Reserved6(int) = 0;
    virtual void Reserved7() = 0;
    // Appends every stored album; SQLite result (the list is unchanged on failure).
    virtual int ReadAlbumTasks(std::vector<AlbumTask>& list) = 0;

protected:
    ~IMessageService() = default;
};
