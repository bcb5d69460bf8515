#include "Base.h"
#include "DataFolder.h"
#include "FindResultsModel.h"
#include "FindWindow.h"
#include "WindowProbe.h"

#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include <functional>
#include <optional>
#include <set>

using namespace lendvault;
using lendvault::test::recordBytes;
using lendvault::test::typeInto;
using lendvault::test::WindowOverFolder;

Q_DECLARE_METATYPE(lendvault::Category)

class tst_FindWindow : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void typingListsMatches_data();
    void typingListsMatches();
    void movingKeysStopAtEveryEdge_data();
    void movingKeysStopAtEveryEdge();
    void enterShowsTheMatchInTheMainWindow();
    void doubleClickShowsTheMatch();
    void reopeningListsWhatTheRecordsAreNow();
    void manyMatchesAreListedAsTheyAreFound();
    void theFirstScreenfulIsDrawnBeforeMoreAreListed();
    void headerClickSorts();
    void sortedMatchesTakeTheirPlaces();
    void sortedWhileTheMatchesComeIn();
    void sortsByCaptionsAndFoldedTexts_data();
    void sortsByCaptionsAndFoldedTexts();
    void personShownWhole();

private:
    // Over the window the test opened, or a new one.
    FindWindow* openFind();
    // What the find window lists: "category|name|description|person|phone|date"
    // per row.
    QStringList listed(const FindWindow& find) const;
    // 1000 records in Disks and 300 in Video, each «Запись N», the person
    // given by whether it is a disk and N.
    void writeLongLists(const std::function<QString(bool, int)>& person);
    // Types `text` and waits for its whole list; how often the model sent
    // `signal` before the list was whole.
    template<typename Signal>
    int typeCountingBeforeTheEnd(FindWindow& find, Signal signal, const QString& text);

    WindowOverFolder m_fixture;
};

void tst_FindWindow::init()
{
    m_fixture.begin();
    m_fixture.data->write("disk.db", recordBytes("Ёлки-палки", "Старые", "Петров", "111", "01.12.2000") +
                                         recordBytes("Сталкер", "Тарковский", "John Smith", "222", "02.02.2002"));
    m_fixture.data->write("video.db", recordBytes("Солярис", "", "", "", "") +
                                          recordBytes("ЕЛКА новогодняя", "фильм", "Сидоров", "333", "03.03.2003"));
    m_fixture.data->write("diff.db", recordBytes("Дрель", "Bosch", "Smithson", "444", "04.04.2004"));
}

void tst_FindWindow::cleanup()
{
    m_fixture.end();
}

FindWindow* tst_FindWindow::openFind()
{
    TBase& base = m_fixture.window ? *m_fixture.window : m_fixture.open();
    if (!QTest::qWaitForWindowActive(&base))
        qFatal("the main window did not become active");
    QTest::keyClick(&base, Qt::Key_F, Qt::ControlModifier);
    auto* find = base.findChild<FindWindow*>();
    if (!find || !QTest::qWaitForWindowExposed(find))
        return nullptr;
    return find;
}

QStringList tst_FindWindow::listed(const FindWindow& find) const
{
    QStringList rows;
    const FindResultsModel* model = find.resultsModel();
    for (int row = 0; row < model->rowCount(); ++row) {
        QStringList cells;
        for (int column = 0; column < model->columnCount(); ++column)
            cells << model->index(row, column).data().toString();
        rows << cells.join(u'|');
    }
    return rows;
}

void tst_FindWindow::writeLongLists(const std::function<QString(bool, int)>& person)
{
    for (const bool disk : {true, false}) {
        std::string bytes;
        for (int i = 0; i < (disk ? 1000 : 300); ++i)
            bytes += recordBytes(QStringLiteral("Запись %1").arg(i).toStdString(), "", person(disk, i).toStdString());
        m_fixture.data->write(disk ? "disk.db" : "video.db", bytes);
    }
}

template<typename Signal>
int tst_FindWindow::typeCountingBeforeTheEnd(FindWindow& find, Signal signal, const QString& text)
{
    int count = 0;
    const QMetaObject::Connection connection = connect(find.resultsModel(), signal, &find, [&] {
        if (find.listedQuery().isEmpty())
            ++count;
    });
    typeInto(find.queryField(), text);
    if (!QTest::qWaitFor([&] { return find.listedQuery() == text; }))
        qWarning("the list of %s never became whole", qPrintable(text));
    disconnect(connection);
    return count;
}

void tst_FindWindow::typingListsMatches_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("expected");

    const QString disks1 = QStringLiteral("Диски|Ёлки-палки|Старые|Петров|111|01.12.2000");
    const QString disks2 = QStringLiteral("Диски|Сталкер|Тарковский|John Smith|222|02.02.2002");
    const QString video2 = QStringLiteral("Видео|ЕЛКА новогодняя|фильм|Сидоров|333|03.03.2003");
    const QString misc = QStringLiteral("Разное|Дрель|Bosch|Smithson|444|04.04.2004");
    QTest::newRow("ё finds Ё and Е, any case") << QStringLiteral("ёлк") << QStringList{disks1, video2};
    QTest::newRow("е finds Ё") << QStringLiteral("ЕЛКИ") << QStringList{disks1};
    QTest::newRow("Latin, part of a word") << QStringLiteral("SMITH") << QStringList{disks2, misc};
    QTest::newRow("description") << QStringLiteral("тарков") << QStringList{disks2};
    QTest::newRow("phone") << QStringLiteral("33") << QStringList{video2};
    QTest::newRow("date") << QStringLiteral("2000") << QStringList{disks1};
    QTest::newRow("no match") << QStringLiteral("Чехов") << QStringList{};
}

void tst_FindWindow::typingListsMatches()
{
    QFETCH(QString, typed);
    QFETCH(QStringList, expected);
    FindWindow* find = openFind();
    QVERIFY(find);
    QCOMPARE(QApplication::focusWidget(), find->queryField());
    QCOMPARE(find->queryField()->accessibleName(), QStringLiteral("Найти"));
    typeInto(find->queryField(), typed);
    QTRY_COMPARE(find->listedQuery(), typed);
    QCOMPARE(listed(*find), expected);

    // Erasing the text empties the list.
    find->queryField()->clear();
    QTRY_COMPARE(find->listedQuery(), QString());
    QCOMPARE(find->resultsModel()->rowCount(), 0);
}

void tst_FindWindow::movingKeysStopAtEveryEdge_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QList<int>>("keys");
    QTest::addColumn<int>("row");

    const QList<int> all{Qt::Key_Down, Qt::Key_Up, Qt::Key_PageDown, Qt::Key_PageUp};
    QTest::newRow("nothing typed") << QString() << all << -1;
    QTest::newRow("no match") << QStringLiteral("zzz") << all << -1;
    QTest::newRow("Up at the first") << QStringLiteral("елк") << QList<int>{Qt::Key_Up} << 0;
    QTest::newRow("PageUp at the first") << QStringLiteral("елк") << QList<int>{Qt::Key_PageUp} << 0;
    QTest::newRow("Down past the last") << QStringLiteral("елк") << QList<int>{Qt::Key_Down, Qt::Key_Down} << 1;
    QTest::newRow("PageDown past the last")
        << QStringLiteral("елк") << QList<int>{Qt::Key_PageDown, Qt::Key_PageDown} << 1;
    QTest::newRow("the only match") << QStringLiteral("Дрель") << all << 0;
}

void tst_FindWindow::movingKeysStopAtEveryEdge()
{
    QFETCH(QString, typed);
    QFETCH(QList<int>, keys);
    QFETCH(int, row);
    FindWindow* find = openFind();
    QVERIFY(find);
    if (!typed.isEmpty()) {
        typeInto(find->queryField(), typed);
        QTRY_COMPARE(find->listedQuery(), typed);
    }
    // A key the list cannot use ends there: the window stays, typing goes on.
    for (const int key : keys)
        QTest::keyClick(find->queryField(), Qt::Key(key));
    QVERIFY(find->isVisible());
    QCOMPARE(QApplication::focusWidget(), find->queryField());
    QCOMPARE(find->resultsView()->currentIndex().row(), row);
}

void tst_FindWindow::enterShowsTheMatchInTheMainWindow()
{
    // The user was in another category's list, which the match hides.
    TBase& base = m_fixture.open();
    QVERIFY(QTest::qWaitForWindowActive(&base));
    base.switchButton(Category::Books)->click();
    base.list(Category::Books)->setFocus();
    FindWindow* find = openFind();
    QVERIFY(find);
    typeInto(find->queryField(), QStringLiteral("елк"));
    QTRY_COMPARE(find->listedQuery(), QStringLiteral("елк"));
    QCOMPARE(find->resultsModel()->rowCount(), 2);
    // Down in the field moves through the matches; Enter takes the second.
    QTest::keyClick(find->queryField(), Qt::Key_Down);
    QTest::keyClick(find->queryField(), Qt::Key_Return);

    QTRY_VERIFY(!find->isVisible());
    QVERIFY(base.list(Category::Video)->isVisible());
    // The keys that act on a record reach the list of the one shown, once
    // the window is active again.
    QTRY_COMPARE(base.focusWidget(), base.list(Category::Video));
    QVERIFY(!base.list(Category::Disks)->isVisible());
    QCOMPARE(base.selectedRow(Category::Video), 1);
    QCOMPARE(base.detailField(Category::Video, DetailField::Description)->text(), QStringLiteral("фильм"));
    QCOMPARE(base.detailField(Category::Video, DetailField::Person)->text(), QStringLiteral("Сидоров"));
    QCOMPARE(base.detailField(Category::Video, DetailField::Date)->text(), QStringLiteral("03.03.2003"));
}

void tst_FindWindow::doubleClickShowsTheMatch()
{
    FindWindow* find = openFind();
    QVERIFY(find);
    typeInto(find->queryField(), QStringLiteral("smith"));
    QTRY_COMPARE(find->listedQuery(), QStringLiteral("smith"));
    QTableView* view = find->resultsView();
    const QRect place = view->visualRect(find->resultsModel()->index(1, FindResultsModel::NameColumn));
    // What a double click delivers: a press and release, then the double click.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, place.center());
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, place.center());

    TBase& base = *m_fixture.window;
    QTRY_VERIFY(!find->isVisible());
    QVERIFY(base.list(Category::Miscellaneous)->isVisible());
    QTRY_COMPARE(base.focusWidget(), base.list(Category::Miscellaneous));
    QCOMPARE(base.selectedRow(Category::Miscellaneous), 0);
    QCOMPARE(base.detailField(Category::Miscellaneous, DetailField::Description)->text(), QStringLiteral("Bosch"));
}

void tst_FindWindow::reopeningListsWhatTheRecordsAreNow()
{
    FindWindow* find = openFind();
    QVERIFY(find);
    typeInto(find->queryField(), QStringLiteral("Солярис"));
    QTRY_COMPARE(find->resultsModel()->rowCount(), 1);
    QTest::keyClick(find->queryField(), Qt::Key_Escape);
    QTRY_VERIFY(!find->isVisible());
    // Nothing was shown in the main window.
    QCOMPARE(m_fixture.window->list(Category::Video)->isVisible(), false);

    // A record found before goes while the window is closed: opened again,
    // the same text no longer lists it.
    TBase& base = *m_fixture.window;
    base.removeRecord(Category::Video, 0);
    base.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&base));
    QTest::keyClick(&base, Qt::Key_F, Qt::ControlModifier);
    QTRY_VERIFY(find->isVisible());
    QCOMPARE(base.findChildren<FindWindow*>().size(), 1);
    QCOMPARE(find->queryField()->text(), QStringLiteral("Солярис"));
    QTRY_COMPARE(find->resultsModel()->rowCount(), 0);
    QCOMPARE(find->listedQuery(), QStringLiteral("Солярис"));
}

// A first screenful is listed before the search is over and the rest
// follows it, each match once and in order; the count comes with the last.
void tst_FindWindow::manyMatchesAreListedAsTheyAreFound()
{
    writeLongLists([](bool, int) { return QString(); });
    FindWindow* find = openFind();
    QVERIFY(find);
    QVERIFY(typeCountingBeforeTheEnd(*find, &QAbstractItemModel::rowsInserted, QStringLiteral("запись")) > 0);
    const FindResultsModel* model = find->resultsModel();
    QCOMPARE(model->rowCount(), 1300);
    for (int row = 0; row < model->rowCount(); ++row) {
        const bool disk = row < 1000;
        QCOMPARE(model->match(row), (RecordMatch{disk ? Category::Disks : Category::Video,
                                                 static_cast<std::size_t>(disk ? row : row - 1000)}));
    }
    QCOMPARE(find->findChild<QLabel*>(QStringLiteral("FindCount"))->text(), QStringLiteral("Найдено: 1300"));
}

// The list takes no more matches before its first screenful has been
// drawn, however fast the search finds them; then the rest follows.
void tst_FindWindow::theFirstScreenfulIsDrawnBeforeMoreAreListed()
{
    writeLongLists([](bool, int) { return QString(); });
    FindWindow* find = openFind();
    QVERIFY(find);
    const FindResultsModel* model = find->resultsModel();
    // The paints of the list while it holds matches.
    class Paints : public QObject {
    public:
        explicit Paints(const FindResultsModel* model) : m_model(model) {}
        int count = 0;

    protected:
        bool eventFilter(QObject* watched, QEvent* event) override
        {
            if (event->type() == QEvent::Paint && m_model->rowCount() > 0)
                ++count;
            return QObject::eventFilter(watched, event);
        }

    private:
        const FindResultsModel* m_model;
    } paints(model);
    find->resultsView()->viewport()->installEventFilter(&paints);
    int insertions = 0;
    int beforeDrawn = 0;
    connect(model, &QAbstractItemModel::rowsInserted, &paints, [&] {
        ++insertions;
        if (paints.count == 0)
            ++beforeDrawn;
    });
    typeInto(find->queryField(), QStringLiteral("з"));
    QVERIFY(QTest::qWaitFor([&] { return find->listedQuery() == QStringLiteral("з"); }));
    QCOMPARE(model->rowCount(), 1300);
    QVERIFY(insertions > 0);
    QCOMPARE(beforeDrawn, 0);
}

// A click on a column's header sorts the matches by it, a second click the
// other way; new matches keep the sort, the current match stays the one it
// was, and Enter still shows the record of the row chosen.
void tst_FindWindow::headerClickSorts()
{
    FindWindow* find = openFind();
    QVERIFY(find);
    typeInto(find->queryField(), QStringLiteral("е"));
    QTRY_COMPARE(find->listedQuery(), QStringLiteral("е"));
    const auto column = [&](int c) {
        QStringList cells;
        for (int row = 0; row < find->resultsModel()->rowCount(); ++row)
            cells << find->resultsModel()->index(row, c).data().toString();
        return cells;
    };
    // In the order found: the categories' order, then the records'.
    QCOMPARE(column(FindResultsModel::NameColumn),
             QStringList({"Ёлки-палки", "Сталкер", "ЕЛКА новогодняя", "Дрель"}));

    QHeaderView* header = find->resultsView()->horizontalHeader();
    const auto clickHeader = [&](int c) {
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionViewportPosition(c) + header->sectionSize(c) / 2, header->height() / 2));
    };
    QTest::keyClick(find->queryField(), Qt::Key_Down);  // the second match, «Сталкер»
    clickHeader(FindResultsModel::PersonColumn);
    QCOMPARE(column(FindResultsModel::PersonColumn), QStringList({"John Smith", "Smithson", "Петров", "Сидоров"}));
    QCOMPARE(find->resultsView()->currentIndex().data().toString(), QStringLiteral("Сталкер"));
    clickHeader(FindResultsModel::PersonColumn);
    QCOMPARE(column(FindResultsModel::PersonColumn), QStringList({"Сидоров", "Петров", "Smithson", "John Smith"}));

    // More typing: the new matches come sorted the same way.
    typeInto(find->queryField(), QStringLiteral("л"));
    QTRY_COMPARE(find->listedQuery(), QStringLiteral("ел"));
    QCOMPARE(column(FindResultsModel::PersonColumn), QStringList({"Сидоров", "Петров", "Smithson"}));
    QTest::keyClick(find->queryField(), Qt::Key_Return);  // the first row: Сидоров's
    TBase& base = *m_fixture.window;
    QTRY_VERIFY(!find->isVisible());
    QCOMPARE(base.shownCategory(), std::optional<Category>(Category::Video));
    QCOMPARE(base.selectedRow(Category::Video), 1);
}

// Matches that come after a sort take their places by it, and a sort by no
// column brings back the order found; a row held (the current match, the
// selection) follows its record through both.
void tst_FindWindow::sortedMatchesTakeTheirPlaces()
{
    const CategoryStore& store = m_fixture.open().store();
    FindResultsModel model(store);
    const auto found = [](std::initializer_list<RecordMatch> matches) {
        FoundRecords records;
        for (const RecordMatch& match : matches)
            records.add(match.category, match.row);
        return records;
    };
    const auto persons = [&] {
        QStringList cells;
        for (int row = 0; row < model.rowCount(); ++row)
            cells << model.index(row, FindResultsModel::PersonColumn).data().toString();
        return cells;
    };
    model.setMatches(found({{Category::Disks, 0}, {Category::Disks, 1}}));
    model.sort(FindResultsModel::PersonColumn, Qt::AscendingOrder);
    QCOMPARE(persons(), QStringList({"John Smith", "Петров"}));
    const QPersistentModelIndex petrov = model.index(1, FindResultsModel::NameColumn);
    const QPersistentModelIndex smith = model.index(0, FindResultsModel::NameColumn);

    model.appendMatches(found({{Category::Video, 1}, {Category::Miscellaneous, 0}}));
    QCOMPARE(persons(), QStringList({"John Smith", "Smithson", "Петров", "Сидоров"}));
    QCOMPARE(petrov.row(), 2);
    QCOMPARE(petrov.data().toString(), QStringLiteral("Ёлки-палки"));
    QCOMPARE(smith.row(), 0);

    model.sort(FindResultsModel::PersonColumn, Qt::DescendingOrder);
    model.appendMatches(found({{Category::Video, 0}}));  // no person: last
    QCOMPARE(persons(), QStringList({"Сидоров", "Петров", "Smithson", "John Smith", ""}));
    QCOMPARE(petrov.row(), 1);

    model.sort(-1);
    QCOMPARE(persons(), QStringList({"Петров", "John Smith", "", "Сидоров", "Smithson"}));
    QCOMPARE(petrov.row(), 0);
    QCOMPARE(smith.row(), 1);
}

// A sort chosen before the text is typed holds while the matches of a long
// list come in part by part: every match is listed once, in the sort's
// order with equal texts in the order found, and the current match stays
// on the first row, where the user left it, though the matches found last
// (Video's, whose persons sort first) take the rows at the top.
void tst_FindWindow::sortedWhileTheMatchesComeIn()
{
    writeLongLists([](bool disk, int i) {
        return disk ? QStringLiteral("Лицо %1").arg((i * 7) % 37) : QStringLiteral("Мир %1").arg(i % 41);
    });
    FindWindow* find = openFind();
    QVERIFY(find);
    find->resultsView()->sortByColumn(FindResultsModel::PersonColumn, Qt::DescendingOrder);
    QVERIFY(typeCountingBeforeTheEnd(*find, &QAbstractItemModel::layoutChanged, QStringLiteral("запись")) > 0);

    const FindResultsModel* model = find->resultsModel();
    QCOMPARE(model->rowCount(), 1300);
    std::set<std::pair<int, std::size_t>> seen;
    for (int row = 0; row < model->rowCount(); ++row) {
        const RecordMatch match = model->match(row);
        seen.insert({static_cast<int>(match.category), match.row});
        if (row == 0)
            continue;
        const QString before = model->index(row - 1, FindResultsModel::PersonColumn).data().toString();
        const QString here = model->index(row, FindResultsModel::PersonColumn).data().toString();
        const int order = QString::localeAwareCompare(before, here);
        QVERIFY2(order >= 0, qPrintable(QStringLiteral("row %1: %2 before %3").arg(row).arg(before, here)));
        if (order == 0) {
            const RecordMatch previous = model->match(row - 1);
            QVERIFY(std::pair(previous.category, previous.row) < std::pair(match.category, match.row));
        }
    }
    QCOMPARE(seen.size(), std::size_t(1300));
    QCOMPARE(find->resultsView()->currentIndex().row(), 0);
    QCOMPARE(find->findChild<QLabel*>(QStringLiteral("FindCount"))->text(), QStringLiteral("Найдено: 1300"));
}

void tst_FindWindow::sortsByCaptionsAndFoldedTexts_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<Qt::SortOrder>("order");
    QTest::addColumn<QStringList>("names");
    const auto names = [](const char* joined) { return QString::fromUtf8(joined).split(u','); };
    // The categories as their captions read, Видео before Диски; equals in
    // the order found, a match with no record (the empty name) among them.
    QTest::newRow("category")
        << int(FindResultsModel::CategoryColumn) << Qt::AscendingOrder
        << names("Солярис,ЕЛКА новогодняя,Ёлки-палки,Сталкер,,Дрель");
    QTest::newRow("category, descending")
        << int(FindResultsModel::CategoryColumn) << Qt::DescendingOrder
        << names("Дрель,Ёлки-палки,Сталкер,,Солярис,ЕЛКА новогодняя");
    // Case aside and ё as е, as Find matches them.
    QTest::newRow("name") << int(FindResultsModel::NameColumn) << Qt::AscendingOrder
                          << names(",Дрель,ЕЛКА новогодняя,Ёлки-палки,Солярис,Сталкер");
    QTest::newRow("name, descending") << int(FindResultsModel::NameColumn) << Qt::DescendingOrder
                                      << names("Сталкер,Солярис,Ёлки-палки,ЕЛКА новогодняя,Дрель,");
    QTest::newRow("person") << int(FindResultsModel::PersonColumn) << Qt::AscendingOrder
                            << names(",Солярис,Сталкер,Дрель,Ёлки-палки,ЕЛКА новогодняя");
}

void tst_FindWindow::sortsByCaptionsAndFoldedTexts()
{
    QFETCH(int, column);
    QFETCH(Qt::SortOrder, order);
    QFETCH(QStringList, names);
    FindResultsModel model(m_fixture.open().store());
    FoundRecords found;
    for (const RecordMatch& match : {RecordMatch{Category::Disks, 0}, RecordMatch{Category::Disks, 1},
                                     RecordMatch{Category::Disks, 7}, RecordMatch{Category::Video, 0},
                                     RecordMatch{Category::Video, 1}, RecordMatch{Category::Miscellaneous, 0}})
        found.add(match.category, match.row);
    model.setMatches(std::move(found));
    model.sort(column, order);
    QStringList listed;
    for (int row = 0; row < model.rowCount(); ++row)
        listed << model.index(row, FindResultsModel::NameColumn).data().toString();
    QCOMPARE(listed, names);
}

// While the window has room, the person's column holds the longest name.
void tst_FindWindow::personShownWhole()
{
    m_fixture.data->write("books.db", recordBytes("Книга", "", "Константинопольская-Старобельская А.", "", ""));
    FindWindow* find = openFind();
    QVERIFY(find);
    typeInto(find->queryField(), QStringLiteral("к"));
    QTRY_COMPARE(find->listedQuery(), QStringLiteral("к"));
    QTableView* view = find->resultsView();
    const int longest = view->fontMetrics().horizontalAdvance(QStringLiteral("Константинопольская-Старобельская А."));
    QVERIFY(view->columnWidth(FindResultsModel::PersonColumn) >= longest);
    // All of it inside the view.
    QVERIFY(view->horizontalHeader()->sectionViewportPosition(FindResultsModel::PersonColumn)
                + view->columnWidth(FindResultsModel::PersonColumn)
            <= view->viewport()->width());
}

QTEST_MAIN(tst_FindWindow)
#include "tst_findwindow.moc"
