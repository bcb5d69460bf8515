#include "FileReports.h"

#include <QTest>

#include <cerrno>
#include <system_error>

using namespace lendvault;

// The reasons the file reports give, in Russian for the common causes: a
// box in Russian with the system's English inside it reads as a fault.
class tst_FileReports : public QObject {
    Q_OBJECT

private slots:
    void reasonText_data();
    void reasonText();
};

void tst_FileReports::reasonText_data()
{
    QTest::addColumn<int>("error");
    QTest::addColumn<QString>("text");

    QTest::newRow("EACCES") << EACCES << QStringLiteral("нет доступа");
    QTest::newRow("ENOSPC") << ENOSPC << QStringLiteral("нет места на диске");
    QTest::newRow("EFBIG") << EFBIG << QStringLiteral("файл слишком большой");
    // An open for writing that another program's lease kept busy too long.
    QTest::newRow("EAGAIN") << EAGAIN << QStringLiteral("файл занят другой программой");
    QTest::newRow("EWOULDBLOCK") << EWOULDBLOCK << QStringLiteral("файл занят другой программой");
    // A category too large for the memory the program has left.
    QTest::newRow("ENOMEM") << ENOMEM << QStringLiteral("не хватает памяти, чтобы держать его в программе");
}

void tst_FileReports::reasonText()
{
    QFETCH(int, error);
    QFETCH(QString, text);
    QCOMPARE(lendvault::reasonText(std::error_code(error, std::generic_category())), text);
}

QTEST_GUILESS_MAIN(tst_FileReports)
#include "tst_filereports.moc"
