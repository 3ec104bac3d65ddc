// Notice: the reference-counted result record that the notice hub hands to windows (message
// WM_SERVICE_NOTICE, wParam the type, lParam the record) and to receivers.
//
// A new record holds its poster's reference; posting passes it to the hub. Every holder releases
// its own reference once; the last release destroys the record. The count is atomic; the other
// fields are filled before posting and not changed afterwards.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "biz/include/ServiceRecords.h"

// Carries one result from a service to its listeners and names the types under which results are
// posted. The record does not store its type, so one record can go out under two types, provided
// the poster holds one reference for each post. The payload fields are a common set for all
// results: a field that nobody filled keeps its default. A listener therefore picks the fields to
// read by the type it was called with.
class Notice {
public:
    Notice(int32_t code, std::string text) : code(code), text(std::move(text)) {}
    Notice(const Notice&) = delete;
    Notice& operator=(const Notice&) = delete;

    // Relaxed order is enough because the caller already holds a reference, so the count cannot
    // fall to zero meanwhile.
    void AddRef() { refCount.fetch_add(1, std::memory_order_relaxed); }
    void Release() {
        // fetch_sub returns the count before the subtraction: of two holders the first sees 2 and
        // leaves, the second sees 1 and deletes. acq_rel makes the other holders' accesses
        // complete before the deletion.
        if (refCount.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
    }
    // A snapshot: other holders can change the count before the caller uses it.
    int32_t RefCount() const { return refCount.load(std::memory_order_acquire); }

    std::atomic<int32_t> refCount{1};
    int32_t code;
    std::string text;
    std::string extra;
    std::vector<std::string> numbers;
    std::vector<UserInfo> users;
    std::vector<PresenceInfo> presences;
    std::vector<ContactInfo> contacts;
    OrderInfo order;
    UpdateInfo update;
    ActivityInfo activity;
    bool flag = false;
    int32_t value = 0;

private:
    // Private, so a stack object or a delete from outside does not compile and every record ends
    // through Release.
    ~Notice() = default;
};

// Hub, windows and interface comments use these values as plain numbers, so renumbering breaks
// them; 5 and 6 have no name.
enum NoticeType : int {
    NOTICE_LOGIN_SUCCESS = 1,
    NOTICE_LOGIN_FAILED = 2,
    NOTICE_REGISTER_SUCCESS = 3,
    NOTICE_REGISTER_FAILED = 4,
    NOTICE_NUMBER_LIST_SUCCESS = 7,
    NOTICE_NUMBER_LIST_FAILED = 8,
    NOTICE_ACTIVATE_SUCCESS = 9,
    NOTICE_ACTIVATE_FAILED = 10,
    NOTICE_SEND_ACTIVATE_CODE_SUCCESS = 11,
    NOTICE_SEND_ACTIVATE_CODE_FAILED = 12,
    NOTICE_SEND_RESET_CODE_SUCCESS = 13,
    NOTICE_SEND_RESET_CODE_FAILED = 14,
    NOTICE_RESET_PASSWORD_SUCCESS = 15,
    NOTICE_RESET_PASSWORD_FAILED = 16,
    NOTICE_CHANGE_PASSWORD_SUCCESS = 17,
    NOTICE_CHANGE_PASSWORD_FAILED = 18,
    NOTICE_SEARCH_ACCOUNT_SUCCESS = 19,
    NOTICE_SEARCH_ACCOUNT_FAILED = 20,
    NOTICE_GET_ACCOUNT_SUCCESS = 21,
    NOTICE_GET_ACCOUNT_FAILED = 22,
    NOTICE_SET_ACCOUNT_SUCCESS = 23,
    NOTICE_SET_ACCOUNT_FAILED = 24,
    NOTICE_SET_ATTR_APP_SUCCESS = 25,
    NOTICE_SET_ATTR_APP_FAILED = 26,
    NOTICE_SERVICE_PARAMETERS_SUCCESS = 27,
    NOTICE_SERVICE_PARAMETERS_FAILED = 28,
    NOTICE_CALL_INCOMING = 29,
    NOTICE_CALL_CONNECTED = 30,
    NOTICE_CALL_DISCONNECTED = 31,
    NOTICE_SIP_START_RESULT = 32,
    NOTICE_SIP_STOP_RESULT = 33,
    NOTICE_MAKE_CALL_RESULT = 34,
    NOTICE_HANGUP_RESULT = 35,
    NOTICE_ANSWER_RESULT = 36,
    NOTICE_CONNECTION_STATUS = 37,
    NOTICE_UPLOAD_FILE_SUCCESS = 38,
    NOTICE_UPLOAD_FILE_FAILED = 39,
    NOTICE_DOWNLOAD_FILE_SUCCESS = 40,
    NOTICE_DOWNLOAD_FILE_FAILED = 41,
    NOTICE_CONTACTS_SYNCED = 42,
    NOTICE_FRIEND_REQUESTS = 43,
    NOTICE_AGENT_MESSAGE = 44,
    NOTICE_NEW_MESSAGE = 45,
    NOTICE_CONTACT_ICON_DOWNLOADED = 46,
    NOTICE_MESSAGE_FILE_DOWNLOADED = 47,
    NOTICE_UPLOAD_PROGRESS = 48,
    NOTICE_ALBUM_SHARE_RESULT = 49,
    NOTICE_UPLOAD_FILE_NO_URL = 50,
    NOTICE_ORDER_LIST_SUCCESS = 51,
    NOTICE_ORDER_LIST_FAILED = 52,
    NOTICE_RECHARGE_SUCCESS = 53,
    NOTICE_RECHARGE_FAILED = 54,
    NOTICE_CHECK_UPDATE_SUCCESS = 55,
    NOTICE_CHECK_UPDATE_FAILED = 56,
    NOTICE_PRESENCE_LIST = 57,
    NOTICE_PRESENCE_DATA = 58,
    NOTICE_NETWORK_STAGE = 59,
    NOTICE_ACTIVITY_LIST_SUCCESS = 60,
    NOTICE_ACTIVITY_LIST_FAILED = 61,
    NOTICE_PARTICIPATE_ACTIVITY_SUCCESS = 62,
    NOTICE_PARTICIPATE_ACTIVITY_FAILED = 63,
    NOTICE_BIND_NUMBER_SUCCESS = 64,
    NOTICE_BIND_NUMBER_FAILED = 65,
};
