/*
 * Builds the main window over a folder of category files, loads every category at construction and
 * routes the buttons, shortcuts and child windows to the panels. Panels are made on demand:
 * panel() builds a missing one and relinks the tab order, while loops over m_panels skip the empty
 * slots. Typed edits are committed before a command changes what is shown. Closing goes through
 * closeEvent(), which writes pending edits, saves all categories and lets the window go only when
 * the follow-up agrees.
 */
#include "Base.h"

#include "About.h"
#include "AppInfo.h"
#include "CategoryListView.h"
#include "CategoryPanel.h"
#include "ChangeHistory.h"
#include "ChangeUndo.h"
#include "DesignedFrame.h"
#include "FileReports.h"
#include "FileSystem.h"
#include "FindWindow.h"
#include "HistoryWindow.h"
#include "Journal.h"
#include "FocusRing.h"
#include "LoansWindow.h"
#include "OverdueReminder.h"
#include "FormLook.h"
#include "Prompts.h"
#include "RecordListModel.h"
#include "WindowIcon.h"
#include "WriteFollowUp.h"
#include "Utf8Text.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QShortcut>
#include <QTimer>

#include <algorithm>
#include <utility>

namespace lendvault {


TBase::TBase(std::filesystem::path directory, QWidget* parent)
    : TBase(std::move(directory), FileSystem::real(), {}, parent)
{
}

// Members are initialised in the order the header declares them, so the store copies `directory`
// before the journal's initialiser moves it away. Swapping those two declarations would hand the
// store an emptied path.
TBase::TBase(std::filesystem::path directory, FileSystem& fs, FolderLock lock, QWidget* parent)
    : QMainWindow(parent)
    , m_store(std::make_unique<CategoryStore>(directory, fs))
    , m_journal(std::make_unique<Journal>(std::move(directory), fs))
    , m_history(std::make_unique<ChangeHistory>(*m_store))
    // A list read again starts afresh with the records read, as a list
    // shown before does: it is built first.
    , m_followUp(std::make_unique<WriteFollowUp>(*m_store, this, [this](Category c) { panel(c); }))
{
    // The lock and the journal are handed over before FormCreate() makes the store load anything.
    m_store->holdLock(std::move(lock));
    m_store->setJournal(m_journal.get());
    // Must exist before buildWindow(): that builds the Disks panel, and buildPanel() uses m_undo
    // as the receiver of a connection, which Qt refuses when it is null.
    m_undo = new ChangeUndo(*m_history, *m_followUp, this,
                            {[this] { commitAllTypedEdits(); }, [this](Category c, int row) { showRecord(c, row); }});
    buildWindow();
    FormCreate();

    // Insert is the shown category's "Добавить".
    auto* add = new QShortcut(QKeySequence(Qt::Key_Insert), this);
    // In the start view m_shown is empty and the key does nothing. Going through click() keeps the
    // key equal to the button, including being ignored while the button is disabled.
    connect(add, &QShortcut::activated, this, [this] {
        if (m_shown)
            panel(*m_shown).addButton()->click();
    });

    auto* find = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_F), this);
    // The window is made on first use and then kept. Its signal is connected in the same branch,
    // so pressing the shortcut again cannot connect it twice and show a record twice.
    connect(find, &QShortcut::activated, this, [this] {
        if (!m_find) {
            m_find = std::make_unique<FindWindow>(store(), this);
            connect(m_find.get(), &FindWindow::recordChosen, this, &TBase::showRecord);
        }
        m_find->show();
        m_find->raise();
        m_find->activateWindow();
    });

    // «Вернули», read from the journal afresh each time.
    auto* history = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_H), this);
    // Typed edits are committed before the window opens. It lives on the stack and exec() blocks
    // until it closes, so its connection to this window ends with it.
    connect(history, &QShortcut::activated, this, [this] {
        commitAllTypedEdits();
        HistoryWindow window(*m_journal, this);
        connect(&window, &HistoryWindow::putBack, this, [this](Category c, const tagPerson& record) {
            switchToCategory(c);
            panel(c).putBack(record);
        });
        window.exec();
    });

    auto* loans = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_L), this);
    connect(loans, &QShortcut::activated, this, &TBase::showLoans);

    // Slots are filled through categoryIndex(), so the order in which Categories lists its entries
    // does not matter.
    std::array<std::filesystem::path, CategoryCount> files;
    for (const CategoryInfo& info : Categories)
        files[categoryIndex(info.category)] = m_store->filePath(info.category);
    // showLoans() and showEvent() use m_reminder without a null check, so it has to be created
    // before the constructor ends.
    m_reminder = new OverdueReminder(*this, std::move(files));
    connect(m_reminder, &OverdueReminder::chosen, this, &TBase::showLoans);
}

void TBase::showLoans()
{
    m_reminder->dismiss();
    if (!m_loans) {
        m_loans = std::make_unique<LoansWindow>(store(), this);
        connect(m_loans.get(), &LoansWindow::recordChosen, this, [this](Category c, int row) {
            showRecord(c, row);
            panel(c).list()->setFocus();
        });
    }
    m_loans->show();
    m_loans->raise();
    m_loans->activateWindow();
}

// Defined here rather than in the header because the unique_ptr members point to types the header
// only forward-declares; deleting them needs the full definitions included above.
TBase::~TBase() = default;

void TBase::buildWindow()
{
    setObjectName(QStringLiteral("Base"));
    setWindowTitle(text(AppTitle) + QStringLiteral(" v.") + text(AppVersion));
    // What a task bar or a minimised window shows.
    setWindowIconText(text(AppTitle));
    // CustomizeWindowHint switches off the default title bar decorations, so each wanted one is
    // listed. The maximise button is left out.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                   | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint
                   | Qt::WindowCloseButtonHint);
    // The application's icon, where start-up has set it, is this window's
    // too; decoding it a second time would only cost start-up time.
    if (QApplication::windowIcon().isNull())
        setWindowIcon(programIcon());
    applyFormLook(this);

    // The canvas comes first because the tab chain is linked over it, and the chain comes after
    // the controls it links.
    m_form.canvas = buildCanvas(this);
    buildControls();
    setTabOrder();

    new DesignedFrame(this);
    new FocusRing(this);
}

void TBase::buildControls()
{
    // Made before any panel, since buildPanel() passes this pointer on in the panel's context.
    m_delegate = new EntryDelegate(this);
    buildBackdrop(m_form, m_delegate);
    // The category is copied into each lambda, because the click arrives long after the loop
    // variable is gone.
    for (const CategoryBinding& binding : CategoryBindings) {
        const Category c = binding.category;
        connect(switchButton(c), &QPushButton::clicked, this, [this, c] { switchToCategory(c); });
    }
    // Linked into the tab chain with the rest, once these are built too.
    buildPanel(Category::Disks).fields()[0]->show();

    buildAboutAndExit(m_form);
    connect(m_form.aboutButton, &QPushButton::clicked, this, &TBase::Button8Click);
    connect(m_form.exitButton, &QPushButton::clicked, this, &TBase::Button9Click);
}

// Builds unconditionally and leaves the tab order alone: a second call for the same category would
// destroy the panel in use, so callers check first and call setTabOrder() afterwards.
// buildControls() calls this directly, not panel(), because the About and Exit buttons do not
// exist yet at that point.
CategoryPanel& TBase::buildPanel(Category c)
{
    std::unique_ptr<CategoryPanel>& built = m_panels[categoryIndex(c)];
    built = std::make_unique<CategoryPanel>(
        categoryBinding(c), CategoryPanel::Context{*m_store, *m_history, *m_followUp, m_form, m_delegate, this});
    connect(built.get(), &CategoryPanel::entryMenuOpening, m_undo, [this](QMenu* menu) { m_undo->addActions(*menu); });
    return *built;
}

CategoryPanel& TBase::panel(Category c)
{
    // Building adds nothing the user sees: the panel is hidden until shown.
    if (!panelBuilt(c)) {
        buildPanel(c);
        setTabOrder();
    }
    return *m_panels[categoryIndex(c)];
}

// findChild() sees only widgets that already exist, so the name is first compared with the names
// in every binding, and a match builds that category's panel. A name found in no binding, such as
// a switch button's, goes straight to the search.
QWidget* TBase::control(const QString& objectName)
{
    for (const CategoryBinding& b : CategoryBindings) {
        const auto named = [&](const char* name) { return objectName == QLatin1String(name); };
        if (named(b.list) || named(b.addButton) || named(b.deleteButton)
            || std::any_of(b.fields.begin(), b.fields.end(), named))
            panel(b.category);
    }
    return findChild<QWidget*>(objectName);
}

void TBase::setTabOrder()
{
    // The callback asks panelBuilt() and not panel(); the latter would build the missing panels
    // and call back into this method.
    linkTabChain(m_form.canvas, [this](Category c) { return panelBuilt(c); });
}

QListView* TBase::list(Category c)
{
    return panel(c).list();
}

RecordListModel* TBase::listModel(Category c)
{
    return panel(c).model();
}

QLineEdit* TBase::detailField(Category c, DetailField f)
{
    // The enum's value is the index, so DetailField must keep the same order as the panel's
    // fields().
    return panel(c).fields()[static_cast<int>(f)];
}

QPushButton* TBase::switchButton(Category c) const noexcept
{
    return m_form.switchButtons[categoryIndex(c)];
}

QPushButton* TBase::addButton(Category c)
{
    return panel(c).addButton();
}

QPushButton* TBase::deleteButton(Category c)
{
    return panel(c).deleteButton();
}

int TBase::selectedRow(Category c)
{
    return panel(c).selectedRow();
}

void TBase::setSelectedRow(Category c, int row)
{
    panel(c).select(row);
}

// The order matters: switchToCategory() ends by clearing the detail fields, so the record has to
// be shown after it.
void TBase::showRecord(Category c, int row)
{
    switchToCategory(c);
    CategoryPanel& shown = panel(c);
    shown.showRecord(row);
    // F2, Delete and Ctrl+C act on the record shown at once; the control
    // that had the focus before may be hidden with its category by now.
    shown.list()->setFocus(Qt::OtherFocusReason);
}

void TBase::appendRecord(Category c, const tagPerson& record, const QString& shownName)
{
    panel(c).append(record, shownName);
}

void TBase::removeRecord(Category c, int row)
{
    panel(c).removeAt(row);
}

void TBase::setDetailTexts(Category c, const std::array<QString, DetailFieldCount>& texts)
{
    panel(c).showTexts(texts);
}

void TBase::showSelectedRecord(Category c)
{
    panel(c).showSelected();
}

void TBase::commitAllTypedEdits()
{
    for (const std::unique_ptr<CategoryPanel>& p : m_panels)
        if (p)
            p->commitTypedEdits();
}

void TBase::writeAllTypedEdits()
{
    for (const std::unique_ptr<CategoryPanel>& p : m_panels)
        if (p)
            p->writeTypedEdits();
}

void TBase::switchToCategory(Category c)
{
    // Has to precede the rest: the fields are hidden and cleared below, and text not yet in its
    // record would be lost.
    commitAllTypedEdits();
    m_shown = c;
    // A click on the button already chosen would take its mark away.
    for (const CategoryBinding& binding : CategoryBindings)
        switchButton(binding.category)->setChecked(binding.category == c);
    // Builds the panel if this is the category's first showing, so the loops below can recognise
    // it by address and leave it alone.
    const CategoryPanel& shown = panel(c);
    auto forOthers = [&](auto step) {
        for (const std::unique_ptr<CategoryPanel>& p : m_panels)
            if (p && p.get() != &shown)
                step(*p);
    };

    m_form.placeholderList->hide();
    forOthers([](const CategoryPanel& p) { p.list()->hide(); });
    forOthers([](const CategoryPanel& p) {
        for (QLineEdit* field : p.fields())
            field->hide();
    });
    m_form.image1->hide();
    m_form.noInformation->hide();
    forOthers([](const CategoryPanel& p) {
        p.addButton()->hide();
        p.deleteButton()->hide();
    });
    m_form.image2->hide();
    // Both captions are shared between categories. The one this category uses is skipped here, so
    // it is not hidden just to be shown again.
    for (QLabel* caption : {m_form.debtorCaption, m_form.takenFromCaption})
        if (caption != shown.personCaption())
            caption->hide();

    shown.list()->show();
    m_form.debtTitle->show();
    m_form.debtFrame->show();
    shown.addButton()->show();
    shown.deleteButton()->show();
    shown.personCaption()->show();
    m_form.phoneCaption->show();
    m_form.dateCaption->show();
    for (QLineEdit* field : shown.fields())
        field->show();
    panel(c).clearFields();
}

void TBase::setUpStartView()
{
    // Field 0 stays visible but blank, hence the second loop starting at 1. FormCreate() calls
    // this when only the Disks panel has been built.
    for (const std::unique_ptr<CategoryPanel>& p : m_panels) {
        if (!p)
            continue;
        p->fields()[0]->clear();
        for (int f = 1; f < DetailFieldCount; ++f)
            p->fields()[f]->hide();
    }
    for (QLabel* caption : {m_form.debtorCaption, m_form.phoneCaption, m_form.dateCaption, m_form.takenFromCaption})
        caption->hide();
    m_form.noInformation->show();
    m_form.image1->show();
}

void TBase::FormCreate()
{
    // A failed category is remembered and the loop goes on, so one unreadable file does not keep
    // the others from loading. The outcomes are reported once the window is shown.
    for (const CategoryInfo& info : Categories) {
        LoadOutcome outcome = m_store->LoadCategory(info.category);
        if (outcome.status == ReadResult::Status::Failed)
            m_loadProblems.push_back(std::move(outcome));
        // Without this check panel() would build every category's controls at start-up.
        if (!panelBuilt(info.category))
            continue;
        panel(info.category).select(0);
        panel(info.category).showSelected();
    }
    // Runs after the loop because showSelected() may have filled the fields that the start view
    // wants blank.
    setUpStartView();
}

bool TBase::FormClose()
{
    return m_followUp->atClose(m_store->SaveAll());
}

bool TBase::saveWithoutAsking()
{
    // Written with the rest just below, without a question.
    writeAllTypedEdits();
    return m_followUp->saveQuietly();
}

void TBase::bringToFront()
{
    // A modal window blocks input to the others, so it is preferred. Otherwise this window is
    // chosen, unless it is hidden while the About box is visible; then the box is raised.
    QWidget* shown = QApplication::activeModalWidget();
    if (!shown)
        shown = isVisible() || !m_about || !m_about->isVisible() ? static_cast<QWidget*>(this) : m_about;
    if (shown->isMinimized())
        shown->showNormal();
    shown->raise();
    shown->activateWindow();
}

void TBase::reportLoadProblems()
{
    reportUnreadableFiles(this, m_loadProblems);
}

TAbout* TBase::aboutBox()
{
    // Built when first shown: it is nothing the user waits for at start-up.
    if (!m_about) {
        // The box gets this window as the one to hide and restore, but no Qt parent, so m_ownAbout
        // is its sole owner. A box given through setAboutBox() is used without being owned.
        m_ownAbout = std::make_unique<TAbout>(this);
        m_about = m_ownAbout.get();
    }
    return m_about;
}

void TBase::Button8Click()
{
    aboutBox()->showInPlaceOfMainWindow();
}

void TBase::Button9Click()
{
    // Only the question belongs here; saving is left to closeEvent(), which a close from the title
    // bar reaches without this question.
    if (confirmExit(this))
        close();
}

void TBase::closeEvent(QCloseEvent* event)
{
    // Refused until saving has finished, so that an exception or a second
    // close request on the way never lets the window go unsaved.
    event->ignore();
    if (m_closing)
        return;
    // Resets the flag on every way out, including an exception or a refused close, so that a later
    // close request is handled again.
    const QScopedValueRollback<bool> closing(m_closing, true);
    // The close writes every category, these edits with them.
    writeAllTypedEdits();
    if (FormClose())
        event->accept();
}

void TBase::keyPressEvent(QKeyEvent* event)
{
    if (event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter) {
        QMainWindow::keyPressEvent(event);
        return;
    }
    // What was typed is in the record before Enter does anything else.
    commitAllTypedEdits();
    // Lists and edits pass Enter up; buttons outside a dialog do as well.
    if (auto* button = qobject_cast<QPushButton*>(focusWidget()))
        button->click();
    else
        switchButton(Category::Disks)->click();
    event->accept();
}

void TBase::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    // Showing happens again, for instance when the About box closes and brings this window back.
    // exchange() returns false the first time and true from then on, so the start-up steps below
    // run once.
    if (std::exchange(m_shownOnce, true))
        return;
    m_reminder->windowShown();
    // A zero timer fires from the event loop, after this handler has returned, so the report does
    // not hold up the showing of the window.
    if (!m_loadProblems.empty())
        QTimer::singleShot(0, this, &TBase::reportLoadProblems);
}

} // namespace lendvault
