#pragma once

#include "CategoryBinding.h"
#include "CategoryStore.h"
#include "FormDesign.h"

#include <QMainWindow>
#include <QString>

#include <array>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

class QAbstractItemDelegate;
class QLineEdit;
class QListView;
class QPushButton;
class QWidget;

namespace lendvault {

class CategoryPanel;
class ChangeHistory;
class ChangeUndo;
class FileSystem;
class FindWindow;
class Journal;
class LoansWindow;
class OverdueReminder;
class RecordListModel;
class TAbout;
class WriteFollowUp;

// The main window: it builds the designed form, holds a panel per category
// and handles the window's own commands. A category's panel (its list,
// detail fields, "Добавить" and "Удалить") is built when the category is
// first shown or asked for: the start view shows none of them but the
// Description field of Disks, whose panel is built with the window. Every
// accessor below that reaches a category's own controls builds its panel
// first, and so is not const.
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
    // Ctrl+Z, Ctrl+Shift+Z and Ctrl+Y over the window's changes.
    ChangeUndo& changeUndo() const noexcept { return *m_undo; }
    OverdueReminder& overdueReminder() const noexcept { return *m_reminder; }

    // The category's panel, built first if it is not yet.
    CategoryPanel& panel(Category c);

    QListView* list(Category c);
    RecordListModel* listModel(Category c);
    QLineEdit* detailField(Category c, DetailField f);
    QPushButton* switchButton(Category c) const noexcept;
    QPushButton* addButton(Category c);
    QPushButton* deleteButton(Category c);
    QPushButton* aboutButton() const noexcept { return m_form.aboutButton; }
    // The control named `objectName`, its category's panel built first if
    // it is one of a category's own; null for no such control.
    QWidget* control(const QString& objectName);

    // The category the window shows, none in the start view.
    std::optional<Category> shownCategory() const noexcept { return m_shown; }
    // The list's selected entry, -1 for none.
    int selectedRow(Category c);
    // Selection set by the program: shows nothing by itself.
    void setSelectedRow(Category c, int row);
    // Shows the category with record `row` selected and in the detail
    // fields, the focus in its list: where Find takes the user.
    void showRecord(Category c, int row);
    // Opens «Кто что взял» (Ctrl+L).
    void showLoans();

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

public slots:
    void switchToCategory(lendvault::Category c);
    // Copies the selected record into the category's detail fields.
    void showSelectedRecord(lendvault::Category c);
    void Button8Click();
    void Button9Click();

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void buildWindow();
    void buildControls();
    CategoryPanel& buildPanel(Category c);
    bool panelBuilt(Category c) const noexcept { return m_panels[categoryIndex(c)] != nullptr; }
    // Links the controls built so far in the designed tab order.
    void setTabOrder();
    // What was typed over a record goes into it before anything else
    // happens; the user is asked about a file that does not take it.
    void commitAllTypedEdits();
    // The same for the close and the quiet save, which write every file
    // next and follow up on them all.
    void writeAllTypedEdits();
    void FormCreate();
    // Saves every category; false when the user chose to keep the window open.
    bool FormClose();
    void setUpStartView();
    void reportLoadProblems();

    std::unique_ptr<CategoryStore> m_store;
    std::unique_ptr<Journal> m_journal;
    std::unique_ptr<ChangeHistory> m_history;
    std::unique_ptr<WriteFollowUp> m_followUp;
    // Before the store they watch, they go first.
    std::array<std::unique_ptr<CategoryPanel>, CategoryCount> m_panels;
    std::vector<LoadOutcome> m_loadProblems;

    FormControls m_form;
    QAbstractItemDelegate* m_delegate = nullptr;
    TAbout* m_about = nullptr;
    std::unique_ptr<TAbout> m_ownAbout;
    // Opened by Ctrl+F; goes before the store it searches.
    std::unique_ptr<FindWindow> m_find;
    // «Кто что взял», opened by Ctrl+L; goes before the store it lists.
    std::unique_ptr<LoansWindow> m_loans;
    OverdueReminder* m_reminder = nullptr;

    ChangeUndo* m_undo = nullptr;

    std::optional<Category> m_shown;
    bool m_closing = false;
    bool m_shownOnce = false;
};

} // namespace lendvault
