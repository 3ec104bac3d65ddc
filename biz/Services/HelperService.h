// HelperService: the settings file "VivEderi.ini" beside the program (texts cut to 259 bytes,
// written in one step), the texts of call results, and the update check (notice 55 or 56).
//
// Threads: ReadSetting, SetCallError and GetLastErrorText are used by the SIP-client worker (and
// the device-info service's caller); the last error is guarded by a lock all the same. CheckUpdate
// runs on the caller's thread, its reply on an executor worker.
#pragma once

#include <mutex>
#include <string>

#include "biz/Protocols/ProtocolBase.h"
#include "biz/include/IHelperService.h"

class HelperService final : public IHelperService, public IProtocolDelegate {
public:
    HelperService();

    int GetLastErrorText(char* buffer, int length) override;
    int CheckUpdate(const char* version) override;

    void OnRequestSuccess(int kind, ProtocolBase* request) override;
    void OnRequestFailed(int kind, int code, const char* text) override;

    // Path of "VivEderi.ini".
    const std::string& SettingsFile() const { return m_settingsFile; }
    // A text of the settings file, at most 259 bytes; the default when missing.
    std::string ReadSetting(const std::string& key, const std::string& section,
                            const std::string& defaultValue) const;
    // A number of the settings file; the default when missing.
    int ReadNumber(const std::string& key, const std::string& section, int defaultValue) const;
    // False when the value cannot be written (line breaks, file not writable).
    bool WriteSetting(const std::string& section, const std::string& key,
                      const std::string& value) const;

    // The last error becomes the code and its text ("%s,原因值:%d", or
    // "呼叫失败,请联系客服,原因值:%d" for a code without text; empty for 0).
    void SetCallError(int code);

private:
    const std::string m_settingsFile;
    std::mutex m_lock;
    int m_lastErrorCode = 0;        // guarded by m_lock
    std::string m_lastErrorText;    // guarded by m_lock
};
