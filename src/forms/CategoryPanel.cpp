/*
 * Runs one category's controls on the shared form: it fills the detail fields from the selected
 * record and turns adding, editing and deleting into stored changes. Changes go through the
 * history object, and the outcome it returns goes on to the follow-up, which may read the file
 * again. Rows are therefore looked up afresh after a write or a dialog. Text typed straight into
 * the fields is committed before the fields are refilled or another change begins, or it would be
 * lost.
 */
#include "CategoryPanel.h"

#include "CategoryListView.h"
#include "ChangeHistory.h"
#include "DetailEditor.h"
#include "EntryDialog.h"
#include "FieldInput.h"
#include "FormDesign.h"
#include "FormLook.h"
#include "Prompts.h"
#include "RecordListModel.h"
#include "WriteFollowUp.h"
#include "Utf8Text.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QWindow>

#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>

namespace lendvault {

namespace {

std::string utf8(const QString& text)
{
    return text.toStdString();
}

// A field too narrow for its text (the designed Date box shows
// «до 15.08.20» of «до 15.08.2024») holds it whole in its tooltip, as a cut
// list entry does.
void tipWhenCut(QLineEdit* field)
{
    QStyleOptionFrame frame;
    frame.initFrom(field);
    // initFrom() does not set the frame width, so it is given here for the style to subtract from
    // the text's room.
    frame.lineWidth = field->hasFrame() ? field->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &frame, field) : 0;
    const QRect room = field->style()->subElementRect(QStyle::SE_LineEditContents, &frame, field);
    const QMargins margins = field->textMargins();
    // Qt's line edit keeps two pixels clear on either side of its text.
    const int width = room.width() - margins.left() - margins.right() - 2 * 2;
    const QString text = field->text();
    // An empty string removes the tooltip. With 90 pixels of room and no margins the width is 86:
    // a text 87 wide gets a tooltip, one 86 wide does not.
    field->setToolTip(field->fontMetrics().horizontalAdvance(text) > width ? text : QString());
}

} // namespace

// The controls are children of the canvas, not of the panel, and start hidden. The form's captions
// and switch buttons must already exist, since their texts are read and the stacking refers to
// them.
CategoryPanel::CategoryPanel(const CategoryBinding& binding, const Context& context)
    : m_category(binding.category)
    , m_dialogVariant(binding.dialogVariant)
    , m_store(context.store)
    , m_history(context.history)
    , m_followUp(context.followUp)
    , m_window(context.window)
{
    const FormControls& form = context.form;
    QWidget* const canvas = form.canvas;
    const QString category = text("«") + text(binding.switchCaption) + text("»");
    m_list = makeList(canvas, binding.list, context.delegate);
    m_list->setAccessibleName(spokenName(form.listCaption->text()));
    m_list->setAccessibleDescription(text("Записи категории ") + category
                                     + text("; F2 или двойной щелчок — изменить запись"));
    // The model is set before any connection to selectionModel(), because setModel() gives the
    // list a new selection model.
    m_model = new RecordListModel(m_store, m_category, this);
    m_list->setModel(m_model);
    m_list->hide();

    m_personCaption =
        canvas->findChild<QLabel*>(QString::fromLatin1(binding.personCaption), Qt::FindDirectChildrenOnly);
    const std::array<QLabel*, DetailFieldCount> captions{form.descriptionCaption, m_personCaption,
                                                         form.phoneCaption, form.dateCaption};
    for (int f = 0; f < DetailFieldCount; ++f) {
        auto* field = new QLineEdit(canvas);
        field->setObjectName(QString::fromLatin1(binding.fields[f]));
        field->setGeometry(FieldPlaces[f]);
        // Only Miscellaneous is typed into directly; the other categories change their records
        // through the dialog alone.
        field->setReadOnly(m_category != Category::Miscellaneous);
        field->setAccessibleName(spokenName(captions[f]->text()));
        field->hide();
        // The field is its own context object, so the connection lives as long as the widget and
        // does not depend on the panel. textChanged also covers texts set by the program.
        connect(field, &QLineEdit::textChanged, field, [field] { tipWhenCut(field); });
        m_fields[f] = field;
    }
    m_addButton = makeButton(canvas, binding.addButton, "Добавить", AddPlace);
    m_deleteButton = makeButton(canvas, binding.deleteButton, "Удалить", DeletePlace);
    m_addButton->setAccessibleDescription(text("Новая запись в категории ") + category);
    m_deleteButton->setAccessibleDescription(text("Удалить выбранную запись категории ") + category);
    m_addButton->setToolTip(text("Новая запись (клавиша Insert)"));
    m_deleteButton->setToolTip(text("Удалить выбранную запись (клавиша Delete в списке)"));
    m_addButton->hide();
    m_deleteButton->hide();
    // Among the canvas's children, which a screen reader walks and which are
    // drawn in turn, the panel stands just before its switch button,
    // whenever it is built.
    QPushButton* const switchButton = form.switchButtons[categoryIndex(m_category)];
    // Each call puts its widget directly beneath the button and so above those placed before it,
    // which leaves them in the order listed.
    for (QWidget* w : std::initializer_list<QWidget*>{m_list, m_fields[0], m_fields[1], m_fields[2], m_fields[3],
                                                      m_addButton, m_deleteButton})
        w->stackUnder(switchButton);

    connect(m_addButton, &QPushButton::clicked, this, &CategoryPanel::add);
    connect(m_deleteButton, &QPushButton::clicked, this, &CategoryPanel::remove);
    // A click on the entry already selected changes no selection, so this connection is what shows
    // its details again, for instance after a declined deletion has emptied the fields.
    connect(m_list, &QAbstractItemView::clicked, this, &CategoryPanel::showSelected);
    connect(m_list, &CategoryListView::editRequested, this, &CategoryPanel::edit);
    connect(m_list, &CategoryListView::deleteRequested, this, &CategoryPanel::remove);
    connect(m_list, &CategoryListView::copyRequested, this, &CategoryPanel::copy);
    connect(m_list, &CategoryListView::menuRequested, this, &CategoryPanel::showEntryMenu);
    // The details follow the selection, not the cursor: the two can part
    // (a model change moves the cursor alone), the highlight is what the
    // user sees.
    connect(m_list->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        if (selectionIsTheUsers())
            showSelected();
    });

    if (!m_fields[0]->isReadOnly()) {
        // Connected after the panel's own selection handler. Qt calls slots in connection order,
        // so when the user picks another entry, showSelected() has committed the typed text before
        // the editor follows the selection.
        m_editor = new DetailEditor(
            m_fields, [this] { return selectedRow(); }, [this](int row) { return recordAt(row); }, this);
        connect(m_editor, &DetailEditor::focusLeft, this, &CategoryPanel::commitTypedEdits);
        // Whoever changes the selection: the user, the program, a deletion;
        // a file read again drops the selection without a word.
        connect(m_list->selectionModel(), &QItemSelectionModel::selectionChanged, m_editor,
                &DetailEditor::followSelection);
        connect(m_model, &QAbstractItemModel::modelReset, m_editor, &DetailEditor::followSelection);
    }
    // As loading left every list: its first entry selected.
    select(0);
    // In an empty list select(0) changes nothing and no signal comes, so the editor is told
    // directly.
    if (m_editor)
        m_editor->followSelection();
}

CategoryPanel::~CategoryPanel()
{
    // The list outlives its panel among the canvas's children; the model
    // goes now, while the store it watches is still there.
    m_list->setModel(nullptr);
    delete m_model;
}

// False while select() runs or the model is changing. Those callers refresh the fields themselves
// once the rows are settled.
bool CategoryPanel::selectionIsTheUsers() const
{
    return !m_selecting && !m_model->changing();
}

int CategoryPanel::selectedRow() const
{
    const QModelIndexList rows = m_list->selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.first().row();
}

// Makes `row` both current and selected; a row out of range, such as 0 in an empty list, clears
// both. It never fills the fields, so callers follow it with showSelected() where they want the
// details.
void CategoryPanel::select(int row)
{
    // The old value is restored at the end, so a nested call does not lift the guard of the outer
    // one.
    const bool wasSelecting = std::exchange(m_selecting, true);
    if (row >= 0 && row < m_model->rowCount())
        m_list->selectionModel()->setCurrentIndex(m_model->index(row), QItemSelectionModel::ClearAndSelect);
    else
        m_list->selectionModel()->clear();
    m_selecting = wasSelecting;
}

// Null for a row out of range, including the -1 of selectedRow(). The pointer leads into the
// store's own sequence: use it at once or copy from it, and look the row up again after a change.
const tagPerson* CategoryPanel::recordAt(int row) const
{
    const RecordSequence& records = m_store.sequence(m_category);
    if (row < 0 || static_cast<std::size_t>(row) >= records.size())
        return nullptr;
    return &records[static_cast<std::size_t>(row)];
}

void CategoryPanel::showTexts(const std::array<QString, DetailFieldCount>& texts)
{
    for (int f = 0; f < DetailFieldCount; ++f) {
        setStoredText(m_fields[f], texts[f]);
        // Show a long text from its start, as it reads.
        m_fields[f]->setCursorPosition(0);
    }
    // The fields now hold stored texts, which must not be taken for typed ones at the next commit.
    if (m_editor)
        m_editor->forget();
}

void CategoryPanel::clearFields()
{
    for (QLineEdit* field : m_fields)
        field->clear();
    if (m_editor)
        m_editor->forget();
}

// With no record selected the fields stay as they are; callers that need them empty clear them
// first.
void CategoryPanel::showSelected()
{
    commitTypedEdits();
    // Looked up only after the commit, whose follow-up may have changed the rows or the selection.
    const tagPerson* const record = recordAt(selectedRow());
    if (!record)
        return;
    const RecordTexts texts = recordTexts(*record);
    // Text 0 is the name, which the list shows; texts 1 to 4 fill the four fields.
    showTexts({texts[1], texts[2], texts[3], texts[4]});
}

// Row -1, as an empty list gives for its last row, clears the selection and scrolls nowhere.
void CategoryPanel::showRecord(int row)
{
    select(row);
    m_list->scrollTo(m_model->index(row));
    showSelected();
}

// Null `shown` asks for a new record; otherwise the dialog starts from those texts. Returns
// nothing when it is not accepted.
std::optional<RecordTexts> CategoryPanel::askForTexts(const RecordTexts* shown)
{
    const auto dialog = std::make_unique<EntryDialog>(m_dialogVariant);
    if (shown)
        dialog->editTexts(*shown);
    // Owned by no widget, but shown as the window's dialog, so that the
    // window manager hands the focus back there when it closes.
    dialog->winId();
    // winId() has forced the native window into being; without it windowHandle() would be null
    // here.
    dialog->windowHandle()->setTransientParent(m_window->window()->windowHandle());
    if (dialog->exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog->texts();
}

void CategoryPanel::add()
{
    commitTypedEdits();
    const std::optional<RecordTexts> texts = askForTexts(nullptr);
    if (!texts)
        return;
    const RecordTexts& t = *texts;
    append(tagPerson::fromUtf8(utf8(t[0]), utf8(t[1]), utf8(t[2]), utf8(t[3]), utf8(t[4])), t[0]);
    // The new entry becomes the selected one, so that the highlight, the
    // details and what "Удалить" removes are the same record.
    showRecord(m_model->rowCount() - 1);
}

void CategoryPanel::edit()
{
    commitTypedEdits();
    const int row = selectedRow();
    if (row < 0) {
        askToSelectRecord(m_window);
        return;
    }
    const tagPerson* const record = recordAt(row);
    if (!record)
        return;
    // Copied before the dialog opens, since `record` is not used again: replaceTexts() finds the
    // row anew and compares against these texts.
    const RecordTexts before = recordTexts(*record);
    const std::optional<RecordTexts> after = askForTexts(&before);
    if (!after)
        return;
    // Nothing comes back when the record is gone or no byte of it changed; then there is no write
    // to follow up and the fields stay.
    std::optional<SaveOutcome> outcome = replaceTexts(row, before, *after);
    if (!outcome)
        return;
    m_followUp.afterChange(std::move(*outcome));
    // The file, read again on the user's word, may not have the record.
    clearFields();
    // If the row no longer exists, this clears the selection and showSelected() leaves the fields
    // empty.
    select(row);
    showSelected();
}

void CategoryPanel::copy()
{
    if (const tagPerson* const record = recordAt(selectedRow()))
        QGuiApplication::clipboard()->setText(recordLine(recordTexts(*record)));
}

void CategoryPanel::showEntryMenu(int row, const QPoint& at)
{
    if (row < 0)
        return;
    // The list ignores presses of the right button, so the entry under the pointer is selected
    // here; the actions below all work on the selected row.
    if (row != selectedRow()) {
        select(row);
        showSelected();
    }

    QMenu menu(m_list);
    menu.setObjectName(QStringLiteral("EntryMenu"));
    // The text after the tab is only displayed. The keys themselves are handled in
    // CategoryListView::keyPressEvent().
    QAction* const editAction = menu.addAction(text("&Изменить…\tF2"));
    QAction* const removeAction = menu.addAction(text("&Удалить\tDelete"));
    QAction* const copyAction = menu.addAction(
        text("&Копировать\t") + QKeySequence(QKeySequence::Copy).toString(QKeySequence::NativeText));
    editAction->setObjectName(QStringLiteral("EditEntry"));
    removeAction->setObjectName(QStringLiteral("DeleteEntry"));
    copyAction->setObjectName(QStringLiteral("CopyEntry"));
    // Listeners may alter the menu now but must not keep the pointer, as the menu lives on this
    // function's stack.
    emit entryMenuOpening(&menu);
    // Null when the menu is dismissed. Actions a listener added match none of the branches, so the
    // listener has to handle them.
    QAction* const chosen = menu.exec(at);
    if (chosen == editAction)
        edit();
    else if (chosen == removeAction)
        remove();
    else if (chosen == copyAction)
        copy();
}

void CategoryPanel::remove()
{
    commitTypedEdits();
    clearFields();
    // Read after the commit, because its follow-up can move or drop the selection.
    const int row = selectedRow();
    if (row < 0) {
        askToSelectRecord(m_window);
        return;
    }
    if (!recordAt(row) || !confirmDeletion(m_window))
        return;

    removeAt(row);
    const int count = m_model->rowCount();
    // The next record has moved into the freed row: deleting row 2 of 5 selects row 2 again.
    // Deleting the last, row 4, leaves 4 rows and goes back to row 0; an emptied list ends with no
    // selection.
    select(row < count ? row : 0);
    showSelected();
}

void CategoryPanel::append(const tagPerson& record, const QString& shownName)
{
    SaveOutcome outcome = m_history.append(m_category, record);
    // Named before the follow-up runs, while the last row is still the record just appended; a
    // file read again could put another one there.
    m_model->setShownName(m_model->rowCount() - 1, shownName);
    m_followUp.afterChange(std::move(outcome));
}

void CategoryPanel::putBack(const tagPerson& record)
{
    commitTypedEdits();
    append(record, fieldString(record.Name));
    showRecord(m_model->rowCount() - 1);
}

void CategoryPanel::removeAt(int row)
{
    if (row < 0 || row >= m_model->rowCount())
        return;
    m_followUp.afterChange(m_history.remove(m_category, static_cast<std::size_t>(row)));
}

// Works on a copy and leaves storing it to the history. It returns the outcome without a
// follow-up, which is the caller's part.
std::optional<SaveOutcome> CategoryPanel::replaceTexts(int row, const RecordTexts& before, const RecordTexts& now)
{
    const tagPerson* const current = recordAt(row);
    if (!current)
        return std::nullopt;
    tagPerson record = *current;
    storeChangedTexts(record, before, now);
    // Compares the whole record byte by byte, so new texts that store to the same bytes cause no
    // write.
    if (std::memcmp(&record, current, sizeof record) == 0)
        return std::nullopt;
    return m_history.replaceRecord(m_category, static_cast<std::size_t>(row), record);
}

std::optional<SaveOutcome> CategoryPanel::writeTypedEdits()
{
    if (!m_editor)
        return std::nullopt;
    const std::optional<DetailEditor::Typed> typed = m_editor->take();
    if (!typed)
        return std::nullopt;
    // The row comes from the editor, not from the selection, which may already have moved to
    // another entry.
    const tagPerson* const record = recordAt(typed->row);
    if (!record)
        return std::nullopt;
    const RecordTexts stored = recordTexts(*record);
    RecordTexts now = stored;
    // Untouched fields keep the stored text and so count as unchanged. The name is text 0, hence
    // the shift: a phone typed in field 2 becomes text 3.
    for (int f = 0; f < DetailFieldCount; ++f)
        if (typed->fields[f])
            now[f + 1] = *typed->fields[f];
    return replaceTexts(typed->row, stored, now);
}

// Does nothing when nothing was typed, so it can be called before any action. Since the follow-up
// may reload the file, rows and record pointers obtained earlier must not be used after it.
void CategoryPanel::commitTypedEdits()
{
    if (std::optional<SaveOutcome> outcome = writeTypedEdits())
        m_followUp.afterChange(std::move(*outcome));
}

} // namespace lendvault
