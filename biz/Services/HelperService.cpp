/*
 * Keeps the last call error as a code with its text, asks the service for updates and gives access
 * to the settings file. The error pair is written by SetCallError and read by GetLastErrorText
 * under one lock, so a reader never sees a code with another call's text. An update check answers
 * later through a notice for success or failure. Settings go straight to the ini file with nothing
 * cached here.
 */
#include "biz/Services/HelperService.h"

#include <cstring>
#include <map>

#include "biz/Protocols/ProtocolCheckUpdate.h"
#include "biz/Services/ServiceManager.h"
#include "biz/Tools/BizLog.h"
#include "biz/Tools/HttpClient.h"
#include "biz/Tools/StringUtil.h"
#include "biz/include/Notice.h"
#include "platform/home/Home.h"
#include "platform/ini/Profile.h"

namespace {

constexpr size_t kSettingBuffer = 260;

// Built on the first call and kept, so the returned reference and its iterators stay valid.
const std::map<int, const char*>& CallResultTexts() {
    static const std::map<int, const char*> texts = {
        {-1, "普通错误"},
        {-2, "严重错误"},
        {-3, "参数错误"},
        {-4, "呼叫不存在"},
        {-5, "超时"},
        {-6, "正常挂机"},
        {102, "话路建立失败,请联系客服"},
        {103, "话路建立失败,请联系客服"},
        {105, "获取媒体中继失败,请稍后再试"},
        {403, "被叫拒绝陌生人呼叫"},
        {404, "被叫不在线"},
        {408, "查找被叫超时"},
    };
    return texts;
}

}  // namespace

HelperService::HelperService() : m_settingsFile(lumavo::lumavo_home() + "/VivEderi.ini") {}

int HelperService::GetLastErrorText(char* buffer, int length) {
    // 1 and 2 report a missing or too small buffer; any other result is the stored error code, 0
    // when there is none.
    if (!buffer) return 1;
    std::lock_guard<std::mutex> guard(m_lock);
    // The sign is tested before the cast, since -1 would become a huge size and pass. The extra
    // byte is for the closing zero, so even an empty text needs length 1.
    if (length < 0 || static_cast<size_t>(length) < m_lastErrorText.size() + 1) return 2;
    std::memcpy(buffer, m_lastErrorText.c_str(), m_lastErrorText.size() + 1);
    return m_lastErrorCode;
}

void HelperService::SetCallError(int code) {
    std::string text;
    // 404 gives "被叫不在线,原因值:404", an unlisted 500 gives "呼叫失败,请联系客服,原因值:500", and 0 clears the
    // text.
    if (code != 0) {
        auto it = CallResultTexts().find(code);
        text = it != CallResultTexts().end() ? StringFormat("%s,原因值:%d", it->second, code)
                                             : StringFormat("呼叫失败,请联系客服,原因值:%d", code);
    }
    std::lock_guard<std::mutex> guard(m_lock);
    m_lastErrorCode = code;
    m_lastErrorText = std::move(text);
}

int HelperService::CheckUpdate(const char* version) {
    auto* request = new ProtocolCheckUpdate(this);
    request->m_ownVersion = version ? version : "";
    HttpClient::SendRequest(request, new RequestHolder(), HTTP_POST);
    // Says only that the request was handed over.
    return 0;
}

void HelperService::OnRequestSuccess(int kind, ProtocolBase* request) {
    // The cast below holds only for this kind.
    if (kind != 21) return;
    auto* update = static_cast<ProtocolCheckUpdate*>(request);
    auto* notice = new Notice(0, "");
    notice->update.newVersion = update->m_newVersion;
    notice->update.currentVersion = update->m_ownVersion;
    notice->update.downloadPath = update->m_downloadPath;
    notice->update.versionInfo = update->m_versionInfo;
    // atoi turns text that does not start with a number into 0.
    notice->update.compatibility = std::atoi(update->m_compatibility.c_str());
    notice->update.hashCode = update->m_hashCode;
    ServiceManager::Post(NOTICE_CHECK_UPDATE_SUCCESS, notice);
}

void HelperService::OnRequestFailed(int kind, int code, const char* text) {
    if (kind != 21) return;
    BIZ_LOG("[CheckUpdate] failed:%d", code);
    ServiceManager::Post(NOTICE_CHECK_UPDATE_FAILED, new Notice(code, text ? text : ""));
}

std::string HelperService::ReadSetting(const std::string& key, const std::string& section,
                                       const std::string& defaultValue) const {
    // The profile functions take the section before the key, the reverse of this method;
    // WriteSetting uses their order already.
    return lumavo::ini::GetProfileString(m_settingsFile, section, key, defaultValue,
                                         kSettingBuffer);
}

int HelperService::ReadNumber(const std::string& key, const std::string& section,
                              int defaultValue) const {
    return lumavo::ini::GetProfileInt(m_settingsFile, section, key, defaultValue);
}

bool HelperService::WriteSetting(const std::string& section, const std::string& key,
                                 const std::string& value) const {
    return lumavo::ini::WriteProfileString(m_settingsFile, section, key, value);
}
