/*
 * Answers the kit's message boxes and file dialogs by handing each request to one responder: the
 * installed one, or else a Qt one made on first use. The Qt responder finds the owner's widget by
 * its handle, blocks the owner while the dialog runs, and waits in a nested event loop for the
 * user. For a box, the Win32 type bits pick the icon and the buttons, and Qt's answer is turned
 * back into a Win32 id.
 */
#include "platform/ui/MessageBox.h"

#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <utility>
#include <QPointer>

#include "platform/ui/CWindowWnd.h"
#include "platform/ui/OwnerBlock.h"
#include "platform/ui/QtTranslations.h"
#include "platform/ui/WindowRegistry.h"

namespace lumavo::ui {
namespace {

// The kit's own labels of the standard buttons, for a system without Qt's translation.
void LabelInChinese(QMessageBox& box) {
    const std::pair<QMessageBox::StandardButton, const char*> labels[] = {
        {QMessageBox::Ok, "确定"}, {QMessageBox::Cancel, "取消"}, {QMessageBox::Yes, "是"}, {QMessageBox::No, "否"}};
    for (const auto& [which, label] : labels) {
        // Null for a button the box lacks, so the whole table can be tried on any box; the
        // standard buttons must be set before this.
        if (QAbstractButton* button = box.button(which)) button->setText(QString::fromUtf8(label));
    }
}

class QtBoxResponder : public IBoxResponder {
public:
    int AnswerBox(const BoxRequest& request) override {
        const bool translated = InstallQtTranslations();
        CWindowWnd* owner = WindowRegistry::Find(request.owner);
        // Lives until the return, so the owner takes no user input while the box runs and is
        // brought to the front only once the box is gone.
        const OwnerBlock block(request.owner);
        // On the heap: the owner may end while the box runs, and its widget takes the box along.
        QPointer<QMessageBox> box = new QMessageBox(owner ? owner->Widget() : nullptr);
        // As a Win32 box: its owner waits for it, other windows do not.
        if (owner) box->setWindowModality(Qt::WindowModal);
        box->setTextFormat(Qt::PlainText);  // service texts are never markup
        box->setText(QString::fromStdString(request.text));
        box->setWindowTitle(QString::fromStdString(request.caption));
        // The icon is one value in bits 4 to 7, not separate flags, so it is compared whole: type
        // 0x24 gives icon 0x20, a question, and button set 0x4, Yes and No.
        const UINT icon = request.type & 0xF0;
        box->setIcon(icon == MB_ICONERROR      ? QMessageBox::Critical
                     : icon == MB_ICONQUESTION ? QMessageBox::Question
                     : icon == MB_ICONINFORMATION ? QMessageBox::Information
                                                  : QMessageBox::NoIcon);
        const UINT buttons = request.type & 0xF;
        if (buttons == MB_OKCANCEL) {
            box->setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
        } else if (buttons == MB_YESNO) {
            box->setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        } else {
            // Any button set other than the two above falls back to a lone Ok.
            box->setStandardButtons(QMessageBox::Ok);
        }
        if (!translated) LabelInChinese(*box);
        // Runs a nested event loop, in which the owner may end; from here on the box may be null.
        const int answer = box->exec();
        // Null when the owner's widget already deleted the box; deleting null does nothing.
        delete box.data();
        switch (answer) {
        case QMessageBox::Ok: return IDOK;
        case QMessageBox::Yes: return IDYES;
        case QMessageBox::No: return IDNO;
        // Cancel lands here, and so does any answer that is not one of the buttons above.
        default: return IDCANCEL;
        }
    }
    std::string AnswerFileDialog(HWND owner, bool save, const std::string& filter) override {
        return AnswerFileDialogIn(owner, save, filter, {});
    }
    std::string AnswerFileDialogIn(HWND owner, bool save, const std::string& filter,
                                   const std::string& folder) override {
        CWindowWnd* window = WindowRegistry::Find(owner);
        QWidget* parent = window ? window->Widget() : nullptr;
        const OwnerBlock block(owner);
        InstallQtTranslations();
        const QString start = QString::fromStdString(folder);
        const QString name = save ? QFileDialog::getSaveFileName(parent, {}, start, QString::fromStdString(filter))
                                  : QFileDialog::getOpenFileName(parent, {}, start, QString::fromStdString(filter));
        // A cancelled dialog gives a null QString, which becomes the empty string that means no
        // file.
        return name.toStdString();
    }
    std::vector<std::string> AnswerFilesDialog(HWND owner, const std::string& filter) override {
        CWindowWnd* window = WindowRegistry::Find(owner);
        const OwnerBlock block(owner);
        InstallQtTranslations();
        std::vector<std::string> files;
        for (const QString& name : QFileDialog::getOpenFileNames(window ? window->Widget() : nullptr, {}, {},
                                                                 QString::fromStdString(filter))) {
            files.push_back(name.toStdString());
        }
        return files;
    }
};

IBoxResponder* g_responder = nullptr;

IBoxResponder& Responder() {
    static QtBoxResponder real;
    // Chosen anew on each call, so a change of responder applies from the next request; one
    // already running keeps its own.
    return g_responder ? *g_responder : real;
}

}  // namespace

void SetBoxResponder(IBoxResponder* responder) { g_responder = responder; }

int MessageBox(HWND owner, const char* text, const char* caption, UINT type) {
    // A std::string cannot be built from null, so both texts are replaced first; an empty caption
    // that is not null stays empty.
    BoxRequest request{owner, text ? text : "", caption ? caption : "错误", type};
    return Responder().AnswerBox(request);
}

std::string OpenFileDialog(HWND owner, const std::string& filter, const std::string& folder) {
    return Responder().AnswerFileDialogIn(owner, false, filter, folder);
}

std::vector<std::string> OpenFilesDialog(HWND owner, const std::string& filter) {
    return Responder().AnswerFilesDialog(owner, filter);
}

std::string SaveFileDialog(HWND owner, const std::string& filter) {
    return Responder().AnswerFileDialog(owner, true, filter);
}

}  // namespace lumavo::ui
