#pragma once

#include "CategoryStore.h"
#include "KeptRows.h"
#include "LoanDate.h"
#include "RecordOrder.h"
#include "RecordSearch.h"

#include <QAbstractTableModel>
#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace lendvault {

// The overview of who has what: every record of the seven categories with
// the days it has been out, or the people with the count of their things.
// The texts are read from the store's records as the view asks for them;
// the model keeps one reference and one sort key per thing, no copy, the key
// telling as well whether the thing was lent by a date, which the loan
// period moves; a filter adds a bit a record (what it keeps, in the
// register's order) and a count for each block of the rows shown, so that
// typing sorts the things again only to show those that a sort among the
// few shown left out of order.
// The records must not change while it lists them (the overview is modal),
// and refresh() reads them again.
class LoansModel : public QAbstractTableModel {
    Q_OBJECT

public:
    enum Column {
        CategoryColumn,
        NameColumn,
        DescriptionColumn,
        PersonColumn,
        PhoneColumn,
        DateColumn,
        DaysColumn,
        MarkColumn,
        ColumnCount
    };
    // The columns of the people.
    enum PeopleColumn { WhoColumn, WhosePhoneColumn, CountColumn, OldestColumn, PeopleColumnCount };
    enum class Mode { Things, People, PersonThings };

    LoansModel(const CategoryStore& store, DayNumber today, int loanDays, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

    Mode mode() const noexcept { return m_mode; }
    // The order of what is shown now.
    int sortColumn() const noexcept { return m_mode == Mode::People ? m_peopleSortColumn : m_sortColumn; }
    Qt::SortOrder sortOrder() const noexcept { return m_mode == Mode::People ? m_peopleSortOrder : m_sortOrder; }
    int loanDays() const noexcept { return m_loanDays; }
    // The day the days are counted to.
    DayNumber today() const noexcept { return m_today; }
    // How many of the things shown are overdue.
    int overdueRows() const noexcept;
    // The person whose things are shown, as the people list named them.
    QString shownPerson() const;

    void setLoanDays(int days);
    // Only the records that hold the text, as Find matches it.
    void setFilter(const QString& text);
    void showThings();
    void showPeople();
    // The things of the person at `row` of the people.
    void showPersonThings(int row);
    // Reads the records again, keeping what is shown.
    void refresh();

    // The record at `row` of the things.
    RecordMatch record(int row) const;
    LoanStatus status(int row) const;

    // A thing listed: which record, and the key it is ordered by: twice its
    // lateness, one more when it was lent by a date, or NoDate.
    using Entry = OrderedRef;
    // What a print of the view lists: the things shown in one section; from
    // the people, a section per person in the people's order (`person` is
    // their row), each with their things in the order the things were last
    // sorted by.
    struct Section {
        int person = -1;
        std::vector<Entry> things;
    };
    std::vector<Section> printSections() const;
    // The name of a column of the things, in any mode.
    static QString thingHeader(int column);
    // A thing's column as the table shows it.
    QVariant thingData(const Entry& thing, int column, int role = Qt::DisplayRole) const;
    // The name of the person at `row` of the people.
    QString personName(int row) const;
    bool filtered() const noexcept { return m_filtered; }

private:
    // Places in m_all, whose things are every person's side by side; their
    // count is counted there when it is asked for.
    struct Person {
        std::uint32_t first;   // a thing of theirs, for the name and phone
        std::uint32_t oldest;  // the thing of theirs out longest
    };
    static_assert(sizeof(Entry) == 8);

    // Which records the filter tests again: every thing of the list, only
    // those it kept (a longer text finds no more), or none (the same text
    // over the same records, listed anew).
    enum class Retest { All, Kept, None };

    const tagPerson& recordOf(std::uint32_t ref) const;
    LoanStatus statusOf(std::uint32_t ref) const;
    // Whether the filter chooses among the things of m_rows.
    bool selecting() const noexcept { return m_filtered && m_mode != Mode::People; }
    const Entry& shownEntry(int row) const;
    // Whether the thing at `row` of m_rows is shown, the filter choosing.
    bool rowShown(std::size_t row) const noexcept;
    void forEachShown(const std::function<void(const Entry&)>& visit) const;
    // `work` over the ranges of m_rows' blocks of ShownRows, on the cores
    // when there are many.
    void inBlockParts(const std::function<void(std::size_t, std::size_t)>& work) const;
    // `visit(n, row)` for each thing shown of blocks [begin, end), n its
    // number among those shown and row its place in m_rows.
    template <typename Visit>
    void forEachShownIn(std::size_t begin, std::size_t end, const Visit& visit) const;
    void rebuild(Retest retest = Retest::All);
    // What the filter keeps of the things.
    void select(Retest retest);
    // The records of the things of m_rows as those the filter keeps.
    void keepListed();
    // m_rows, just taken from the people's things, in order and shown.
    void listFromPeople();
    std::size_t recordBit(std::uint32_t ref) const noexcept;
    // The things of the mode with their keys, in the register's order.
    void collect(std::vector<Entry>& into, const std::string* personKey) const;
    // Where each category's bits start in the register's order.
    void layRecordBits();
    // The things by days again once the lent ones' keys have moved alike.
    void mergeLent();
    void sortRows();
    void sortThings(std::vector<Entry>& things, int column, Qt::SortOrder order) const;
    // `sort`, which may use the keys on its way, with each thing's lateness
    // kept aside by its record meanwhile.
    void keepingKeys(std::vector<Entry>& things, const std::function<void()>& sort) const;
    void sortByText(std::vector<Entry>& things, int column, Qt::SortOrder order) const;
    // Whether m_all holds the things of the filter now, in their people's order.
    bool allCurrent() const;
    // m_all in the order of their people, with where each person begins
    // and which things have a phone.
    void groupAll();
    // The first place of m_all at or after `place` where a person begins.
    std::size_t personStartFrom(std::size_t place) const noexcept;
    // Where the person of the thing at `place` of m_all begins.
    std::size_t personStartOf(std::size_t place) const noexcept;
    // The people with things the filter keeps, from m_all in its order.
    void countPeople();
    // How many things of the person the filter keeps.
    std::uint32_t thingsOf(const Person& person) const noexcept;
    // Whether the filter keeps the record (every one without a filter).
    bool counts(std::uint32_t ref) const noexcept;
    void sortPeople();
    // `work` over the ranges of [0, count), on threads of their own when
    // there are many.
    static void inParts(std::size_t count, const std::function<void(std::size_t, std::size_t)>& work);
    // inParts over the units of `unitRows` rows that hold `rows` rows,
    // shared out by the rows, each part from a unit of its own.
    static void inUnitParts(std::size_t rows, std::size_t unitRows, const std::function<void(std::size_t, std::size_t)>& work);
    // Only the things that are `wanted`, in their order.
    static void keep(std::vector<Entry>& things, const std::function<bool(const Entry&)>& wanted);

    const CategoryStore& m_store;
    DayNumber m_today;
    int m_loanDays;
    Mode m_mode = Mode::Things;
    RecordQuery m_filter{""};
    QString m_filterText;
    bool m_filtered = false;
    // Every thing of the list, in the order shown; with a filter, those
    // whose records m_keptRecords keeps are shown, m_shown counting them a
    // block of rows at a time. The people keep none.
    std::vector<Entry> m_rows;
    // Whether m_rows holds only what the filter kept when the list came
    // from the people's, rather than every thing of the mode: a shorter
    // text then lists the things again.
    bool m_rowsKept = false;
    ShownRows m_shown;
    // Whether a sort among the things shown left those hidden in the order before.
    bool m_hiddenOutOfOrder = false;
    // The records the filter keeps, a bit each in the register's order,
    // each category's from a word of its own at `m_firstBit`.
    KeptRows m_keptRecords;
    std::array<std::size_t, CategoryCount> m_firstBit{};
    std::size_t m_recordBits = 0;
    // While the people or a person's things are shown: every thing, person
    // by person, whatever the filter, which m_keptRecords chooses among; a
    // bit a thing of it where a person begins, and a bit a record (by
    // RegisterSlots) whether it has a phone.
    std::vector<Entry> m_all;
    bool m_allCurrent = false;
    KeptRows m_personStarts;
    KeptRows m_phoned;
    // Where the person whose things are shown begins in m_all.
    std::size_t m_personAt = 0;
    // The people in the order of their names, and the order they are shown in.
    std::vector<Person> m_people;
    std::vector<std::uint32_t> m_peopleOrder;
    // The person whose things are shown: folded, and as the people list
    // named them.
    std::string m_personKey;
    QString m_personName;
    int m_sortColumn = DaysColumn;
    Qt::SortOrder m_sortOrder = Qt::DescendingOrder;
    int m_peopleSortColumn = OldestColumn;
    Qt::SortOrder m_peopleSortOrder = Qt::DescendingOrder;
};

} // namespace lendvault
