/*
 * Makes the settings window's decisions from the arguments alone, with no window and no stored
 * state. The number from CheckPasswords goes on to PasswordCheckText, and the caller must keep the
 * stage NextReportStage returns and pass it in with the next notice.
 */
#include "client/setting/SettingRules.h"

#include <algorithm>
#include <cctype>

namespace veltro {

int CheckPasswords(const std::string& oldPassword, const std::string& newPassword,
                   const std::string& confirmPassword, const std::string& recordPassword) {
    const bool o = !oldPassword.empty();
    const bool n = !newPassword.empty();
    const bool c = !confirmPassword.empty();
    // The tests run from three empty fields down to one, so the code names exactly what is
    // missing: with just the old password entered, the result is 3. The comparisons below can then
    // rely on three filled fields.
    if (!o && !n && !c) return 0;
    if (!o && !n) return 1;
    if (!o && !c) return 2;
    if (!n && !c) return 3;
    if (!o) return 4;
    if (!n) return 5;
    if (!c) return 6;
    if (oldPassword != recordPassword) return 9;
    // Both limits are included and bytes are counted: 6 and 20 pass, 5 and 21 do not.
    const auto badLength = [](const std::string& p) { return p.size() < 6 || p.size() > 20; };
    if (badLength(newPassword) || badLength(confirmPassword)) return 7;
    if (newPassword != confirmPassword) return 8;
    return 10;
}

const char* PasswordCheckText(int result) {
    switch (result) {
        case 0: return "您没有输入密码哦~";
        case 1: return "如果您需要重置密码，请输入密码和新密码!";
        case 2: return "如果您需要重置密码，请输入密码和确认密码!";
        case 3: return "如果您需要重置密码，请输入新密码和确认密码!";
        case 4: return "如果您需要重置密码，请输入原密码!";
        case 5: return "如果您需要重置密码，请输入新密码!";
        case 6: return "如果您需要重置密码，请输入确认密码!";
        case 7: return "新密码或确认密码不符合规范(6-20位)，请重新输入!";
        case 8: return "新密码和确认密码不匹配!";
        case 9: return "原密码不正确，请重新输入!";
        default: return nullptr;
    }
}

// A failure leaves stage 3 or 4, so the other answer can say which half was saved: 24 gives stage
// 3, then 25 gives stage 2 with the signature text. After 23 at stage 0, a following 25 returns to
// 0 without a second box.
ReportStep NextReportStage(int stage, int notice) {
    switch (notice) {
        case 23:
            if (stage == 0) return {1, "保存成功", false};
            if (stage == 4) return {1, "保存成功昵称和性别成功", false};
            return {0, nullptr, false};
        case 25:
            if (stage == 0) return {2, "保存成功", false};
            if (stage == 3) return {2, "保存成功签名成功", false};
            return {0, nullptr, false};
        case 24: return {3, "昵称修改失败，请重新保存", true};
        case 26: return {4, "签名修改失败，请重新保存", true};
        default: return {stage, nullptr, false};
    }
}

std::optional<std::string> FinalAvatarPath(const std::string& iconFolder, const std::string& userId,
                                           const std::string& uploadedUrl) {
    if (iconFolder.empty() || userId.empty() || userId.size() > 64) return std::nullopt;
    // The id becomes part of a file name, so separators and dots are refused.
    const bool plain = std::all_of(userId.begin(), userId.end(), [](unsigned char ch) {
        return std::isalnum(ch) || ch == '_' || ch == '-';
    });
    if (!plain) return std::nullopt;
    // The extension of the URL's path (no query or fragment), when it is a picture's.
    std::string path = uploadedUrl.substr(0, uploadedUrl.find_first_of("?#"));
    const size_t slash = path.rfind('/');
    const size_t dot = path.rfind('.');
    std::string extension = ".jpg";
    // A dot before the last slash belongs to a folder: "a.b/pic" keeps ".jpg", while
    // "a/pic.PNG?x=1" gives ".png".
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) {
        std::string found = path.substr(dot);
        std::transform(found.begin(), found.end(), found.begin(),
                       [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
        for (const char* known : {".jpg", ".jpeg", ".png", ".gif", ".bmp"}) {
            if (found == known) extension = found;
        }
    }
    return iconFolder + userId + extension;
}

}  // namespace veltro
