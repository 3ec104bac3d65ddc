// The scripted records of the HTTP service double and the service's answers built from them. The
// handlers live in one file per service: ServiceState.cpp (dispatch, login, orders, recharge,
// promotions, uploads, parameters, update), PassportState.cpp (accounts, codes, profiles),
// ContactState.cpp (contact lists) and MessageState.cpp (friend and album messages).
#pragma once

#include <json/json.h>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "testing/accountrecord/AccountRecord.h"
#include "testing/http/HttpServiceDouble.h"

namespace lumavo::doubles {

struct HttpServiceDouble::State {
    // The JSON reply to one request; httpStatus may be changed (404 for a missing file).
    Json::Value Answer(const Request& request, const std::string& baseUrl);
    // Stores a contact object of the download form for `owner` (replacing the one with its
    // "contactId") with the next stamp; a friend who is an account shows its current nickname and
    // picture. Returns the stored contact.
    Json::Value StoreContact(const std::string& owner, Json::Value contact);

    mutable std::mutex lock;
    std::map<std::string, Account> accounts;        // by Kelo number
    std::map<std::string, std::string> tokens;      // token -> Kelo number
    std::map<std::string, std::string> latestTokens;  // Kelo number -> its latest login's token
    std::map<std::string, std::vector<Json::Value>> contacts;  // by owner
    std::map<std::string, std::vector<Json::Value>> orders;    // by owner
    struct Card {
        int money;
        int64_t expire;
    };
    std::map<std::string, Card> cards;
    std::vector<Json::Value> activities;
    struct StoredMessage {
        std::string receiver, type;
        Json::Value msg;
        bool read = false;
    };
    std::vector<StoredMessage> messages;
    std::map<std::string, std::string> files;
    std::map<std::string, std::string> codesSent;  // receiver -> the code last sent
    std::function<void(const std::string&, const std::string&)> codeSink;
    std::unique_ptr<AccountRecordWriter> record;  // tokens and friends for the presence double
    std::function<Json::Value(const std::string&)> newAccountOrder;
    std::string customerNumbers = "77770001#77770002";
    std::string bootstrapAddress = "127.0.0.1";
    std::string bootstrapPort = "8600#udp";
    int64_t now = 1700000000000;
    int64_t stamp = 1700000000000;
    int nextNumber = 0;
    int nextFile = 0;
    std::mt19937 random{std::random_device{}()};

private:
    Json::Value Passport(const Request& request);
    Json::Value Login(const Request& request);
    Json::Value Contacts(const Request& request);
    Json::Value Message(const Request& request);
    Json::Value Orders(const Request& request);
    Json::Value Recharge(const Request& request);
    Json::Value Promotion(const Request& request);
    Json::Value Upload(const Request& request, const std::string& baseUrl);
    Json::Value Parameters(const std::string& baseUrl) const;
    Json::Value Update(const Request& request) const;

    // Passport services without an access token.
    Json::Value Register(const Json::Value& params);
    Json::Value Activate(const Json::Value& params);
    Json::Value ResendActivationCode(const Json::Value& params);
    Json::Value NumberList(const Json::Value& params);
    Json::Value Search(const Json::Value& params) const;
    Json::Value SendResetCode(const Json::Value& params);
    Json::Value ResetPassword(const Json::Value& params);
    Json::Value Bind(const Json::Value& params);
    // Passport services of the token's account.
    Json::Value UserInfo(const Account& a) const;
    Json::Value SetAttributes(Account& a, const Json::Value& params);
    Json::Value SetAppAttributes(Account& a, const Json::Value& params);

    // A random 128-bit access token: 32 lowercase hexadecimal digits.
    static std::string FreshToken();
    // Writes the owner's friends to the record: the numbers of its contacts (not deleted) that
    // have the owner as a contact too.
    void RecordFriends(const std::string& owner);
    std::vector<std::string> ContactNumbers(const std::string& owner) const;

    // A fresh 6-digit code for `to` (never the one sent to it last), passed to the code sink.
    std::string SendCode(const std::string& to);

    // Every contact of the account's friends shows its current nickname and picture, and its
    // stamp moves; a name that is no remark of the owner (empty, the number or `oldNickname`)
    // follows the nickname.
    void ProfileChanged(const Account& a, const std::string& oldNickname);
    // Fills the contact's nickname and picture from its friend's account, when there is one.
    void ShowFriend(Json::Value& contact) const;
    // Stores `msg` of a sendMessage of `type` for the receiver.
    void StoreMessage(const std::string& receiver, const std::string& type, const Request& request,
                      const Json::Value& msg);

    // The account of the request's access token (form field or params member).
    Account* ByToken(const Request& request);
    Account* ByLogin(const std::string& account);
    Json::Value UserObject(const Account& a) const;
};

}  // namespace lumavo::doubles
