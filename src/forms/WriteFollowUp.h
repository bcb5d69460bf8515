#pragma once

#include "CategoryStore.h"
#include "FileReports.h"

#include <array>
#include <functional>
#include <optional>

class QWidget;

namespace lendvault {

// What follows a write whose file may not hold the category's changes: after
// a change, at the close and when the system ends the program. Here alone it
// is decided what a Retry, a Reread or an Overwrite writes; the boxes that
// ask the user are FileReports'.
class WriteFollowUp {
public:
    // `parent` is the boxes' window. `beforeUnreadableReread` runs before a
    // category that could not be read is read again, for the category's
    // list to start afresh with the records read.
    WriteFollowUp(CategoryStore& store, QWidget* parent, std::function<void(Category)> beforeUnreadableReread);

    // After a change: asks until the file holds it or the user puts it off.
    void afterChange(SaveOutcome outcome);
    // At the close, over what saving every category gave: asks about each
    // file someone else changed, then about those that still do not hold
    // their changes. False when the user chose to keep the window open.
    bool atClose(std::array<SaveOutcome, CategoryCount> outcomes);
    // Writes every category without a question: files changed by someone
    // else are left to them. False when a category's changes could not be
    // written; each is told on stderr.
    bool saveQuietly();

private:
    // After a change only what the file lacks is written again; at the close
    // every file is written whole.
    enum class Moment { AfterChange, AtClose };

    // What the user's answer about a file that does not hold its changes
    // writes; nothing for Later.
    std::optional<SaveOutcome> follow(ChangeChoice choice, const SaveOutcome& outcome, Moment moment);
    SaveOutcome retry(const SaveOutcome& outcome, Moment moment);
    SaveOutcome overwrite(Category c, Moment moment);

    CategoryStore& m_store;
    QWidget* m_parent;
    std::function<void(Category)> m_beforeUnreadableReread;
};

} // namespace lendvault
