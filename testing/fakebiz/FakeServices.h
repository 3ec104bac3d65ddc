// The fake services of the business library. Each records its calls in its FakeScript and
// answers the scripted result, else the real service's answer to its arguments where that needs
// no service (-1 for a missing text, as the account service does), else 0. Actions scripted with
// OnCall post the notices a test wants (through FakeBiz::Hub()).
#pragma once

#include <string>
#include <vector>

#include "biz/include/IAccountService.h"
#include "biz/include/ICallLogService.h"
#include "biz/include/IContactService.h"
#include "testing/fakebiz/FakeScript.h"

namespace lumavo::fakebiz {

class FakeAccountService final : public IAccountService {
public:
    FakeScript script;
    UserInfo lastSetAccount;

    int Login(const std::string& account, const std::string& password, int, int) override;
    int Reserved1() override;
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
};

class FakeContactService final : public IContactService {
public:
    FakeScript script;
    std::vector<ContactInfo> contacts;  // what GetAllContacts appends; AddContact appends here

    int AddContact(ContactInfo& contact) override;
    int UpdateContactName(const std::string& id, const std::string& name) override;
    int DeleteContact(const std::string& id) override;
    int GetAllContacts(std::vector<ContactInfo>& list) override;
    int Sync() override;
    int FindContact(const std::string& kind, const std::string& value) override;
};

class FakeCallLogService final : public ICallLogService {
public:
    FakeScript script;
    std::vector<CallLogInfo> rows;  // AddCallLog appends (id = position + 1); pages read it

    int AddCallLog(const CallLogInfo& info) override;
    int UpdateCallLog(int id, const CallLogInfo& info) override;
    int DeleteCallLog(int id) override;
    int DeleteCallLogsByNumber(const std::string& number) override;
    int GetCallLogsByNumber(const std::string& number, std::vector<CallLogInfo>& list) override;
    int GetCallLogPage(std::vector<CallLogInfo>& list, int offset, int count) override;
    int DeleteAllCallLogs() override;
};

}  // namespace lumavo::fakebiz
