/*
 * Drives the loans overview through the main window over a small folder of records, using real key
 * presses and mouse clicks and reading back the models, widgets and settings. Each test starts
 * from the same four loans written by init(), calls openLoans() to open the main window and press
 * Ctrl+L, then compares the rows with the order those loans must give. Expected rows and record
 * numbers in the tests follow from these four loans, so changing one means recalculating the
 * others. Tests that choose a record go on to check the main window behind the overview. Settings
 * are cleared around the tests because the loan period outlives a window.
 */
#include "Base.h"
#include "DataFolder.h"
#include "LoansModel.h"
#include "LoansPrint.h"
#include "LoansWindow.h"
#include "PrivateSettings.h"
#include "WindowProbe.h"

#include <QCheckBox>
#include <QDate>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QSettings>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <QTest>

using namespace lendvault;
using lendvault::test::recordBytes;
using lendvault::test::typeInto;
using lendvault::test::WindowOverFolder;

namespace {

// Dates are counted back from today so that a loan's age stays the same whenever the tests run.
// The prefix goes in front of the date: daysAgo(2, "до ") gives "до " and the date of the day
// before yesterday.
std::string daysAgo(int days, const char* prefix = "")
{
    return prefix + QDate::currentDate().addDays(-days).toString(QStringLiteral("dd.MM.yyyy")).toStdString();
}

// Acts on the first modal window of that class, once it is up (the
// overview is modal itself, so the next modal widget is not the one).
void onModal(const char* className, std::function<void(QDialog*)> act)
{
    // Polling is needed because the call that opens a dialog may not return until it closes; the
    // timer still fires inside the dialog's own event loop. Arm it before the click or key that
    // opens the dialog.
    auto* timer = new QTimer;
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, className, act = std::move(act)] {
        auto* modal = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!modal || !modal->inherits(className))
            return;
        // Stopped before acting, so that an event loop run by the action cannot trigger it a
        // second time. The timer owns this running lambda, hence deleteLater rather than delete.
        timer->stop();
        timer->deleteLater();
        act(modal);
    });
    timer->start();
}

} // namespace

class tst_LoansWindow : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void ctrlLOpensTheOverviewSortedByDays();
    void aHeaderClickSortsByThatColumn();
    void enterShowsTheRecordInTheMainWindow();
    void doubleClickShowsTheRecord();
    void aPersonsThingsAndBack();
    void keysAtEveryEdge_data();
    void keysAtEveryEdge();
    void theLoanPeriodIsKeptInTheSettings();
    void reopeningListsWhatTheRecordsAreNow();
    void thePdfButtonSavesWhatIsShown_data();
    void thePdfButtonSavesWhatIsShown();
    void ctrlPOpensThePrintDialog();

private:
    LoansWindow* openLoans();
    QStringList names(LoansWindow* loans) const;

    // Holds the data folder and the main window. The window exists only after openLoans() has
    // opened it, and the overview is found among its children, so resetting the window ends the
    // overview too.
    WindowOverFolder m_fixture;
};

void tst_LoansWindow::initTestCase()
{
    // Has to come before the clear below, which empties whichever store the settings lead to at
    // that moment.
    keepSettingsPrivate();
    QSettings(QStringLiteral("Lendvault"), QStringLiteral("Lendvault")).clear();
}

void tst_LoansWindow::init()
{
    m_fixture.begin();
    // Order in the file is the row in Disks: Сталкер is 0 and Солярис is 1, which later tests rely
    // on. The borrower is spelt once with a capital and once without, to check that both count as
    // one person.
    m_fixture.data->write("disk.db", recordBytes("Сталкер", "", "Петров", "111", daysAgo(5)) +
                                         recordBytes("Солярис", "", "петров", "", daysAgo(50)));
    m_fixture.data->write("books.db", recordBytes("Азбука", "", "Иванов", "222", daysAgo(20)));
    // The prefix makes this a date to return by, not a date of lending, so it is late whatever the
    // loan period is.
    m_fixture.data->write("diff.db", recordBytes("Дрель", "", "Сидоров", "", daysAgo(2, "до ")));
}

void tst_LoansWindow::cleanup()
{
    m_fixture.end();
    // Otherwise a period of 10 days stored by one test would meet the next one, which expects 30.
    QSettings(QStringLiteral("Lendvault"), QStringLiteral("Lendvault")).clear();
}

// Returns null if the overview is not there or is not exposed in time, so callers check the result
// before using it.
LoansWindow* tst_LoansWindow::openLoans()
{
    TBase& base = m_fixture.open();
    // The shortcut is matched against the active window, so pressing the keys earlier could do
    // nothing.
    if (!QTest::qWaitForWindowActive(&base))
        qFatal("the main window did not become active");
    QTest::keyClick(&base, Qt::Key_L, Qt::ControlModifier);
    // Looked up straight after the key press, which means opening the overview must not block
    // although it is modal.
    auto* loans = base.findChild<LoansWindow*>();
    if (!loans || !QTest::qWaitForWindowExposed(loans))
        return nullptr;
    return loans;
}

// Reads the model row by row, so the result is in the order sorted and filtered at that moment.
QStringList tst_LoansWindow::names(LoansWindow* loans) const
{
    QStringList result;
    for (int row = 0; row < loans->model()->rowCount(); ++row)
        result << loans->model()->index(row, LoansModel::NameColumn).data().toString();
    return result;
}

void tst_LoansWindow::ctrlLOpensTheOverviewSortedByDays()
{
    LoansWindow* loans = openLoans();
    QVERIFY(loans);
    QVERIFY(loans->isModal());
    QCOMPARE(loans->windowTitle(), QStringLiteral("Кто что взял"));
    QCOMPARE(QApplication::focusWidget(), loans->filterField());
    // Out longest first: the due date two days past is two days late.
    QCOMPARE(names(loans), QStringList({"Солярис", "Дрель", "Азбука", "Сталкер"}));
    const QHeaderView* header = loans->view()->horizontalHeader();
    QCOMPARE(header->sortIndicatorSection(), int(LoansModel::DaysColumn));
    QCOMPARE(header->sortIndicatorOrder(), Qt::DescendingOrder);
    QCOMPARE(loans->view()->currentIndex().row(), 0);
    // Its table keeps nothing per row: no section of a header of rows.
    QCOMPARE(loans->view()->verticalHeader()->count(), 0);
}

void tst_LoansWindow::aHeaderClickSortsByThatColumn()
{
    LoansWindow* loans = openLoans();
    QVERIFY(loans);
    QHeaderView* header = loans->view()->horizontalHeader();
    // Clicks the middle of the section, away from its edges, where a drag would resize it. The
    // header is a scroll area and takes its mouse events through the viewport.
    const auto click = [header](int section) {
        const QPoint at(header->sectionViewportPosition(section) + header->sectionSize(section) / 2,
                        header->height() / 2);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
    };
    // The overview opens with this column descending, so the first click on it turns the order
    // round; a column newly chosen below starts ascending.
    click(LoansModel::DaysColumn);
    QCOMPARE(header->sortIndicatorOrder(), Qt::AscendingOrder);
    QCOMPARE(names(loans), QStringList({"Сталкер", "Азбука", "Дрель", "Солярис"}));
    click(LoansModel::NameColumn);
    QCOMPARE(names(loans), QStringList({"Азбука", "Дрель", "Солярис", "Сталкер"}));
    click(LoansModel::NameColumn);
    QCOMPARE(names(loans), QStringList({"Сталкер", "Солярис", "Дрель", "Азбука"}));
    QCOMPARE(loans->view()->currentIndex().row(), 0);
}

void tst_LoansWindow::enterShowsTheRecordInTheMainWindow()
{
    LoansWindow* loans = openLoans();
    QVERIFY(loans);
    // Down in the field moves through the rows; Enter takes the third.
    QTest::keyClick(loans->filterField(), Qt::Key_Down);
    // From row 0, Солярис, two steps pass Дрель and reach Азбука, the only book, hence Books row 0
    // below.
    QTest::keyClick(loans->filterField(), Qt::Key_Down);
    QTest::keyClick(loans->filterField(), Qt::Key_Return);

    TBase& base = *m_fixture.window;
    QTRY_VERIFY(!loans->isVisible());
    QCOMPARE(base.shownCategory(), std::optional<Category>(Category::Books));
    QCOMPARE(base.selectedRow(Category::Books), 0);
    QCOMPARE(base.detailField(Category::Books, DetailField::Person)->text(), QStringLiteral("Иванов"));
    QCOMPARE(base.focusWidget(), base.list(Category::Books));
}

void tst_LoansWindow::doubleClickShowsTheRecord()
{
    LoansWindow* loans = openLoans();
    QVERIFY(loans);
    QTableView* view = loans->view();
    // Row 3 is the shortest loan, Сталкер, which is row 0 of Disks: the row in the overview and
    // the row in the category differ.
    const QRect place = view->visualRect(loans->model()->index(3, LoansModel::NameColumn));
    // The view reports a double click only on the cell pressed before it, so a plain click goes
    // first.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, place.center());
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, place.center());

    TBase& base = *m_fixture.window;
    QTRY_VERIFY(!loans->isVisible());
    QCOMPARE(base.shownCategory(), std::optional<Category>(Category::Disks));
    QCOMPARE(base.selectedRow(Category::Disks), 0);
    QCOMPARE(base.detailField(Category::Disks, DetailField::Phone)->text(), QStringLiteral("111"));
}

void tst_LoansWindow::aPersonsThingsAndBack()
{
    LoansWindow* loans = openLoans();
    QVERIFY(loans);
    QTest::mouseClick(loans->byPersonBox(), Qt::LeftButton);
    QCOMPARE(loans->model()->mode(), LoansModel::Mode::People);
    // Петров and петров are one person with two things, out longest first.
    QCOMPARE(loans->model()->index(0, LoansModel::WhoColumn).data().toString(), QStringLiteral("Петров"));
    QCOMPARE(loans->model()->index(0, LoansModel::CountColumn).data().toInt(), 2);
    // Four loans make three people: Петров with two, Иванов and Сидоров with one each.
    QCOMPARE(loans->model()->rowCount(), 3);

    // Enter on a person opens that person's things and keeps the overview up; only Enter on a
    // thing closes it.
    QTest::keyClick(loans->filterField(), Qt::Key_Return);
    QVERIFY(loans->isVisible());
    QCOMPARE(loans->model()->mode(), LoansModel::Mode::PersonThings);
    QCOMPARE(names(loans), QStringList({"Солярис", "Сталкер"}));
    auto* person = loans->findChild<QLabel*>(QStringLiteral("LoansPerson"));
    QVERIFY(person && person->isVisible());
    QCOMPARE(person->text(), QStringLiteral("Вещи: Петров"));

    // Backspace in the table goes back to the people, and Enter on the
    // second thing of Петров shows it.
    QTest::keyClick(loans->view(), Qt::Key_Backspace);
    QCOMPARE(loans->model()->mode(), LoansModel::Mode::People);
    QVERIFY(!person->isVisible());
    // Relies on Петров being the current row again after going back. His things are Солярис and
    // then Сталкер, so one step down leads to Disks row 0.
    QTest::keyClick(loans->view(), Qt::Key_Return);
    QTest::keyClick(loans->view(), Qt::Key_Down);
    QTest::keyClick(loans->view(), Qt::Key_Return);
    TBase& base = *m_fixture.window;
    QTRY_VERIFY(!loans->isVisible());
    QCOMPARE(base.shownCategory(), std::optional<Category>(Category::Disks));
    QCOMPARE(base.selectedRow(Category::Disks), 0);
}

void tst_LoansWindow::keysAtEveryEdge_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QList<int>>("keys");
    // The current row expected after the keys; -1 is the row of an invalid index, when nothing is
    // current.
    QTest::addColumn<int>("row");

    const QList<int> all{Qt::Key_Down, Qt::Key_Up, Qt::Key_PageDown, Qt::Key_PageUp, Qt::Key_Return};
    QTest::newRow("no match: nothing to move to or choose") << QStringLiteral("zzz") << all << -1;
    QTest::newRow("Up at the first") << QString() << QList<int>{Qt::Key_Up} << 0;
    QTest::newRow("PageUp at the first") << QString() << QList<int>{Qt::Key_PageUp} << 0;
    // Four rows end at 3, so the fourth Down has nowhere to go and must not wrap round to 0.
    QTest::newRow("Down past the last")
        << QString() << QList<int>{Qt::Key_Down, Qt::Key_Down, Qt::Key_Down, Qt::Key_Down} << 3;
    QTest::newRow("PageDown past the last") << QString() << QList<int>{Qt::Key_PageDown, Qt::Key_PageDown} << 3;
    QTest::newRow("the only row") << QStringLiteral("Азб")
                                  << QList<int>{Qt::Key_Down, Qt::Key_Up, Qt::Key_PageDown, Qt::Key_PageUp} << 0;
}

void tst_LoansWindow::keysAtEveryEdge()
{
    QFETCH(QString, typed);
    QFETCH(QList<int>, keys);
    QFETCH(int, row);
    LoansWindow* loans = openLoans();
    QVERIFY(loans);
    typeInto(loans->filterField(), typed);
    for (const int key : keys)
        QTest::keyClick(loans->filterField(), Qt::Key(key));
    QVERIFY(loans->isVisible());
    // The keys move the table's current row while the focus stays in the field, so typing can go
    // on.
    QCOMPARE(QApplication::focusWidget(), loans->filterField());
    QCOMPARE(loans->view()->currentIndex().row(), row);
    // Backspace where there are no person's things to leave edits the text.
    if (!typed.isEmpty()) {
        QTest::keyClick(loans->view(), Qt::Key_Backspace);
        QCOMPARE(loans->model()->mode(), LoansModel::Mode::Things);
    }
}

void tst_LoansWindow::theLoanPeriodIsKeptInTheSettings()
{
    LoansWindow* loans = openLoans();
    QVERIFY(loans);
    QCOMPARE(loans->loanDaysBox()->value(), 30);
    // With 30 days Солярис is late at 50 days; Азбука at 20 and Сталкер at 5 are not.
    QCOMPARE(loans->model()->overdueRows(), 2);  // Солярис and Дрель
    loans->loanDaysBox()->setValue(10);
    // With 10 days Азбука joins at 20, while Сталкер at 5 still does not. The count and the stored
    // value change at once, before the overview closes.
    QCOMPARE(loans->model()->overdueRows(), 3);
    QCOMPARE(savedLoanDays(), 10);
    QTest::keyClick(loans->view(), Qt::Key_Escape);
    QTRY_VERIFY(!loans->isVisible());
    // Destroys the main window and the overview with it, so the value read next can only come from
    // the settings. The old pointer is dead until openLoans() replaces it.
    m_fixture.window.reset();

    // A window opened anew takes the period kept.
    loans = openLoans();
    QVERIFY(loans);
    QCOMPARE(loans->loanDaysBox()->value(), 10);
    QCOMPARE(loans->model()->loanDays(), 10);
}

void tst_LoansWindow::reopeningListsWhatTheRecordsAreNow()
{
    LoansWindow* loans = openLoans();
    QVERIFY(loans);
    QTest::keyClick(loans->filterField(), Qt::Key_Escape);
    QTRY_VERIFY(!loans->isVisible());
    TBase& base = *m_fixture.window;
    base.removeRecord(Category::Disks, 1);  // Солярис
    base.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&base));
    // The same overview object is shown again, so its rows must be rebuilt on opening, not only
    // when it is created.
    QTest::keyClick(&base, Qt::Key_L, Qt::ControlModifier);
    QVERIFY(QTest::qWaitForWindowExposed(loans));
    QCOMPARE(names(loans), QStringList({"Дрель", "Азбука", "Сталкер"}));
}

// Both names must end up as loans.pdf, so the second row checks that the suffix is added.
void tst_LoansWindow::thePdfButtonSavesWhatIsShown_data()
{
    QTest::addColumn<QString>("typed");
    QTest::newRow("a name with its suffix") << QStringLiteral("loans.pdf");
    QTest::newRow("a name without a suffix") << QStringLiteral("loans");
}

void tst_LoansWindow::thePdfButtonSavesWhatIsShown()
{
    QFETCH(QString, typed);
    LoansWindow* loans = openLoans();
    QVERIFY(loans);
    typeInto(loans->filterField(), QStringLiteral("петров"));
    QCOMPARE(names(loans), QStringList({"Солярис", "Сталкер"}));
    const QTemporaryDir out;
    const QString file = out.filePath(QStringLiteral("loans.pdf"));
    // Windows' own save dialog keeps the name in its own field and answers
    // with that, whatever selectFile was told: the test drives Qt's dialog,
    // the one Linux shows here anyway, so that the name it gives is the one used.
    QApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
    // A failed check returns from the test early; the guard restores the attribute on that path as
    // well.
    const auto native = qScopeGuard([] { QApplication::setAttribute(Qt::AA_DontUseNativeDialogs, false); });
    bool asked = false;
    // Armed before the click, which returns only after the dialog has been answered; that is why
    // the flag can be checked straight after it.
    onModal("QFileDialog", [&](QDialog* dialog) {
        asked = true;
        static_cast<QFileDialog*>(dialog)->selectFile(out.filePath(typed));
        dialog->accept();
    });
    QTest::mouseClick(loans->pdfButton(), Qt::LeftButton);
    QVERIFY(asked);
    QVERIFY(loans->isVisible());
    // A missing file has size 0, so this covers both a file under the wrong name and an empty one.
    QVERIFY(QFileInfo(file).size() > 0);
#ifndef Q_OS_WIN
    QProcess reader;
    reader.start(QStringLiteral("pdftotext"), {file, QStringLiteral("-")});
    // Also fails if pdftotext cannot be started, so the tool has to be installed where this part
    // is built.
    QVERIFY(reader.waitForFinished(30000));
    const QString printed = QString::fromUtf8(reader.readAllStandardOutput());
    QVERIFY2(printed.contains(QStringLiteral("Солярис")) && printed.contains(QStringLiteral("Сталкер")), qPrintable(printed));
    QVERIFY2(!printed.contains(QStringLiteral("Азбука")) && !printed.contains(QStringLiteral("Дрель")), qPrintable(printed));
#endif
}

void tst_LoansWindow::ctrlPOpensThePrintDialog()
{
    LoansWindow* loans = openLoans();
    QVERIFY(loans);
    // Checked before the skip, so that a build without printing still proves the button hidden.
    QCOMPARE(loans->printButton()->isVisible(), canPrintLoans());
    if (!canPrintLoans())
        QSKIP("this build saves PDF files only");
    bool asked = false;
    onModal("QPrintDialog", [&](QDialog* dialog) {
        asked = true;
        dialog->reject();
    });
    QTest::keyClick(loans->filterField(), Qt::Key_P, Qt::ControlModifier);
    QVERIFY(asked);
    QVERIFY(loans->isVisible());
    // Rejecting the print dialog must hand modality back to the overview, not close it as well.
    QCOMPARE(QApplication::activeModalWidget(), loans);
}

QTEST_MAIN(tst_LoansWindow)
#include "tst_loanswindow.moc"
