#pragma once

#include <QObject>
#include <QPoint>
#include <QSize>

class QWidget;

namespace lendvault {

// Keeps a window to its designed frame: the designed size and place are the
// outer ones, met once the window manager has framed the window, and a
// maximise (which the window offers no button for) is undone, the window
// back where it stood.
class DesignedFrame : public QObject {
    Q_OBJECT

public:
    // Places `window` at its designed place, at the client size a classic
    // frame leaves, and watches it from then on.
    explicit DesignedFrame(QWidget* window);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void fit();
    void keepPlace();
    void undoMaximise();

    QWidget* m_window;
    bool m_shownOnce = false;
    bool m_fitted = false;
    QSize m_frameExtra;  // what the window manager's frame adds to the client area
    QPoint m_clientOffset;  // where the client area starts within the frame
    QSize m_clientSize;     // the client area the designed frame leaves
    QPoint m_place;         // the frame's place before a maximise
};

} // namespace lendvault
