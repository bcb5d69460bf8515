#pragma once

#include <QDialog>
#include <QPointer>
#include <QUrl>

#include <functional>

class QFrame;
class QLabel;
class QPushButton;

namespace lendvault {

// The About box: frameless, fixed in size and place, shown modally while the
// main window is hidden. The main window builds it when it is first asked
// for and keeps it from then on.
class TAbout : public QDialog {
    Q_OBJECT
public:
    using LinkOpener = std::function<bool(const QUrl&)>;

    explicit TAbout(QWidget* mainWindow, QWidget* parent = nullptr);

    // Replaces QDesktopServices::openUrl, the default.
    void setLinkOpener(LinkOpener opener);
    QString linkText() const;

    // The About command: hides the main window and runs the box modally.
    int showInPlaceOfMainWindow();

public slots:
    void BitBtn1Click();
    void Label5Click();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showMainWindow();

    QPointer<QWidget> m_mainWindow;
    LinkOpener m_linkOpener;
    bool m_linkPressed = false;

    QLabel* m_label1;
    QLabel* m_label2;
    QLabel* m_image1;
    QPushButton* m_bitBtn1;
    QFrame* m_bevel1;
    QLabel* m_label3;
    QLabel* m_label4;
    QLabel* m_label5;
};

} // namespace lendvault
