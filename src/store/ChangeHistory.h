#pragma once

#include "CategoryStore.h"
#include "Person.h"

#include <cstddef>
#include <optional>
#include <vector>

namespace lendvault {

// One change of a category's records, as it can be taken back and made again.
struct RecordChange {
    enum class Kind { Addition, Deletion, Edit };
    Kind kind = Kind::Addition;
    Category category = Category::Disks;
    std::size_t row = 0;
    tagPerson before{};  // the record a deletion or an edit took away
    tagPerson after{};   // the record an addition or an edit put there
    std::size_t reads = 0;  // the category's reads from its file when it was made

    // The record the user knows the change by.
    const tagPerson& record() const noexcept { return kind == Kind::Addition ? after : before; }
};

// The changes of a run, made through the store and remembered in order, so
// that each can be undone and redone as a change of its own: through the
// store, written at once, its outcome handed back like any other's. A change
// made after an undo drops what could have been redone.
class ChangeHistory {
public:
    explicit ChangeHistory(CategoryStore& store) noexcept : m_store(store) {}

    const CategoryStore& store() const noexcept { return m_store; }

    SaveOutcome append(Category c, const tagPerson& record);
    SaveOutcome remove(Category c, std::size_t row);
    SaveOutcome replaceRecord(Category c, std::size_t row, const tagPerson& record);

    // What an undo or a redo did: the row to show, and the write's outcome.
    struct Step {
        RecordChange change;
        std::optional<std::size_t> shownRow;  // none when the record is gone
        SaveOutcome outcome;
    };

    // The change the next undo or redo takes up; null for none.
    const RecordChange* nextUndo() const noexcept { return m_done.empty() ? nullptr : &m_done.back(); }
    const RecordChange* nextRedo() const noexcept { return m_undone.empty() ? nullptr : &m_undone.back(); }

    // Nothing when there is nothing to undo (or redo), or when the change's
    // category was read from its file again since, so that its rows no
    // longer stand for the records they did: that change is given up, with
    // every other of its category made before the read.
    std::optional<Step> undo();
    std::optional<Step> redo();

private:
    // Whether the records are still those the change left (`made`) or found
    // (`!made`) at its row.
    bool applies(const RecordChange& change, bool made) const;
    SaveOutcome apply(const RecordChange& change, bool make);
    // Takes the last change of `from`, makes it (or takes it back) and puts
    // it on `to`.
    std::optional<Step> take(std::vector<RecordChange>& from, std::vector<RecordChange>& to, bool make);
    SaveOutcome remember(RecordChange change, SaveOutcome outcome);

    CategoryStore& m_store;
    std::vector<RecordChange> m_done;
    std::vector<RecordChange> m_undone;
};

} // namespace lendvault
