// MessageStore: the statements of the user database's message table for the message service.
// Values are bound; every call runs on the connection's lock and returns SQLite's result.
#pragma once

#include <string>
#include <vector>

#include "biz/include/ServiceRecords.h"

class SqliteDB;

namespace MessageStore {

// One row of the invitation list.
struct InvitationRow {
    std::string msgId, body, receiver, type, title;
    int readStatus = 0;
};

int Insert(SqliteDB& db, const MessageInfo& message);
// Inserts the messages in one transaction; results[i] is the insert's result of messages[i]
// (a message whose id is stored already fails alone).
int InsertAll(SqliteDB& db, const std::vector<MessageInfo>& messages, std::vector<int>& results);
// The content of a fetched message: body, readStatus and title, and isDownLoad 1.
int SetContent(SqliteDB& db, const std::string& msgId, const MessageInfo& message);
// The downloaded invitations (sent, cards, trust messages), newest first.
int ReadInvitations(SqliteDB& db, std::vector<InvitationRow>& rows);
// Marks the messages read, in one transaction.
int MarkRead(SqliteDB& db, const std::vector<std::string>& msgIds);
// Whether cards or trust messages from the number are stored, and whether the first is a card.
int FirstFrom(SqliteDB& db, const std::string& number, bool& any, bool& firstIsCard);
// Whether an invitation was sent to the number.
int SentTo(SqliteDB& db, const std::string& number, bool& sent);
// Distinct senders of unread downloaded cards and trust messages; -1 on failure.
int UnreadSenders(SqliteDB& db);
int DeleteWith(SqliteDB& db, const std::string& number);

}  // namespace MessageStore
