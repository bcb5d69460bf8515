/*
 * Drives an About box that is shown modally in place of the main window, and checks how it closes,
 * how its link reacts to mouse and keyboard, and how it is laid out and painted. Showing the box
 * blocks, so the tests hand their actions to execWhile(), which runs them inside the modal loop.
 * They note what they see in local variables and compare these after the loop has ended, because a
 * failed check inside the lambda would only leave the lambda. Each test or data row gets a fresh
 * main window and box from init(), and cleanup() checks that no top-level widget survives.
 */
#include "About.h"
#include "FormLook.h"

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

using lendvault::TAbout;

namespace {

// Runs `during` once the box's modal loop is up, then makes sure the loop
// ends so a failed check cannot hang the test.
int execWhile(TAbout& about, const std::function<void()>& during)
{
    // Queued before the blocking call below, so it fires once the modal loop runs. If the box does
    // not become active, `during` is skipped and the callers' variables keep their starting
    // values, which are chosen to fail the later checks.
    QTimer::singleShot(0, &about, [&] {
        if (QTest::qWaitForWindowActive(&about))
            during();
        // Still visible means that `during` did not close the box. Ending with Rejected keeps this
        // apart from a press of OK, which gives Accepted.
        if (about.isVisible())
            about.done(QDialog::Rejected);
    });
    return about.showInPlaceOfMainWindow();
}

// Children are looked up by object name, so a child renamed in the box makes this helper and
// label() return null.
QPushButton* okButton(TAbout& about)
{
    return about.findChild<QPushButton*>(QStringLiteral("BitBtn1"));
}

QLabel* label(TAbout& about, const char* name)
{
    return about.findChild<QLabel*>(QLatin1String(name));
}

} // namespace

class tst_About : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void okBringsMainWindowBack();
    void enterPressesOk_data();
    void enterPressesOk();
    void escapeLeavesBoxUp();
    void otherClosingShowsMainWindow_data();
    void otherClosingShowsMainWindow();
    void linkAsksOpener_data();
    void linkAsksOpener();
    void linkFromKeyboard_data();
    void linkFromKeyboard();
    void placeAndSizeFixed();
    void labels_data();
    void labels();
    void iconBevelAndButton();
    void render();

private:
    std::unique_ptr<QWidget> main_;
    // Holds a pointer to main_, so it is declared after it and destroyed before it; cleanup()
    // resets the two in the same order.
    std::unique_ptr<TAbout> about_;
};

void tst_About::init()
{
    main_ = std::make_unique<QWidget>();
    main_->setWindowTitle(QStringLiteral("main"));
    main_->setGeometry(40, 50, 300, 200);
    main_->show();
    QVERIFY(QTest::qWaitForWindowExposed(main_.get()));
    about_ = std::make_unique<TAbout>(main_.get());
}

void tst_About::cleanup()
{
    about_.reset();
    main_.reset();
    // Hidden windows count as well, so a box that was merely hidden and forgotten is found too.
    QVERIFY(QApplication::topLevelWidgets().isEmpty());
}

void tst_About::okBringsMainWindowBack()
{
    const QRect mainPlace = main_->geometry();
    bool mainHidden = false;
    bool boxModal = false;
    bool mainBackBeforeBoxGone = false;
    const int result = execWhile(*about_, [&] {
        mainHidden = !main_->isVisible();
        boxModal = QApplication::activeModalWidget() == about_.get();
        QTest::mouseClick(okButton(*about_), Qt::LeftButton);
        // The click is handled before mouseClick() returns, and the modal loop has not yet
        // returned to its caller. The main window must therefore be back already, not only after
        // showInPlaceOfMainWindow() ends.
        mainBackBeforeBoxGone = main_->isVisible();
    });
    QVERIFY(mainHidden);
    QVERIFY(boxModal);
    QCOMPARE(result, int(QDialog::Accepted));
    QVERIFY(mainBackBeforeBoxGone);
    QVERIFY(main_->isVisible());
    QVERIFY(!about_->isVisible());
    // Hiding and showing again must not move or resize the main window.
    QCOMPARE(main_->geometry(), mainPlace);

    // The one box is reused: a second showing behaves the same.
    const int again = execWhile(*about_, [&] { QTest::mouseClick(okButton(*about_), Qt::LeftButton); });
    QCOMPARE(again, int(QDialog::Accepted));
    QVERIFY(main_->isVisible());
}

void tst_About::enterPressesOk_data()
{
    QTest::addColumn<int>("key");
    QTest::newRow("Return") << int(Qt::Key_Return);
    QTest::newRow("Enter (keypad)") << int(Qt::Key_Enter);
}

void tst_About::enterPressesOk()
{
    QFETCH(int, key);
    // The key is sent to the box and not to the button, so one click counted here shows that the
    // default button was pressed and the box did not just close.
    QSignalSpy clicks(okButton(*about_), &QPushButton::clicked);
    const int result = execWhile(*about_, [&] { QTest::keyClick(about_.get(), Qt::Key(key)); });
    QCOMPARE(clicks.count(), 1);
    QCOMPARE(result, int(QDialog::Accepted));
    QVERIFY(main_->isVisible());
}

void tst_About::escapeLeavesBoxUp()
{
    bool boxStillUp = false;
    bool mainStillHidden = false;
    const int result = execWhile(*about_, [&] {
        // QDialog rejects on Escape by default, which this box must not do. The key goes to the
        // focused child and then to the box itself, and processEvents() lets a queued closing take
        // effect before the state is read.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QTest::keyClick(about_.get(), Qt::Key_Escape);
        QCoreApplication::processEvents();
        boxStillUp = about_->isVisible();
        mainStillHidden = !main_->isVisible();
        QTest::mouseClick(okButton(*about_), Qt::LeftButton);
    });
    QVERIFY(boxStillUp);
    QVERIFY(mainStillHidden);
    QCOMPARE(result, int(QDialog::Accepted));
}

void tst_About::otherClosingShowsMainWindow_data()
{
    QTest::addColumn<std::function<void(TAbout&)>>("closeBox");
    QTest::newRow("close()") << std::function<void(TAbout&)>([](TAbout& a) { a.close(); });
    // hide() passes through neither closeEvent() nor done(), so the main window's return cannot
    // depend on those two alone.
    QTest::newRow("hide()") << std::function<void(TAbout&)>([](TAbout& a) { a.hide(); });
    QTest::newRow("reject()") << std::function<void(TAbout&)>([](TAbout& a) { a.reject(); });
}

void tst_About::otherClosingShowsMainWindow()
{
    QFETCH(std::function<void(TAbout&)>, closeBox);
    bool closed = false;
    // The result is not compared; what counts is that the box went away and the main window came
    // back.
    execWhile(*about_, [&] {
        closeBox(*about_);
        closed = !about_->isVisible();
    });
    QVERIFY(closed);
    QVERIFY(main_->isVisible());
}

void tst_About::linkAsksOpener_data()
{
    QTest::addColumn<bool>("openerSucceeds");
    QTest::newRow("browser opens") << true;
    QTest::newRow("browser fails") << false;
}

void tst_About::linkAsksOpener()
{
    QFETCH(bool, openerSucceeds);
    QList<QUrl> requests;
    // Takes the place of the real opener, so that no browser starts. Its return value plays
    // success or failure, and both rows expect the same behaviour from the box.
    about_->setLinkOpener([&](const QUrl& url) {
        requests << url;
        return openerSucceeds;
    });
    QLabel* link = label(*about_, "Label5");
    QVERIFY(link);
    QCOMPARE(link->cursor().shape(), Qt::PointingHandCursor);

    bool upAfterClicks = false;
    bool mainHiddenAfterClicks = false;
    // Starts at -1, which cannot be mistaken for a count if the lambda does not run.
    int requestsAfterDrag = -1;
    execWhile(*about_, [&] {
        // Two left clicks give two requests. The right click and the drag below add none, so the
        // count is still 2 afterwards.
        QTest::mouseClick(link, Qt::LeftButton);
        QTest::mouseClick(link, Qt::LeftButton);
        QTest::mouseClick(link, Qt::RightButton);
        // Pressing on the link and letting go elsewhere is no click.
        QTest::mousePress(link, Qt::LeftButton);
        // The point is in the link's own coordinates, 20 pixels past its width and height. The
        // release still goes to the link, which has to notice that it lies outside.
        QTest::mouseRelease(link, Qt::LeftButton, {}, QPoint(link->width() + 20, link->height() + 20));
        requestsAfterDrag = int(requests.size());
        upAfterClicks = about_->isVisible();
        mainHiddenAfterClicks = !main_->isVisible();
        QTest::mouseClick(okButton(*about_), Qt::LeftButton);
    });
    const QUrl expected(QStringLiteral("http://") + about_->linkText());
    // Pins the shown text as well: `expected` is built from linkText(), so a changed label fails
    // here even if the opener gets a matching address.
    QCOMPARE(expected, QUrl(QStringLiteral("http://lendvault.example.org")));
    QCOMPARE(requests, QList<QUrl>({expected, expected}));
    QCOMPARE(requestsAfterDrag, 2);
    QVERIFY(upAfterClicks);
    QVERIFY(mainHiddenAfterClicks);
}

void tst_About::linkFromKeyboard_data()
{
    QTest::addColumn<int>("key");
    QTest::newRow("Return") << int(Qt::Key_Return);
    QTest::newRow("Enter (keypad)") << int(Qt::Key_Enter);
    QTest::newRow("Space") << int(Qt::Key_Space);
}

// Tab from OK reaches the link, the key opens it and leaves the box up;
// Tab again goes back to OK.
void tst_About::linkFromKeyboard()
{
    QFETCH(int, key);
    int requests = 0;
    about_->setLinkOpener([&](const QUrl&) {
        ++requests;
        return true;
    });
    // Expected to count 1, the closing click at the end. A key that the link let through to the
    // box would press the default button and raise the count.
    QSignalSpy okClicks(okButton(*about_), &QPushButton::clicked);
    QWidget* afterClick = nullptr;
    QWidget* afterTab = nullptr;
    QWidget* afterSecondTab = nullptr;
    bool upAfterKey = false;
    execWhile(*about_, [&] {
        // A click on the link leaves the focus on OK, so Enter still means OK.
        QTest::mouseClick(label(*about_, "Label5"), Qt::LeftButton);
        afterClick = QApplication::focusWidget();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        afterTab = QApplication::focusWidget();
        // Sent to whatever has the focus, as a real key press would be; if Tab had not reached the
        // link, the count of requests would give it away.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key(key));
        upAfterKey = about_->isVisible();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        afterSecondTab = QApplication::focusWidget();
        QTest::mouseClick(okButton(*about_), Qt::LeftButton);
    });
    QCOMPARE(afterClick, okButton(*about_));
    QCOMPARE(afterTab, label(*about_, "Label5"));
    // One request from the mouse click and one from the key.
    QCOMPARE(requests, 2);
    QVERIFY(upAfterKey);
    QCOMPARE(okClicks.count(), 1);
    QCOMPARE(afterSecondTab, okButton(*about_));
}

void tst_About::placeAndSizeFixed()
{
    QVERIFY(about_->windowFlags() & Qt::FramelessWindowHint);
    QCOMPARE(about_->objectName(), QStringLiteral("About"));
    QCOMPARE(about_->windowTitle(), QStringLiteral("About"));
    // Equal minimum and maximum sizes are what keeps the box from being resized.
    QCOMPARE(about_->minimumSize(), QSize(277, 192));
    QCOMPARE(about_->maximumSize(), QSize(277, 192));

    // The main window stands in two different places and the box must come up at 371, 260 both
    // times, so its place does not follow the main window.
    for (const QPoint mainPlace : {QPoint(40, 50), QPoint(600, 400)}) {
        main_->move(mainPlace);
        QRect shown;
        QRect frame;
        execWhile(*about_, [&] {
            shown = about_->geometry();
            frame = about_->frameGeometry();
            QTest::mouseClick(okButton(*about_), Qt::LeftButton);
        });
        QCOMPARE(shown, QRect(371, 260, 277, 192));
        // Without a border or title bar the outer frame is the same rectangle as the contents.
        QCOMPARE(frame, shown);
    }
}

void tst_About::labels_data()
{
    // Labels with no colour of their own are expected to show the application's, whatever the
    // palette makes it.
    const QColor windowText = QApplication::palette().color(QPalette::WindowText);
    QTest::addColumn<QPoint>("place");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("pixelSize");
    QTest::addColumn<bool>("underline");
    QTest::addColumn<QColor>("colour");
    QTest::addColumn<Qt::FocusPolicy>("focus");
    // The row name doubles as the label's object name. The space at the end of the text is part of
    // the exact comparison, while the width check trims it.
    QTest::newRow("Label1") << QPoint(72, 8) << QStringLiteral("Lendvault ") << 16 << false << QColor(0, 0, 255)
                            << Qt::NoFocus;
    QTest::newRow("Label2") << QPoint(72, 40) << QStringLiteral("Версия 1.0") << 11 << false << windowText
                            << Qt::NoFocus;
    QTest::newRow("Label3") << QPoint(72, 72) << QStringLiteral("© 2026 Авторы Lendvault") << 11 << false
                            << windowText << Qt::NoFocus;
    QTest::newRow("Label4") << QPoint(72, 104) << QStringLiteral("Все права защищены.") << 12 << false
                            << QColor(128, 0, 0) << Qt::NoFocus;
    // The link takes the focus from Tab only.
    QTest::newRow("Label5") << QPoint(72, 128) << QStringLiteral("lendvault.example.org") << 13 << true
                            << QColor(0, 128, 128) << Qt::TabFocus;
}

void tst_About::labels()
{
    QFETCH(QPoint, place);
    QFETCH(QString, text);
    QFETCH(int, pixelSize);
    QFETCH(bool, underline);
    QFETCH(QColor, colour);
    QFETCH(Qt::FocusPolicy, focus);
    QLabel* l = label(*about_, QTest::currentDataTag());
    QVERIFY(l);
    QCOMPARE(l->pos(), place);
    QCOMPARE(l->text(), text);
    QCOMPARE(l->font().families(), lendvault::formFont().families());
    // Compared through formFont(), so the expected size follows whatever that function makes of
    // the number in the row.
    QCOMPARE(l->font().pixelSize(), lendvault::formFont(pixelSize).pixelSize());
    QVERIFY(l->font().bold());
    QCOMPARE(l->font().underline(), underline);
    QCOMPARE(l->palette().color(QPalette::WindowText), colour);
    QCOMPARE(l->focusPolicy(), focus);
    // Sized to its text, inside the frame, and not hidden under it.
    QVERIFY(l->width() >= l->fontMetrics().horizontalAdvance(text.trimmed()));
    // right() is the last column inside the label. With a width of 277 it may be at most 274,
    // which leaves columns 275 and 276 to the frame; a label at x = 72 can thus be 203 pixels wide
    // at most.
    QVERIFY2(l->geometry().right() < about_->width() - 2, qPrintable(QString::number(l->geometry().right())));
    // childAt() gives the topmost child at that point. The bevel covers the whole box, so it must
    // lie below the label for this to hold.
    QCOMPARE(about_->childAt(l->geometry().center()), l);
}

void tst_About::iconBevelAndButton()
{
    QCOMPARE(about_->font(), lendvault::formFont(11));
    QCOMPARE(about_->font().families(), lendvault::formFont().families());

    QLabel* image = label(*about_, "Image1");
    QVERIFY(image);
    QCOMPARE(image->pixmap().size(), QSize(32, 32));
    QCOMPARE(image->geometry(), QRect(16, 72, 32, 32));
    QCOMPARE(about_->childAt(image->geometry().center()), image);

    auto* bevel = about_->findChild<QFrame*>(QStringLiteral("Bevel1"));
    QVERIFY(bevel);
    // As large as the box itself, which is why the checks with childAt() matter for the children
    // in front of it.
    QCOMPARE(bevel->geometry(), QRect(0, 0, 277, 192));
    QCOMPARE(bevel->frameShape(), QFrame::Panel);
    QCOMPARE(bevel->frameShadow(), QFrame::Raised);

    QPushButton* ok = okButton(*about_);
    QVERIFY(ok);
    QCOMPARE(ok->text(), QStringLiteral("OK"));
    QVERIFY(!ok->icon().isNull());
    QVERIFY(ok->isDefault());
    QCOMPARE(ok->geometry(), QRect(96, 160, 75, 25));
    QCOMPARE(about_->childAt(ok->geometry().center()), ok);

    // Only OK and the link take the keyboard focus, and OK has it first.
    QWidget* const link = label(*about_, "Label5");
    const auto children = about_->findChildren<QWidget*>();
    // Compares two truth values: for OK and the link both must be false, for the other children
    // both must be true. A new child that accepts the focus fails here.
    for (QWidget* w : children)
        QCOMPARE(w->focusPolicy() == Qt::NoFocus, w != ok && w != link);
    // Which widget has the focus can be told only while the box is up, so it is noted inside the
    // loop.
    QWidget* focused = nullptr;
    execWhile(*about_, [&] {
        focused = QApplication::focusWidget();
        QTest::mouseClick(ok, Qt::LeftButton);
    });
    QCOMPARE(focused, ok);
}

void tst_About::render()
{
    // Shown directly and not through execWhile(): nothing is pressed here, and the main window may
    // stay visible.
    about_->show();
    QVERIFY(QTest::qWaitForWindowExposed(about_.get()));
    const QImage picture = about_->grab().toImage();
    // grab() gives device pixels, so this size and the label areas used below hold at a scale
    // factor of 1.
    QCOMPARE(picture.size(), QSize(277, 192));

    // The coloured labels are painted, not covered by the frame.
    const auto paintedIn = [&](const char* name, const QColor& colour) {
        // The label's rectangle is in the box's coordinates, which are also the picture's. One
        // pixel of exactly the given colour is enough; smoothed glyph edges blend with the
        // background and do not match.
        const QRect area = label(*about_, name)->geometry();
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                if (picture.pixelColor(x, y) == colour)
                    return true;
        return false;
    };
    QVERIFY(paintedIn("Label1", QColor(0, 0, 255)));
    QVERIFY(paintedIn("Label4", QColor(128, 0, 0)));
    QVERIFY(paintedIn("Label5", QColor(0, 128, 128)));

    // LENDVAULT_ABOUT_PNG names a file for a person to look at the box.
    const QByteArray out = qgetenv("LENDVAULT_ABOUT_PNG");
    // A path that cannot be written fails the test, so a missing picture does not pass unnoticed.
    if (!out.isEmpty())
        QVERIFY(picture.save(QString::fromLocal8Bit(out)));
    about_->hide();
}

QTEST_MAIN(tst_About)
#include "tst_about.moc"
