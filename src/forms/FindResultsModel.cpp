#include "FindResultsModel.h"

#include "Cp1251.h"
#include "LoanTexts.h"
#include "RecordOrder.h"
#include "RecordTexts.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <utility>

namespace lendvault {

namespace {

// Name, Description, Person, Phone and Date, by their places in the record.
constexpr int Fields[FindResultsModel::ColumnCount] = {-1, 0, 1, 2, 3, 4};

// Each category's place in an order by the category column: its caption's
// place as the user's language orders them, found once.
const std::array<std::uint32_t, CategoryCount>& captionRanks()
{
    static const std::array<std::uint32_t, CategoryCount> ranks = [] {
        std::array<int, CategoryCount> byCaption{};
        for (int c = 0; c < CategoryCount; ++c)
            byCaption[std::size_t(c)] = c;
        std::stable_sort(byCaption.begin(), byCaption.end(), [](int a, int b) {
            return QString::localeAwareCompare(categoryName(Categories[std::size_t(a)].category),
                                               categoryName(Categories[std::size_t(b)].category)) < 0;
        });
        std::array<std::uint32_t, CategoryCount> rank{};
        for (std::size_t at = 0; at < byCaption.size(); ++at)
            rank[std::size_t(byCaption[at])] = static_cast<std::uint32_t>(at);
        return rank;
    }();
    return ranks;
}

std::uint32_t captionRank(FoundRecords::Packed packed)
{
    return captionRanks()[std::size_t(categoryIndex(FoundRecords::unpack(packed).category))];
}

} // namespace

FindResultsModel::FindResultsModel(const CategoryStore& store, QObject* parent)
    : QAbstractTableModel(parent), m_store(store)
{
}

int FindResultsModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_matches.size());
}

int FindResultsModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QString FindResultsModel::text(const RecordMatch& found, int column) const
{
    if (column == CategoryColumn)
        return categoryName(found.category);
    const RecordSequence& records = m_store.sequence(found.category);
    if (found.row >= records.size())
        return {};
    return recordText(records[found.row], Fields[column]);
}

QVariant FindResultsModel::data(const QModelIndex& index, int role) const
{
    if (role != Qt::DisplayRole || !index.isValid() || index.row() >= rowCount())
        return {};
    return text(match(index.row()), index.column());
}

QVariant FindResultsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    static const char* const captions[ColumnCount] = {"Категория", "Название", "Описание", "Человек",
                                                              "Телефон", "Дата"};
    if (section < 0 || section >= ColumnCount)
        return {};
    return QString::fromUtf8(captions[section]);
}

void FindResultsModel::setMatches(FoundRecords matches)
{
    beginResetModel();
    m_matches = std::move(matches);
    sortMatches(m_matches);
    endResetModel();
}

void FindResultsModel::appendMatches(FoundRecords more)
{
    if (more.empty())
        return;
    const std::size_t listed = m_matches.size();
    if (m_sortColumn < 0) {
        const int at = static_cast<int>(listed);
        beginInsertRows({}, at, at + static_cast<int>(more.size()) - 1);
        m_matches.append(more);
        endInsertRows();
        return;
    }
    // Merging by comparisons would read two records a step; the radix sort
    // of them all costs less.
    reorder([&] {
        m_matches.append(more);
        sortMatches(m_matches);
    });
}

void FindResultsModel::sort(int column, Qt::SortOrder order)
{
    const int was = m_sortColumn;
    m_sortColumn = column >= 0 && column < ColumnCount ? column : -1;
    m_sortOrder = order;
    if (m_sortColumn < 0 && was < 0)
        return;
    reorder([this] { sortMatches(m_matches); });
}

bool FindResultsModel::before(FoundRecords::Packed a, FoundRecords::Packed b) const
{
    // The order sortMatches makes, for a few matches at a time.
    if (m_sortColumn >= 0) {
        int order = 0;
        if (m_sortColumn == CategoryColumn) {
            const std::uint32_t x = captionRank(a);
            const std::uint32_t y = captionRank(b);
            order = x == y ? 0 : (x < y ? -1 : 1);
        } else {
            const SortedText field{Fields[m_sortColumn], false};
            order = compareFolded(textOfRef(m_store, a, field), textOfRef(m_store, b, field));
        }
        if (order != 0)
            return m_sortOrder == Qt::AscendingOrder ? order < 0 : order > 0;
    }
    return a < b;
}

void FindResultsModel::sortMatches(FoundRecords& matches) const
{
    // Texts by their folded bytes, as Find matches them, so that Ёлки
    // stands with елки; categories by their captions; equals in the order
    // found. Sorted through a list of their own, by radix: a comparison
    // sort reading two records for each comparison froze the window for
    // seconds over a million matches.
    std::vector<OrderedRef> sorted(matches.size());
    for (std::size_t i = 0; i < matches.size(); ++i)
        sorted[i] = {matches.packed(i), 0};
    if (m_sortColumn < 0) {
        sortByKey(sorted, [](const OrderedRef&) { return 0u; });
    } else if (m_sortColumn == CategoryColumn) {
        const bool ascending = m_sortOrder == Qt::AscendingOrder;
        sortByKey(sorted, [ascending](const OrderedRef& e) {
            const std::uint32_t rank = captionRank(e.ref);
            return ascending ? rank : std::uint32_t(CategoryCount) - rank;
        });
    } else {
        sortByText(sorted, m_store, {Fields[m_sortColumn], false}, m_sortOrder == Qt::DescendingOrder);
    }
    auto out = matches.begin();
    for (const OrderedRef& e : sorted)
        *out++ = e.ref;
}

void FindResultsModel::reorder(const std::function<void()>& change)
{
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    const QModelIndexList was = persistentIndexList();
    std::vector<FoundRecords::Packed> held;
    held.reserve(static_cast<std::size_t>(was.size()));
    for (const QModelIndex& index : was)
        held.push_back(m_matches.packed(static_cast<std::size_t>(index.row())));
    change();
    // The list is in the order `before` gives, so each match is found by halves.
    QModelIndexList now;
    for (std::size_t i = 0; i < held.size(); ++i) {
        const auto at = std::lower_bound(m_matches.begin(), m_matches.end(), held[i],
                                         [this](auto a, auto b) { return before(a, b); });
        now << index(static_cast<int>(at - m_matches.begin()), was[static_cast<qsizetype>(i)].column());
    }
    changePersistentIndexList(was, now);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

} // namespace lendvault
