// AccountService: the account of the logged-in user (login sequence, registration, passwords, own
// record, search, numbers, orders and recharge with the video-service flags, promotions, number
// binding, head picture). Every request goes out through the HTTP client and comes back on an
// executor worker as a notice.
//
// Threads: the interface on the caller's thread; replies and notices 27/28 on the workers. The
// login state is guarded by one lock (copies are handed out); the flags are atomic. The password
// stays in memory and is never logged or stored.
#pragma once

#include <atomic>
#include <mutex>
#include <string>

#include "biz/Protocols/OrderProtocols.h"
#include "biz/include/IAccountService.h"
#include "biz/include/INoticeService.h"

class AccountService final : public IAccountService,
                             public IProtocolDelegate,
                             public INoticeReceiver,
                             public IActivityClaimRefusal {
public:
    static constexpr const char* kProductId = "Service002";

    AccountService() = default;
    ~AccountService();
    AccountService(const AccountService&) = delete;
    AccountService& operator=(const AccountService&) = delete;

    int Login(const std::string& account, const std::string& password, int, int) override;
    int Reserved1() override { return 0; }
    int RegisterAccountBasic(const std::string& keloNumber, const std::string& password,
                             const std::string& account) override;
    int GetAccount() override;
    int SetAccount(const UserInfo& user) override;
    int SearchAccount(const std::string& kind, const std::string& value, int) override;
    int GetKeloNumberList(int count) override;
    int RegisterAccount(const std::string& keloNumber, const std::string& password,
                        const std::string& account) override;
    int SendActivateCode(const std::string& keloNumber) override;
    int ActivateAccount(const std::string& keloNumber, const std::string& code) override;
    int SendCodeForResetPwd(const std::string& account) override;
    int ResetPassword(const std::string& account, const std::string& code,
                      const std::string& newPassword) override;
    int ChangePassword(const std::string& newPassword) override;
    int UploadHeadImage(const std::string& path) override;
    int QueryOrderList() override;
    int Recharge(const std::string& cardNumber) override;
    int QueryActivityList() override;
    int ParticipateActivity(const std::string& activityId) override;
    int BindKeloNumber(const std::string& account, const std::string& password,
                       const std::string& keloNumber) override;

    // Subscribes to notices 27 and 28 (after construction, outside the manager's lock).
    void RegisterNotices();

    void OnRequestSuccess(int kind, ProtocolBase* request) override;
    void OnRequestFailed(int kind, int code, const char* text) override;
    void OnNotice(int type, Notice* notice) override;
    void OnClaimRefused(const std::string& activityId) override;

    std::string GetKeloNumber() const;
    std::string GetUid() const;
    std::string GetHeadUrl() const;
    std::string GetNickname() const;
    std::string GetAccessToken() const;
    std::string LoggedInNumber() const;
    bool VideoServiceOrdered() const { return m_videoServiceOrdered.load(); }
    bool VideoServiceExpired() const { return m_videoServiceExpired.load(); }

    // A synchronous search by phone number on the calling thread: the first account's number.
    std::string LookupKeloNumberByPhone(const std::string& phone);
    // Downloads a picture into the user's "icon" folder; -1 when nothing was started.
    int DownloadHeadImage(const std::string& headUrl, const std::string& uid);

private:
    void OnLoggedIn(const std::string& token, const std::string& keloNumber);
    void OnOwnAccount(const UserInfo& user);
    void OnOrders(int64_t currentTime, const std::vector<OrderInfo>& orders);
    int Send(ProtocolBase* request);

    mutable std::mutex m_lock;
    std::string m_accessToken;     // guarded by m_lock
    std::string m_loggedInNumber;  // guarded by m_lock
    UserInfo m_user;               // guarded by m_lock
    bool m_firstInfoPending = false;  // guarded by m_lock
    std::string m_account;         // guarded by m_lock
    std::string m_password;        // guarded by m_lock
    std::atomic<bool> m_loginPending{false};
    std::atomic<bool> m_registered{false};
    std::atomic<bool> m_videoServiceOrdered{false};
    std::atomic<bool> m_videoServiceExpired{true};
};
