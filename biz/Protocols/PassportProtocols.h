// The requests of the passport endpoint (kinds 1, 2, 3, 6, 7, 8, 9, 10, 11, 12, 14 and 26).
// Inputs are set before sending; results are filled by Parse. Status: a decimal text; success 0.
#pragma once

#include <string>
#include <vector>

#include "biz/Protocols/ProtocolBase.h"
#include "biz/include/ServiceRecords.h"

// A passport request: the passport endpoint and the status-only reply.
class PassportProtocol : public ProtocolBase {
public:
    // Derived classes supply only their kind number and the delegate; the endpoint is the same for
    // all of them.
    PassportProtocol(int kind, IProtocolDelegate* delegate)
        : ProtocolBase(kind, delegate, ServiceEndpoint::Passport) {}
};

// Kind 1.
class ProtocolActivateAccount final : public PassportProtocol {
public:
    explicit ProtocolActivateAccount(IProtocolDelegate* d) : PassportProtocol(1, d) {}
    // Inputs, sent as they are under activateCode and keloNumber.
    std::string m_keloNumber, m_activateCode;
    // Taken from the reply's "user" object. If that object is present but lacks a key, the
    // matching text becomes empty.
    std::string m_resultUid, m_resultKeloNumber, m_resultSecurityNumber;

protected:
    std::string BuildParams() override;
    void ReadResults(const Json::Value& root, int32_t status) override;
};

// Kind 2.
class ProtocolRegisterAccount final : public PassportProtocol {
public:
    explicit ProtocolRegisterAccount(IProtocolDelegate* d) : PassportProtocol(2, d) {}
    // m_password is sent as set, while ProtocolBindKeloNumber hashes its own before sending.
    std::string m_keloNumber, m_password, m_account;
    // Kept apart from the inputs, so the reply's number and password never overwrite what was
    // sent.
    std::string m_resultUid, m_resultKeloNumber, m_resultPassword;

protected:
    std::string BuildParams() override;
    void ReadResults(const Json::Value& root, int32_t status) override;
    // Gives status -64 a fixed text and passes other messages through.
    std::string FailureText(int32_t status, const std::string& message) override;
};

// Kind 3.
class ProtocolSendActivateCode final : public PassportProtocol {
public:
    explicit ProtocolSendActivateCode(IProtocolDelegate* d) : PassportProtocol(3, d) {}
    std::string m_keloNumber;

protected:
    // The only override: this request keeps no data from its reply.
    std::string BuildParams() override;
};

// Kind 6.
class ProtocolGetKeloNumberList final : public PassportProtocol {
public:
    explicit ProtocolGetKeloNumberList(IProtocolDelegate* d) : PassportProtocol(6, d) {}
    // How many numbers to ask for, sent as a JSON number. The count received is m_numbers.size(),
    // which nothing here forces to match.
    int32_t m_count = 0;
    // Appended to and not cleared by ReadResults, so use a new request for each query.
    std::vector<std::string> m_numbers;

protected:
    std::string BuildParams() override;
    void ReadResults(const Json::Value& root, int32_t status) override;
};

// Kind 7.
class ProtocolGetAccount final : public PassportProtocol {
public:
    explicit ProtocolGetAccount(IProtocolDelegate* d) : PassportProtocol(7, d) {}
    std::string m_accessToken;
    // Filled from the reply's "userInfo" object; without one it keeps its default state.
    UserInfo m_user;

protected:
    std::string BuildParams() override;
    void ReadResults(const Json::Value& root, int32_t status) override;
};

// Kind 8.
class ProtocolSetAccount final : public PassportProtocol {
public:
    explicit ProtocolSetAccount(IProtocolDelegate* d) : PassportProtocol(8, d) {}
    // Gender and nickname are both sent each time, even when empty, so set both when changing just
    // one.
    std::string m_accessToken, m_gender, m_nickname;

protected:
    std::string BuildParams() override;
};

// Kind 9. m_keloNumbers: one number, or numbers each followed by ",".
class ProtocolSearchAccount final : public PassportProtocol {
public:
    explicit ProtocolSearchAccount(IProtocolDelegate* d) : PassportProtocol(9, d) {}
    // The three criteria are independent and can be combined; an empty one is not sent. The last
    // two take a single value each and are not split at commas.
    std::string m_keloNumbers, m_securityNumber, m_uid;
    // Partly filled records: uid, security number, nickname, head URL and kelo number.
    std::vector<UserInfo> m_users;

protected:
    std::string BuildParams() override;
    void ReadResults(const Json::Value& root, int32_t status) override;
};

// Kind 10.
class ProtocolSendCodeForResetPwd final : public PassportProtocol {
public:
    explicit ProtocolSendCodeForResetPwd(IProtocolDelegate* d) : PassportProtocol(10, d) {}
    // Sent under the key "account", as ProtocolResetPassword does with its own m_account.
    std::string m_account;

protected:
    std::string BuildParams() override;
};

// Kind 11.
class ProtocolResetPassword final : public PassportProtocol {
public:
    explicit ProtocolResetPassword(IProtocolDelegate* d) : PassportProtocol(11, d) {}
    // All three travel in one call. No access token is involved: the verification code takes part
    // instead.
    std::string m_account, m_verificationCode, m_newPassword;
    std::string m_resultUid, m_resultSecurityNumber, m_resultKeloNumber;

protected:
    std::string BuildParams() override;
    void ReadResults(const Json::Value& root, int32_t status) override;
};

// Kind 12.
class ProtocolChangePassword final : public PassportProtocol {
public:
    explicit ProtocolChangePassword(IProtocolDelegate* d) : PassportProtocol(12, d) {}
    // The token goes after the JSON object, not inside it; the old password is not part of the
    // call.
    std::string m_newPassword, m_accessToken;

protected:
    std::string BuildParams() override;
};

// Kind 14. Education, favTags and workExperience hold JSON texts.
class ProtocolSetAttrApp final : public PassportProtocol {
public:
    explicit ProtocolSetAttrApp(IProtocolDelegate* d) : PassportProtocol(14, d) {}
    // Texts that fail to parse as JSON in m_education, m_favTags or m_workExperience are dropped
    // without an error, so a caller has to check them beforehand if that matters.
    std::string m_accessToken, m_headUrl, m_country, m_education, m_favTags, m_introduction,
        m_province, m_workExperience;

protected:
    std::string BuildParams() override;
};

// Kind 26.
class ProtocolBindKeloNumber final : public PassportProtocol {
public:
    explicit ProtocolBindKeloNumber(IProtocolDelegate* d) : PassportProtocol(26, d) {}
    // m_password is the unhashed password; BuildParams sends its MD5 text and leaves this member
    // unchanged.
    std::string m_keloNumber, m_account, m_password;
    // Phone and mobile come from two separate keys of the "user" object, so one can be empty while
    // the other is set.
    std::string m_resultUid, m_resultKeloNumber, m_resultPhone, m_resultMobile, m_resultMail;

protected:
    std::string BuildParams() override;
    void ReadResults(const Json::Value& root, int32_t status) override;
};
