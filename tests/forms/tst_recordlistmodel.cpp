/*
 * Runs RecordListModel over a CategoryStore kept in a temporary folder and checks what a view
 * would read from it. One test drives a list through scripted appends, removals and rereads,
 * handing the model the full typed name once the store has taken the record, and compares the
 * displayed rows at the end. The other appends two records and asks for indexes in and around
 * them.
 */
#include "RecordListModel.h"

#include <QAbstractItemModelTester>
#include <QTemporaryDir>
#include <QTest>

#include <string>

using namespace lendvault;

namespace {

// Longer than the 49 characters that are stored, so that a row showing its typed text (60) can be
// told from one showing the stored text (Cut).
const QString Long = QString(60, QLatin1Char('x'));
const QString Cut = QString(49, QLatin1Char('x'));

tagPerson named(const QString& name)
{
    return tagPerson::fromUtf8(name.toStdString(), {}, {}, {}, {});
}

QStringList entries(const RecordListModel& model)
{
    QStringList result;
    for (int row = 0; row < model.rowCount(); ++row)
        result << model.index(row).data().toString();
    return result;
}

} // namespace

class tst_RecordListModel : public QObject {
    Q_OBJECT

private slots:
    void typedNamesFollowTheirRows_data();
    void typedNamesFollowTheirRows();
    void indexesOnlyForEntries_data();
    void indexesOnlyForEntries();
};

// Each step: "+name" appends a record typed as `name` ("+long" types 60
// characters, stored as 49), "-n" removes row n, "reload" reads the file
// again, which forgets the typed texts as a restart does.
void tst_RecordListModel::typedNamesFollowTheirRows_data()
{
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("shown");

    QTest::newRow("typed name shown whole") << QStringList{"+a", "+long", "+b"}
                                            << QStringList{"a", Long, "b"};
    // Removing row 0 moves the long name from row 1 to row 0, and its typed text has to move
    // along; a text still tied to row 1 would show Long in place of b.
    QTest::newRow("row before it removed") << QStringList{"+a", "+long", "+b", "-0"}
                                           << QStringList{Long, "b"};
    QTest::newRow("its own row removed") << QStringList{"+long", "+b", "-0"} << QStringList{"b"};
    QTest::newRow("row after it removed") << QStringList{"+long", "+b", "+long", "-1"}
                                          << QStringList{Long, Long};
    QTest::newRow("after a reload the stored name") << QStringList{"+a", "+long", "reload"}
                                                    << QStringList{"a", Cut};
}

void tst_RecordListModel::typedNamesFollowTheirRows()
{
    QFETCH(QStringList, steps);
    QFETCH(QStringList, shown);

    QTemporaryDir dir;
    CategoryStore store(dir.path().toStdString());
    RecordListModel model(store, Category::Video);
    // Qt's own checks of a model, run again at every change.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    for (const QString& step : steps) {
        SaveOutcome outcome;
        // Matched before the prefixes because the last branch takes any other step as an append
        // and drops its first character: "reload" would become a record named "eload".
        if (step == QLatin1String("reload")) {
            outcome = store.reread(Category::Video);
        } else if (step.startsWith(QLatin1Char('-'))) {
            outcome = store.remove(Category::Video, step.mid(1).toUInt());
        } else {
            const QString typed = step == QLatin1String("+long") ? Long : step.mid(1);
            outcome = store.append(Category::Video, named(typed));
            // The last row is the new record only because the model has already taken it in when
            // append returns; otherwise the name would land on the row before it.
            model.setShownName(model.rowCount() - 1, typed);
        }
        QCOMPARE(outcome.status, SaveOutcome::Status::Saved);
    }
    QCOMPARE(entries(model), shown);
    QCOMPARE(static_cast<int>(store.sequence(Category::Video).size()), shown.size());
}

// The views ask for an index of every row they lay out; only the entries
// of the list, in its one column and at its top level, have one.
void tst_RecordListModel::indexesOnlyForEntries_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("column");
    QTest::addColumn<bool>("underAnEntry");
    QTest::addColumn<bool>("valid");

    QTest::newRow("first") << 0 << 0 << false << true;
    QTest::newRow("last") << 1 << 0 << false << true;
    QTest::newRow("past the last") << 2 << 0 << false << false;
    QTest::newRow("before the first") << -1 << 0 << false << false;
    QTest::newRow("second column") << 0 << 1 << false << false;
    QTest::newRow("below an entry") << 0 << 0 << true << false;
}

void tst_RecordListModel::indexesOnlyForEntries()
{
    QFETCH(int, row);
    QFETCH(int, column);
    QFETCH(bool, underAnEntry);
    QFETCH(bool, valid);

    QTemporaryDir dir;
    CategoryStore store(dir.path().toStdString());
    RecordListModel model(store, Category::Books);
    for (const char* name : {"a", "b"})
        QCOMPARE(store.append(Category::Books, named(QString::fromLatin1(name))).status, SaveOutcome::Status::Saved);
    // Taken after the appends so that index(0) is valid. An invalid parent means the top level,
    // and "below an entry" would then ask the same as "first".
    const QModelIndex parent = underAnEntry ? model.index(0) : QModelIndex();
    const QModelIndex index = model.index(row, column, parent);
    QCOMPARE(index.isValid(), valid);
    if (valid)
        QCOMPARE(index.data().toString(), row == 0 ? QStringLiteral("a") : QStringLiteral("b"));
}

QTEST_GUILESS_MAIN(tst_RecordListModel)
#include "tst_recordlistmodel.moc"
