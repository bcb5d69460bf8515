#include "DesignedFrame.h"

#include <QEvent>
#include <QPoint>
#include <QRect>
#include <QSizeF>
#include <QTimer>
#include <QWidget>

#include <utility>

namespace lendvault {

namespace {

constexpr QPoint FramePosition(186, 205);
constexpr QSize FrameSize(692, 340);
// The client area a classic frame (4-pixel borders, 19-pixel title) leaves
// of the frame size; used until the window manager reports its own frame.
constexpr QSize ClientSize(684, 313);
constexpr QPoint ClassicClientOffset(4, 23);

// The part of the scale that Qt applies on its own: the window manager, or
// the system drawing the frame, knows nothing of it and draws the frame as
// thick in its own pixels at every such scale. The screen's own scale, which
// the system knows, is left in the logical pixels.
qreal ownScale()
{
    bool ok = false;
    const qreal factor = qEnvironmentVariable("QT_SCALE_FACTOR").toDouble(&ok);
    return ok && factor > 0 ? factor : 1.0;
}

// The frame as it stands at the design resolution: a frame drawn thin in
// logical pixels at a larger scale would otherwise give its pixels to the
// client area, and the window would grow taller than its design.
QSize designedExtra(QSize frameExtra)
{
    return (QSizeF(frameExtra) * ownScale()).toSize();
}

} // namespace

DesignedFrame::DesignedFrame(QWidget* window) : QObject(window), m_window(window), m_place(FramePosition)
{
    window->move(FramePosition);
    window->resize(ClientSize);
    window->installEventFilter(this);
}

bool DesignedFrame::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_window) {
        switch (event->type()) {
        case QEvent::Show:
            if (!std::exchange(m_shownOnce, true))
                fit();
            break;
        case QEvent::Move:
            fit();
            keepPlace();
            break;
        case QEvent::Resize:
            fit();
            break;
        case QEvent::WindowStateChange:
            undoMaximise();
            break;
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}

// The frame's thickness is known only once the window manager has framed
// the window, so the client area is fitted then, once.
void DesignedFrame::fit()
{
    if (m_fitted || !m_window->isVisible())
        return;
    const QRect frame = m_window->frameGeometry();
    const QRect client = m_window->geometry();
    if (frame == client)
        return;
    m_fitted = true;
    m_frameExtra = frame.size() - client.size();
    m_clientOffset = client.topLeft() - frame.topLeft();
    m_clientSize = FrameSize - designedExtra(m_frameExtra);
    m_window->resize(m_clientSize);
    m_window->move(FramePosition);
}

// Where the frame stands while the window has its designed size: the
// designed place, or where the user moved it. Whatever the window manager
// does on the way to a maximise, it has another size by then.
void DesignedFrame::keepPlace()
{
    if (m_window->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen))
        return;
    const QRect frame = m_window->frameGeometry();
    if (frame.size() == m_clientSize + m_frameExtra)
        m_place = frame.topLeft();
}

// A window manager that maximises the window all the same (from its menu, a
// double click on the title, a key) gets it back at its designed size, where
// it stood before.
void DesignedFrame::undoMaximise()
{
    if (!(m_window->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)))
        return;
    QTimer::singleShot(0, this, [this] {
        m_window->setWindowState(m_window->windowState() & ~(Qt::WindowMaximized | Qt::WindowFullScreen));
        // The client area from the frame measured before the maximising: a
        // window manager may draw a maximised window without its borders,
        // and a full-screen one has none. A measured frame may have no side
        // borders at all (Qt on Windows counts a resizable window's side and
        // bottom borders as invisible), so whether it was measured is asked
        // of the fit, not of the extra's size.
        const QPoint offset = m_fitted ? m_clientOffset : ClassicClientOffset;
        m_window->setGeometry(QRect(m_place + offset, m_fitted ? m_clientSize : ClientSize));
    });
}

} // namespace lendvault
