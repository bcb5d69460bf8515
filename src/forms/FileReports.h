#pragma once

#include "CategoryStore.h"

#include <QString>

#include <system_error>
#include <vector>

class QWidget;

namespace lendvault {

// What the user is told about the category files, one function per kind of
// report; every box names the files and gives the reason in Russian.

// The reason for a failure in the user's words: Russian for the common
// ones, the system's own text for the rest.
QString reasonText(const std::error_code& error);

// At start-up: the files that could not be read, whose categories show empty.
void reportUnreadableFiles(QWidget* parent, const std::vector<LoadOutcome>& failed);

enum class ChangeChoice {
    Retry,      // write the file again (for an unreadable one: read it again)
    Reread,     // keep the file on disk as it is and read it again
    Overwrite,  // replace the file changed by someone else
    Later,      // keep the change in memory only, for now
};

// After a change whose file does not hold it (`outcome` is not Saved); the
// store tells whether the file was missing when it was read and what a
// reread would give up.
ChangeChoice askAfterUnsavedChange(QWidget* parent, const SaveOutcome& outcome, const CategoryStore& store);

enum class CloseChoice { Retry, CloseWithoutSaving, Cancel };

// At close: the files that do not hold their category's changes (Failed,
// Unreadable) or whose writing is not confirmed (Unconfirmed).
// `othersSaved`: every other category was saved.
CloseChoice askAtClose(QWidget* parent, const std::vector<SaveOutcome>& problems, bool othersSaved);

// A second start in a folder whose register another window has open.
void reportAlreadyOpen(QWidget* parent);

} // namespace lendvault
