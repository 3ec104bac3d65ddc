// The settings window's rules without the window: the password check, the report stage that
// makes one message of the two answers to a profile save, the avatar's final file name and the
// MD5 text the password change sends.
#pragma once

#include <optional>
#include <string>

namespace veltro {

// 0 nothing entered; 1 to 9 a refusal (see PasswordCheckText); 10 the change may be sent.
int CheckPasswords(const std::string& oldPassword, const std::string& newPassword,
                   const std::string& confirmPassword, const std::string& recordPassword);
// The information box of a refusal (0 to 9); null for 10.
const char* PasswordCheckText(int result);

struct ReportStep {
    int stage = 0;
    const char* text = nullptr;  // the box to show, or null
    bool error = false;          // an error box (else information)
};
// The next stage of a notice 23 to 26 from a stage 0 to 4.
ReportStep NextReportStage(int stage, int notice);

// The avatar's final file: the icon folder, the user id and the uploaded URL path's extension
// among .jpg .jpeg .png .gif .bmp (else .jpg); none when the user id would leave the folder.
std::optional<std::string> FinalAvatarPath(const std::string& iconFolder, const std::string& userId,
                                           const std::string& uploadedUrl);

}  // namespace veltro
