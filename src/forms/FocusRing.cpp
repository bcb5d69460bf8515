/*
 * Lays a small child widget over the focused list or button and draws a ring on it. Each focus
 * change in the application reaches follow(), which drops the old ring and makes a new one if the
 * control qualifies; the event filter then resizes that ring with its control. The ring is a child
 * of its control and dies with it, and the guarded pointers then read null.
 */
#include "FocusRing.h"

#include "FormLook.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QEvent>
#include <QPainter>
#include <QPalette>
#include <QWidget>

namespace lendvault {

namespace {

constexpr double RingContrast = 3.0;  // what a mark that is not text needs

// Drawn over its control, which it lets every click through to.
class Ring : public QWidget {
public:
    explicit Ring(QWidget* control) : QWidget(control)
    {
        setObjectName(QStringLiteral("focusRing"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
        setGeometry(control->rect());
        raise();
        show();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        const QColor colour = FocusRing::colour(parentWidget()->palette());
        painter.setPen(colour);
        const QRect r = rect();
        // drawRect covers one pixel more than its width and height, hence the extra -1: on a 100
        // by 20 control the outer outline ends at pixel 99, 19 and the inner one at 98, 18.
        for (int i = 0; i < FocusRing::Width; ++i)
            painter.drawRect(r.adjusted(i, i, -1 - i, -1 - i));
    }
};

bool ringed(const QWidget* w)
{
    return qobject_cast<const QAbstractItemView*>(w) || qobject_cast<const QAbstractButton*>(w);
}

} // namespace

FocusRing::FocusRing(QWidget* window) : QObject(window), m_window(window)
{
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) { follow(now); });
}

QColor FocusRing::colour(const QPalette& palette)
{
    const QColor highlight = palette.color(QPalette::Highlight);
    return contrastRatio(highlight, palette.color(QPalette::Button)) >= RingContrast
               ? highlight
               : palette.color(QPalette::WindowText);
}

void FocusRing::follow(QWidget* focused)
{
    if (m_target)
        m_target->removeEventFilter(this);
    delete m_ring;
    m_target = nullptr;
    if (!focused || !ringed(focused))
        return;
    // A dialog qualifies only if `m_window` is its direct parent; one opened from a further dialog
    // gets no ring.
    const QWidget* window = focused->window();
    if (window != m_window && window->parentWidget() != m_window)
        return;
    m_target = focused;
    m_ring = new Ring(focused);
    focused->installEventFilter(this);
}

bool FocusRing::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_target && m_ring && event->type() == QEvent::Resize)
        m_ring->setGeometry(m_target->rect());
    return QObject::eventFilter(watched, event);
}

} // namespace lendvault
