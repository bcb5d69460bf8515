/*
 * Keeps two stacks of record changes, each with enough of the old and new record to run it in
 * either direction. A new change goes to the store first and is then pushed by remember(); undo
 * and redo both run through take(), which moves the top change from one stack to the other. Before
 * touching the store, take() checks that the row still looks as the change left or found it.
 */
#include "ChangeHistory.h"

#include <cstring>
#include <utility>

namespace lendvault {

namespace {

// Compares every byte, so records that differ only in bytes no text uses still count as different.
bool sameRecord(const tagPerson& a, const tagPerson& b) noexcept
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

} // namespace

SaveOutcome ChangeHistory::remember(RecordChange change, SaveOutcome outcome)
{
    // Recorded whatever the outcome, since a failed write still leaves the change in memory.
    change.reads = m_store.reads(change.category);
    m_done.push_back(change);
    m_undone.clear();
    return outcome;
}

SaveOutcome ChangeHistory::append(Category c, const tagPerson& record)
{
    const std::size_t row = m_store.sequence(c).size();
    SaveOutcome outcome = m_store.append(c, record);
    return remember({RecordChange::Kind::Addition, c, row, {}, record}, std::move(outcome));
}

SaveOutcome ChangeHistory::remove(Category c, std::size_t row)
{
    // Copied first: the removal takes this record out of the sequence.
    const tagPerson before = m_store.sequence(c)[row];
    SaveOutcome outcome = m_store.remove(c, row);
    return remember({RecordChange::Kind::Deletion, c, row, before, {}}, std::move(outcome));
}

SaveOutcome ChangeHistory::replaceRecord(Category c, std::size_t row, const tagPerson& record)
{
    const tagPerson before = m_store.sequence(c)[row];
    SaveOutcome outcome = m_store.replaceRecord(c, row, record);
    return remember({RecordChange::Kind::Edit, c, row, before, record}, std::move(outcome));
}

bool ChangeHistory::applies(const RecordChange& change, bool made) const
{
    if (m_store.reads(change.category) != change.reads)
        return false;
    const RecordSequence& records = m_store.sequence(change.category);
    // Where the record is not, its row is the gap between its neighbours.
    const bool gap = (change.kind == RecordChange::Kind::Deletion && made)
                     || (change.kind == RecordChange::Kind::Addition && !made);
    // The size itself is a valid gap: deleting row 4 of 5 leaves 4 records, and undo inserts at 4.
    if (gap)
        return change.row <= records.size();
    const tagPerson& expected = made ? change.after : change.before;
    return change.row < records.size() && sameRecord(records[change.row], expected);
}

SaveOutcome ChangeHistory::apply(const RecordChange& change, bool make)
{
    const Category c = change.category;
    switch (change.kind) {
    case RecordChange::Kind::Addition:
        return make ? m_store.insert(c, change.row, change.after) : m_store.remove(c, change.row);
    case RecordChange::Kind::Deletion:
        return make ? m_store.remove(c, change.row) : m_store.insert(c, change.row, change.before);
    case RecordChange::Kind::Edit:
        break;
    }
    return m_store.replaceRecord(c, change.row, make ? change.after : change.before);
}

std::optional<ChangeHistory::Step> ChangeHistory::take(std::vector<RecordChange>& from, std::vector<RecordChange>& to,
                                                      bool make)
{
    if (from.empty())
        return std::nullopt;
    // A copy, because pop_back() destroys the element.
    const RecordChange change = from.back();
    from.pop_back();
    // Undo needs the change to be in effect, redo needs it not to be, hence `!make`.
    if (!applies(change, !make)) {
        // Every change of a category read again since is as stale as this one.
        const std::size_t reads = m_store.reads(change.category);
        const auto stale = [&](const RecordChange& other) {
            return other.category == change.category && other.reads != reads;
        };
        std::erase_if(m_done, stale);
        std::erase_if(m_undone, stale);
        return std::nullopt;
    }
    SaveOutcome outcome = apply(change, make);
    // Pushed directly, as remember() would clear the redo stack.
    to.push_back(change);
    // Redoing a deletion or undoing an addition leaves no row to show.
    const bool gone = change.kind == (make ? RecordChange::Kind::Deletion : RecordChange::Kind::Addition);
    return Step{change, gone ? std::nullopt : std::optional<std::size_t>(change.row), std::move(outcome)};
}

std::optional<ChangeHistory::Step> ChangeHistory::undo()
{
    return take(m_done, m_undone, false);
}

std::optional<ChangeHistory::Step> ChangeHistory::redo()
{
    return take(m_undone, m_done, true);
}

} // namespace lendvault
