/*
 * Connects a native child window to the call stack's video. StartVideo registers a presenter under
 * the window handle; its callback posts an event from the media thread, and customEvent then
 * updates the picture on the GUI thread and repaints. Size and visibility changes are passed on to
 * the presenter, which outlives StopVideo and is used again by the next start.
 */
#include "platform/ui/CChildAreaUI.h"

#include <QCoreApplication>
#include <QEvent>
#include <QImage>
#include <QPainter>
#include <QResizeEvent>

#include "platform/ui/video/VideoPresenter.h"

namespace lumavo::ui {
namespace {

QEvent::Type PictureArrived() {
    // Each registerEventType call hands out a new number, so it is kept once. Both the media and
    // GUI threads come here; initialisation of a local static is thread-safe.
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

}  // namespace

CChildAreaUI::CChildAreaUI() { setAttribute(Qt::WA_NativeWindow, true); }

// Unregisters while m_presenter and this object still exist, as the callback uses both. Qt drops
// events still posted to a destroyed object.
CChildAreaUI::~CChildAreaUI() { StopVideo(); }

uintptr_t CChildAreaUI::GetNativeHandle() { return static_cast<uintptr_t>(winId()); }

bool CChildAreaUI::StartVideo() {
    if (m_registrar) return true;
    const video::SinkRegistrar registrar = video::CurrentSinkRegistrar();
    if (!registrar) return false;
    if (!m_presenter) {
        // Runs on the media thread: a posted event only (Qt queues it for the GUI thread).
        m_presenter = std::make_unique<video::VideoPresenter>(
            [this] { QCoreApplication::postEvent(this, new QEvent(PictureArrived())); });
        // Resize and show events from before the presenter existed never reached it, so it is
        // given the current state.
        m_presenter->Resize(width(), height());
        m_presenter->SetVisible(isVisible());
    }
    const int handle = static_cast<int>(GetNativeHandle());
    // On a refusal m_registrar stays null: StopVideo then has nothing to undo and StartVideo can
    // be tried again.
    if (registrar(handle, m_presenter.get()) != 0) return false;
    m_registrar = registrar;
    m_handle = handle;
    setAttribute(Qt::WA_OpaquePaintEvent, true);
    return true;
}

void CChildAreaUI::StopVideo() {
    if (!m_registrar) return;
    m_registrar(m_handle, nullptr);  // waits for a delivery under way
    m_registrar = nullptr;
    m_handle = 0;
}

void CChildAreaUI::ClearVideo() {
    if (m_presenter && m_presenter->Clear()) update();
}

bool CChildAreaUI::ShowsPicture() const { return m_presenter && m_presenter->HasPicture(); }

void CChildAreaUI::paintEvent(QPaintEvent* event) {
    // The picture is drawn only when it was made for exactly this size; otherwise the plain
    // background is painted.
    if (!m_presenter || m_presenter->Width() != width() || m_presenter->Height() != height()) {
        CControlUI::paintEvent(event);
        return;
    }
    // This QImage wraps the presenter's pixels without copying, so they must stay unchanged until
    // drawImage returns.
    const QImage image(m_presenter->Pixels(), m_presenter->Width(), m_presenter->Height(), m_presenter->Stride(),
                       QImage::Format_RGB32);
    QPainter painter(this);
    painter.drawImage(0, 0, image);
}

void CChildAreaUI::resizeEvent(QResizeEvent* event) {
    CControlUI::resizeEvent(event);
    if (m_presenter && m_presenter->Resize(event->size().width(), event->size().height())) update();
}

void CChildAreaUI::showEvent(QShowEvent* event) {
    CControlUI::showEvent(event);
    if (m_presenter && m_presenter->SetVisible(true)) update();
}

void CChildAreaUI::hideEvent(QHideEvent* event) {
    CControlUI::hideEvent(event);
    if (m_presenter) m_presenter->SetVisible(false);
}

void CChildAreaUI::customEvent(QEvent* event) {
    if (event->type() != PictureArrived()) {
        CControlUI::customEvent(event);
        return;
    }
    // Repaints only when Update reports a change, so surplus events cost no painting.
    if (m_presenter && m_presenter->Update()) update();
}

}  // namespace lumavo::ui
