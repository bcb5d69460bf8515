#include "Base.h"

#include "About.h"
#include "DesignedFrame.h"
#include "AppInfo.h"
#include "CategoryListView.h"
#include "EntryDialog.h"
#include "FieldInput.h"
#include "FileReports.h"
#include "FileSystem.h"
#include "FindWindow.h"
#include "FormDesign.h"
#include "FormLook.h"
#include "Prompts.h"
#include "RecordListModel.h"
#include "WindowIcon.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QFrame>
#include <QPixmap>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QShortcut>
#include <QTimer>
#include <QToolTip>
#include <QWindow>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <utility>

namespace lendvault {

namespace {

// The record field each detail field shows, in bytes.
constexpr std::array<std::size_t, DetailFieldCount> DetailWidths{
    tagPerson::DescriptionWidth, tagPerson::PersonWidth, tagPerson::PhoneWidth, tagPerson::DateWidth};

QString text(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

std::string utf8(const QString& text)
{
    return text.toStdString();
}

} // namespace

TBase::TBase(std::filesystem::path directory, QWidget* parent)
    : TBase(std::move(directory), FileSystem::real(), {}, parent)
{
}

TBase::TBase(std::filesystem::path directory, FileSystem& fs, FolderLock lock, QWidget* parent)
    : QMainWindow(parent), m_store(std::make_unique<CategoryStore>(std::move(directory), fs))
{
    m_store->holdLock(std::move(lock));
    buildWindow();
    FormCreate();

    // Insert is the shown category's "Добавить".
    auto* add = new QShortcut(QKeySequence(Qt::Key_Insert), this);
    connect(add, &QShortcut::activated, this, [this] {
        if (m_shown)
            set(*m_shown).addButton->click();
    });

    auto* find = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_F), this);
    connect(find, &QShortcut::activated, this, [this] {
        if (!m_find)
            {
            m_find = std::make_unique<FindWindow>(store(), this);
            connect(m_find.get(), &FindWindow::recordChosen, this, &TBase::showRecord);
        }
        m_find->show();
        m_find->raise();
        m_find->activateWindow();
    });
}

TBase::~TBase()
{
    // The lists' models go while the store they watch is still there; the
    // base class would delete them only after the store.
    for (CategorySet& s : m_sets) {
        if (!s.list)
            continue;
        s.list->setModel(nullptr);
        delete s.model;
        s.model = nullptr;
    }
}

void TBase::buildWindow()
{
    setObjectName(QStringLiteral("Base"));
    setWindowTitle(text(AppTitle) + QStringLiteral(" v.") + text(AppVersion));
    // What a task bar or a minimised window shows.
    setWindowIconText(text(AppTitle));
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                   | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint
                   | Qt::WindowCloseButtonHint);
    // The application's icon, where start-up has set it, is this window's
    // too; decoding it a second time would only cost start-up time.
    if (QApplication::windowIcon().isNull())
        setWindowIcon(programIcon());
    applyFormLook(this);

    m_form.canvas = buildCanvas(this);
    buildControls();
    setTabOrder();

    new DesignedFrame(this);
}

void TBase::buildControls()
{
    m_delegate = new EntryDelegate(this);
    buildBackdrop(m_form, m_delegate);
    for (const CategoryBinding& binding : CategoryBindings) {
        CategorySet& s = m_sets[categoryIndex(binding.category)];
        s.switchButton = m_form.switchButtons[categoryIndex(binding.category)];
        const Category c = binding.category;
        connect(s.switchButton, &QPushButton::clicked, this, [this, c] { switchToCategory(c); });
    }
    buildCategorySet(categoryBinding(Category::Disks));
    set(Category::Disks).fields[0]->show();

    buildAboutAndExit(m_form);
    connect(m_form.aboutButton, &QPushButton::clicked, this, &TBase::Button8Click);
    connect(m_form.exitButton, &QPushButton::clicked, this, &TBase::Button9Click);
}

void TBase::buildCategorySet(const CategoryBinding& binding)
{
    QWidget* const canvas = m_form.canvas;
    CategorySet& s = m_sets[categoryIndex(binding.category)];
    const QString category = text("«") + text(binding.switchCaption) + text("»");
    CategoryListView* const list = makeList(canvas, binding.list, m_delegate);
    s.list = list;
    s.list->setAccessibleName(spokenName(m_form.listCaption->text()));
    s.list->setAccessibleDescription(text("Записи категории ") + category
                                     + text("; F2 или двойной щелчок — изменить запись"));
    s.model = new RecordListModel(*m_store, binding.category, this);
    s.list->setModel(s.model);
    s.list->hide();

    s.personCaption = canvas->findChild<QLabel*>(QString::fromLatin1(binding.personCaption),
                                                 Qt::FindDirectChildrenOnly);
    const std::array<QLabel*, DetailFieldCount> captions{m_form.descriptionCaption, s.personCaption,
                                                         m_form.phoneCaption, m_form.dateCaption};
    for (int f = 0; f < DetailFieldCount; ++f) {
        auto* field = new QLineEdit(canvas);
        field->setObjectName(QString::fromLatin1(binding.fields[f]));
        field->setGeometry(FieldPlaces[f]);
        field->setReadOnly(binding.category != Category::Miscellaneous);
        field->setAccessibleName(spokenName(captions[f]->text()));
        field->hide();
        s.fields[f] = field;
    }
    s.addButton = makeButton(canvas, binding.addButton, "Добавить", AddPlace);
    s.deleteButton = makeButton(canvas, binding.deleteButton, "Удалить", DeletePlace);
    s.addButton->setAccessibleDescription(text("Новая запись в категории ") + category);
    s.deleteButton->setAccessibleDescription(text("Удалить выбранную запись категории ") + category);
    s.addButton->setToolTip(text("Новая запись (клавиша Insert)"));
    s.deleteButton->setToolTip(text("Удалить выбранную запись (клавиша Delete в списке)"));
    s.addButton->hide();
    s.deleteButton->hide();
    // Among the canvas's children, which a screen reader walks and which are
    // drawn in turn, the set stands just before its switch button, whenever
    // it is built.
    for (QWidget* w : std::initializer_list<QWidget*>{s.list, s.fields[0], s.fields[1], s.fields[2], s.fields[3],
                                                      s.addButton, s.deleteButton})
        w->stackUnder(s.switchButton);

    const Category c = binding.category;
    connect(s.addButton, &QPushButton::clicked, this, [this, c] { addRecord(c); });
    connect(s.deleteButton, &QPushButton::clicked, this, [this, c] { deleteRecord(c); });
    connect(s.list, &QAbstractItemView::clicked, this, [this, c] { showSelectedRecord(c); });
    connect(list, &CategoryListView::editRequested, this, [this, c] { editRecord(c); });
    connect(list, &CategoryListView::deleteRequested, this, [this, c] { deleteRecord(c); });
    connect(list, &CategoryListView::copyRequested, this, [this, c] { copyRecord(c); });
    connect(list, &CategoryListView::menuRequested, this,
            [this, c](int row, const QPoint& at) { showEntryMenu(c, row, at); });
    // The details follow the selection, not the cursor: the two can part
    // (a model change moves the cursor alone), the highlight is what the
    // user sees.
    connect(s.list->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this, c] {
        if (!m_selectingFromCode)
            showSelectedRecord(c);
    });

    setUpEditableDetails(c);
    // As loading left every list: its first entry selected.
    setSelectedRow(c, 0);
}

const TBase::CategorySet& TBase::set(Category c) const
{
    const CategorySet& s = m_sets[categoryIndex(c)];
    // Building adds nothing the user sees: the set is hidden until shown.
    if (!s.list) {
        auto* self = const_cast<TBase*>(this);
        self->buildCategorySet(categoryBinding(c));
        self->setTabOrder();
    }
    return s;
}

TBase::CategorySet& TBase::set(Category c)
{
    return const_cast<CategorySet&>(std::as_const(*this).set(c));
}

QWidget* TBase::control(const QString& objectName) const
{
    for (const CategoryBinding& b : CategoryBindings) {
        const auto named = [&](const char* name) { return objectName == QLatin1String(name); };
        if (named(b.list) || named(b.addButton) || named(b.deleteButton)
            || std::any_of(b.fields.begin(), b.fields.end(), named))
            set(b.category);
    }
    return findChild<QWidget*>(objectName);
}

void TBase::setTabOrder()
{
    linkTabChain(m_form.canvas, [this](Category c) { return categoryBuilt(c); });
}

void TBase::setUpEditableDetails(Category c)
{
    for (int f = 0; f < DetailFieldCount; ++f) {
        QLineEdit* field = set(c).fields[f];
        if (field->isReadOnly())
            continue;
        const FieldValidator* limit = limitToField(field, static_cast<int>(DetailWidths[f]));
        connect(limit, &FieldValidator::refused, field, [field](const QString& why) {
            QToolTip::showText(field->mapToGlobal(QPoint(0, field->height())), why, field);
        });
        // Counted here rather than by the edit's modified flag, which a
        // text the limit corrected starts afresh.
        connect(field, &QLineEdit::textEdited, this, [this, c, f] {
            Editing& editing = m_editing[categoryIndex(c)];
            if (editing.row < 0)
                editing.row = selectedRow(c);
            editing.fields |= 1u << f;
        });
        field->installEventFilter(this);
    }
}

std::optional<Category> TBase::editableCategoryOf(const QObject* widget) const
{
    // No widget is no field, whereas the fields of a set not built yet are
    // null.
    if (!widget)
        return std::nullopt;
    for (const CategorySet& s : m_sets)
        for (int f = 0; f < DetailFieldCount; ++f)
            if (s.fields[f] == widget && !s.fields[f]->isReadOnly())
                return CategoryBindings[static_cast<std::size_t>(&s - m_sets.data())].category;
    return std::nullopt;
}

std::optional<SaveOutcome> TBase::applyDetailEdits(Category c)
{
    const Editing editing = std::exchange(m_editing[categoryIndex(c)], Editing{});
    const int row = editing.row;
    const tagPerson* const record = recordAt(c, row);
    if (!record)
        return std::nullopt;
    const CategorySet& s = set(c);
    const RecordTexts stored = recordTexts(*record);
    RecordTexts typed = stored;
    for (int f = 0; f < DetailFieldCount; ++f) {
        if (editing.fields & (1u << f))
            typed[f + 1] = s.fields[f]->text();
    }
    return replaceTexts(c, row, stored, typed);
}

const tagPerson* TBase::recordAt(Category c, int row) const
{
    const RecordSequence& records = m_store->sequence(c);
    if (row < 0 || static_cast<std::size_t>(row) >= records.size())
        return nullptr;
    return &records[static_cast<std::size_t>(row)];
}

std::optional<SaveOutcome> TBase::replaceTexts(Category c, int row, const RecordTexts& before, const RecordTexts& now)
{
    const tagPerson* const current = recordAt(c, row);
    if (!current)
        return std::nullopt;
    tagPerson record = *current;
    storeChangedTexts(record, before, now);
    if (std::memcmp(&record, current, sizeof record) == 0)
        return std::nullopt;
    const QScopedValueRollback<bool> fromCode(m_selectingFromCode, true);
    return m_store->replaceRecord(c, static_cast<std::size_t>(row), record);
}

void TBase::commitDetailEdits(Category c)
{
    if (std::optional<SaveOutcome> outcome = applyDetailEdits(c))
        settleChange(std::move(*outcome));
}

void TBase::commitAllDetailEdits()
{
    for (const CategoryInfo& info : Categories)
        commitDetailEdits(info.category);
}

bool TBase::restoreDetailField(QLineEdit* field)
{
    const std::optional<Category> c = editableCategoryOf(field);
    if (!c)
        return false;
    Editing& editing = m_editing[categoryIndex(*c)];
    const auto& fields = set(*c).fields;
    const int f = static_cast<int>(std::find(fields.begin(), fields.end(), field) - fields.begin());
    if (!(editing.fields & (1u << f)))
        return false;
    QString stored;
    if (const tagPerson* const record = recordAt(*c, editing.row))
        stored = recordTexts(*record)[f + 1];
    setStoredText(field, stored);
    field->setCursorPosition(0);
    editing.fields &= ~(1u << f);
    if (!editing.fields)
        editing = {};
    return true;
}

bool TBase::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::FocusOut)
        if (const std::optional<Category> c = editableCategoryOf(watched))
            commitDetailEdits(*c);
    return QMainWindow::eventFilter(watched, event);
}

QListView* TBase::list(Category c) const
{
    return set(c).list;
}

RecordListModel* TBase::listModel(Category c) const
{
    return set(c).model;
}

QLineEdit* TBase::detailField(Category c, DetailField f) const
{
    return set(c).fields[static_cast<int>(f)];
}

QPushButton* TBase::switchButton(Category c) const
{
    return m_sets[categoryIndex(c)].switchButton;
}

QPushButton* TBase::addButton(Category c) const
{
    return set(c).addButton;
}

QPushButton* TBase::deleteButton(Category c) const
{
    return set(c).deleteButton;
}

int TBase::selectedRow(Category c) const
{
    const QModelIndexList rows = set(c).list->selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.first().row();
}

void TBase::setSelectedRow(Category c, int row)
{
    const QScopedValueRollback<bool> fromCode(m_selectingFromCode, true);
    const CategorySet& s = set(c);
    if (row >= 0 && row < s.model->rowCount())
        s.list->selectionModel()->setCurrentIndex(s.model->index(row),
                                                  QItemSelectionModel::ClearAndSelect);
    else
        s.list->selectionModel()->clear();
}

void TBase::showRecord(Category c, int row)
{
    switchToCategory(c);
    setSelectedRow(c, row);
    list(c)->scrollTo(listModel(c)->index(row));
    showSelectedRecord(c);
}

void TBase::appendRecord(Category c, const tagPerson& record, const QString& shownName)
{
    SaveOutcome outcome;
    {
        const QScopedValueRollback<bool> fromCode(m_selectingFromCode, true);
        outcome = m_store->append(c, record);
        set(c).model->setShownName(set(c).model->rowCount() - 1, shownName);
    }
    settleChange(std::move(outcome));
}

void TBase::removeRecord(Category c, int row)
{
    if (row < 0 || row >= set(c).model->rowCount())
        return;
    SaveOutcome outcome;
    {
        const QScopedValueRollback<bool> fromCode(m_selectingFromCode, true);
        outcome = m_store->remove(c, static_cast<std::size_t>(row));
    }
    settleChange(std::move(outcome));
}

void TBase::settleChange(SaveOutcome outcome)
{
    const Category c = outcome.category;
    while (outcome.status != SaveOutcome::Status::Saved) {
        const ChangeChoice choice = askAfterUnsavedChange(this, outcome, *m_store);
        const QScopedValueRollback<bool> fromCode(m_selectingFromCode, true);
        switch (choice) {
        case ChangeChoice::Retry:
            // A file whose new content is in place but not confirmed on disk
            // is written whole again, its folder synced with it.
            outcome = outcome.status == SaveOutcome::Status::Unreadable    ? m_store->reread(c)
                      : outcome.status == SaveOutcome::Status::Unconfirmed ? m_store->SaveCategory(c)
                                                                           : m_store->persist(c);
            break;
        case ChangeChoice::Reread:
            outcome = m_store->reread(c);
            break;
        case ChangeChoice::Overwrite:
            outcome = m_store->persist(c, true);
            break;
        case ChangeChoice::Later:
            return;
        }
    }
}

void TBase::setDetailTexts(Category c, const std::array<QString, DetailFieldCount>& texts)
{
    for (int f = 0; f < DetailFieldCount; ++f) {
        QLineEdit* field = set(c).fields[f];
        setStoredText(field, texts[f]);
        // Show a long text from its start, as it reads.
        field->setCursorPosition(0);
    }
    m_editing[categoryIndex(c)] = {};
}

void TBase::clearDetailFields(Category c)
{
    for (QLineEdit* field : set(c).fields)
        field->clear();
    m_editing[categoryIndex(c)] = {};
}

void TBase::switchToCategory(Category c)
{
    commitAllDetailEdits();
    m_shown = c;
    const CategorySet& shown = set(c);
    auto forOthers = [&](auto step) {
        for (const CategorySet& s : m_sets)
            if (&s != &shown && s.list)
                step(s);
    };

    m_form.placeholderList->hide();
    forOthers([](const CategorySet& s) { s.list->hide(); });
    forOthers([](const CategorySet& s) {
        for (QLineEdit* field : s.fields)
            field->hide();
    });
    m_form.image1->hide();
    m_form.noInformation->hide();
    forOthers([](const CategorySet& s) {
        s.addButton->hide();
        s.deleteButton->hide();
    });
    m_form.image2->hide();
    for (QLabel* caption : {m_form.debtorCaption, m_form.takenFromCaption})
        if (caption != shown.personCaption)
            caption->hide();

    shown.list->show();
    m_form.debtTitle->show();
    m_form.debtFrame->show();
    shown.addButton->show();
    shown.deleteButton->show();
    shown.personCaption->show();
    m_form.phoneCaption->show();
    m_form.dateCaption->show();
    for (QLineEdit* field : shown.fields)
        field->show();
    clearDetailFields(c);
}

void TBase::showSelectedRecord(Category c)
{
    commitDetailEdits(c);
    const tagPerson* const record = recordAt(c, selectedRow(c));
    if (!record)
        return;
    const RecordTexts texts = recordTexts(*record);
    setDetailTexts(c, {texts[1], texts[2], texts[3], texts[4]});
}

std::optional<RecordTexts> TBase::askForTexts(Category c, const RecordTexts* shown)
{
    const auto dialog = std::make_unique<EntryDialog>(categoryBinding(c).dialogVariant);
    if (shown)
        dialog->editTexts(*shown);
    // Owned by no widget, but shown as this window's dialog, so that the
    // window manager hands the focus back here when it closes.
    dialog->winId();
    dialog->windowHandle()->setTransientParent(window()->windowHandle());
    if (dialog->exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog->texts();
}

void TBase::addRecord(Category c)
{
    commitDetailEdits(c);
    const std::optional<RecordTexts> texts = askForTexts(c, nullptr);
    if (!texts)
        return;
    const RecordTexts& t = *texts;
    appendRecord(c, tagPerson::fromUtf8(utf8(t[0]), utf8(t[1]), utf8(t[2]), utf8(t[3]), utf8(t[4])), t[0]);
    // The new entry becomes the selected one, so that the highlight, the
    // details and what "Удалить" removes are the same record.
    const int added = set(c).model->rowCount() - 1;
    setSelectedRow(c, added);
    set(c).list->scrollTo(set(c).model->index(added));
    showSelectedRecord(c);
}

void TBase::editRecord(Category c)
{
    commitDetailEdits(c);
    const int row = selectedRow(c);
    if (row < 0) {
        askToSelectRecord(this);
        return;
    }
    const tagPerson* const record = recordAt(c, row);
    if (!record)
        return;
    const RecordTexts before = recordTexts(*record);
    const std::optional<RecordTexts> after = askForTexts(c, &before);
    if (!after)
        return;
    std::optional<SaveOutcome> outcome = replaceTexts(c, row, before, *after);
    if (!outcome)
        return;
    settleChange(std::move(*outcome));
    // The file, read again on the user's word, may not have the record.
    clearDetailFields(c);
    setSelectedRow(c, row);
    showSelectedRecord(c);
}

void TBase::copyRecord(Category c)
{
    if (const tagPerson* const record = recordAt(c, selectedRow(c)))
        QGuiApplication::clipboard()->setText(recordLine(recordTexts(*record)));
}

void TBase::showEntryMenu(Category c, int row, const QPoint& at)
{
    QListView* const list = set(c).list;
    if (row < 0)
        return;
    if (row != selectedRow(c)) {
        setSelectedRow(c, row);
        showSelectedRecord(c);
    }

    QMenu menu(list);
    menu.setObjectName(QStringLiteral("EntryMenu"));
    QAction* const edit = menu.addAction(text("&Изменить…\tF2"));
    QAction* const remove = menu.addAction(text("&Удалить\tDelete"));
    QAction* const copy = menu.addAction(
        text("&Копировать\t") + QKeySequence(QKeySequence::Copy).toString(QKeySequence::NativeText));
    edit->setObjectName(QStringLiteral("EditEntry"));
    remove->setObjectName(QStringLiteral("DeleteEntry"));
    copy->setObjectName(QStringLiteral("CopyEntry"));
    QAction* const chosen = menu.exec(at);
    if (chosen == edit)
        editRecord(c);
    else if (chosen == remove)
        deleteRecord(c);
    else if (chosen == copy)
        copyRecord(c);
}

void TBase::deleteRecord(Category c)
{
    commitDetailEdits(c);
    clearDetailFields(c);
    const int row = selectedRow(c);
    if (row < 0) {
        askToSelectRecord(this);
        return;
    }
    if (!recordAt(c, row) || !confirmDeletion(this))
        return;

    removeRecord(c, row);
    const int count = set(c).model->rowCount();
    setSelectedRow(c, row < count ? row : 0);
    showSelectedRecord(c);
}

void TBase::setUpStartView()
{
    for (const CategorySet& s : m_sets) {
        if (!s.list)
            continue;
        s.fields[0]->clear();
        for (int f = 1; f < DetailFieldCount; ++f)
            s.fields[f]->hide();
    }
    for (QLabel* caption : {m_form.debtorCaption, m_form.phoneCaption, m_form.dateCaption, m_form.takenFromCaption})
        caption->hide();
    m_form.noInformation->show();
    m_form.image1->show();
}

void TBase::FormCreate()
{
    for (const CategoryInfo& info : Categories) {
        LoadOutcome outcome;
        {
            const QScopedValueRollback<bool> fromCode(m_selectingFromCode, true);
            outcome = m_store->LoadCategory(info.category);
        }
        if (outcome.status == ReadResult::Status::Failed)
            m_loadProblems.push_back(std::move(outcome));
        if (!categoryBuilt(info.category))
            continue;
        setSelectedRow(info.category, 0);
        showSelectedRecord(info.category);
    }
    setUpStartView();
}

bool TBase::FormClose()
{
    const QScopedValueRollback<bool> fromCode(m_selectingFromCode, true);
    std::array<SaveOutcome, CategoryCount> outcomes = m_store->SaveAll();
    for (;;) {
        // A file someone else changed is written only on the user's word.
        for (SaveOutcome& outcome : outcomes) {
            while (outcome.status == SaveOutcome::Status::Changed) {
                switch (askAfterUnsavedChange(this, outcome, *m_store)) {
                case ChangeChoice::Reread:
                    outcome = m_store->reread(outcome.category);
                    break;
                case ChangeChoice::Overwrite:
                    outcome = m_store->SaveCategory(outcome.category, true);
                    break;
                default:
                    return false;
                }
            }
        }

        std::vector<SaveOutcome> problems;
        for (const SaveOutcome& outcome : outcomes)
            if (outcome.status != SaveOutcome::Status::Saved && outcome.status != SaveOutcome::Status::Skipped)
                problems.push_back(outcome);
        if (problems.empty())
            return true;
        const bool othersSaved = problems.size() < outcomes.size();
        switch (askAtClose(this, problems, othersSaved)) {
        case CloseChoice::CloseWithoutSaving:
            return true;
        case CloseChoice::Cancel:
            return false;
        case CloseChoice::Retry:
            break;
        }
        for (SaveOutcome& outcome : outcomes) {
            const Category c = outcome.category;
            if (outcome.status == SaveOutcome::Status::Unreadable) {
                // Its list, built first, starts afresh with the records read,
                // as a list shown before does.
                set(c);
                outcome = m_store->reread(c);
            } else if (outcome.status == SaveOutcome::Status::Failed || outcome.status == SaveOutcome::Status::Unconfirmed)
                outcome = m_store->SaveCategory(c);
        }
    }
}

bool TBase::saveWithoutAsking()
{
    // Written with the rest just below, without a question.
    for (const CategoryInfo& info : Categories)
        applyDetailEdits(info.category);
    const QScopedValueRollback<bool> fromCode(m_selectingFromCode, true);
    bool saved = true;
    for (const SaveOutcome& outcome : m_store->SaveAll()) {
        if (outcome.holdsChanges())
            continue;
        saved = false;
        const QString why = outcome.status == SaveOutcome::Status::Changed
                                ? QStringLiteral("файл изменён другой программой, изменения не записаны")
                                : reasonText(outcome.error);
        std::fprintf(stderr, "lendvault: %s: %s\n", outcome.fileName.c_str(), why.toUtf8().constData());
    }
    return saved;
}

void TBase::bringToFront()
{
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
    const QScopedValueRollback<bool> closing(m_closing, true);
    // The close writes every category, these edits with them.
    for (const CategoryInfo& info : Categories)
        applyDetailEdits(info.category);
    if (FormClose())
        event->accept();
}

void TBase::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape && restoreDetailField(qobject_cast<QLineEdit*>(focusWidget()))) {
        event->accept();
        return;
    }
    if (event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter) {
        QMainWindow::keyPressEvent(event);
        return;
    }
    // What was typed is in the record before Enter does anything else.
    commitAllDetailEdits();
    // Lists and edits pass Enter up; buttons outside a dialog do as well.
    if (auto* button = qobject_cast<QPushButton*>(focusWidget()))
        button->click();
    else
        set(Category::Disks).switchButton->click();
    event->accept();
}

void TBase::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    if (std::exchange(m_shownOnce, true))
        return;
    if (!m_loadProblems.empty())
        QTimer::singleShot(0, this, &TBase::reportLoadProblems);
}

} // namespace lendvault
