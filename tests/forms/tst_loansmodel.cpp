/*
 * Runs the loans list model over small registers written to a data folder and compares what it
 * lists with lists worked out by hand, with a plain stable sort, or with a second model built
 * fresh over the same store. Each test starts from the six things init writes; the larger ones
 * overwrite the category files and build the store and the model again. A test then drives the
 * model through sorting, filtering, changing the loan period and switching between things and
 * people, and reads rows back as texts or as record positions. The last test checks the index of
 * shown rows without a model.
 */
#include "DataFolder.h"
#include "KeptRows.h"
#include "LoanTexts.h"
#include "LoansModel.h"
#include "RecordSearch.h"

#include <QTest>

#include <functional>
#include <map>
#include <memory>

using namespace lendvault;
using lendvault::test::DataFolder;
using lendvault::test::recordBytes;

// A register read on 10.03.2025 with a loan period of 30 days.
class tst_LoansModel : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls init before and cleanup after every test function, and for a function with
    // data before and after each of its rows, so no row sees the order, filter or mode that
    // another left behind.
    void init();
    void cleanup();

    // Qt Test pairs a slot with the one of the same name ending in _data: the latter fills a table
    // once, and the test then runs once per row and fetches the columns by their names. A column
    // name in QFETCH has to match the one given to addColumn.
    void sortsByEveryColumn_data();
    void sortsByEveryColumn();
    void filtersAsFindMatches_data();
    void filtersAsFindMatches();
    void marksOverdueByTextIconAndColour();
    void theLoanPeriodMovesWhatIsOverdue_data();
    void theLoanPeriodMovesWhatIsOverdue();
    void groupsPeopleHoweverTheirNameIsWritten();
    void aPersonsThingsAreTheirsOnly();
    void filterNarrowsThePeopleToo();
    void everyColumnSortsAsAComparisonWould_data();
    void everyColumnSortsAsAComparisonWould();
    void typingOnAndBackListsWhatAFreshOverviewLists_data();
    void typingOnAndBackListsWhatAFreshOverviewLists();
    void textsSortByTheirFoldedBytes_data();
    void textsSortByTheirFoldedBytes();
    void longRunsOfAlikeTextsSortAsAComparisonWould_data();
    void longRunsOfAlikeTextsSortAsAComparisonWould();
    void peopleOfALongRegisterAreCountedWhole();
    void aPersonsPhoneIsTheFirstOfTheirsGiven();
    void switchingBetweenThingsAndPeopleListsWhatAFreshOverviewLists();
    void typingAtTheEdgesListsWhatAFreshOverviewLists_data();
    void typingAtTheEdgesListsWhatAFreshOverviewLists();
    void typingAmongThePeopleListsWhatAFreshOverviewLists_data();
    void typingAmongThePeopleListsWhatAFreshOverviewLists();
    void theLoanPeriodOrdersAsAFreshOverview_data();
    void theLoanPeriodOrdersAsAFreshOverview();
    void equalDaysKeepTheRegistersOrderWhateverTheDatesKind_data();
    void equalDaysKeepTheRegistersOrderWhateverTheDatesKind();
    void shownRowsFindTheNthShown_data();
    void shownRowsFindTheNthShown();

private:
    // Many things with few distinct dates, names and people, in every
    // category, so that most keys tie.
    void writeCrowd(int perCategory = 40, const std::function<std::string(int, Category)>& name = {});
    // Only these names, in Disks, the other categories empty.
    void writeDisks(const QStringList& names);
    // The people as the table shows them: "who|phone|count|oldest" a row.
    QStringList peopleRows(const LoansModel& model) const;
    // The things a comparison sort gives by a column of keys, narrowed as
    // Find narrows.
    // With `person`, only that person's things.
    QList<RecordMatch> expectedOrder(int column, Qt::SortOrder order, const QString& filter = {},
                                     const QString& person = {}, int loanDays = 30) const;
    // Gives the category and row number of each listed thing rather than its texts, so that two
    // things with the same name are still told apart and a swap between equals shows.
    QList<RecordMatch> rows(const LoansModel& model) const;
    // Column `column` of every row, joined by '|'.
    QStringList column(int column) const;

    // Members are destroyed in the reverse of this order, so the model goes before the store it
    // was built over, and the store before the folder it was read from. Keep the three declared in
    // this order.
    std::unique_ptr<DataFolder> m_data;
    std::unique_ptr<CategoryStore> m_store;
    std::unique_ptr<LoansModel> m_model;
    // The filter the last switching step typed.
    QString m_filterShown;
};

// The lateness of the six things on 10.03.2025 is meant to be followed by hand. «Ёлки» is out 54
// days, 24 past the period of 30. «Альбом» and «Дрель» were due on 01.03, 9 days ago. «Сталкер»
// was lent on 01.03 and stands at 9 - 30 = -21, «Зонт», lent that very day, at -30. «Азбука» has a
// date text that gives no day, so it has no lateness at all.
void tst_LoansModel::init()
{
    m_data = std::make_unique<DataFolder>();
    // A date with «до» before it is the day a thing is due, and the loan period does not touch it;
    // a bare date is the day it was lent. The second person's name differs from the first only by
    // case and outer spaces, so both things belong to one person.
    m_data->write("disk.db", recordBytes("Сталкер", "фильм", "Петров", "111", "01.03.2025") +
                                 recordBytes("Альбом", "", " петров ", "", "до 01.03.2025"));
    m_data->write("dolg.db", recordBytes("Дрель", "Bosch", "Ёжиков", "222", "до 1.3.25"));
    m_data->write("books.db", recordBytes("Ёлки", "роман", "Иванов", "333", "15.01.2025") +
                                  recordBytes("Азбука", "", "ЕЖИКОВ", "", "вчера"));
    m_data->write("diff.db", recordBytes("Зонт", "", "", "", "10.03.2025"));
    // The files have to be written before LoadAll, and the store loaded before the model is made,
    // since the tests read the model's rows straight after this without a refresh.
    m_store = std::make_unique<CategoryStore>(m_data->path());
    m_store->LoadAll();
    m_model = std::make_unique<LoansModel>(*m_store, dayNumber(2025, 3, 10), 30);
}

// The model is built over a reference to the store, so it is let go first, then the store, then
// the folder.
void tst_LoansModel::cleanup()
{
    m_model.reset();
    m_store.reset();
    m_data.reset();
}

QStringList tst_LoansModel::column(int c) const
{
    QStringList cells;
    for (int row = 0; row < m_model->rowCount(); ++row)
        cells << m_model->index(row, c).data().toString();
    return cells;
}

void tst_LoansModel::sortsByEveryColumn_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<Qt::SortOrder>("order");
    QTest::addColumn<QStringList>("names");
    // The lists are joined by commas, so no name in these tables may hold one.
    const auto names = [](const char* joined) { return QString::fromUtf8(joined).split(u','); };
    // Equals keep the register's order; what has no date comes last either way.
    QTest::newRow("days, latest back first (the default)")
        << int(LoansModel::DaysColumn) << Qt::DescendingOrder << names("Ёлки,Альбом,Дрель,Сталкер,Зонт,Азбука");
    QTest::newRow("days, ascending")
        << int(LoansModel::DaysColumn) << Qt::AscendingOrder << names("Зонт,Сталкер,Альбом,Дрель,Ёлки,Азбука");
    QTest::newRow("date, by the day written")
        << int(LoansModel::DateColumn) << Qt::AscendingOrder << names("Ёлки,Сталкер,Альбом,Дрель,Зонт,Азбука");
    QTest::newRow("date, descending")
        << int(LoansModel::DateColumn) << Qt::DescendingOrder << names("Зонт,Сталкер,Альбом,Дрель,Ёлки,Азбука");
    QTest::newRow("category")
        << int(LoansModel::CategoryColumn) << Qt::AscendingOrder << names("Сталкер,Альбом,Дрель,Ёлки,Азбука,Зонт");
    QTest::newRow("category, descending")
        << int(LoansModel::CategoryColumn) << Qt::DescendingOrder << names("Зонт,Ёлки,Азбука,Дрель,Сталкер,Альбом");
    QTest::newRow("name, ё as е")
        << int(LoansModel::NameColumn) << Qt::AscendingOrder << names("Азбука,Альбом,Дрель,Ёлки,Зонт,Сталкер");
    QTest::newRow("name, descending")
        << int(LoansModel::NameColumn) << Qt::DescendingOrder << names("Сталкер,Зонт,Ёлки,Дрель,Альбом,Азбука");
    QTest::newRow("description")
        << int(LoansModel::DescriptionColumn) << Qt::AscendingOrder << names("Альбом,Азбука,Зонт,Дрель,Ёлки,Сталкер");
    QTest::newRow("person, case, ё and spaces aside")
        << int(LoansModel::PersonColumn) << Qt::AscendingOrder << names("Зонт,Дрель,Азбука,Ёлки,Сталкер,Альбом");
    QTest::newRow("phone")
        << int(LoansModel::PhoneColumn) << Qt::AscendingOrder << names("Альбом,Азбука,Зонт,Сталкер,Дрель,Ёлки");
    QTest::newRow("mark, overdue first, then what the user owes")
        << int(LoansModel::MarkColumn) << Qt::AscendingOrder << names("Альбом,Ёлки,Дрель,Сталкер,Азбука,Зонт");
}

// Besides the rows, the column and order the model reports are checked, as a view would take its
// sort mark from them.
void tst_LoansModel::sortsByEveryColumn()
{
    QFETCH(int, column);
    QFETCH(Qt::SortOrder, order);
    QFETCH(QStringList, names);
    // From another order, so that the one asked for is made, not left.
    m_model->sort(column == LoansModel::NameColumn ? LoansModel::PhoneColumn : LoansModel::NameColumn,
                  Qt::DescendingOrder);
    m_model->sort(column, order);
    // The fetched variable named column hides the method of the same name, which is why the method
    // is called through this.
    QCOMPARE(this->column(LoansModel::NameColumn), names);
    QCOMPARE(m_model->sortColumn(), column);
    QCOMPARE(m_model->sortOrder(), order);
}

void tst_LoansModel::filtersAsFindMatches_data()
{
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QStringList>("names");
    // Splitting an empty string gives a list with one empty text, not an empty list, so the row
    // that expects nothing needs its own case.
    const auto names = [](const char* joined) {
        return *joined ? QString::fromUtf8(joined).split(u',') : QStringList();
    };
    // The expected names stand in the model's opening order, latest back first: for one person
    // «Альбом» at 9 comes before «Сталкер» at -21. A filter looks into the date's text as written,
    // so «2025» misses «Дрель», whose date is written 1.3.25, and «Азбука», which has a word
    // there.
    QTest::newRow("upper case and е for ё") << QString::fromUtf8("ЕЛК") << names("Ёлки");
    QTest::newRow("a person however written") << QString::fromUtf8("ПЕТРОВ") << names("Альбом,Сталкер");
    QTest::newRow("latin, any field") << QStringLiteral("bosch") << names("Дрель");
    QTest::newRow("a date's text") << QStringLiteral("2025") << names("Ёлки,Альбом,Сталкер,Зонт");
    QTest::newRow("no match") << QStringLiteral("zzz") << names("");
    QTest::newRow("cleared again") << QString() << names("Ёлки,Альбом,Дрель,Сталкер,Зонт,Азбука");
}

// Each row is typed over a filter that keeps a single thing, «Дрель». The filters that follow
// share nothing with it, so things it hid must come back, and the empty one must bring back all
// six in their order.
void tst_LoansModel::filtersAsFindMatches()
{
    QFETCH(QString, filter);
    QFETCH(QStringList, names);
    m_model->setFilter(QStringLiteral("bosch"));
    m_model->setFilter(filter);
    QCOMPARE(column(LoansModel::NameColumn), names);
}

// Three notions that are easy to mix up are held apart here. «Дрель» reads as 9 days late in the
// days column, yet its mark says that the user owes it and it does not count as overdue. «Ёлки»
// shows its 54 days out, not the 24 past the period, and is overdue. That leaves two overdue rows,
// «Альбом» and «Ёлки».
void tst_LoansModel::marksOverdueByTextIconAndColour()
{
    m_model->sort(LoansModel::NameColumn, Qt::AscendingOrder);
    QCOMPARE(column(LoansModel::NameColumn),
             QString::fromUtf8("Азбука,Альбом,Дрель,Ёлки,Зонт,Сталкер").split(u','));
    QCOMPARE(column(LoansModel::MarkColumn),
             QString::fromUtf8(",просрочено,я должен,просрочено,,").split(u','));
    QCOMPARE(column(LoansModel::DaysColumn),
             QString::fromUtf8(",просрочено на 9 дн.,просрочено на 9 дн.,54 дн.,0 дн.,9 дн.").split(u','));
    // The text, the status, the icon and the colour have to agree row by row. The icon is asked
    // for in the mark column only, while the colour must be set in every column of an overdue row
    // and in none of the others.
    for (int row = 0; row < m_model->rowCount(); ++row) {
        const bool overdue = m_model->index(row, LoansModel::MarkColumn).data().toString() ==
                             QString::fromUtf8("просрочено");
        QCOMPARE(m_model->status(row).overdue, overdue);
        QCOMPARE(!m_model->index(row, LoansModel::MarkColumn).data(Qt::DecorationRole).isNull(), overdue);
        for (int c = 0; c < m_model->columnCount(); ++c)
            QCOMPARE(m_model->index(row, c).data(Qt::ForegroundRole).isValid(), overdue);
    }
    QCOMPARE(m_model->overdueRows(), 2);
}

// A thing is overdue only once it is out longer than the period: at 9 days «Сталкер», out 9, is
// not, and at 8 it is. The names are also in order of lateness, which the period moves: at 53 days
// «Ёлки» is 54 - 53 = 1 day late and falls behind «Альбом» with its 9, while at 9 days it leads
// with 45.
void tst_LoansModel::theLoanPeriodMovesWhatIsOverdue_data()
{
    QTest::addColumn<int>("days");
    QTest::addColumn<QStringList>("overdue");
    // Сталкер is out 9 days, Ёлки 54; Альбом was due nine days ago.
    QTest::newRow("8 days") << 8 << QString::fromUtf8("Ёлки,Альбом,Сталкер").split(u',');
    QTest::newRow("9 days") << 9 << QString::fromUtf8("Ёлки,Альбом").split(u',');
    QTest::newRow("54 days") << 54 << QString::fromUtf8("Альбом").split(u',');
    QTest::newRow("53 days") << 53 << QString::fromUtf8("Альбом,Ёлки").split(u',');
}

void tst_LoansModel::theLoanPeriodMovesWhatIsOverdue()
{
    QFETCH(int, days);
    QFETCH(QStringList, overdue);
    m_model->setLoanDays(days);
    QStringList marked;
    for (int row = 0; row < m_model->rowCount(); ++row)
        if (m_model->status(row).overdue)
            marked << m_model->index(row, LoansModel::NameColumn).data().toString();
    QCOMPARE(marked, overdue);
    QCOMPARE(m_model->overdueRows(), overdue.size());
}

// People are listed by their longest-out thing, the latest first. Two of them tie at 9 days, and
// they do not come in the register's order: the one whose thing stands in the later category is
// listed first. The thing without a person gets a row of its own with a text in place of the name,
// and that row sorts as an empty name, first when ascending and last when descending.
void tst_LoansModel::groupsPeopleHoweverTheirNameIsWritten()
{
    m_model->showPeople();
    QCOMPARE(m_model->mode(), LoansModel::Mode::People);
    QCOMPARE(m_model->columnCount(), int(LoansModel::PeopleColumnCount));
    const auto rows = [this] {
        QStringList all;
        for (int row = 0; row < m_model->rowCount(); ++row) {
            QStringList cells;
            for (int c = 0; c < m_model->columnCount(); ++c)
                cells << m_model->index(row, c).data().toString();
            all << cells.join(u'|');
        }
        return all;
    };
    // Each once, with a phone of theirs, the count and the thing out longest.
    QCOMPARE(rows(), QStringList({QString::fromUtf8("Иванов|333|1|54 дн. (Ёлки)"),
                                  QString::fromUtf8("Ёжиков|222|2|просрочено на 9 дн. (Дрель)"),
                                  QString::fromUtf8("Петров|111|2|просрочено на 9 дн. (Альбом)"),
                                  QString::fromUtf8("(не указан)||1|0 дн. (Зонт)")}));
    m_model->sort(LoansModel::CountColumn, Qt::AscendingOrder);
    QCOMPARE(column(LoansModel::WhoColumn), QString::fromUtf8("(не указан),Иванов,Ёжиков,Петров").split(u','));
    m_model->sort(LoansModel::WhoColumn, Qt::DescendingOrder);
    QCOMPARE(column(LoansModel::WhoColumn), QString::fromUtf8("Петров,Иванов,Ёжиков,(не указан)").split(u','));
    // The things' order is kept apart from the people's.
    m_model->showThings();
    QCOMPARE(m_model->sortColumn(), int(LoansModel::DaysColumn));
    QCOMPARE(m_model->columnCount(), int(LoansModel::ColumnCount));
}

// The person is chosen by the row number in the people's list as it is sorted at that moment, so
// the list is sorted by name first and the last row taken. Their things then come in the things'
// order, 9 before -21, which is row 1 of Disks before row 0.
void tst_LoansModel::aPersonsThingsAreTheirsOnly()
{
    m_model->showPeople();
    m_model->sort(LoansModel::WhoColumn, Qt::AscendingOrder);
    QCOMPARE(column(LoansModel::WhoColumn).last(), QString::fromUtf8("Петров"));
    m_model->showPersonThings(m_model->rowCount() - 1);
    QCOMPARE(m_model->mode(), LoansModel::Mode::PersonThings);
    QCOMPARE(m_model->shownPerson(), QString::fromUtf8("Петров"));
    QCOMPARE(column(LoansModel::NameColumn), QString::fromUtf8("Альбом,Сталкер").split(u','));
    QCOMPARE(m_model->record(0), (RecordMatch{Category::Disks, 1}));
    QCOMPARE(m_model->record(1), (RecordMatch{Category::Disks, 0}));
    // Read again, they stay the person's.
    m_model->refresh();
    QCOMPARE(column(LoansModel::NameColumn), QString::fromUtf8("Альбом,Сталкер").split(u','));
    // A row past the end chooses nobody.
    m_model->showPeople();
    m_model->showPersonThings(m_model->rowCount());
    QCOMPARE(m_model->mode(), LoansModel::Mode::People);
}

// The first filter finds the person under both spellings and keeps two things. The second is typed
// while the people are shown and keeps only «Дрель», so the count drops to 1 without leaving the
// people's mode.
void tst_LoansModel::filterNarrowsThePeopleToo()
{
    m_model->setFilter(QString::fromUtf8("ежик"));
    m_model->showPeople();
    QCOMPARE(column(LoansModel::WhoColumn), QStringList{QString::fromUtf8("Ёжиков")});
    QCOMPARE(column(LoansModel::CountColumn), QStringList{QStringLiteral("2")});
    m_model->setFilter(QStringLiteral("bosch"));
    QCOMPARE(column(LoansModel::CountColumn), QStringList{QStringLiteral("1")});
}

// Overwrites the file of every category, so nothing init wrote is left. Names repeat every 13
// things but for an ending on every third, people go round in fives and dates in sevens; stepping
// the dates by 3 still meets all seven, as 3 and 7 share no factor. Two of the five spellings are
// one person. The category's number shifts people and dates, so the same place in two categories
// does not give the same record. A given name function replaces the names only.
void tst_LoansModel::writeCrowd(int perCategory, const std::function<std::string(int, Category)>& name)
{
    static const char* const dates[] = {"01.03.2025", "до 01.03.2025", "", "вчера", "15.01.2025", "до 20.03.2025", "5.3.25"};
    static const char* const people[] = {"Петров", "Ёжиков", "ежиков ", "Иванов", "Иванова Анна"};
    for (const CategoryInfo& info : Categories) {
        std::string bytes;
        for (int i = 0; i < perCategory; ++i)
            bytes += recordBytes(name ? name(i, info.category)
                                      : "Вещь " + std::to_string(i % 13) +
                                            (i % 3 ? "" : i % 2 ? " из коллекции Ёлкина" : " из коллекции Елкиной"),
                                 "",
                                 people[(i + categoryIndex(info.category)) % 5], "",
                                 dates[(i * 3 + categoryIndex(info.category)) % 7]);
        m_data->write(std::string(info.fileName).c_str(), bytes);
    }
    // The old model goes before the store it was built over is replaced by the next line.
    m_model.reset();
    m_store = std::make_unique<CategoryStore>(m_data->path());
    m_store->LoadAll();
    m_model = std::make_unique<LoansModel>(*m_store, dayNumber(2025, 3, 10), 30);
}

QList<RecordMatch> tst_LoansModel::rows(const LoansModel& model) const
{
    QList<RecordMatch> result;
    for (int row = 0; row < model.rowCount(); ++row)
        result << model.record(row);
    return result;
}

// The yardstick for the sorted lists: it walks the categories and their rows in the register's
// order, keeps what the filter and the person let through, gives each a key and sorts stably. Only
// the days, date, category, mark, name and person columns have keys here; another column would be
// ordered by lateness. It reads the current m_store, so it has to be called after the register a
// test wants has been loaded.
QList<RecordMatch> tst_LoansModel::expectedOrder(int column, Qt::SortOrder order, const QString& filter,
                                                 const QString& person, int loanDays) const
{
    // The order by the column's key, undated last either way, and equals
    // in the register's order.
    const DayNumber today = dayNumber(2025, 3, 10);
    const RecordQuery query(filter.toStdString());
    struct Thing {
        RecordMatch at;
        std::optional<long long> key;
    };
    std::vector<Thing> things;
    for (const CategoryInfo& info : Categories)
        for (std::size_t row = 0; row < m_store->sequence(info.category).size(); ++row) {
            const tagPerson& record = m_store->sequence(info.category)[row];
            if (!filter.isEmpty() && !query.matches(record))
                continue;
            // A person is compared by trimmed text with case aside, but ё and е stay different
            // here. Callers should therefore pass a person whose name is written with the same one
            // of the two throughout the register.
            if (!person.isEmpty() &&
                QString::fromStdString(decodeCp1251(fieldBytes(record.Person))).trimmed().compare(person, Qt::CaseInsensitive) != 0)
                continue;
            const LoanStatus s = loanStatus(info.category, record, today, loanDays);
            std::optional<long long> key;
            // Text columns carry no key: the comparison further down reads the bytes from the
            // record itself, and leaves through its own return before the numeric sort.
            if (column == LoansModel::NameColumn || column == LoansModel::PersonColumn) {
                things.push_back({{info.category, row}, std::nullopt});
                continue;
            }
            // The category and mark keys exist for every thing, dated or not. For the mark, late
            // things give 0, those in Borrowed 1 whether late or not, and the rest 2. So in the
            // register of init «Ёлки» gets 0, «Дрель» 1 and «Азбука» 2. For date and days an
            // undated thing is left without a key.
            if (column == LoansModel::CategoryColumn)
                key = categoryIndex(info.category);
            else if (column == LoansModel::MarkColumn)
                key = info.category == Category::Borrowed ? 1 : (s.date && s.lateness > 0 ? 0 : 2);
            else if (s.date)
                key = column == LoansModel::DateColumn ? s.date->day : s.lateness;
            things.push_back({{info.category, row}, key});
        }
    // Texts by their folded bytes, the Person without the spaces around it.
    const auto folded = [this, column](const RecordMatch& at) {
        const tagPerson& r = m_store->sequence(at.category)[at.row];
        QByteArray bytes = QByteArray(column == LoansModel::NameColumn ? r.Name : r.Person);
        if (column == LoansModel::PersonColumn)
            bytes = bytes.trimmed();
        // Bytes of Cyrillic letters in code page 1251 lie above 127 and would be negative where
        // char is signed, so each is made unsigned before it is folded.
        for (char& c : bytes)
            c = static_cast<char>(RecordQuery::fold(static_cast<unsigned char>(c)));
        return bytes;
    };
    if (column == LoansModel::NameColumn || column == LoansModel::PersonColumn) {
        // Descending swaps the two sides instead of reversing an ascending list. Equal texts then
        // compare as equal both ways, and the stable sort leaves them in the register's order; a
        // reversal would turn the ties round as well.
        std::stable_sort(things.begin(), things.end(), [&](const Thing& a, const Thing& b) {
            return order == Qt::AscendingOrder ? folded(a.at) < folded(b.at) : folded(b.at) < folded(a.at);
        });
        QList<RecordMatch> expected;
        for (const Thing& t : things)
            expected << t.at;
        return expected;
    }
    // Whether there is a key is compared before the direction is looked at, which puts undated
    // things last in both orders. Two undated things compare as equal, so they too keep the
    // register's order.
    std::stable_sort(things.begin(), things.end(), [order](const Thing& a, const Thing& b) {
        if (a.key.has_value() != b.key.has_value())
            return a.key.has_value();
        return a.key && (order == Qt::AscendingOrder ? *a.key < *b.key : *b.key < *a.key);
    });
    QList<RecordMatch> expected;
    for (const Thing& t : things)
        expected << t.at;
    return expected;
}

// The loops give each of the six columns in both directions, named after the column's own header,
// so that a failure tells which order went wrong. The filter of the last row keeps three of each
// category's forty things, those at 12, 25 and 38, as only there the number after the word is 12.
void tst_LoansModel::everyColumnSortsAsAComparisonWould_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<Qt::SortOrder>("order");
    QTest::addColumn<int>("perCategory");
    QTest::addColumn<QString>("filter");
    for (const int column : {int(LoansModel::DaysColumn), int(LoansModel::DateColumn), int(LoansModel::CategoryColumn),
                             int(LoansModel::MarkColumn), int(LoansModel::NameColumn), int(LoansModel::PersonColumn)})
        for (const Qt::SortOrder order : {Qt::AscendingOrder, Qt::DescendingOrder})
            QTest::addRow("%s, %s", qPrintable(LoansModel::thingHeader(column)),
                          order == Qt::AscendingOrder ? "ascending" : "descending")
                << column << order << 40 << QString();
    // Long enough for the keys to be made on several threads.
    QTest::newRow("name, a long register") << int(LoansModel::NameColumn) << Qt::AscendingOrder << 6000 << QString();
    QTest::newRow("days, a long register") << int(LoansModel::DaysColumn) << Qt::DescendingOrder << 6000 << QString();
    // A few things of many: their dates are read where each thing is.
    QTest::newRow("date, a few things") << int(LoansModel::DateColumn) << Qt::AscendingOrder << 40
                                        << QString::fromUtf8("вещь 12");
}

// The filter is set before either sort, so the list is sorted while it is narrowed. The first sort
// puts the rows into a different order, so a second one that did nothing would be caught.
void tst_LoansModel::everyColumnSortsAsAComparisonWould()
{
    QFETCH(int, column);
    QFETCH(Qt::SortOrder, order);
    QFETCH(int, perCategory);
    QFETCH(QString, filter);
    writeCrowd(perCategory);
    m_model->setFilter(filter);
    m_model->sort(column == LoansModel::NameColumn ? LoansModel::DaysColumn : LoansModel::NameColumn,
                  Qt::DescendingOrder);
    m_model->sort(column, order);
    QCOMPARE(rows(*m_model), expectedOrder(column, order, filter));
}

void tst_LoansModel::typingOnAndBackListsWhatAFreshOverviewLists_data()
{
    QTest::addColumn<int>("perCategory");
    QTest::newRow("a short register") << 40;
    // Long enough to be narrowed on several threads.
    QTest::newRow("a long register") << 6000;
}

// The texts grow, shrink, are cleared and change to something unrelated, so the list is narrowed
// from what is shown, widened again and made anew. The rows must not be empty at any step, since
// two empty lists would agree and prove nothing.
void tst_LoansModel::typingOnAndBackListsWhatAFreshOverviewLists()
{
    QFETCH(int, perCategory);
    writeCrowd(perCategory);
    m_model->sort(LoansModel::DaysColumn, Qt::AscendingOrder);
    const QStringList typed{"в", "ве", "вещь 1", "вещь 12", "вещь 1", "", "ё", "ёж", "ёжи", "ж", "", "1", "12"};
    for (const QString& filter : typed) {
        m_model->setFilter(filter);
        QVERIFY(m_model->rowCount() > 0);
        QVERIFY2(rows(*m_model) == expectedOrder(LoansModel::DaysColumn, Qt::AscendingOrder, filter), qPrintable(filter));
    }
    // A person's things narrowed the same way.
    m_model->setFilter({});
    m_model->showPeople();
    m_model->showPersonThings(0);
    const QString person = m_model->shownPerson();
    const int all = m_model->rowCount();
    // Typing must narrow inside the chosen person's things and keep the person chosen: fewer rows
    // than before, each with a name that begins as typed, and the same person still shown.
    m_model->setFilter(QStringLiteral("вещь 1"));
    QVERIFY(m_model->rowCount() < all);
    for (int row = 0; row < m_model->rowCount(); ++row)
        QVERIFY(m_model->index(row, LoansModel::NameColumn).data().toString().startsWith(QStringLiteral("Вещь 1")));
    QCOMPARE(m_model->shownPerson(), person);
}

// The other categories get empty files because init has already put records there. With Disks
// alone filled, the row number in a record is the place of its name in the list given.
void tst_LoansModel::writeDisks(const QStringList& names)
{
    std::string bytes;
    for (const QString& name : names)
        bytes += recordBytes(name.toStdString());
    for (const CategoryInfo& info : Categories)
        m_data->write(std::string(info.fileName).c_str(), info.category == Category::Disks ? bytes : std::string());
    m_model.reset();
    m_store = std::make_unique<CategoryStore>(m_data->path());
    m_store->LoadAll();
    m_model = std::make_unique<LoansModel>(*m_store, dayNumber(2025, 3, 10), 30);
}

// The numbers are places in the list of names. In the first row «ёж», «ЁЖ» and «еж» at 0, 2 and 3
// fold to the same bytes, «Ежевика» at 4 goes on from them, and «Ель» and «ель» at 1 and 5 are
// equal. Ascending gives 0, 2, 3, 4, 1, 5, and descending turns the groups round but not what is
// inside them: 1, 5, 4, 0, 2, 3.
void tst_LoansModel::textsSortByTheirFoldedBytes_data()
{
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QList<int>>("ascending");
    QTest::addColumn<QList<int>>("descending");
    const auto split = [](const char* joined) { return QString::fromUtf8(joined).split(u','); };
    // Rows of Disks; equal texts in their order either way.
    QTest::newRow("ё, Ё and е together, case aside")
        << split("ёж,Ель,ЁЖ,еж,Ежевика,ель") << QList<int>{0, 2, 3, 4, 1, 5} << QList<int>{1, 5, 4, 0, 2, 3};
    // In code page 1251 Latin letters have lower byte values than Cyrillic ones, so the Cyrillic
    // «а» comes after both b and B although it looks like the Latin A.
    QTest::newRow("latin before cyrillic, case aside")
        << split("b,A,а,B") << QList<int>{1, 0, 3, 2} << QList<int>{2, 0, 3, 1};
    QTest::newRow("empty texts first") << split("б,,а,") << QList<int>{1, 3, 2, 0} << QList<int>{0, 2, 1, 3};
    // «Я» leaves the others nothing in common to pass over.
    QTest::newRow("alike past eight bytes")
        << split("Коллекция марок 1990,Коллекция марок 1980,Коллекция монет,коллекция марок 1990,Коллекция марок,Я")
        << QList<int>{4, 1, 0, 3, 2, 5} << QList<int>{5, 2, 0, 3, 1, 4};
    // Folded, the three texts share their first 21 bytes and differ only in the 22nd, so a
    // comparison that stopped earlier would take them for equal and leave them as 0, 1, 2.
    QTest::newRow("alike but for the last byte")
        << split("Бумага для принтера А4,Бумага для принтера А3,бумага для принтера А4")
        << QList<int>{1, 0, 2} << QList<int>{0, 2, 1};
    // Fifty letters fill the Name with no terminator after them.
    const QString full(50, QChar(0x0410));
    const QString shorter(49, QChar(0x0410));
    // The text of 49 letters is the beginning of the two of 50 and comes first. Those two differ
    // in case only and keep their order, and the one with another letter in the last place comes
    // after them, so the fiftieth byte has to count.
    QTest::newRow("full width, no terminator")
        << QStringList{shorter + QChar(0x0411), full, shorter, full.toLower()} << QList<int>{2, 1, 3, 0}
        << QList<int>{0, 1, 3, 2};
}

// The descending order is asked for while the ascending one stands. Merely reversing that list
// would turn equal texts round too, giving 5, 1, 4, 3, 2, 0 in the first row instead of 1, 5, 4,
// 0, 2, 3.
void tst_LoansModel::textsSortByTheirFoldedBytes()
{
    QFETCH(QStringList, names);
    QFETCH(QList<int>, ascending);
    QFETCH(QList<int>, descending);
    writeDisks(names);
    const auto order = [this](Qt::SortOrder o) {
        m_model->sort(LoansModel::NameColumn, o);
        QList<int> rows;
        for (int row = 0; row < m_model->rowCount(); ++row)
            rows << static_cast<int>(m_model->record(row).row);
        return rows;
    };
    QCOMPARE(order(Qt::AscendingOrder), ascending);
    QCOMPARE(order(Qt::DescendingOrder), descending);
}

void tst_LoansModel::longRunsOfAlikeTextsSortAsAComparisonWould_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<Qt::SortOrder>("order");
    for (const Qt::SortOrder order : {Qt::AscendingOrder, Qt::DescendingOrder}) {
        const char* way = order == Qt::AscendingOrder ? "ascending" : "descending";
        QTest::addRow("name, %s", way) << int(LoansModel::NameColumn) << order;
        QTest::addRow("person, %s", way) << int(LoansModel::PersonColumn) << order;
    }
}

// Most names alike for their first twenty bytes and more, so that the runs
// of equal keys are long enough to be sorted on several threads, level
// after level; one name that begins otherwise stands where a sample of
// the list would not see it.
void tst_LoansModel::longRunsOfAlikeTextsSortAsAComparisonWould()
{
    QFETCH(int, column);
    QFETCH(Qt::SortOrder, order);
    // The common beginning is 24 bytes long. The number after it goes round all 97 values, since
    // 7919 leaves 62 when divided by 97: 0, 62, 27 and so on. Even and odd things end differently,
    // so a name comes back after 194 things, about 31 times in a category. The one odd name shares
    // 18 bytes with the rest and parts from them at the nineteenth, before the length the others
    // have in common.
    writeCrowd(6000, [](int i, Category c) {
        if (c == Category::Video && i == 4321)
            return std::string("Коллекция марок и книг без номера");
        return "Коллекция марок и монет " + std::to_string((i * 7919) % 97) + (i % 2 ? " Ёлкина" : " елкиной");
    });
    m_model->sort(LoansModel::DaysColumn, Qt::DescendingOrder);
    m_model->sort(column, order);
    QCOMPARE(rows(*m_model), expectedOrder(column, order));
}

// Reads what the model shows, not what it holds, so two models compare equal only if their rows,
// their order and every displayed cell agree. An empty cell stays as nothing between two bars.
QStringList tst_LoansModel::peopleRows(const LoansModel& model) const
{
    QStringList all;
    for (int row = 0; row < model.rowCount(); ++row) {
        QStringList cells;
        for (int c = 0; c < model.columnCount(); ++c)
            cells << model.index(row, c).data().toString();
        all << cells.join(u'|');
    }
    return all;
}

// Each person once, counted over every thing of theirs, however many
// threads shared the things out between them.
void tst_LoansModel::peopleOfALongRegisterAreCountedWhole()
{
    writeCrowd(6000);
    m_model->showPeople();
    m_model->sort(LoansModel::WhoColumn, Qt::AscendingOrder);
    // One person by their folded name without the spaces around it, the
    // name as the first of their things writes it.
    std::map<QByteArray, std::pair<QString, int>> expected;
    for (const CategoryInfo& info : Categories)
        for (const tagPerson& r : m_store->sequence(info.category)) {
            QByteArray key = QByteArray(r.Person).trimmed();
            for (char& c : key)
                c = static_cast<char>(RecordQuery::fold(static_cast<unsigned char>(c)));
            // A new entry starts with a count of 0, so the name is taken from the first thing met
            // and later spellings only raise the count.
            auto& [name, count] = expected[key];
            if (count++ == 0)
                name = QString::fromStdString(fieldText(r.Person)).trimmed();
        }
    QStringList whoAndCount;
    for (const auto& [key, person] : expected)
        whoAndCount << QStringLiteral("%1|%2").arg(person.first).arg(person.second);
    QStringList shown;
    for (int row = 0; row < m_model->rowCount(); ++row)
        shown << QStringLiteral("%1|%2").arg(m_model->index(row, LoansModel::WhoColumn).data().toString(),
                                             m_model->index(row, LoansModel::CountColumn).data().toString());
    QCOMPARE(shown, whoAndCount);
}

// The first thing of a person's that has a phone gives it, though an
// earlier one has none; the name stays as that thing writes it.
void tst_LoansModel::aPersonsPhoneIsTheFirstOfTheirsGiven()
{
    m_data->write("disk.db", recordBytes("Книга", "", "Петров", "", "01.03.2025") +
                                 recordBytes("Диск", "", " петров", "555", "") +
                                 recordBytes("Фото", "", "Сидоров", "", "") + recordBytes("Лыжи", "", "ПЕТРОВ", "777", ""));
    m_store = std::make_unique<CategoryStore>(m_data->path());
    m_store->LoadAll();
    m_model = std::make_unique<LoansModel>(*m_store, dayNumber(2025, 3, 10), 30);
    m_model->showPeople();
    m_model->sort(LoansModel::WhoColumn, Qt::AscendingOrder);
    const QStringList shown = peopleRows(*m_model);
    // The other files still hold what init wrote. Three people come from there, counting the row
    // without a name, and with the two of disk.db that makes five. Both of disk.db sort after the
    // others by name, so the last two rows are theirs. The oldest thing is «Книга», the only dated
    // one of its person, though the phone comes from the next thing.
    QCOMPARE(shown.size(), 5);
    QCOMPARE(shown.mid(shown.size() - 2),
             QStringList({QString::fromUtf8("петров|555|3|9 дн. (Книга)"), QString::fromUtf8("Сидоров||1|")}));
}

// The people and a person's things come from the things already listed
// while the filter stands: after each step the overview lists what a new
// one over the same records lists after the same steps.
void tst_LoansModel::switchingBetweenThingsAndPeopleListsWhatAFreshOverviewLists()
{
    writeCrowd();
    m_model->sort(LoansModel::NameColumn, Qt::AscendingOrder);
    // Builds the yardstick in the shortest way: sort, filter, then people, then the person, found
    // by name because the row may differ. If the person is not listed the model stays among the
    // people, and the comparison of modes reports it.
    const auto fresh = [this](const QString& filter, LoansModel::Mode mode, const QString& person) {
        auto model = std::make_unique<LoansModel>(*m_store, dayNumber(2025, 3, 10), 30);
        model->sort(LoansModel::NameColumn, Qt::AscendingOrder);
        model->setFilter(filter);
        if (mode != LoansModel::Mode::Things)
            model->showPeople();
        if (mode == LoansModel::Mode::PersonThings)
            for (int row = 0; row < model->rowCount(); ++row)
                if (model->personName(row) == person) {
                    model->showPersonThings(row);
                    break;
                }
        return model;
    };
    // The text last typed is kept in m_filterShown, so a step that types must set it before
    // calling this; once the filter is cleared, filtered() makes it count as empty. A failed check
    // leaves only this lambda, so the later steps still run, and the step's name tells which one
    // failed.
    const auto same = [&](const char* step) {
        const auto other = fresh(m_model->filtered() ? m_filterShown : QString(), m_model->mode(), m_model->shownPerson());
        QVERIFY2(m_model->mode() == other->mode(), step);
        if (m_model->mode() == LoansModel::Mode::People)
            QVERIFY2(peopleRows(*m_model) == peopleRows(*other), step);
        else
            QVERIFY2(rows(*m_model) == rows(*other), step);
    };
    m_filterShown = QString::fromUtf8("вещь 1");
    m_model->setFilter(m_filterShown);
    m_model->showPeople();
    same("the people of a filter");
    m_model->showPersonThings(1);
    same("a person's things");
    m_filterShown = QString::fromUtf8("вещь 12");
    m_model->setFilter(m_filterShown);
    same("a person's things narrowed");
    m_model->showPeople();
    same("back to the people of the narrower filter");
    m_model->showThings();
    same("back to the things of it");
    m_model->showPeople();
    // This text neither continues nor shortens the one before it, so the people cannot be taken
    // from the things the earlier filter kept.
    m_filterShown = QString::fromUtf8("ёж");
    m_model->setFilter(m_filterShown);
    same("the people of another filter");
    m_model->showThings();
    same("its things");
    m_filterShown = QString::fromUtf8("ё");
    m_model->setFilter(m_filterShown);
    same("a shorter text over the things the people's gave");
    m_model->showPeople();
    m_model->showPersonThings(0);
    same("a person's things of a filter");
    m_model->setFilter(QString());
    same("the filter cleared over a person's things the people's gave");
}

void tst_LoansModel::typingAmongThePeopleListsWhatAFreshOverviewLists_data()
{
    QTest::addColumn<QStringList>("typed");
    QTest::addColumn<QString>("chosen");
    // A bar at the end gives an empty text as the last one typed, which is how a row ends with the
    // filter cleared.
    const auto typed = [](const char* joined) { return QString::fromUtf8(joined).split(u'|'); };
    // The register's first record is the only thing of «Первый», its last
    // the only thing of «Последний»; the others are Иванов's and Петров's.
    QTest::newRow("nothing, then back to all") << typed("zzz|zz|z|") << QString::fromUtf8("Петров");
    QTest::newRow("the first record's person") << typed("п|пе|перв|первая|перв") << QString::fromUtf8("Первый");
    QTest::newRow("the last record's person") << typed("последняя|последн|по|последняя") << QString::fromUtf8("Последний");
    QTest::newRow("from one thing to every one") << typed("вещь 70|вещь 7|вещь|в|") << QString::fromUtf8("Иванов");
    // In each category «вещь 63» and «вещь 64» keep one thing each, while «вещь 6» keeps eleven, 6
    // and 60 to 69, so the kept things lie on both sides of the border between 63 and 64.
    QTest::newRow("either side of a word") << typed("вещь 63|вещь 6|вещь 64|вещь 6") << QString::fromUtf8("Петров");
}

// Typing among the people counts each person's things the filter keeps,
// and a person chosen after it lists theirs, as a new overview does.
void tst_LoansModel::typingAmongThePeopleListsWhatAFreshOverviewLists()
{
    // Each category gets 75 things, even ones for one person and odd ones for another, but for the
    // first and last records of the register, which have a person of their own. Only every third
    // thing has a phone, so a filter may hide the one a phone came from.
    QFETCH(QStringList, typed);
    QFETCH(QString, chosen);
    for (const CategoryInfo& info : Categories) {
        std::string bytes;
        for (int i = 0; i < 75; ++i) {
            std::string name = "Вещь " + std::to_string(i);
            std::string person = i % 2 ? "Петров" : "Иванов";
            if (info.category == Categories.front().category && i == 0) {
                name = "Первая";
                person = "Первый";
            }
            if (info.category == Categories.back().category && i == 74) {
                name = "Последняя";
                person = "Последний";
            }
            // The day runs from 1 to 28 and starts again, 28 for thing 27 and 1 for thing 28, so
            // that every date exists in February.
            bytes += recordBytes(name, "", person, i % 3 ? "" : std::to_string(100 + i), std::to_string(1 + i % 28) + ".02.2025");
        }
        m_data->write(std::string(info.fileName).c_str(), bytes);
    }
    m_model.reset();
    m_store = std::make_unique<CategoryStore>(m_data->path());
    m_store->LoadAll();
    const DayNumber today = dayNumber(2025, 3, 10);
    m_model = std::make_unique<LoansModel>(*m_store, today, 30);
    m_model->showPeople();
    // The yardstick types the filter first and goes to the people after, while the model under
    // test is already among the people when each text is typed. Both ways have to end in the same
    // rows.
    const auto fresh = [&](const QString& filter) {
        auto model = std::make_unique<LoansModel>(*m_store, today, 30);
        model->setFilter(filter);
        model->showPeople();
        return model;
    };
    // Who and how many, from the things a comparison keeps.
    const auto expectedPeople = [this](const QString& filter) {
        std::map<QString, int> count;
        for (const RecordMatch& at : expectedOrder(LoansModel::DaysColumn, Qt::AscendingOrder, filter))
            ++count[QString::fromStdString(decodeCp1251(fieldBytes(m_store->sequence(at.category)[at.row].Person))).trimmed()];
        QStringList all;
        for (const auto& [who, things] : count)
            all << QStringLiteral("%1|%2").arg(who).arg(things);
        all.sort();
        return all;
    };
    for (const QString& filter : typed) {
        m_model->setFilter(filter);
        QVERIFY2(peopleRows(*m_model) == peopleRows(*fresh(filter)), qPrintable(filter));
        QStringList whoAndCount;
        for (int row = 0; row < m_model->rowCount(); ++row)
            whoAndCount << QStringLiteral("%1|%2").arg(m_model->index(row, LoansModel::WhoColumn).data().toString(),
                                                     m_model->index(row, LoansModel::CountColumn).data().toString());
        whoAndCount.sort();
        QCOMPARE(whoAndCount, expectedPeople(filter));
        // A print gives a section a person, in the people's order, each with
        // the things of theirs the filter keeps, in the things' order.
        const std::vector<LoansModel::Section> sections = m_model->printSections();
        QCOMPARE(int(sections.size()), m_model->rowCount());
        for (std::size_t i = 0; i < sections.size(); ++i) {
            QCOMPARE(sections[i].person, int(i));
            QStringList printed;
            for (const LoansModel::Entry& thing : sections[i].things)
                printed << m_model->thingData(thing, LoansModel::CategoryColumn).toString() + u'|' +
                               m_model->thingData(thing, LoansModel::NameColumn).toString();
            QStringList expected;
            for (const RecordMatch& at : expectedOrder(LoansModel::DaysColumn, Qt::DescendingOrder, filter,
                                                       m_model->personName(int(i))))
                expected << categoryName(at.category) + u'|' +
                                QString::fromStdString(decodeCp1251(fieldBytes(m_store->sequence(at.category)[at.row].Name)));
            QVERIFY2(printed == expected, qPrintable(filter + u' ' + m_model->personName(int(i))));
        }
    }
    // The person chosen after typing: their things the filter keeps, then
    // all of theirs, then the people again.
    const QString last = typed.constLast();
    // The person is expected only if the last filter is empty or keeps something of theirs.
    // Otherwise the search below has to run off the end of the list, and the test stops there,
    // with no row to choose.
    const QString person = last.isEmpty() || expectedPeople(last).join(u' ').contains(chosen) ? chosen : QString();
    int row = 0;
    while (row < m_model->rowCount() && m_model->personName(row) != chosen)
        ++row;
    if (person.isEmpty()) {
        QCOMPARE(row, m_model->rowCount());
        return;
    }
    QVERIFY(row < m_model->rowCount());
    m_model->showPersonThings(row);
    QCOMPARE(m_model->shownPerson(), chosen);
    QCOMPARE(rows(*m_model), expectedOrder(LoansModel::DaysColumn, Qt::DescendingOrder, last, chosen));
    // The list was opened while a filter stood, so clearing it has to bring in things of this
    // person that were not listed when they were chosen.
    m_model->setFilter({});
    QCOMPARE(rows(*m_model), expectedOrder(LoansModel::DaysColumn, Qt::DescendingOrder, {}, chosen));
    m_model->showPeople();
    QCOMPARE(peopleRows(*m_model), peopleRows(*fresh({})));
    m_model->setFilter(last);
    QCOMPARE(peopleRows(*m_model), peopleRows(*fresh(last)));
}

void tst_LoansModel::typingAtTheEdgesListsWhatAFreshOverviewLists_data()
{
    QTest::addColumn<QStringList>("typed");
    QTest::addColumn<int>("column");
    QTest::addColumn<bool>("onePerson");
    const auto typed = [](const char* joined) { return QString::fromUtf8(joined).split(u'|'); };
    const int days = LoansModel::DaysColumn;
    const int name = LoansModel::NameColumn;
    // The register's first and last records each hold a word of their own;
    // every category's records 63 and 64 stand on either side of a word of
    // what the filter keeps.
    QTest::newRow("only the first record") << typed("п|пе|перв|первая|перв|") << days << false;
    QTest::newRow("only the last record") << typed("последняя|последн|по|последняя") << days << false;
    QTest::newRow("nothing, then back to all") << typed("zzz|zz|z|") << days << false;
    QTest::newRow("from one thing to every one") << typed("вещь 70|вещь 7|вещь|в|") << days << false;
    QTest::newRow("either side of a word") << typed("вещь 63|вещь 6|вещь 64|вещь 6") << days << false;
    QTest::newRow("sorted by a text") << typed("вещь 1|вещь 12|вещь 1|") << name << false;
    // The two bars in a row give an empty text in the middle, so the filter is cleared after it
    // kept nothing and then set again. The last text finds the first record of the register, whose
    // place is even and which is therefore this person's.
    QTest::newRow("a person's things") << typed("вещь 1|вещь 12|zzz||первая") << days << true;
}

void tst_LoansModel::typingAtTheEdgesListsWhatAFreshOverviewLists()
{
    QFETCH(QStringList, typed);
    QFETCH(int, column);
    QFETCH(bool, onePerson);
    std::string disks;
    std::string last;
    for (const CategoryInfo& info : Categories) {
        std::string bytes;
        for (int i = 0; i < 75; ++i) {
            std::string name = "Вещь " + std::to_string(i);
            if (info.category == Categories.front().category && i == 0)
                name = "Первая";
            if (info.category == Categories.back().category && i == 74)
                name = "Последняя";
            bytes += recordBytes(name, "", i % 2 ? "Петров" : "Иванов", "", std::to_string(1 + i % 28) + ".02.2025");
        }
        m_data->write(std::string(info.fileName).c_str(), bytes);
    }
    m_model.reset();
    m_store = std::make_unique<CategoryStore>(m_data->path());
    m_store->LoadAll();
    m_model = std::make_unique<LoansModel>(*m_store, dayNumber(2025, 3, 10), 30);
    m_model->sort(column, Qt::AscendingOrder);
    QString person;
    if (onePerson) {
        m_model->showPeople();
        // Row 0 is known here: 1 February falls on things 0, 28 and 56, all of them even, so the
        // person of the even things has the one out longest, 37 days, and heads the people
        // whatever order the things were sorted in.
        m_model->showPersonThings(0);
        person = m_model->shownPerson();
        QCOMPARE(person, QStringLiteral("Иванов"));
    }
    for (const QString& filter : typed) {
        m_model->setFilter(filter);
        const QList<RecordMatch> expected = expectedOrder(column, Qt::AscendingOrder, filter, person);
        QVERIFY2(rows(*m_model) == expected, qPrintable(filter));
        // The overdue count is added up from the records rather than read from the rows. Dates up
        // to 07.02 are more than 30 days back and count, while 08.02 is exactly 30 and does not,
        // so most filters keep some of both kinds.
        int overdue = 0;
        for (int row = 0; row < m_model->rowCount(); ++row) {
            const RecordMatch at = m_model->record(row);
            const tagPerson& record = m_store->sequence(at.category)[at.row];
            QCOMPARE(m_model->index(row, LoansModel::NameColumn).data().toString(),
                     QString::fromStdString(decodeCp1251(fieldBytes(record.Name))));
            overdue += loanStatus(at.category, record, dayNumber(2025, 3, 10), 30).overdue;
        }
        QCOMPARE(m_model->overdueRows(), overdue);
        // Outside the people's mode a print has a single section, and it is there even when the
        // filter keeps nothing, with no things in it.
        const std::vector<LoansModel::Section> print = m_model->printSections();
        QCOMPARE(print.size(), std::size_t(1));
        QCOMPARE(print.front().things.size(), std::size_t(expected.size()));
    }
    // A sort keeps what the filter keeps, in the new order, and what it
    // hid shows in that order too once a shorter text or none shows it.
    m_model->sort(column, Qt::DescendingOrder);
    QCOMPARE(rows(*m_model), expectedOrder(column, Qt::DescendingOrder, typed.constLast(), person));
    // The first letter of the last text keeps at least as much as the text itself: «последняя»
    // becomes «п». Where the last text was empty this one is too, and the list has to stay as it
    // is.
    const QString shorter = typed.constLast().left(1);
    m_model->setFilter(shorter);
    QCOMPARE(rows(*m_model), expectedOrder(column, Qt::DescendingOrder, shorter, person));
    m_model->sort(column, Qt::AscendingOrder);
    m_model->setFilter({});
    QCOMPARE(rows(*m_model), expectedOrder(column, Qt::AscendingOrder, {}, person));
    // A thing past the last shown is none.
    QVERIFY_THROWS_EXCEPTION(std::out_of_range, m_model->record(m_model->rowCount()));
}

void tst_LoansModel::theLoanPeriodOrdersAsAFreshOverview_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<Qt::SortOrder>("order");
    QTest::addColumn<QString>("filter");
    QTest::addColumn<bool>("onePerson");
    QTest::addColumn<int>("perCategory");
    const int days = LoansModel::DaysColumn;
    QTest::newRow("days, latest back first") << days << Qt::DescendingOrder << QString() << false << 40;
    QTest::newRow("days, ascending") << days << Qt::AscendingOrder << QString() << false << 40;
    // Sorted from the order the overview opens in, so that what the filter
    // hides stays in that one.
    QTest::newRow("days, filtered") << days << Qt::AscendingOrder << QStringLiteral("вещь 1") << false << 40;
    QTest::newRow("days, a person's things") << days << Qt::AscendingOrder << QString() << true << 40;
    QTest::newRow("mark") << int(LoansModel::MarkColumn) << Qt::AscendingOrder << QString() << false << 40;
    QTest::newRow("date") << int(LoansModel::DateColumn) << Qt::AscendingOrder << QString() << false << 40;
    QTest::newRow("name") << int(LoansModel::NameColumn) << Qt::AscendingOrder << QString() << false << 40;
    // Long enough for the keys to be moved on several threads.
    QTest::newRow("days, a long register") << days << Qt::DescendingOrder << QString() << false << 6000;
}

// The period moves only things with a lent date, so the order by days changes with it. At 30 a
// thing lent on 15.01 is 54 - 30 = 24 late and stands ahead of one due on 01.03 with 9; at 45 both
// are at 9 and the register's order decides; at 3650 it is at -3596, behind even what is due on
// 20.03. Sorted by name or date the rows must stay put while the marks change.
void tst_LoansModel::theLoanPeriodOrdersAsAFreshOverview()
{
    QFETCH(int, column);
    QFETCH(Qt::SortOrder, order);
    QFETCH(QString, filter);
    QFETCH(bool, onePerson);
    QFETCH(int, perCategory);
    writeCrowd(perCategory);
    // Sorted with the filter typed, so that what it hides is out of order.
    m_model->setFilter(filter);
    m_model->sort(column, order);
    QString person;
    if (onePerson) {
        m_model->showPeople();
        m_model->showPersonThings(1);
        person = m_model->shownPerson();
    }
    // Up and down, past every lateness the register has and back to none.
    for (const int days : {0, 45, 30, 3650, 1, 31, 30}) {
        m_model->setLoanDays(days);
        QVERIFY2(rows(*m_model) == expectedOrder(column, order, filter, person, days), qPrintable(QString::number(days)));
        int overdue = 0;
        for (int row = 0; row < m_model->rowCount(); ++row) {
            const RecordMatch at = m_model->record(row);
            const LoanStatus s = loanStatus(at.category, m_store->sequence(at.category)[at.row], dayNumber(2025, 3, 10), days);
            QCOMPARE(m_model->index(row, LoansModel::MarkColumn).data().toString() == QString::fromUtf8("просрочено"),
                     s.overdue);
            overdue += s.overdue;
        }
        QCOMPARE(m_model->overdueRows(), overdue);
        QVERIFY(m_model->rowCount() > 0);
    }
    // The list of periods ends with 30, which is why the things the filter hid are now expected in
    // the order of that period. They were not on show while the period moved.
    m_model->setFilter({});
    QCOMPARE(rows(*m_model), expectedOrder(column, order, {}, person, 30));
    if (onePerson) {
        // Back to the people after the period moved under a person's things.
        m_model->setLoanDays(3650);
        m_model->showPeople();
        // Made with the long period from the start, so it never had to move a key, and the people
        // after the move have to match it.
        LoansModel fresh(*m_store, dayNumber(2025, 3, 10), 3650);
        fresh.showPeople();
        QCOMPARE(peopleRows(*m_model), peopleRows(fresh));
    }
}

void tst_LoansModel::equalDaysKeepTheRegistersOrderWhateverTheDatesKind_data()
{
    QTest::addColumn<Qt::SortOrder>("order");
    QTest::addColumn<QString>("filter");
    QTest::newRow("latest back first") << Qt::DescendingOrder << QString();
    QTest::newRow("ascending") << Qt::AscendingOrder << QString();
    QTest::newRow("filtered") << Qt::AscendingOrder << QStringLiteral("в");
}

// A thing lent on 01.03 is as late as one due on 31.03 with a period of 30
// days, and as one due on 01.03 with none: between them the register's
// order decides, each way round, and the oldest of a person is the first
// of theirs met.
void tst_LoansModel::equalDaysKeepTheRegistersOrderWhateverTheDatesKind()
{
    // The six dates are two rounds of three kinds, and each category begins one further on, so
    // equal lateness is spread over kinds of date, rows and categories, and a tie settled by
    // anything but the register's order shows.
    QFETCH(Qt::SortOrder, order);
    QFETCH(QString, filter);
    const char* const dates[] = {"до 01.03.2025", "01.03.2025", "до 31.03.2025", "до 01.03.2025", "01.03.2025", "до 31.03.2025"};
    for (const CategoryInfo& info : Categories) {
        std::string bytes;
        for (int i = 0; i < 6; ++i)
            bytes += recordBytes((i % 2 ? "Вещь " : "Книга ") + std::to_string(i), "", "Петров", "",
                                 dates[(i + categoryIndex(info.category)) % 6]);
        m_data->write(std::string(info.fileName).c_str(), bytes);
    }
    m_model.reset();
    m_store = std::make_unique<CategoryStore>(m_data->path());
    m_store->LoadAll();
    m_model = std::make_unique<LoansModel>(*m_store, dayNumber(2025, 3, 10), 30);
    m_model->setFilter(filter);
    m_model->sort(LoansModel::DaysColumn, order);
    // At 30 the lent thing stands at 9 - 30 = -21, level with the one due on 31.03; at 0 it stands
    // at 9, level with the one due on 01.03. Going there and back makes ties and breaks them
    // again. Sorting by name and back by days afterwards has to give the same list as moving the
    // period did.
    for (const int days : {30, 0, 30}) {
        m_model->setLoanDays(days);
        QVERIFY2(rows(*m_model) == expectedOrder(LoansModel::DaysColumn, order, filter, {}, days), qPrintable(QString::number(days)));
        m_model->sort(LoansModel::NameColumn, order);
        m_model->sort(LoansModel::DaysColumn, order);
        QVERIFY2(rows(*m_model) == expectedOrder(LoansModel::DaysColumn, order, filter, {}, days), qPrintable(QString::number(days)));
    }
    // The oldest of the one person is the first thing of theirs out
    // longest: with no period the register's first thing, due on 01.03,
    // though the one lent on 01.03 after it is as late.
    m_model->showPeople();
    const QString first = m_model->index(0, LoansModel::OldestColumn).data().toString();
    // The first row of the expected descending order is the first thing in the register among
    // those with the greatest lateness, which is the one the people's row has to name in brackets.
    const RecordMatch oldest = expectedOrder(LoansModel::DaysColumn, Qt::DescendingOrder, filter, {}, 30).front();
    QVERIFY2(first.endsWith(QStringLiteral("(%1)").arg(QString::fromStdString(
                 decodeCp1251(fieldBytes(m_store->sequence(oldest.category)[oldest.row].Name))))),
             qPrintable(first));
    // The period changes while the people are shown, so the oldest thing of each has to be worked
    // out again without leaving the mode.
    m_model->setLoanDays(0);
    const QString none = m_model->index(0, LoansModel::OldestColumn).data().toString();
    const RecordMatch noneOldest = expectedOrder(LoansModel::DaysColumn, Qt::DescendingOrder, filter, {}, 0).front();
    QVERIFY2(none.endsWith(QStringLiteral("(%1)").arg(QString::fromStdString(
                 decodeCp1251(fieldBytes(m_store->sequence(noneOldest.category)[noneOldest.row].Name))))),
             qPrintable(none));
}

// The shown rows have to be listed in ascending order, because the place of a number in the list
// is taken as its number among those shown.
void tst_LoansModel::shownRowsFindTheNthShown_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<QList<int>>("shown");
    const auto run = [](int from, int to) {
        QList<int> rows;
        for (int row = from; row < to; ++row)
            rows << row;
        return rows;
    };
    // Around the edges of a block of rows (256), and blocks with none.
    QTest::newRow("none of many") << 700 << QList<int>{};
    QTest::newRow("no rows") << 0 << QList<int>{};
    QTest::newRow("the first and the last") << 700 << QList<int>{0, 699};
    // With 1100 rows there are five blocks, and the shown rows fall into them as 2, 3, 1, 1 and 2.
    // Rows 255 and 256, 511 and 512, 1023 and 1024 are the neighbours that lie in different
    // blocks.
    QTest::newRow("either side of a block") << 1100 << QList<int>{1, 255, 256, 257, 511, 512, 1023, 1024, 1099};
    // Row 3 is in block 0, 1030 and 1031 are in block 4 and 1299 is in block 5, so finding the
    // second shown row means passing over three empty blocks.
    QTest::newRow("blocks with none between") << 1300 << QList<int>{3, 1030, 1031, 1299};
    QTest::newRow("a whole block, then one") << 600 << run(256, 512) + QList<int>{513};
    QTest::newRow("every row") << 520 << run(0, 520);
}

// The n-th row shown, asked for as a page is painted (on, again, back) and
// out of order, is the one a walk over the rows finds.
void tst_LoansModel::shownRowsFindTheNthShown()
{
    QFETCH(int, rows);
    QFETCH(QList<int>, shown);
    std::vector<char> isShown(std::size_t(rows), 0);
    for (const int row : shown)
        isShown[std::size_t(row)] = 1;
    const auto test = [&isShown](std::size_t row) { return isShown[row] != 0; };
    // The calls go in steps: reset with the number of rows, a count for each block, then
    // countShown, and only after that the questions about the total and the places. The index is
    // given numbers only; which rows are shown is told by the test function passed to each call.
    ShownRows index;
    index.reset(std::size_t(rows));
    // The last block is cut at the number of rows. With 1100 rows block 4 covers 1024 to 1099, and
    // without the limit the test function would read past the end of isShown.
    for (std::size_t b = 0; b < index.blocks(); ++b)
        index.setBlockCount(b, ShownRows::countIn(b * ShownRows::BlockRows,
                                                  std::min(std::size_t(rows), (b + 1) * ShownRows::BlockRows), test));
    index.countShown();
    QCOMPARE(index.shownCount(), std::size_t(shown.size()));
    const int count = int(shown.size());
    // For nine shown rows this asks 0, 0, 1, 1 up to 8, 8, then 8 down to 0, then 8, 0, 1, 7. An
    // answer that leaned on the place found last is so tried with the same row, the next, the one
    // before and a far one.
    QList<int> asked;
    for (int n = 0; n < count; ++n)
        asked << n << n;
    for (int n = count - 1; n >= 0; --n)
        asked << n;
    for (int n = 0; n < count; n += 7)
        asked << count - 1 - n << n;
    for (const int n : asked)
        QCOMPARE(index.place(std::size_t(n), test), std::size_t(shown[n]));
    // Every block's on its own, each row with its number among those shown.
    QList<int> walked;
    // Each block is walked by a call of its own, so the number handed over has to include the
    // shown rows of the blocks before it: with 1100 rows block 1 starts at 2. The size of the list
    // gathered so far is that number.
    for (std::size_t b = 0; b < index.blocks(); ++b)
        index.forEachShown(b, b + 1, test, [&walked](std::size_t n, std::size_t row) {
            QCOMPARE(n, std::size_t(walked.size()));
            walked << int(row);
        });
    QCOMPARE(walked, shown);
}

// A class with Q_OBJECT declared in a .cpp file needs the moc file of that source included at its
// end; without the include below, the test would not link.
QTEST_MAIN(tst_LoansModel)
#include "tst_loansmodel.moc"
