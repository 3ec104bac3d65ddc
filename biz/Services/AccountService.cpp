/*
 * Carries out the account requests and keeps the state of the logged-in user. Most methods check
 * their input, fill a request and hand it to the HTTP client; the outcome comes back through
 * OnRequestSuccess or OnRequestFailed and leaves as a notice. A login is a chain: service
 * parameters, login form, user folder, then own account and orders, and the first own-account
 * reply announces the login. Credentials, token and user data are guarded by m_lock, since callers
 * and replies run on different threads.
 */
#include "biz/Services/AccountService.h"

#include "biz/Database/LocalDatabases.h"
#include "biz/Protocols/FileProtocols.h"
#include "biz/Protocols/PassportProtocols.h"
#include "biz/Protocols/ProtocolLogin.h"
#include "biz/Services/AccessPointService.h"
#include "biz/Services/ActivityStore.h"
#include "biz/Services/NoticeService.h"
#include "biz/Services/ServiceManager.h"
#include "biz/Tools/BizLog.h"
#include "biz/Tools/HttpClient.h"
#include "biz/Tools/IconPath.h"

namespace {

// Null when there is no manager, so callers check the result before use.
NoticeService* AccountHub() {
    ServiceManager* manager = ServiceManager::Instance();
    return manager ? manager->GetNoticeService() : nullptr;
}

void PostEmpty(int type) {
    ServiceManager::Post(type, new Notice(0, std::string()));
}

std::shared_ptr<SqliteDB> AccountUserDb() {
    ServiceManager* manager = ServiceManager::Instance();
    LocalDatabases* databases = manager ? manager->GetDatabases() : nullptr;
    // Without a manager or its databases a default-constructed SqliteDB is returned, so callers
    // can dereference the result without a check.
    return databases ? databases->UserDb() : std::make_shared<SqliteDB>();
}

// The failure notice of each request kind (0: none).
int FailureNotice(int kind) {
    switch (kind) {
        case 1: return NOTICE_ACTIVATE_FAILED;
        case 2: return NOTICE_REGISTER_FAILED;
        case 3: return NOTICE_SEND_ACTIVATE_CODE_FAILED;
        case 4: return NOTICE_LOGIN_FAILED;
        case 6: return NOTICE_NUMBER_LIST_FAILED;
        case 7: return NOTICE_GET_ACCOUNT_FAILED;
        case 8: return NOTICE_SET_ACCOUNT_FAILED;
        case 9: return NOTICE_SEARCH_ACCOUNT_FAILED;
        case 10: return NOTICE_SEND_RESET_CODE_FAILED;
        case 11: return NOTICE_RESET_PASSWORD_FAILED;
        case 12: return NOTICE_CHANGE_PASSWORD_FAILED;
        case 14: return NOTICE_SET_ATTR_APP_FAILED;
        case 16: return NOTICE_UPLOAD_FILE_FAILED;
        case 17: return NOTICE_DOWNLOAD_FILE_FAILED;
        case 19: return NOTICE_ORDER_LIST_FAILED;
        case 20: return NOTICE_RECHARGE_FAILED;
        case 24: return NOTICE_ACTIVITY_LIST_FAILED;
        case 25: return NOTICE_PARTICIPATE_ACTIVITY_FAILED;
        case 26: return NOTICE_BIND_NUMBER_FAILED;
        // Kinds not listed fail silently, as OnRequestFailed posts nothing for 0.
        default: return 0;
    }
}

// The success notice of the kinds whose notice carries nothing.
int EmptySuccessNotice(int kind) {
    switch (kind) {
        case 1: return NOTICE_ACTIVATE_SUCCESS;
        case 2: return NOTICE_REGISTER_SUCCESS;
        case 3: return NOTICE_SEND_ACTIVATE_CODE_SUCCESS;
        case 8: return NOTICE_SET_ACCOUNT_SUCCESS;
        case 10: return NOTICE_SEND_RESET_CODE_SUCCESS;
        case 11: return NOTICE_RESET_PASSWORD_SUCCESS;
        case 12: return NOTICE_CHANGE_PASSWORD_SUCCESS;
        case 14: return NOTICE_SET_ATTR_APP_SUCCESS;
        case 26: return NOTICE_BIND_NUMBER_SUCCESS;
        // 0 sends the kind on to the switch in OnRequestSuccess, which handles the replies that
        // carry data.
        default: return 0;
    }
}

}  // namespace

// A login needs this first: the reply to the parameter request reaches OnNotice only through these
// two registrations.
void AccountService::RegisterNotices() {
    if (NoticeService* hub = AccountHub()) {
        hub->RegisterReceiver(NOTICE_SERVICE_PARAMETERS_SUCCESS, this);
        hub->RegisterReceiver(NOTICE_SERVICE_PARAMETERS_FAILED, this);
        m_registered.store(true);
    }
}

AccountService::~AccountService() {
    // Without an earlier registration there is nothing to undo, and the hub is not looked up.
    if (!m_registered.exchange(false)) return;
    if (NoticeService* hub = AccountHub()) {
        // The hub holds a plain pointer to this object, so it must be taken out before the object
        // is gone.
        hub->UnregisterReceiver(NOTICE_SERVICE_PARAMETERS_SUCCESS, this);
        hub->UnregisterReceiver(NOTICE_SERVICE_PARAMETERS_FAILED, this);
    }
}

// Hands the request over to the HTTP client, which owns it from here on; callers must not touch it
// afterwards. The result 0 means handed over, not succeeded.
int AccountService::Send(ProtocolBase* request) {
    HttpClient::SendRequest(request, new RequestHolder(), HTTP_POST);
    return 0;
}

// Only starts the chain: the credentials are stored and the service parameters requested. OnNotice
// sends the login itself once they have arrived. The last two arguments are ignored.
int AccountService::Login(const std::string& account, const std::string& password, int, int) {
    if (account.empty() || password.empty()) return -1;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_account = account;
        m_password = password;
    }
    // Set before the request goes out, because the reply comes on another thread and may arrive
    // before this method returns.
    m_loginPending.store(true);
    ServiceManager* manager = ServiceManager::Instance();
    AccessPointService* access = manager ? manager->GetAccessPointService() : nullptr;
    if (!access) return -1;
    access->RequestServiceParameters();
    return 0;
}

void AccountService::OnNotice(int type, Notice* notice) {
    // exchange lets a single notice take the pending login. If Login is called twice before the
    // first reply, one login goes out, with the newer credentials, and the second notice finds the
    // flag cleared. Parameter notices without a pending login have no effect here.
    if (type == NOTICE_SERVICE_PARAMETERS_SUCCESS && m_loginPending.exchange(false)) {
        auto* login = new ProtocolLogin(this);
        {
            std::lock_guard<std::mutex> guard(m_lock);
            login->m_account = m_account;
            login->m_password = m_password;
        }
        // Sent after the lock is released, so m_lock is not held during the call into the HTTP
        // client.
        Send(login);
    } else if (type == NOTICE_SERVICE_PARAMETERS_FAILED && m_loginPending.exchange(false)) {
        // Without the parameters no login is attempted; the caller sees a failed login with the
        // code of the parameter request.
        ServiceManager::Post(NOTICE_LOGIN_FAILED, new Notice(notice->code, "获取接入参数失败"));
    }
    // The receiver gives up its reference in every case, also for notices it does not use.
    // notice->code must therefore be read before this line.
    notice->Release();
}

int AccountService::RegisterAccountBasic(const std::string& keloNumber, const std::string& password,
                                         const std::string& account) {
    if (keloNumber.empty() || password.empty() || account.empty()) return -1;
    // Unlike RegisterAccount, this form leaves the request's m_account unset.
    auto* r = new ProtocolRegisterAccount(this);
    r->m_keloNumber = keloNumber;
    r->m_password = password;
    return Send(r);
}

int AccountService::RegisterAccount(const std::string& keloNumber, const std::string& password,
                                    const std::string& account) {
    if (keloNumber.empty() || password.empty() || account.empty()) return -1;
    auto* r = new ProtocolRegisterAccount(this);
    r->m_keloNumber = keloNumber;
    r->m_password = password;
    r->m_account = account;
    return Send(r);
}

int AccountService::GetAccount() {
    std::string token = GetAccessToken();
    // Without a token no request is sent, and the caller learns this from -1 alone, as no notice
    // follows.
    if (token.empty()) return -1;
    auto* r = new ProtocolGetAccount(this);
    r->m_accessToken = token;
    return Send(r);
}

// Nickname and gender go in one request, introduction and head URL in another. Each reports its
// own outcome, so one may succeed while the other fails. Both use the same copy of the token, even
// if a new login replaces it in between.
int AccountService::SetAccount(const UserInfo& user) {
    std::string token = GetAccessToken();
    if (token.empty()) return -1;
    auto* account = new ProtocolSetAccount(this);
    account->m_accessToken = token;
    account->m_nickname = user.nickname;
    account->m_gender = user.gender;
    Send(account);
    auto* attr = new ProtocolSetAttrApp(this);
    attr->m_accessToken = token;
    attr->m_introduction = user.introduction;
    attr->m_headUrl = user.headUrl;
    return Send(attr);
}

// kind selects the single search field that value fills; the last argument is ignored.
int AccountService::SearchAccount(const std::string& kind, const std::string& value, int) {
    if (kind.empty() || value.empty()) return -1;
    auto* r = new ProtocolSearchAccount(this);
    if (kind == "kelo") r->m_keloNumbers = value;
    if (kind == "security") r->m_securityNumber = value;
    if (kind == "uid") r->m_uid = value;
    return Send(r);
}

int AccountService::GetKeloNumberList(int count) {
    // Accepts 1 to 9 numbers per request; 0 and 10 are refused without sending.
    if (count < 1 || count > 9) return -1;
    auto* r = new ProtocolGetKeloNumberList(this);
    r->m_count = count;
    return Send(r);
}

int AccountService::SendActivateCode(const std::string& keloNumber) {
    if (keloNumber.empty()) return -1;
    auto* r = new ProtocolSendActivateCode(this);
    r->m_keloNumber = keloNumber;
    return Send(r);
}

int AccountService::ActivateAccount(const std::string& keloNumber, const std::string& code) {
    if (keloNumber.empty()) return -1;
    auto* r = new ProtocolActivateAccount(this);
    r->m_keloNumber = keloNumber;
    // An empty code is passed on as it is; only the number is checked here.
    r->m_activateCode = code;
    return Send(r);
}

int AccountService::SendCodeForResetPwd(const std::string& account) {
    if (account.empty()) return -1;
    auto* r = new ProtocolSendCodeForResetPwd(this);
    r->m_account = account;
    return Send(r);
}

int AccountService::ResetPassword(const std::string& account, const std::string& code,
                                  const std::string& newPassword) {
    if (account.empty()) return -1;
    auto* r = new ProtocolResetPassword(this);
    r->m_account = account;
    r->m_verificationCode = code;
    r->m_newPassword = newPassword;
    return Send(r);
}

int AccountService::ChangePassword(const std::string& newPassword) {
    if (newPassword.empty()) return -1;
    auto* r = new ProtocolChangePassword(this);
    r->m_newPassword = newPassword;
    r->m_accessToken = GetAccessToken();
    return Send(r);
}

int AccountService::UploadHeadImage(const std::string& path) {
    if (path.empty()) return -1;
    auto* r = new ProtocolUploadFile(this);
    r->m_filePath = path;
    // Calls the client directly because Send uses the plain POST mode, while a file needs the
    // upload mode.
    HttpClient::SendRequest(r, new RequestHolder(), HTTP_UPLOAD_FILE);
    return 0;
}

int AccountService::QueryOrderList() {
    std::string token = GetAccessToken();
    if (token.empty()) return -1;
    auto* r = new ProtocolQueryOrderList(this);
    r->m_accessToken = token;
    r->m_productId = kProductId;
    return Send(r);
}

int AccountService::Recharge(const std::string& cardNumber) {
    if (cardNumber.empty()) return -1;
    auto* r = new ProtocolRecharge(this);
    r->m_accessToken = GetAccessToken();
    r->m_cardNumber = cardNumber;
    r->m_productId = kProductId;
    return Send(r);
}

int AccountService::QueryActivityList() {
    auto* r = new ProtocolQueryActivityList(this);
    // An empty token does not stop this request, unlike QueryOrderList.
    r->m_accessToken = GetAccessToken();
    return Send(r);
}

int AccountService::ParticipateActivity(const std::string& activityId) {
    if (activityId.empty()) return -1;
    auto* r = new ProtocolParticipateActivity(this);
    r->m_accessToken = GetAccessToken();
    r->m_activityId = activityId;
    return Send(r);
}

int AccountService::BindKeloNumber(const std::string& account, const std::string& password,
                                   const std::string& keloNumber) {
    if (account.empty() || password.empty() || keloNumber.empty()) return -1;
    auto* r = new ProtocolBindKeloNumber(this);
    r->m_account = account;
    r->m_password = password;
    r->m_keloNumber = keloNumber;
    return Send(r);
}

// Second half of the login, run when the login form has succeeded. It opens the user's folder,
// stores the token and requests own account and orders. Success is not announced yet; OnOwnAccount
// does that when the account data is there.
void AccountService::OnLoggedIn(const std::string& token, const std::string& keloNumber) {
    // The number becomes a folder name below, so one that does not qualify ends the login as
    // failed, before any state changes. The log gets only its length.
    if (!IsFolderNumber(keloNumber)) {
        BIZ_LOG("[OnLoggedIn] refused folder number, length:%zu", keloNumber.size());
        ServiceManager::Post(NOTICE_LOGIN_FAILED, new Notice(-1, std::string()));
        return;
    }
    ServiceManager* manager = ServiceManager::Instance();
    // Opened before the requests below are sent, since their replies run on other threads and may
    // come at once.
    if (manager) manager->OpenUserFolder(keloNumber);
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_accessToken = token;
        // Marks the next own-account reply as the one that completes this login.
        m_firstInfoPending = true;
    }
    auto* account = new ProtocolGetAccount(this);
    account->m_accessToken = token;
    Send(account);
    // The result is ignored: with an empty token no order request is sent, and the login goes on
    // without it.
    QueryOrderList();
}

// Serves both the reply that completes a login and any later refresh. Both post the account
// notice; the first one also posts the login success before it.
void AccountService::OnOwnAccount(const UserInfo& user) {
    bool first = false;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_user = user;
        // Read and cleared under the same lock, so two replies arriving together cannot both
        // announce the login.
        first = m_firstInfoPending;
        m_firstInfoPending = false;
        // Changes only when a login completes, so a later refresh updates m_user but not this
        // number.
        if (first) m_loggedInNumber = user.keloNumber;
    }
    auto* notice = new Notice(0, std::string());
    notice->users.push_back(user);
    if (first) {
        // Must run after m_user is set, as the target folder comes from its number, and outside
        // the lock, as GetKeloNumber takes m_lock again and a std::mutex cannot be locked twice by
        // one thread.
        DownloadHeadImage(user.headUrl, user.uid);
        // The same notice is posted under two types, so it needs a second reference. It is taken
        // before the first Post, because a receiver may release its reference before the second.
        notice->AddRef();
        ServiceManager::Post(NOTICE_LOGIN_SUCCESS, notice);
    }
    ServiceManager::Post(NOTICE_GET_ACCOUNT_SUCCESS, notice);
}

// Derives the state of the video service from the first order alone; later ones are not looked at.
void AccountService::OnOrders(int64_t currentTime, const std::vector<OrderInfo>& orders) {
    auto* notice = new Notice(0, std::string());
    if (!orders.empty()) {
        notice->order = orders.front();
        m_videoServiceOrdered.store(true);
        // An order without a service id counts as expired. Otherwise the end time itself is still
        // valid: with currentTime 1000, an expiry of 1000 is not expired and 999 is.
        m_videoServiceExpired.store(orders.front().serviceId.empty() ||
                                    orders.front().orderExpireTime < currentTime);
    } else {
        // The expired flag keeps its old value here, so it means something only while the ordered
        // flag is set.
        m_videoServiceOrdered.store(false);
    }
    // Set after the order was copied in, since that copy would overwrite it; it is also given when
    // there are no orders.
    notice->order.currentTime = currentTime;
    ServiceManager::Post(NOTICE_ORDER_LIST_SUCCESS, notice);
}

// Each cast relies on the kind: a request carries the number of its class, so the kind tells the
// type behind the base pointer. The request is valid during this call only, so results are copied
// into the notice.
void AccountService::OnRequestSuccess(int kind, ProtocolBase* request) {
    if (int type = EmptySuccessNotice(kind)) {
        PostEmpty(type);
        return;
    }
    switch (kind) {
        case 4: {
            auto* login = static_cast<ProtocolLogin*>(request);
            OnLoggedIn(login->m_accessToken, login->m_keloNumber);
            break;
        }
        case 6: {
            auto* r = static_cast<ProtocolGetKeloNumberList*>(request);
            auto* notice = new Notice(0, std::string());
            notice->numbers = r->m_numbers;
            notice->value = r->m_count;
            ServiceManager::Post(NOTICE_NUMBER_LIST_SUCCESS, notice);
            break;
        }
        case 7: OnOwnAccount(static_cast<ProtocolGetAccount*>(request)->m_user); break;
        case 9: {
            auto* notice = new Notice(0, std::string());
            notice->users = static_cast<ProtocolSearchAccount*>(request)->m_users;
            // The downloads only start here. The notice does not wait for them, and each reports
            // its own outcome as kind 17.
            for (const UserInfo& user : notice->users) DownloadHeadImage(user.headUrl, user.uid);
            ServiceManager::Post(NOTICE_SEARCH_ACCOUNT_SUCCESS, notice);
            break;
        }
        case 16: {
            const std::string& url = static_cast<ProtocolUploadFile*>(request)->m_url;
            auto* notice = new Notice(0, std::string());
            notice->extra = url;
            // A reply without a URL is a success of the request but useless to the caller, so it
            // gets a notice of its own.
            ServiceManager::Post(url.empty() ? NOTICE_UPLOAD_FILE_NO_URL : NOTICE_UPLOAD_FILE_SUCCESS,
                              notice);
            break;
        }
        case 17: {
            auto* notice = new Notice(0, std::string());
            notice->extra = static_cast<ProtocolDownloadFile*>(request)->m_resultPath;
            ServiceManager::Post(NOTICE_DOWNLOAD_FILE_SUCCESS, notice);
            break;
        }
        case 19: {
            auto* r = static_cast<ProtocolQueryOrderList*>(request);
            OnOrders(r->m_currentTime, r->m_orders);
            break;
        }
        case 20: {
            auto* r = static_cast<ProtocolRecharge*>(request);
            auto* notice = new Notice(0, std::string());
            notice->order.orderExpireTime = r->m_newExpireTime;
            notice->order.amount = r->m_rechargeMoney;
            notice->order.currentTime = r->m_currentTime;
            // Updates the service state straight from the recharge reply, without asking for the
            // orders again. As in OnOrders, an expiry equal to the current time still counts as
            // valid.
            m_videoServiceOrdered.store(true);
            m_videoServiceExpired.store(r->m_newExpireTime < r->m_currentTime);
            ServiceManager::Post(NOTICE_RECHARGE_SUCCESS, notice);
            break;
        }
        case 24: {
            // One shared pointer serves both the store and the read, so they use the same database
            // object even if another is opened in between.
            std::shared_ptr<SqliteDB> db = AccountUserDb();
            ActivityStore::StoreActivities(*db, static_cast<ProtocolQueryActivityList*>(request)->m_activities);
            auto* notice = new Notice(0, std::string());
            // Taken from the database after storing, not from the reply, so activities stored
            // earlier count too.
            notice->activity = ActivityStore::GetNewestActivity(*db);
            ServiceManager::Post(NOTICE_ACTIVITY_LIST_SUCCESS, notice);
            break;
        }
        case 25: {
            auto* r = static_cast<ProtocolParticipateActivity*>(request);
            auto* notice = new Notice(0, std::string());
            notice->activity.activityId = r->m_activityId;
            notice->activity.timestamp = r->m_currentTime;
            notice->activity.activityExpireTime = r->m_expireTime;
            // Marked before the notice is posted, so a receiver that looks into the database finds
            // the claim.
            ActivityStore::MarkActivityClaimed(*AccountUserDb(), r->m_activityId);
            ServiceManager::Post(NOTICE_PARTICIPATE_ACTIVITY_SUCCESS, notice);
            break;
        }
        default: break;
    }
}

// Every failure ends here and becomes the notice of its kind; a null text is replaced by an empty
// one.
void AccountService::OnRequestFailed(int kind, int code, const char* text) {
    if (int type = FailureNotice(kind)) ServiceManager::Post(type, new Notice(code, text ? text : ""));
}

// A refused claim is recorded in the database just like a successful one.
void AccountService::OnClaimRefused(const std::string& activityId) {
    ActivityStore::MarkActivityClaimed(*AccountUserDb(), activityId);
}

// Starts the download of a head image, the user's own or another person's, into the icon folder of
// the logged-in user. Returns -1 without a notice when there is no URL, no manager, no usable
// number or no writable folder.
int AccountService::DownloadHeadImage(const std::string& headUrl, const std::string& uid) {
    if (headUrl.empty()) return -1;
    ServiceManager* manager = ServiceManager::Instance();
    std::string number = GetKeloNumber();
    if (!manager || !IsFolderNumber(number)) return -1;
    // No separator is added after DataFolder(), so that text must bring its own. Number "1001"
    // gives the data folder followed by "1001/icon".
    std::string folder = manager->DataFolder() + number + "/icon";
    if (!EnsureWritableFolder(folder)) return -1;
    auto* download = new ProtocolDownloadFile(this);
    download->m_sourceUrl = headUrl;
    download->m_filePath = IconFilePath(folder, uid, headUrl);
    HttpClient::SendRequest(download, new RequestHolder(), HTTP_DOWNLOAD_FILE);
    return 0;
}

// Waits for the reply on the calling thread and returns the number of the first match, or an empty
// text when nothing was found or the request failed.
std::string AccountService::LookupKeloNumberByPhone(const std::string& phone) {
    // Without a delegate the reply only fills m_users, and no notice is posted for this search.
    ProtocolSearchAccount search(nullptr);
    search.m_securityNumber = phone;
    HttpClient::doPost(search.GetUrl() + search.GetUrlSuffix(), new RequestHolder{&search}, 0,
                       search.GetParams(), false);
    return search.m_users.empty() ? std::string() : search.m_users.front().keloNumber;
}

// Returns a copy made under the lock, like the getters below, so the result stays valid when a
// reply replaces m_user. The number follows the latest own-account reply.
std::string AccountService::GetKeloNumber() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_user.keloNumber;
}

std::string AccountService::GetUid() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_user.uid;
}

std::string AccountService::GetHeadUrl() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_user.headUrl;
}

std::string AccountService::GetNickname() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_user.nickname;
}

// Empty until a login form has succeeded. Callers take one copy and use it for the whole request.
std::string AccountService::GetAccessToken() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_accessToken;
}

// The number fixed when the login completed. It can differ from GetKeloNumber while a new login is
// under way or after a refresh.
std::string AccountService::LoggedInNumber() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_loggedInNumber;
}
