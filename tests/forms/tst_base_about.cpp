// The About box wired to the real main window as the program wires it: what
// the user had on the main window must be there again after OK.
#include "About.h"
#include "Base.h"
#include "DataFolder.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

#include <functional>
#include <map>
#include <memory>
#include <string>

using namespace lendvault;
using lendvault::test::DataFolder;
using lendvault::test::recordBytes;

namespace {

// Every name here is read twice in aboutReplacesMainWindow, before About is clicked and after the
// box has closed, and the two contents must match. init() writes only four of the files; the other
// three stay in the list so that they are compared too.
const char* const FileNames[] = {"disk.db", "dolg.db", "video.db", "books.db",
                                 "diskets.db", "kasets.db", "diff.db"};

// Position and size on one line, so QRect(371, 260, 277, 192) becomes "371,260 277x192" and a
// failed comparison can be read directly.
QString rectText(const QRect& r)
{
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

// One line per widget of the window, in creation order: what a user can see
// of it and what the program keeps in it.
QStringList snapshot(const TBase& window)
{
    QStringList lines;
    // geometry() leaves out the window frame and frameGeometry() includes it. With both recorded,
    // a window that comes back shifted by its title bar or border shows up as a difference.
    lines << QStringLiteral("window %1 frame %2")
                 .arg(rectText(window.geometry()), rectText(window.frameGeometry()));
    for (const QWidget* w : window.findChildren<QWidget*>()) {
        // The focus mark comes and goes with the window's activation.
        if (w->objectName() == QLatin1String("focusRing"))
            continue;
        // isVisible() is false for a child whose window is hidden, so a snapshot is only
        // comparable with another taken while the main window is up. The child's rectangle is
        // relative to its parent, so moving the window changes only the first line.
        QString line = QString::fromLatin1(w->metaObject()->className()) + u' ' + w->objectName()
                       + QLatin1String(w->isVisible() ? " shown " : " hidden ") + rectText(w->geometry());
        if (const auto* label = qobject_cast<const QLabel*>(w))
            line += QLatin1String(" text=") + label->text();
        else if (const auto* button = qobject_cast<const QAbstractButton*>(w))
            line += QLatin1String(" text=") + button->text()
                    + QLatin1String(button->isEnabled() ? "" : " disabled");
        else if (const auto* edit = qobject_cast<const QLineEdit*>(w))
            line += QStringLiteral(" text=%1 cursor=%2").arg(edit->text()).arg(edit->cursorPosition());
        else if (const auto* scrollBar = qobject_cast<const QScrollBar*>(w))
            line += QStringLiteral(" value=%1").arg(scrollBar->value());
        else if (const auto* list = qobject_cast<const QListView*>(w); list && list->model()) {
            // The entries come from the model, not from what is painted, so rows scrolled out of
            // view are compared as well.
            QStringList entries;
            for (int row = 0; row < list->model()->rowCount(); ++row)
                entries << list->model()->index(row, 0).data().toString();
            QStringList selected;
            for (const QModelIndex& index : list->selectionModel()->selectedRows())
                selected << QString::number(index.row());
            // Rows count from zero: with the second entry clicked, selected and current are both
            // 1. A list with no current entry gives current=-1 and an empty selection.
            line += QStringLiteral(" entries=%1 selected=%2 current=%3")
                        .arg(entries.join(u'|'), selected.join(u','))
                        .arg(list->currentIndex().row());
        }
        lines << line;
    }
    return lines;
}

// Qt reports the main Return key and the keypad Enter as different keys, so each gets its own
// value.
enum class CloseBy { Click, Return, KeypadEnter };

} // namespace

// Qt Test runs the private slots as tests, with init() and cleanup() around every data row, and
// takes the rows from the slot with the _data suffix. clickEntry is kept out of the slots section
// because it would otherwise be run as a test.
class tst_BaseAbout : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void aboutReplacesMainWindow_data();
    void aboutReplacesMainWindow();
    void aboutBoxBuiltWhenFirstShown();

private:
    void clickEntry(Category c, int row);

    // The three are declared in the order they depend on each other: the window works on the
    // folder's path and the box is given the window. Keep teardown in the reverse order.
    std::unique_ptr<DataFolder> m_data;
    std::unique_ptr<TBase> m_window;
    std::unique_ptr<TAbout> m_about;
};

void tst_BaseAbout::init()
{
    // Each row gets a fresh folder, so text typed by one row cannot reach the next.
    m_data = std::make_unique<DataFolder>();
    // The rows that click the second entry pass index 1, so Disks and Books need at least two
    // records here.
    m_data->write("disk.db", recordBytes("Диск 1", "CD", "Петров", "123", "вчера")
                                 + recordBytes("Диск 2", "DVD", "Сидоров", "456", "сегодня"));
    m_data->write("dolg.db", recordBytes("Дрель", "ударная", "сосед", "", "01.05.2026"));
    m_data->write("books.db", recordBytes("Б1", "о1") + recordBytes("Б2", "о2", "Иванов")
                                  + recordBytes("Б3"));
    m_data->write("diff.db", recordBytes("Палатка", "двухместная", "Орлов", "789", "лето"));

    // As start-up builds them: the box knows the window, the window the box.
    m_window = std::make_unique<TBase>(m_data->path());
    m_about = std::make_unique<TAbout>(m_window.get());
    m_window->setAboutBox(m_about.get());
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
}

void tst_BaseAbout::cleanup()
{
    m_about.reset();
    m_window.reset();
    // Widgets released with deleteLater() stay alive until their deferred delete event is handled.
    // Without this flush they would be counted as leaks in the check below.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // topLevelWidgets() includes hidden widgets, so a box that was closed but never destroyed is
    // caught too.
    QVERIFY2(QApplication::topLevelWidgets().isEmpty(), "a top-level widget leaked");
    m_data.reset();
}

void tst_BaseAbout::clickEntry(Category c, int row)
{
    QListView* list = m_window->list(c);
    // visualRect() is in viewport coordinates, which is why the click goes to the viewport and not
    // to the list itself. The category must already be showing and the row must exist, so callers
    // press the switch button first.
    const QRect rect = list->visualRect(list->model()->index(row, 0));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rect.center());
}

void tst_BaseAbout::aboutReplacesMainWindow_data()
{
    using Setup = std::function<void(tst_BaseAbout&, TBase&)>;
    // Column names and types must match the QFETCH lines of the test exactly.
    QTest::addColumn<Setup>("setUp");
    QTest::addColumn<CloseBy>("closeBy");
    QTest::addColumn<bool>("escapeFirst");
    QTest::addColumn<int>("linkClicks");

    QTest::newRow("start view, OK clicked") << Setup([](tst_BaseAbout&, TBase&) {}) << CloseBy::Click
                                            << false << 0;
    QTest::newRow("Books, second entry shown, Return")
        << Setup([](tst_BaseAbout& t, TBase& w) {
               QTest::mouseClick(w.switchButton(Category::Books), Qt::LeftButton);
               t.clickEntry(Category::Books, 1);
           })
        << CloseBy::Return << false << 0;
    QTest::newRow("Borrowed, entry shown, Escape, then keypad Enter")
        << Setup([](tst_BaseAbout& t, TBase& w) {
               QTest::mouseClick(w.switchButton(Category::Borrowed), Qt::LeftButton);
               t.clickEntry(Category::Borrowed, 0);
           })
        << CloseBy::KeypadEnter << true << 0;
    QTest::newRow("Miscellaneous, typed into a field, link clicked twice, OK clicked")
        << Setup([](tst_BaseAbout& t, TBase& w) {
               QTest::mouseClick(w.switchButton(Category::Miscellaneous), Qt::LeftButton);
               t.clickEntry(Category::Miscellaneous, 0);
               QLineEdit* person = w.detailField(Category::Miscellaneous, DetailField::Person);
               QTest::mouseClick(person, Qt::LeftButton);
               // The click may put the cursor anywhere in the text; End makes sure the note is
               // appended.
               QTest::keyClick(person, Qt::Key_End);
               QTest::keyClicks(person, " and a note");
               // The edit goes into the record as the focus leaves; the box
               // then has nothing more to write.
               QTest::mouseClick(w.detailField(Category::Miscellaneous, DetailField::Description), Qt::LeftButton);
               QTest::mouseClick(person, Qt::LeftButton);
               // Leaves the focus in the field with a cursor position set by hand, which the
               // snapshot records and the box must not disturb.
               QTest::keyClick(person, Qt::Key_Left);
           })
        << CloseBy::Click << false << 2;
    QTest::newRow("moved by the user, Disks, second entry, Return")
        << Setup([](tst_BaseAbout& t, TBase& w) {
               // The box is still expected at the same fixed place, so this row shows that it does
               // not follow the main window.
               w.move(520, 330);
               QTest::mouseClick(w.switchButton(Category::Disks), Qt::LeftButton);
               t.clickEntry(Category::Disks, 1);
           })
        << CloseBy::Return << true << 1;
}

void tst_BaseAbout::aboutReplacesMainWindow()
{
    // The type is written out because the Setup alias is local to the data function. Its comma
    // sits inside parentheses, so the macro still sees two arguments.
    QFETCH(std::function<void(tst_BaseAbout&, TBase&)>, setUp);
    QFETCH(CloseBy, closeBy);
    QFETCH(bool, escapeFirst);
    QFETCH(int, linkClicks);

    QStringList linkRequests;
    // Collects the requested addresses in place of opening a browser.
    m_about->setLinkOpener([&linkRequests](const QUrl& url) {
        linkRequests << url.toString();
        return true;
    });
    setUp(*this, *m_window);
    // Lets pending layout and focus events finish, so that they do not show up later as
    // differences caused by the box.
    QCoreApplication::processEvents();
    const QStringList before = snapshot(*m_window);
    // Read after setUp, so anything the setup itself caused to be written belongs to the baseline.
    std::map<std::string, std::string> files;
    for (const char* name : FileNames)
        files[name] = m_data->read(name);

    auto* link = m_about->findChild<QLabel*>(QStringLiteral("Label5"));
    auto* ok = m_about->findChild<QPushButton*>(QStringLiteral("BitBtn1"));
    QVERIFY(link && ok);

    // The steps on the box run inside a lambda, where a failed QVERIFY would leave only the
    // lambda. They store results here, and the checks follow once the box is closed. All start
    // false, so a step that is never reached fails its check.
    bool boxUp = false;
    bool mainHidden = false;
    bool boxModal = false;
    QRect boxPlace;
    bool upAfterEscape = false;
    bool hiddenAfterEscape = false;
    bool upAfterLink = false;
    bool hiddenAfterLink = false;
    bool okClicked = false;
    QTimer whileUp;
    whileUp.setSingleShot(true);
    // The click on About is expected to return only after the box has closed, so everything done
    // to the box has to run from a timer while that click is still being handled.
    connect(&whileUp, &QTimer::timeout, this, [&] {
        if (!QTest::qWaitForWindowActive(m_about.get()))
            return;
        boxUp = m_about->isVisible();
        mainHidden = !m_window->isVisible();
        boxModal = QApplication::activeModalWidget() == m_about.get();
        boxPlace = m_about->geometry();
        if (escapeFirst) {
            // Keys go to whichever widget has the focus, as from a real keyboard; that needs an
            // active window, hence the wait above.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
            QCoreApplication::processEvents();
            upAfterEscape = m_about->isVisible();
            hiddenAfterEscape = !m_window->isVisible();
        }
        for (int i = 0; i < linkClicks; ++i)
            QTest::mouseClick(link, Qt::LeftButton);
        QCoreApplication::processEvents();
        // Recorded even when no link is clicked, which proves the box was still up just before the
        // closing step.
        upAfterLink = m_about->isVisible();
        hiddenAfterLink = !m_window->isVisible();

        // Connected only now, so the flag can be set by the closing step alone. Return and Enter
        // must therefore press OK, not merely close the dialog.
        const QMetaObject::Connection spy =
            connect(ok, &QPushButton::clicked, this, [&okClicked] { okClicked = true; });
        switch (closeBy) {
        case CloseBy::Click:
            QTest::mouseClick(ok, Qt::LeftButton);
            break;
        case CloseBy::Return:
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            break;
        case CloseBy::KeypadEnter:
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Enter, Qt::KeypadModifier);
            break;
        }
        disconnect(spy);
    });
    whileUp.start(0);
    QTest::mouseClick(m_window->aboutButton(), Qt::LeftButton);
    // A box left up by a failed step must not hang the run.
    if (m_about->isVisible())
        m_about->done(QDialog::Rejected);

    QVERIFY(boxUp);
    QVERIFY(mainHidden);
    QVERIFY(boxModal);
    QCOMPARE(boxPlace, QRect(371, 260, 277, 192));
    if (escapeFirst) {
        QVERIFY(upAfterEscape);
        QVERIFY(hiddenAfterEscape);
    }
    QVERIFY(upAfterLink);
    QVERIFY(hiddenAfterLink);
    const QString expectedUrl = QStringLiteral("http://") + link->text();
    // Builds linkClicks copies of the address: two clicks must give two requests, and 0 gives an
    // empty list, so rows without a click also prove that nothing was opened.
    QCOMPARE(linkRequests, QStringList(QList<QString>(linkClicks, expectedUrl)));
    QVERIFY(okClicked);

    QVERIFY(m_window->isVisible());
    QVERIFY(!m_about->isVisible());
    // focusWidget() is null while no window of the program is active, so the focus check further
    // down depends on this wait.
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    QCOMPARE(snapshot(*m_window), before);
    // The keyboard is back on the button that opened the box.
    QCOMPARE(QApplication::focusWidget(), m_window->aboutButton());
    // Nothing was saved or reloaded on the way.
    for (const char* name : FileNames)
        QCOMPARE(m_data->read(name), files[name]);
}

QTEST_MAIN(tst_BaseAbout)
// The program's own start builds no About box: the first About command
// builds it, later ones show the same box again.
void tst_BaseAbout::aboutBoxBuiltWhenFirstShown()
{
    // This window is not given a box through setAboutBox(), unlike the one from init(). Being
    // local, it is destroyed before cleanup() looks for leaked top-level widgets.
    TBase window(m_data->path());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto aboutBoxes = [] {
        int n = 0;
        for (QWidget* w : QApplication::topLevelWidgets())
            n += qobject_cast<TAbout*>(w) != nullptr;
        return n;
    };
    // Counted after the window is shown. A box built at start-up would already be included, giving
    // 2 here and still 2 after the first command, where 3 would be expected.
    const int before = aboutBoxes();  // the fixture's own box

    QList<QWidget*> shown;
    for (int i = 0; i < 2; ++i) {
        // Queued before the click, since the click does not return while the box is up. Any other
        // modal widget is closed as well, so the loop can go on and the checks below report it.
        QTimer::singleShot(0, [&] {
            QWidget* box = QApplication::activeModalWidget();
            shown.append(box);
            if (auto* about = qobject_cast<TAbout*>(box))
                QTest::mouseClick(about->findChild<QPushButton*>(QStringLiteral("BitBtn1")), Qt::LeftButton);
            else if (box)
                box->close();
        });
        QTest::mouseClick(window.aboutButton(), Qt::LeftButton);
        QVERIFY(window.isVisible());
        if (i == 0)
            QCOMPARE(aboutBoxes(), before + 1);
    }
    // Must come before the indexing below. A null entry, appended when no modal widget was up,
    // passes here and fails the cast on the next line.
    QCOMPARE(shown.size(), 2);
    QVERIFY(qobject_cast<TAbout*>(shown[0]));
    QCOMPARE(shown[1], shown[0]);
    QCOMPARE(shown[0]->geometry(), QRect(371, 260, 277, 192));
}

#include "tst_base_about.moc"
