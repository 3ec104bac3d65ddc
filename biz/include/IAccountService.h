// The account of the user: login, registration, passwords, own account, search, numbers, orders,
// recharge, promotions, number binding, head picture. Request operations return 0 once the request
// is on its way and -1 when refused before sending; results arrive as notices.
#pragma once

#include <string>

#include "biz/include/ServiceRecords.h"

class IAccountService {
public:
    virtual int Login(const std::string& account, const std::string& password, int, int) = 0;
    virtual int Reserved1() = 0;
    virtual int RegisterAccountBasic(const std::string& keloNumber, const std::string& password,
                                     const std::string& account) = 0;
    virtual int GetAccount() = 0;
    virtual int SetAccount(const UserInfo& user) = 0;
    // kind: "kelo", "security" or "uid".
    virtual int SearchAccount(const std::string& kind, const std::string& value, int) = 0;
    // count 1 to 9.
    virtual int GetKeloNumberList(int count) = 0;
    virtual int RegisterAccount(const std::string& keloNumber, const std::string& password,
                                const std::string& account) = 0;
    virtual int SendActivateCode(const std::string& keloNumber) = 0;
    virtual int ActivateAccount(const std::string& keloNumber, const std::string& code) = 0;
    virtual int SendCodeForResetPwd(const std::string& account) = 0;
    virtual int ResetPassword(const std::string& account, const std::string& code,
                              const std::string& newPassword) = 0;
    virtual int ChangePassword(const std::string& newPassword) = 0;
    virtual int UploadHeadImage(const std::string& path) = 0;
    virtual int QueryOrderList() = 0;
    virtual int Recharge(const std::string& cardNumber) = 0;
    virtual int QueryActivityList() = 0;
    virtual int ParticipateActivity(const std::string& activityId) = 0;
    virtual int BindKeloNumber(const std::string& account, const std::string& password,
                               const std::string& keloNumber) = 0;

protected:
    ~IAccountService() = default;
};
