// The test driver: drives windows of this process the way a person would. Windows are found by
// class, controls by name in the window's paint manager. It reads state, sets edits, clicks
// (press and release at the control's centre), turns the wheel, answers boxes from a script,
// advances the manual clock it installs, and grabs a window to PNG. GUI thread only; one driver
// at a time (it installs itself as the box responder and its clock as the timer clock).
#pragma once

#include <deque>
#include <optional>
#include <string>

#include "platform/ui/MessageBox.h"
#include "platform/winmsg/ManualTimerClock.h"

namespace lumavo::ui {

class CControlUI;

struct ControlPlace {
    int x = 0;  // screen coordinates
    int y = 0;
    int width = 0;
    int height = 0;
    bool operator==(const ControlPlace&) const = default;
};

struct ControlState {
    std::string className;
    std::string text;
    bool visible = false;
    bool enabled = false;
    bool selected = false;  // options and list rows
};

class UiDriver : public IBoxResponder {
public:
    UiDriver();
    ~UiDriver() override;
    UiDriver(const UiDriver&) = delete;
    UiDriver& operator=(const UiDriver&) = delete;

    HWND Window(const std::string& className) const;
    // `name` is a control's name, "outer/inner" for the first control named inner inside outer, or
    // "outer/inner#n" for the nth of them (from 0).
    CControlUI* Control(const std::string& windowClass, const std::string& name) const;

    std::optional<ControlState> Read(const std::string& windowClass, const std::string& name) const;
    // Where the control lies on the screen, for input from outside the process.
    std::optional<ControlPlace> Place(const std::string& windowClass, const std::string& name) const;
    // Whether the window of `className` is shown; nothing when there is no such window.
    std::optional<bool> Shown(const std::string& className) const;
    // Types `text` into an edit or a rich edit as the user would ("textchanged" follows); false
    // when no edit.
    bool SetEdit(const std::string& windowClass, const std::string& name, const std::string& text);
    bool Click(const std::string& windowClass, const std::string& name);
    // One notch; `up` for a line up.
    bool Wheel(const std::string& windowClass, const std::string& name, bool up);

    // Answers for the coming boxes, in order; a box without a scripted answer gets IDCANCEL.
    void QueueBoxAnswer(int answer) { m_answers.push_back(answer); }
    const std::deque<BoxRequest>& BoxesShown() const { return m_shown; }
    // Handles queued window messages before a box is answered.
    void SetPumpBeforeAnswer(bool pump) { m_pump = pump; }

    void Advance(uint64_t ms) { m_clock.Advance(ms); }
    bool GrabToPng(const std::string& windowClass, const std::string& file) const;

    int AnswerBox(const BoxRequest& request) override;
    std::string AnswerFileDialog(HWND owner, bool save, const std::string& filter) override;
    std::string AnswerFileDialogIn(HWND owner, bool save, const std::string& filter,
                                   const std::string& folder) override;
    // A queued answer holds the files one per line.
    std::vector<std::string> AnswerFilesDialog(HWND owner, const std::string& filter) override;
    // The folder the last file dialog started in.
    const std::string& LastFileDialogFolder() const { return m_fileFolder; }
    void QueueFileAnswer(const std::string& file) { m_files.push_back(file); }

private:
    winmsg::ManualTimerClock m_clock;
    std::deque<int> m_answers;
    std::deque<std::string> m_files;
    std::string m_fileFolder;
    std::deque<BoxRequest> m_shown;
    bool m_pump = false;
};

}  // namespace lumavo::ui
