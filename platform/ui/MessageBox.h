// Message boxes and file dialogs. They go through a responder: the real one shows Qt dialogs
// (texts as plain text; the buttons in Chinese, from Qt's translation where it is installed, else the
// kit's own labels); tests install their own, which may first handle queued messages.
// A null caption is "错误". GUI thread only.
#pragma once

#include <string>
#include <vector>

#include "platform/ui/UiTypes.h"

namespace lumavo::ui {

inline constexpr UINT MB_OK = 0x0;
inline constexpr UINT MB_OKCANCEL = 0x1;
inline constexpr UINT MB_YESNO = 0x4;
inline constexpr UINT MB_ICONERROR = 0x10;
inline constexpr UINT MB_ICONQUESTION = 0x20;
inline constexpr UINT MB_ICONINFORMATION = 0x40;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;

struct BoxRequest {
    HWND owner = nullptr;
    std::string text;
    std::string caption;
    UINT type = MB_OK;
};

class IBoxResponder {
public:
    virtual ~IBoxResponder() = default;
    // The button chosen (IDOK, IDCANCEL, IDYES, IDNO).
    virtual int AnswerBox(const BoxRequest& request) = 0;
    // A file chosen to open or save; empty for none.
    virtual std::string AnswerFileDialog(HWND owner, bool save, const std::string& filter) = 0;
    // The same, starting in `folder` (empty: the dialog's own choice).
    virtual std::string AnswerFileDialogIn(HWND owner, bool save, const std::string& filter,
                                           const std::string& folder) {
        (void)folder;
        return AnswerFileDialog(owner, save, filter);
    }
    // Files chosen to open, several allowed; empty for none.
    virtual std::vector<std::string> AnswerFilesDialog(HWND owner, const std::string& filter) {
        std::string one = AnswerFileDialog(owner, false, filter);
        if (one.empty()) return {};
        return {std::move(one)};
    }
};

// Installs a responder (not owned); nullptr restores the real dialogs.
void SetBoxResponder(IBoxResponder* responder);

int MessageBox(HWND owner, const char* text, const char* caption, UINT type);
std::string OpenFileDialog(HWND owner, const std::string& filter, const std::string& folder = {});
std::string SaveFileDialog(HWND owner, const std::string& filter);
// Several files to open (Qt's filter text: "name (*.a *.b);;other (*.c)").
std::vector<std::string> OpenFilesDialog(HWND owner, const std::string& filter);

}  // namespace lumavo::ui
