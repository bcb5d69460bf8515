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
// main window is hidden. One instance lives for the whole run.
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

    QPointer<QWidget> mainWindow_;
    LinkOpener linkOpener_;
    bool linkPressed_ = false;

    QLabel* Label1;
    QLabel* Label2;
    QLabel* Image1;
    QPushButton* BitBtn1;
    QFrame* Bevel1;
    QLabel* Label3;
    QLabel* Label4;
    QLabel* Label5;
};

} // namespace lendvault
