#include "ChangeUndo.h"

#include "ChangeHistory.h"
#include "RecordTexts.h"
#include "WriteFollowUp.h"
#include "Utf8Text.h"

#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QShortcut>
#include <QWidget>

#include <algorithm>
#include <optional>
#include <utility>

namespace lendvault {

namespace {

// What a step does to `change`, named by the record as the list shows it
// before the step: an undo finds what the change left, a redo what it found.
QString stepText(const char* verb, const RecordChange* change, bool undoing)
{
    if (!change)
        return text(verb);
    const char* what = "изменение";
    if (change->kind == RecordChange::Kind::Addition)
        what = "добавление";
    else if (change->kind == RecordChange::Kind::Deletion)
        what = "удаление";
    const tagPerson& shown =
        change->kind == RecordChange::Kind::Edit ? (undoing ? change->after : change->before) : change->record();
    return text(verb) + QLatin1Char(' ') + text(what) + text(" «") + fieldString(shown.Name) + text("»");
}

} // namespace

ChangeUndo::ChangeUndo(ChangeHistory& history, WriteFollowUp& followUp, QWidget* window, Hooks hooks)
    : QObject(window), m_history(history), m_followUp(followUp), m_hooks(std::move(hooks))
{
    auto* undoKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z), window);
    connect(undoKey, &QShortcut::activated, this, &ChangeUndo::undo);
    for (const QKeySequence& key : {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), QKeySequence(Qt::CTRL | Qt::Key_Y)}) {
        auto* redoKey = new QShortcut(key, window);
        connect(redoKey, &QShortcut::activated, this, &ChangeUndo::redo);
    }
}

QString ChangeUndo::undoText() const
{
    return stepText("Отменить", m_history.nextUndo(), true);
}

QString ChangeUndo::redoText() const
{
    return stepText("Повторить", m_history.nextRedo(), false);
}

void ChangeUndo::addActions(QMenu& menu)
{
    menu.addSeparator();
    QAction* const undoAction = menu.addAction(undoText() + text("\tCtrl+Z"), this, &ChangeUndo::undo);
    QAction* const redoAction = menu.addAction(redoText() + text("\tCtrl+Y"), this, &ChangeUndo::redo);
    undoAction->setObjectName(QStringLiteral("UndoChange"));
    redoAction->setObjectName(QStringLiteral("RedoChange"));
    undoAction->setEnabled(m_history.nextUndo() != nullptr);
    redoAction->setEnabled(m_history.nextRedo() != nullptr);
}

void ChangeUndo::undo()
{
    step(true);
}

void ChangeUndo::redo()
{
    step(false);
}

void ChangeUndo::step(bool undoing)
{
    // A «Разное» field typed into is a change of its own, and the last one.
    m_hooks.beforeStep();
    std::optional<ChangeHistory::Step> done = undoing ? m_history.undo() : m_history.redo();
    if (!done)
        return;
    const Category c = done->change.category;
    const int row = static_cast<int>(done->change.row);
    m_followUp.afterChange(std::move(done->outcome));
    // The file, read again on the user's word, may hold other records. A
    // record gone leaves the selection where a deletion leaves it.
    const int count = static_cast<int>(m_history.store().sequence(c).size());
    if (done->shownRow)
        m_hooks.show(c, std::min(row, count - 1));
    else
        m_hooks.show(c, row < count ? row : (count > 0 ? 0 : -1));
}

} // namespace lendvault
