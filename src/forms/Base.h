#pragma once

#include "CategoryBinding.h"
#include "CategoryStore.h"
#include "FormDesign.h"
#include "RecordTexts.h"

#include <QMainWindow>
#include <QString>

#include <array>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QAbstractItemDelegate;
class QPoint;
class QLabel;
class QLineEdit;
class QListView;
class QPushButton;
class QWidget;

namespace lendvault {

class FileSystem;
class FindWindow;
class RecordListModel;
class TAbout;

// The main window. Every control carries its control name as objectName;
// the seven category sets are built from CategoryBindings. A category's own
// controls (its list, detail fields, "Добавить" and "Удалить") are built when
// the category is first shown or asked for: the start view shows none of
// them but the Description field of Disks, whose set is built with the
// window. Everything that reaches them, this window's code and its tests
// alike, goes through the accessors below or control().
class TBase : public QMainWindow {
    Q_OBJECT

public:
    // Builds the window over the category files in `directory` (the current
    // directory when empty), loads them and sets up the start view.
    explicit TBase(std::filesystem::path directory = {}, QWidget* parent = nullptr);
    // `lock`, when held, makes this window the folder's one writer.
    TBase(std::filesystem::path directory, FileSystem& fs, FolderLock lock = {}, QWidget* parent = nullptr);
    ~TBase() override;

    const CategoryStore& store() const noexcept { return *m_store; }

    QListView* list(Category c) const;
    RecordListModel* listModel(Category c) const;
    QLineEdit* detailField(Category c, DetailField f) const;
    QPushButton* switchButton(Category c) const;
    QPushButton* addButton(Category c) const;
    QPushButton* deleteButton(Category c) const;
    QPushButton* aboutButton() const noexcept { return m_form.aboutButton; }
    // The control named `objectName`, its category's set built first if it
    // is one of a category's own; null for no such control.
    QWidget* control(const QString& objectName) const;

    // The category the window shows, none in the start view.
    std::optional<Category> shownCategory() const noexcept { return m_shown; }
    // The list's selected entry, -1 for none.
    int selectedRow(Category c) const;
    // Selection set by the program: shows nothing by itself.
    void setSelectedRow(Category c, int row);
    // Shows the category with record `row` selected and in the detail
    // fields: where Find takes the user.
    void showRecord(Category c, int row);

    // Changes through the store, which writes the file at once and tells
    // the list; a file that does not take the change is reported there and
    // then. Neither shows anything in the detail fields by itself.
    void appendRecord(Category c, const tagPerson& record, const QString& shownName);
    void removeRecord(Category c, int row);

    // The close's save without a question, for a signal or the session's
    // end: files changed by someone else are left to them. False when a
    // category's changes could not be written; each is told on stderr.
    bool saveWithoutAsking();
    // Brings the window the user works in to the front (a second start).
    void bringToFront();

    // The About box that "О программе..." shows in place of this window;
    // without one, the window builds its own when the box is first asked for.
    void setAboutBox(TAbout* about) noexcept { m_about = about; }
    TAbout* aboutBox();

    void setDetailTexts(Category c, const std::array<QString, DetailFieldCount>& texts);
    void clearDetailFields(Category c);

public slots:
    void switchToCategory(lendvault::Category c);
    // Copies the selected record into the category's detail fields.
    void showSelectedRecord(lendvault::Category c);
    // "Добавить": the category's entry dialog; on OK its texts become a new
    // last record and are shown in the detail fields.
    void addRecord(lendvault::Category c);
    // "Удалить": the selected record, after the user said Yes.
    void deleteRecord(lendvault::Category c);
    // "Изменить…": the category's entry dialog filled with the selected
    // record; on OK its texts replace the record where it stands.
    void editRecord(lendvault::Category c);
    // "Копировать": the selected record's five texts, as one tab-separated
    // line, to the clipboard.
    void copyRecord(lendvault::Category c);
    void Button8Click();
    void Button9Click();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    struct CategorySet {
        QPushButton* switchButton = nullptr;
        QListView* list = nullptr;
        RecordListModel* model = nullptr;
        std::array<QLineEdit*, DetailFieldCount> fields{};
        QPushButton* addButton = nullptr;
        QPushButton* deleteButton = nullptr;
        QLabel* personCaption = nullptr;
    };

    void buildWindow();
    void buildControls();
    void buildCategorySet(const CategoryBinding& binding);
    bool categoryBuilt(Category c) const { return m_sets[categoryIndex(c)].list; }
    // Links the controls built so far in the designed tab order.
    void setTabOrder();
    // The detail fields the user may type into keep to what the record
    // stores, and what is typed there goes into the record.
    void setUpEditableDetails(Category c);
    // Puts what was typed into the editable detail fields into the record
    // they were typed over, in memory and in the file. commit settles the
    // file's outcome with the user; apply hands it back, for a caller that
    // writes every file next anyway.
    void commitDetailEdits(Category c);
    std::optional<SaveOutcome> applyDetailEdits(Category c);
    // The record at `row` of the category; null for a row it does not hold.
    const tagPerson* recordAt(Category c, int row) const;
    // Puts into record `row` each of `now` that differs from `before` (what
    // the user was shown), in memory and in the file; nothing when no byte
    // changes.
    std::optional<SaveOutcome> replaceTexts(Category c, int row, const RecordTexts& before, const RecordTexts& now);
    void commitAllDetailEdits();
    // Escape in an edited detail field: the record's own text again.
    bool restoreDetailField(QLineEdit* field);
    // The category whose editable detail field `widget` is, if it is one.
    std::optional<Category> editableCategoryOf(const QObject* widget) const;
    void FormCreate();
    // Saves every category; false when the user chose to keep the window open.
    bool FormClose();
    void setUpStartView();
    void reportLoadProblems();
    // Asks until the category's file holds its changes or the user puts it off.
    void settleChange(SaveOutcome outcome);
    // The category's entry dialog, empty for a new record or filled with
    // `shown` for editing; its five texts when the user said OK.
    std::optional<RecordTexts> askForTexts(Category c, const RecordTexts* shown);
    // The menu of entry `row`, at `at`; the entry is selected and shown
    // first.
    void showEntryMenu(Category c, int row, const QPoint& at);
    // The category's controls, built first if they are not yet.
    CategorySet& set(Category c);
    const CategorySet& set(Category c) const;

    std::unique_ptr<CategoryStore> m_store;
    std::array<CategorySet, CategoryCount> m_sets{};
    std::vector<LoadOutcome> m_loadProblems;

    FormControls m_form;
    QAbstractItemDelegate* m_delegate = nullptr;
    TAbout* m_about = nullptr;
    std::unique_ptr<TAbout> m_ownAbout;
    // Opened by Ctrl+F; goes before the store it searches.
    std::unique_ptr<FindWindow> m_find;

    // Per category, the record being typed over in the detail fields (-1
    // while none is) and which fields were typed into (bit per field).
    struct Editing {
        int row = -1;
        unsigned fields = 0;
    };
    std::array<Editing, CategoryCount> m_editing{};
    std::optional<Category> m_shown;
    bool m_selectingFromCode = false;
    bool m_closing = false;
    bool m_shownOnce = false;
};

} // namespace lendvault
