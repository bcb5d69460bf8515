#pragma once

#include "CategoryBinding.h"
#include "CategoryStore.h"
#include "RecordTexts.h"

#include <QObject>

#include <array>
#include <optional>

class QAbstractItemDelegate;
class QLabel;
class QLineEdit;
class QMenu;
class QPoint;
class QPushButton;
class QWidget;

namespace lendvault {

class CategoryListView;
class ChangeHistory;
class DetailEditor;
class RecordListModel;
class WriteFollowUp;
struct FormControls;

// One category's own controls, built from its binding row on the form's
// canvas: its list and the list's model, the four detail fields, "Добавить"
// and "Удалить"; and what the user does with them: selecting and showing a
// record, adding, editing, deleting and copying one, the entry menu, and
// typing over a record where the category's fields are editable.
class CategoryPanel : public QObject {
    Q_OBJECT

public:
    // What a panel works with, shared by the seven.
    struct Context {
        CategoryStore& store;
        // Where the panel's changes go, to be undone.
        ChangeHistory& history;
        WriteFollowUp& followUp;
        const FormControls& form;
        QAbstractItemDelegate* delegate;
        QWidget* window;  // what the boxes and dialogs stand over
    };

    // Built hidden, with its first entry selected as loading leaves every
    // list.
    CategoryPanel(const CategoryBinding& binding, const Context& context);
    ~CategoryPanel() override;

    Category category() const noexcept { return m_category; }
    CategoryListView* list() const noexcept { return m_list; }
    RecordListModel* model() const noexcept { return m_model; }
    const std::array<QLineEdit*, DetailFieldCount>& fields() const noexcept { return m_fields; }
    QPushButton* addButton() const noexcept { return m_addButton; }
    QPushButton* deleteButton() const noexcept { return m_deleteButton; }
    QLabel* personCaption() const noexcept { return m_personCaption; }

    // The list's selected entry, -1 for none.
    int selectedRow() const;
    // Selection set by the program: shows nothing by itself.
    void select(int row);
    // Copies the selected record into the detail fields.
    void showSelected();
    // Selects record `row`, scrolls to it and shows it.
    void showRecord(int row);
    void showTexts(const std::array<QString, DetailFieldCount>& texts);
    void clearFields();

    // "Добавить": the entry dialog; on OK its texts become a new last record,
    // selected and shown.
    void add();
    // "Изменить…": the entry dialog filled with the selected record; on OK
    // its texts replace the record where it stands.
    void edit();
    // "Удалить": the selected record, after the user said Yes.
    void remove();
    // "Копировать": the selected record's five texts, as one tab-separated
    // line, to the clipboard.
    void copy();

    // Changes through the store, which writes the file at once and tells
    // the list; a file that does not take the change is taken up with the
    // user there and then. Neither shows anything in the detail fields.
    void append(const tagPerson& record, const QString& shownName);
    void removeAt(int row);
    // A record from the history of returns becomes a new last record,
    // selected and shown, as an addition does.
    void putBack(const tagPerson& record);

    // What was typed over a record goes into it, in memory and in the file.
    // commit takes a file that does not hold it up with the user now;
    // write hands the outcome back, for a caller that writes every file
    // next anyway and follows up on them all.
    void commitTypedEdits();
    std::optional<SaveOutcome> writeTypedEdits();

signals:
    // The entry menu is about to open, for what the window adds to it.
    void entryMenuOpening(QMenu* menu);

private:
    // The record at `row`; null for a row the category does not hold.
    const tagPerson* recordAt(int row) const;
    // Puts into record `row` each of `now` that differs from `before` (what
    // the user was shown), in memory and in the file; nothing when no byte
    // changes.
    std::optional<SaveOutcome> replaceTexts(int row, const RecordTexts& before, const RecordTexts& now);
    // The entry dialog, empty for a new record or filled with `shown` for
    // editing; its five texts when the user said OK.
    std::optional<RecordTexts> askForTexts(const RecordTexts* shown);
    void showEntryMenu(int row, const QPoint& at);
    // The one place that tells a selection the user made, which shows its
    // record, from one the program made: its own select(), or the store's
    // change of the records as the model passes it on.
    bool selectionIsTheUsers() const;

    Category m_category;
    EntryVariant m_dialogVariant;
    CategoryStore& m_store;
    ChangeHistory& m_history;
    WriteFollowUp& m_followUp;
    QWidget* m_window;
    CategoryListView* m_list = nullptr;
    RecordListModel* m_model = nullptr;
    std::array<QLineEdit*, DetailFieldCount> m_fields{};
    QPushButton* m_addButton = nullptr;
    QPushButton* m_deleteButton = nullptr;
    QLabel* m_personCaption = nullptr;
    DetailEditor* m_editor = nullptr;  // only where the fields are editable
    bool m_selecting = false;
};

} // namespace lendvault
