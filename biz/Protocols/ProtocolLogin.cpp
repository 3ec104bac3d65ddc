/*
 * Builds the login form with the password as an MD5 text, and keeps the token and number of a
 * successful reply.
 */
#include "biz/Protocols/ProtocolLogin.h"

#include "biz/Tools/JsonText.h"
#include "biz/Tools/StringUtil.h"

std::string ProtocolLogin::BuildParams() {
    return "account=" + m_account + "&password=" + MD5String(m_password) +
           "&responseType=token&imei=pcNumber";
}

void ProtocolLogin::ReadResults(const Json::Value& root, int32_t status) {
    if (status != 0) return;
    JsonReadText(root, "accessToken", m_accessToken);
    JsonReadText(root, "keloNumber", m_keloNumber);
}

std::string ProtocolLogin::FailureText(int32_t status, const std::string& message) {
    // Status -111 gets a fixed text; other failures show the reply's own message.
    return status == -111 ? std::string("该帐号已经跟终端设备绑定,不允许在其他终端上登录") : message;
}
