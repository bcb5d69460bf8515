#pragma once

#include <QColor>
#include <QObject>
#include <QPointer>

class QPalette;
class QWidget;

namespace lendvault {

// A focused list or button is marked at a glance: a ring two pixels wide
// inside its edge, in a colour that stands out from the button face of the
// palette in use, light or dark. The style's own mark (a faint dotted line,
// or none on a list) is easy to miss. It follows the focus among the
// controls of `window` and of its own dialogs.
class FocusRing : public QObject {
    Q_OBJECT

public:
    explicit FocusRing(QWidget* window);

    // The ring's colour: the palette's highlight, or its text where the
    // highlight is too faint against the button face (under 3:1).
    static QColor colour(const QPalette& palette);
    static constexpr int Width = 2;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void follow(QWidget* focused);

    QWidget* m_window;
    QPointer<QWidget> m_target;
    QPointer<QWidget> m_ring;
};

} // namespace lendvault
