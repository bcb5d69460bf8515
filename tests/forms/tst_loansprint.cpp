/*
 * Checks how the loans register is cut into pages and written to PDF. The pagination test feeds
 * bare section sizes to the paginator and compares the layout as text. The PDF tests put a model
 * over freshly written data files into a certain view, save it, count the pages in the raw bytes,
 * then read the text back page by page. Saving must come before reading back, since both helpers
 * share one file name in the output folder.
 */
#include "DataFolder.h"
#include "LoansModel.h"
#include "LoansPrint.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace lendvault;
using lendvault::test::DataFolder;
using lendvault::test::recordBytes;

// A register printed on 10.03.2025 with a loan period of 30 days.
// The PDF's text is read back with poppler's pdftotext, which the Windows run
// has not; that a PDF of so many pages is written is checked there too.
#ifdef Q_OS_WIN
#define SKIP_WITHOUT_PDF_READER() QSKIP("pdftotext is not there to read the PDF back")
#else
// Expands to a harmless statement, so the semicolon after the macro is valid. QSKIP returns from
// the test function, so whatever must be checked on Windows has to stand above the macro.
#define SKIP_WITHOUT_PDF_READER() (void)0
#endif

// Qt Test runs the private slots as tests; helpers stay under plain private so that they are not
// run themselves.
class tst_LoansPrint : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls this pair around each test function and each data row, so a view or filter set
    // by one row does not reach the next.
    void init();
    void cleanup();

    void paginate_data();
    void paginate();
    void aPdfOfWhatIsShown_data();
    void aPdfOfWhatIsShown();
    void aLongListGoesOnOverPages();
    void anUnwritableFileIsAFailure();

private:
    // The PDF the model's view makes, as written (empty when it was not).
    QByteArray writtenPdf(const QString& filter = {});
    // The text of each page of the PDF last written.
    QStringList printedPages();

    // The store is built from this folder's path and the model from the store, so they are created
    // in this order and released in reverse.
    std::unique_ptr<DataFolder> m_data;
    std::unique_ptr<CategoryStore> m_store;
    std::unique_ptr<LoansModel> m_model;
    // Unlike the data folder, this lasts for the whole run, so a PDF from an earlier test may
    // still be in it.
    QTemporaryDir m_out;
};

void tst_LoansPrint::init()
{
    m_data = std::make_unique<DataFolder>();
    // The same borrower is spelled in different ways on purpose: the expected pages put "Петров"
    // with " петров " and "Ёжиков" with "ЕЖИКОВ".
    m_data->write("disk.db", recordBytes("Сталкер", "фильм", "Петров", "111", "01.03.2025") +
                                 recordBytes("Альбом", "", " петров ", "", "до 01.03.2025"));
    m_data->write("dolg.db", recordBytes("Дрель", "Bosch", "Ёжиков", "222", "до 1.3.25"));
    m_data->write("books.db", recordBytes("Ёлки", "роман", "Иванов", "333", "15.01.2025") +
                                  recordBytes("Азбука", "", "ЕЖИКОВ", "", "вчера"));
    m_store = std::make_unique<CategoryStore>(m_data->path());
    m_store->LoadAll();
    // A fixed day instead of today's keeps the expected order the same whenever the tests run.
    m_model = std::make_unique<LoansModel>(*m_store, dayNumber(2025, 3, 10), 30);
}

void tst_LoansPrint::cleanup()
{
    m_model.reset();
    m_store.reset();
    m_data.reset();
}

namespace {

// The pages a PDF's page tree holds, read without a PDF reader: the writer
// leaves the objects' dictionaries plain and packs only what a page draws.
int pageCount(const QByteArray& pdf)
{
    // The lookahead rejects "/Type /Pages", the tree's inner nodes, which would otherwise be
    // counted as pages. Latin-1 turns each byte into one character, so packed binary data cannot
    // upset the conversion.
    static const QRegularExpression page(QStringLiteral("/Type\\s*/Page(?![A-Za-z])"));
    int pages = 0;
    for (auto found = page.globalMatch(QString::fromLatin1(pdf)); found.hasNext(); found.next())
        ++pages;
    return pages;
}

} // namespace

QByteArray tst_LoansPrint::writtenPdf(const QString& filter)
{
    const QString pdf = m_out.filePath(QStringLiteral("loans.pdf"));
    // Without this, a save that wrote nothing could pass by reading back the previous test's PDF.
    QFile::remove(pdf);
    if (!saveLoansPdf(*m_model, filter, pdf))
        return {};
    QFile file(pdf);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QStringList tst_LoansPrint::printedPages()
{
    const QString pdf = m_out.filePath(QStringLiteral("loans.pdf"));
    QProcess reader;
    // "-layout" keeps a table row's columns on one text line, which the heading and name checks
    // rely on; the final "-" sends the text to standard output.
    reader.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    // A failed run gives one pseudo-page holding the error text, so the caller's comparison fails
    // with the reason shown.
    if (!reader.waitForFinished(30000) || reader.exitCode() != 0)
        return {QStringLiteral("(pdftotext failed: %1)").arg(QString::fromLocal8Bit(reader.readAllStandardError()))};
    // Pages are parted by form feeds: "A\fB\f" splits into "A", "B" and an empty tail, which is
    // dropped below.
    QStringList pages = QString::fromUtf8(reader.readAllStandardOutput()).split(u'\f');
    // pdftotext ends the last page with a form feed too.
    if (!pages.isEmpty() && pages.last().trimmed().isEmpty())
        pages.removeLast();
    return pages;
}

void tst_LoansPrint::paginate_data()
{
    QTest::addColumn<QList<int>>("sections");
    QTest::addColumn<int>("rowsPerPage");
    // Each page is written as section:first+count, so "1:2+1" is one thing of section 1, starting
    // at its index 2.
    QTest::addColumn<QString>("pages");

    QTest::newRow("nothing to list: one page that says so") << QList<int>{} << 5 << "0:0+0";
    QTest::newRow("an empty section") << QList<int>{0} << 5 << "0:0+0";
    QTest::newRow("a page exactly full") << QList<int>{5} << 5 << "0:0+5";
    QTest::newRow("one thing over") << QList<int>{6} << 5 << "0:0+5,0:5+1";
    // Sections never share a page: the single thing of section 0 leaves a free row, yet section 1
    // starts anew and splits into 2 and 1.
    QTest::newRow("a page each, the longer over two") << QList<int>{1, 3, 2} << 2 << "0:0+1,1:0+2,1:2+1,2:0+2";
    QTest::newRow("no room is a thing a page") << QList<int>{2} << 0 << "0:0+1,0:1+1";
}

void tst_LoansPrint::paginate()
{
    QFETCH(QList<int>, sections);
    QFETCH(int, rowsPerPage);
    QFETCH(QString, pages);
    std::vector<LoansModel::Section> input;
    // Only the number of entries matters here, so they are left default-constructed.
    for (const int things : sections)
        input.push_back({-1, std::vector<LoansModel::Entry>(std::size_t(things))});
    QStringList laid;
    // The qualifier is needed because the plain name would find this test's own member function
    // first.
    for (const PrintedPage& page : lendvault::paginate(input, std::size_t(rowsPerPage)))
        laid << QStringLiteral("%1:%2+%3").arg(page.section).arg(page.first).arg(page.count);
    QCOMPARE(laid.join(u','), pages);
}

void tst_LoansPrint::aPdfOfWhatIsShown_data()
{
    QTest::addColumn<QString>("view");
    QTest::addColumn<QString>("filter");
    // Per page: its title, then the names on it in their order.
    QTest::addColumn<QStringList>("pages");

    QTest::newRow("the whole overview, out longest first")
        << "things" << QString() << QStringList{"Кто что взял|Ёлки|Альбом|Дрель|Сталкер|Азбука"};
    // "ёж" has to find both "Ёжиков" and "ЕЖИКОВ", so neither case nor ё against е may matter.
    QTest::newRow("sorted by name and narrowed")
        << "by name" << QStringLiteral("ёж") << QStringList{"Кто что взял|Азбука|Дрель"};
    QTest::newRow("one person's things")
        << "person" << QString() << QStringList{"Кто что взял: Петров|Альбом|Сталкер"};
    // Иванов comes before Ёжиков, so the people are not in alphabetical order.
    QTest::newRow("by people, a page each")
        << "people" << QString()
        << QStringList{"Кто что взял: Иванов|Ёлки", "Кто что взял: Ёжиков|Дрель|Азбука",
                       "Кто что взял: Петров|Альбом|Сталкер"};
}

void tst_LoansPrint::aPdfOfWhatIsShown()
{
    QFETCH(QString, view);
    QFETCH(QString, filter);
    QFETCH(QStringList, pages);
    // The filter goes to the model to narrow the rows and again to the save call; the printed page
    // must quote it.
    m_model->setFilter(filter);
    if (view == u"by name") {
        m_model->sort(LoansModel::NameColumn, Qt::AscendingOrder);
    } else if (view == u"person" || view == u"people") {
        m_model->showPeople();
        if (view == u"person")
            for (int row = 0; row < m_model->rowCount(); ++row)
                if (m_model->personName(row) == u"Петров")
                    m_model->showPersonThings(row);
    }

    const QByteArray pdf = writtenPdf(filter);
    QVERIFY2(pdf.startsWith("%PDF-"), pdf.left(16).constData());
    QCOMPARE(pageCount(pdf), pages.size());

    SKIP_WITHOUT_PDF_READER();
    const QStringList printed = printedPages();
    QCOMPARE(printed.size(), pages.size());
    for (int p = 0; p < printed.size(); ++p) {
        const QString& page = printed[p];
        const QStringList expected = pages[p].split(u'|');
        const QString firstLine = page.trimmed().section(u'\n', 0, 0);
        // The overview's title is also the beginning of a person's title, so a following colon is
        // ruled out; otherwise "Кто что взял: Петров" would pass for "Кто что взял".
        QVERIFY2(firstLine.startsWith(expected.first()) && !firstLine.contains(expected.first() + QStringLiteral(":")),
                 qPrintable(firstLine));
        QVERIFY2(firstLine.contains(QStringLiteral("10.03.2025")), qPrintable(firstLine));
        QVERIFY2(page.contains(QStringLiteral("Страница %1 из %2").arg(p + 1).arg(printed.size())), qPrintable(page));
        // The things' columns, on a person's page too.
        QVERIFY2(page.contains(QRegularExpression(QStringLiteral("Категория +Название +Описание"))), qPrintable(page));
        // Its things, in the order shown, and no one else's.
        qsizetype at = 0;
        // The search resumes after the last name found, so a name printed too early counts as
        // missing. The first item is the title and is skipped.
        for (const QString& name : expected.mid(1)) {
            const qsizetype found = page.indexOf(name, at);
            QVERIFY2(found >= 0, qPrintable(name + QStringLiteral(" missing or out of order:\n") + page));
            at = found + name.size();
        }
        for (const char* name : {"Ёлки", "Альбом", "Дрель", "Сталкер", "Азбука"})
            if (!expected.contains(QString::fromUtf8(name)))
                QVERIFY2(!page.contains(QString::fromUtf8(name)), name);
        if (!filter.isEmpty())
            QVERIFY(page.contains(QStringLiteral("Найти: «%1»").arg(filter)));
    }
}

void tst_LoansPrint::aLongListGoesOnOverPages()
{
    std::string many;
    for (int i = 0; i < 150; ++i)
        many += recordBytes("Вещь " + std::to_string(i), "", "Сидоров", "", "01.03.2025");
    // The five loans from init stay in the folder, so the list holds more than these 150; the
    // count below takes only lines with "Вещь ".
    m_data->write("video.db", many);
    m_store = std::make_unique<CategoryStore>(m_data->path());
    m_store->LoadAll();
    m_model = std::make_unique<LoansModel>(*m_store, dayNumber(2025, 3, 10), 30);
    m_model->sort(LoansModel::NameColumn, Qt::AscendingOrder);

    const QByteArray pdf = writtenPdf();
    QVERIFY2(pdf.startsWith("%PDF-"), pdf.left(16).constData());
    const int pages = pageCount(pdf);
    // How many rows fit on a page is not fixed here, only that the list needs more than one.
    QVERIFY2(pages >= 2, qPrintable(QString::number(pages)));

    SKIP_WITHOUT_PDF_READER();
    const QStringList printed = printedPages();
    QCOMPARE(printed.size(), pages);
    QStringList seen;
    for (int p = 0; p < printed.size(); ++p) {
        QVERIFY(printed[p].contains(QStringLiteral("Страница %1 из %2").arg(p + 1).arg(printed.size())));
        // The number is the first word after "Вещь ": a line with "Вещь 17   Сидоров" gives "17".
        for (const QString& line : printed[p].split(u'\n'))
            if (line.contains(QStringLiteral("Вещь ")))
                seen << line.section(QStringLiteral("Вещь "), 1).section(u' ', 0, 0);
    }
    // Every thing once, none lost between pages.
    QCOMPARE(seen.size(), 150);
    // Both counts are needed: one thing lost and another printed twice would still total 150, but
    // leave 149 distinct.
    seen.removeDuplicates();
    QCOMPARE(seen.size(), 150);
}

void tst_LoansPrint::anUnwritableFileIsAFailure()
{
    // The parent folder does not exist, so the file cannot be created, and the save must report
    // that by returning false.
    QVERIFY(!saveLoansPdf(*m_model, {}, m_out.filePath(QStringLiteral("no-such-folder/loans.pdf"))));
}

// The moc output is included after this because the Q_OBJECT class is defined in a source file,
// not a header.
QTEST_MAIN(tst_LoansPrint)
#include "tst_loansprint.moc"
