#pragma once

#include "CategoryStore.h"

#include <QObject>
#include <QString>

#include <functional>

class QMenu;
class QWidget;

namespace lendvault {

class ChangeHistory;
class WriteFollowUp;
struct RecordChange;

// Undo and redo in the main window: Ctrl+Z takes back the window's last
// change of the run, Ctrl+Shift+Z and Ctrl+Y make it again, and the entry
// menu names what they would do. Each step is a change through the store,
// its write followed up as any change's, and its record shown where it
// stands (or, gone, its neighbour).
class ChangeUndo : public QObject {
    Q_OBJECT

public:
    struct Hooks {
        // What was typed over a record goes into it before a step.
        std::function<void()> beforeStep;
        // Shows category `c` with record `row` selected, none for -1.
        std::function<void(Category c, int row)> show;
    };

    ChangeUndo(ChangeHistory& history, WriteFollowUp& followUp, QWidget* window, Hooks hooks);

    // «Отменить …» and «Повторить …» at the end of `menu`, disabled when
    // there is nothing to undo or redo.
    void addActions(QMenu& menu);

    void undo();
    void redo();

    // «Отменить удаление «Война и мир»», or «Отменить» when there is nothing
    // to undo; «Повторить …» alike.
    QString undoText() const;
    QString redoText() const;

private:
    void step(bool undoing);

    ChangeHistory& m_history;
    WriteFollowUp& m_followUp;
    Hooks m_hooks;
};

} // namespace lendvault
