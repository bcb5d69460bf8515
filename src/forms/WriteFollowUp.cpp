/*
 * Decides what happens when a save did not put a category's changes into its file. The outcome is
 * shown to the user, the answer is turned into a store call, and the new outcome goes through the
 * same questions again until it is settled or the user stops. The close handles all categories
 * together, while the quiet save asks nothing and reports on stderr.
 */
#include "WriteFollowUp.h"

#include "FileReports.h"

#include <QString>

#include <cstdio>
#include <optional>
#include <utility>
#include <vector>

namespace lendvault {

// The callback must not be empty: retry() calls it unchecked, and an empty std::function throws.
WriteFollowUp::WriteFollowUp(CategoryStore& store, QWidget* parent,
                             std::function<void(Category)> beforeUnreadableReread)
    : m_store(store), m_parent(parent), m_beforeUnreadableReread(std::move(beforeUnreadableReread))
{
}

SaveOutcome WriteFollowUp::retry(const SaveOutcome& outcome, Moment moment)
{
    const Category c = outcome.category;
    switch (outcome.status) {
    case SaveOutcome::Status::Unreadable:
        // Read again instead: a file that could not be read is never written.
        if (moment == Moment::AtClose)
            m_beforeUnreadableReread(c);
        return m_store.reread(c);
    case SaveOutcome::Status::Unconfirmed:
        // Its new content is in place but not confirmed on disk: it is
        // written whole again, its folder synced with it.
        return m_store.SaveCategory(c);
    default:
        // A plain failure is tried again without the overwrite flag, so a Retry does not stand for
        // the user's consent to overwrite.
        return moment == Moment::AfterChange ? m_store.persist(c) : m_store.SaveCategory(c);
    }
}

SaveOutcome WriteFollowUp::overwrite(Category c, Moment moment)
{
    return moment == Moment::AfterChange ? m_store.persist(c, true) : m_store.SaveCategory(c, true);
}

std::optional<SaveOutcome> WriteFollowUp::follow(ChangeChoice choice, const SaveOutcome& outcome, Moment moment)
{
    switch (choice) {
    case ChangeChoice::Retry:
        return retry(outcome, moment);
    case ChangeChoice::Reread:
        return m_store.reread(outcome.category);
    case ChangeChoice::Overwrite:
        return overwrite(outcome.category, moment);
    case ChangeChoice::Later:
        break;
    }
    // Only Later gets here; atClose() relies on that when it dereferences the result for Reread
    // and Overwrite.
    return std::nullopt;
}

void WriteFollowUp::afterChange(SaveOutcome outcome)
{
    // Each answer can bring a different problem: a Retry after Failed may return Changed, and the
    // next question is then about that.
    while (outcome.status != SaveOutcome::Status::Saved) {
        std::optional<SaveOutcome> next =
            follow(askAfterUnsavedChange(m_parent, outcome, m_store), outcome, Moment::AfterChange);
        if (!next)
            return;
        outcome = std::move(*next);
    }
}

bool WriteFollowUp::atClose(std::array<SaveOutcome, CategoryCount> outcomes)
{
    // Starts over after each round of retries, because a retry may itself come back as Changed and
    // must pass the first question before the summary box.
    for (;;) {
        // A file someone else changed is written only on the user's word;
        // any other answer keeps the window open.
        for (SaveOutcome& outcome : outcomes) {
            while (outcome.status == SaveOutcome::Status::Changed) {
                const ChangeChoice choice = askAfterUnsavedChange(m_parent, outcome, m_store);
                if (choice != ChangeChoice::Reread && choice != ChangeChoice::Overwrite)
                    return false;
                // Takes effect at once: a Cancel in the later box keeps the window open but does
                // not undo this overwrite or reread.
                outcome = *follow(choice, outcome, Moment::AtClose);
            }
        }

        std::vector<SaveOutcome> problems;
        for (const SaveOutcome& outcome : outcomes)
            if (outcome.status != SaveOutcome::Status::Saved && outcome.status != SaveOutcome::Status::Skipped)
                problems.push_back(outcome);
        if (problems.empty())
            return true;
        // Skipped categories count here too: with one problem it holds as soon as there is a
        // second category, whether Saved or Skipped.
        const bool othersSaved = problems.size() < outcomes.size();
        switch (askAtClose(m_parent, problems, othersSaved)) {
        case CloseChoice::CloseWithoutSaving:
            return true;
        case CloseChoice::Cancel:
            return false;
        case CloseChoice::Retry:
            break;
        }
        // Saved and Skipped outcomes are left alone, so a retry does not write those files a
        // second time.
        for (SaveOutcome& outcome : outcomes)
            if (outcome.status == SaveOutcome::Status::Unreadable || outcome.status == SaveOutcome::Status::Failed
                || outcome.status == SaveOutcome::Status::Unconfirmed)
                outcome = retry(outcome, Moment::AtClose);
    }
}

bool WriteFollowUp::saveQuietly()
{
    bool saved = true;
    // Goes on after a failure, so one bad file does not keep the remaining ones from being
    // reported; a single failure is enough for a false result.
    for (const SaveOutcome& outcome : m_store.SaveAll()) {
        if (outcome.holdsChanges())
            continue;
        saved = false;
        // Changed gets fixed wording; the other statuses are explained from the error code.
        const QString why = outcome.status == SaveOutcome::Status::Changed
                                ? QStringLiteral("файл изменён другой программой, изменения не записаны")
                                : reasonText(outcome.error);
        std::fprintf(stderr, "lendvault: %s: %s\n", outcome.fileName.c_str(), why.toUtf8().constData());
    }
    return saved;
}

} // namespace lendvault
