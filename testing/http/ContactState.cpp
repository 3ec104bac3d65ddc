// The contact service of the double: each owner's contact list with the service's change stamps.
// A friend who is an account is shown with its current nickname and picture.
#include <algorithm>

#include "testing/http/ReplyFields.h"
#include "testing/http/ServiceState.h"

namespace lumavo::doubles {

namespace {

// The Kelo number of the contact's last "keloInfos" element (the one the client keeps).
std::string FriendNumber(const Json::Value& contact) {
    // The contact is const, so a missing "keloInfos" reads as null here and is not added to it.
    const Json::Value& infos = contact["keloInfos"];
    if (!infos.isArray() || infos.empty()) return {};
    return TextMember(infos[infos.size() - 1], "keloNumber");
}

}  // namespace

Json::Value HttpServiceDouble::State::Contacts(const Request& r) {
    Account* a = ByToken(r);
    if (!a) return StatusReply("-1000", "accessToken失效");
    const Json::Value p = r.Params();
    Json::Value v = StatusReply("1");
    // A reference into the reply, so appending to it fills v directly. The array is created up
    // front, so a client without contacts gets an empty list and not a missing member.
    Json::Value& out = v["contacts"] = Json::Value(Json::arrayValue);
    if (r.Service() == "downloadContactsData") {
        // The params may be absent or some other JSON type, so the type is tested before a member
        // is read.
        bool since = p.isObject() && p["timestamp"].isNumeric();
        double from = since ? p["timestamp"].asDouble() : 0;
        for (const Json::Value& c : contacts[a->keloNumber]) {
            // With a timestamp the client gets what was stamped later, deleted contacts included,
            // so it learns of deletions: asked from 5, stamps 4 and 5 stay out and 7 goes out.
            // Without one it gets the contacts that are not deleted.
            if (since ? c["timestamp"].asDouble() > from : c["isDeleted"].asInt() == 0)
                out.append(c);
        }
        return v;
    }
    if (r.Service() == "uploadContactsData") {
        if (!p.isObject() || !p["contacts"].isArray()) return StatusReply("-2", "参数错误");
        // StoreContact returns the contact as stored, so the client receives the new stamp along
        // with its own data.
        for (const Json::Value& c : p["contacts"]) out.append(StoreContact(a->keloNumber, c));
        return v;
    }
    return StatusReply("-1", "未知的服务");
}

// Adds a contact or replaces the one with the same contactId. The parameter is a copy because the
// stamp and the friend's profile are written into it.
Json::Value HttpServiceDouble::State::StoreContact(const std::string& owner, Json::Value contact) {
    contact["timestamp"] = static_cast<double>(++stamp);
    ShowFriend(contact);
    std::vector<Json::Value>& list = contacts[owner];
    auto stored = std::find_if(list.begin(), list.end(), [&](const Json::Value& c) {
        return c["contactId"] == contact["contactId"];
    });
    std::string before;  // the number the contact named until now
    // The old number has to be read before the entry is overwritten; it is needed below.
    if (stored != list.end()) {
        before = FriendNumber(*stored);
        *stored = contact;
    } else {
        list.push_back(contact);
    }
    // Friendship depends on both lists, so one change can touch three people. When a contact moves
    // from number 100 to 200, the lists of the owner, 200 and 100 are written again. This comes
    // after the list is updated because RecordFriends reads it.
    RecordFriends(owner);
    RecordFriends(FriendNumber(contact));
    if (before != FriendNumber(contact)) RecordFriends(before);
    return contact;
}

// The numbers of the owner's contacts that are not deleted.
std::vector<std::string> HttpServiceDouble::State::ContactNumbers(const std::string& owner) const {
    std::vector<std::string> numbers;
    auto list = contacts.find(owner);
    if (list == contacts.end()) return numbers;
    for (const Json::Value& c : list->second) {
        const std::string number = FriendNumber(c);
        // A number found in several contacts is taken once, at its first place.
        if (!number.empty() && c["isDeleted"].asInt() == 0 &&
            std::find(numbers.begin(), numbers.end(), number) == numbers.end())
            numbers.push_back(number);
    }
    return numbers;
}

// Writes down the owner's mutual friends. If A lists B and C but only B lists A, the friends of A
// are B alone. Without a record, or for an empty number, nothing is done.
void HttpServiceDouble::State::RecordFriends(const std::string& owner) {
    if (!record || owner.empty()) return;
    std::vector<std::string> friends;
    for (const std::string& number : ContactNumbers(owner)) {
        const std::vector<std::string> theirs = ContactNumbers(number);
        if (std::find(theirs.begin(), theirs.end(), owner) != theirs.end()) friends.push_back(number);
    }
    record->SetFriends(owner, friends);
}

void HttpServiceDouble::State::ShowFriend(Json::Value& contact) const {
    // A contact whose number belongs to no account keeps what the client sent.
    auto it = accounts.find(FriendNumber(contact));
    if (it == accounts.end()) return;
    contact["nickName"] = it->second.nickname;
    Json::Value picture;
    picture["headUrl"].append(it->second.headUrl);
    // Starts a new array, so a former picture does not remain beside the current one.
    contact["extendProperties"] = Json::Value(Json::arrayValue);
    contact["extendProperties"].append(picture);
}

// Carries a changed profile into the lists of those who have the account as a contact. ShowFriend
// reads the accounts map, so the account there must be updated before this call.
void HttpServiceDouble::State::ProfileChanged(const Account& a, const std::string& oldNickname) {
    for (auto& [owner, list] : contacts) {
        for (Json::Value& c : list) {
            if (FriendNumber(c) != a.keloNumber) continue;
            const std::string name = TextMember(c, "name");
            // A name the owner chose is kept. When Ann becomes Anna, a contact named "Ann" is
            // renamed and one named "Sister" is not.
            if (name.empty() || name == a.keloNumber || name == oldNickname)
                c["name"] = a.nickname.empty() ? a.keloNumber : a.nickname;
            ShowFriend(c);
            // Stamped even if the name stays, so a download by timestamp brings the new nickname
            // and picture.
            c["timestamp"] = static_cast<double>(++stamp);
        }
    }
}

}  // namespace lumavo::doubles
