// A seeded random walk of what a user does in the program's windows: every
// key each window handles and a click on every control, in random order,
// over records that hold what a user cannot type. After every step the walk
// checks that the window shows what a small model of the register expects
// and that the seven files hold the model's bytes; under the sanitizers any
// fault on the way ends the run.
//
// The seed is printed at the start; LENDVAULT_WALK_SEED replays a run,
// LENDVAULT_WALK_STEPS changes its length and LENDVAULT_WALK_TRACE=1 prints
// every step as it is taken.

#include "About.h"
#include "Base.h"
#include "CategoryBinding.h"
#include "Cp1251.h"
#include "DataFolder.h"
#include "EntryDialog.h"
#include "FindResultsModel.h"
#include "FindWindow.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include <array>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

using namespace lendvault;
using lendvault::test::DataFolder;

namespace {

// Used when no seed is given, so an ordinary run takes the same walk each time and a failure can
// be repeated.
constexpr unsigned DefaultSeed = 20261220;
// Also used when the length given in the environment is not a positive number.
constexpr int DefaultSteps = 2000;
// A list holds no more than this, so that it never scrolls and a page key
// goes to its first or last entry.
constexpr int MostEntries = 18;
// The last index, 6 with the seven categories.
constexpr int Misc = CategoryCount - 1;  // the category whose detail fields take typing

// Where a field lies in a record, in bytes from the start of the record; the width includes room
// for the terminator.
struct Span {
    std::size_t offset;
    std::size_t width;
};
// Name, description, person, phone and date follow each other without gaps, and the last ends at
// 165 + 15 = 180, the length of a record. The detail fields leave out the name, so detail field f
// is field f + 1 here.
constexpr std::array<Span, 5> Spans{{{0, 50}, {50, 50}, {100, 50}, {150, 15}, {165, 15}}};
// Indexed by category; the numbers skip 4, so category 3 has the dialog Add5.
const char* const DialogNames[CategoryCount] = {"Add", "Add2", "Add3", "Add5", "Add6", "Add7", "Add8"};
// The same numbers end the names of the boxes inside each dialog: the person's box of category 3
// is edUser5.
const char* const DialogSuffixes[CategoryCount] = {"", "2", "3", "5", "6", "7", "8"};
// In the order of Spans, so that one index serves a box, its span and its text.
const char* const BoxNames[5] = {"edName", "edAbout", "edUser", "edTel", "edDate"};

// What a user types: letters, digits and signs that Windows-1251 holds. No
// z, q, w or x, so that a text made of those finds nothing.
const QString Typeable = QStringLiteral("abcdefghijklmnoprstuvy0123456789 .-,АБВГДЕЁЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯ"
                                        "абвгдеёжзийклмнопрстуфхцчшщъыьэюя«»№");

using Record = std::string;  // 180 bytes, as in the file

// How many characters a user can put into the field. Windows-1251 takes one byte for each and the
// last byte is kept for the terminator, which gives 49 or 14.
int capacity(int field)
{
    return static_cast<int>(Spans[static_cast<std::size_t>(field)].width) - 1;
}

// A field's text by the reading rule: up to its first NUL or its end.
QString textOf(const Record& record, int field)
{
    const Span span = Spans[static_cast<std::size_t>(field)];
    std::string_view bytes(record.data() + span.offset, span.width);
    // With no NUL in the field find() gives npos and substr() keeps the full width, so a field
    // filled to its last byte reads as 50 or 15 characters.
    bytes = bytes.substr(0, bytes.find('\0'));
    return QString::fromStdString(decodeCp1251(bytes));
}

// A text put into a field: cut to the width less one byte, the rest zero.
void storeText(Record& record, int field, const QString& text)
{
    const Span span = Spans[static_cast<std::size_t>(field)];
    // Encoded before it is measured: in UTF-8 a Cyrillic letter takes two bytes and the cut would
    // come too early.
    std::string bytes = encodeCp1251(text.toStdString());
    bytes.resize(std::min(bytes.size(), span.width - 1));
    // The zeros also wipe whatever stood behind the old terminator. «111» in the phone becomes
    // three digits and twelve zero bytes.
    bytes.resize(span.width, '\0');
    // Exactly span.width bytes replace as many, so the later fields keep their offsets and the
    // record its 180 bytes.
    record.replace(span.offset, span.width, bytes);
}

// Builds a record as a new entry is stored, with zeros behind every text. QStringList::value()
// gives an empty text for an index the list lacks.
Record recordOf(const QStringList& texts)
{
    Record record(180, '\0');
    for (int f = 0; f < 5; ++f)
        storeText(record, f, texts.value(f));
    return record;
}

// The way back from recordOf(), but not a full inverse: bytes behind a terminator do not show in
// the texts, so a record rebuilt from them may differ from the original.
QStringList textsOf(const Record& record)
{
    QStringList texts;
    for (int f = 0; f < 5; ++f)
        texts << textOf(record, f);
    return texts;
}

// Folded as Find compares: any case, Ё as Е.
QString folded(QString text)
{
    // Lower case comes first, so that Ё has become ё and one replacement covers both.
    text = text.toLower();
    text.replace(u'ё', u'е');
    return text;
}

// What the walk expects of one category: its records, its file and what the window shows of it.
// The fields are kept apart from the records because they can be blank while an entry is selected,
// or hold typing that has not been stored yet.
struct CategoryModel {
    std::vector<Record> records;
    // An empty string here is a file of no bytes, which is not the same as no file at all.
    std::optional<std::string> file;  // the file's bytes; none while it is missing
    // Index into records, -1 when there is none. It outlives a switch to another category and
    // back.
    int selected = -1;
    std::array<QString, DetailFieldCount> fields;  // what the detail fields show

    // A file is nothing but its records one after another, with no header and no separators.
    std::string bytes() const
    {
        std::string all;
        for (const Record& r : records)
            all += r;
        return all;
    }
};

// The register as the user has made it, and what the window shows of it.
struct Model {
    // Indexed like CategoryBindings, since binding(c) and at(c) are used with the same number.
    std::array<CategoryModel, CategoryCount> categories;
    std::optional<int> shown;  // none in the start view
    // The «Разное» detail field typed into and not yet put into its record.
    int editedField = -1;
    // Kept apart from the current selection, so the typing goes into the record it belongs to.
    // Both are -1 while nothing is being edited.
    int editedRow = -1;

    CategoryModel& at(int c) { return categories[static_cast<std::size_t>(c)]; }

    // To be called after each change of a category's records, as the program is expected to write
    // the file at once. It also gives a missing file its first contents.
    void changed(int c) { at(c).file = at(c).bytes(); }

    // Fills the four expected fields from the record in the given row; a row outside the records,
    // such as -1 after the last one was deleted, blanks them.
    void showRecord(int c, int row)
    {
        CategoryModel& m = at(c);
        for (int f = 0; f < DetailFieldCount; ++f)
            m.fields[static_cast<std::size_t>(f)] =
                row >= 0 && row < int(m.records.size()) ? textOf(m.records[std::size_t(row)], f + 1) : QString();
    }
    // The selection is left alone: blank fields beside a selected entry are a regular state of the
    // window.
    void clearFields(int c) { at(c).fields = {}; }

    // What was typed goes into the record it was typed over.
    void commit()
    {
        // Without an edit under way this does nothing, so the steps can call it freely. They must
        // do so before they change the expected fields, because the typed text lives there and
        // showRecord() would overwrite it.
        if (editedField < 0)
            return;
        CategoryModel& m = at(Misc);
        if (editedRow >= 0 && editedRow < int(m.records.size())) {
            Record& r = m.records[std::size_t(editedRow)];
            const QString typed = m.fields[std::size_t(editedField)];
            // A text typed back to what it was must not be stored. storeText() would cut a text
            // that fills its field from 50 characters to 49 and zero the bytes behind a
            // terminator, while the file is expected to stay as it is.
            if (typed != textOf(r, editedField + 1)) {
                storeText(r, editedField + 1, typed);
                changed(Misc);
            }
        }
        editedField = -1;
        editedRow = -1;
    }

    // Escape in the field typed over: the record's own text again.
    void restore()
    {
        // An edit must be under way: editedField is used as an index and would be -1 otherwise.
        // The record itself was not touched, so its text can simply be read again.
        CategoryModel& m = at(Misc);
        const int row = editedRow;
        m.fields[std::size_t(editedField)] =
            row >= 0 && row < int(m.records.size()) ? textOf(m.records[std::size_t(row)], editedField + 1) : QString();
        editedField = editedRow = -1;
    }

    // A newly opened window: the start view, each list on its first entry.
    void opened()
    {
        shown.reset();
        editedField = editedRow = -1;
        for (CategoryModel& m : categories) {
            // The entry is selected although its fields are blank; they fill when an entry is
            // clicked or the selection moves.
            m.selected = m.records.empty() ? -1 : 0;
            m.fields = {};
        }
    }

    void closed()
    {
        // First, so that a change still in a field reaches the records before the files are
        // settled.
        commit();
        // Closing the program is expected to leave every category with a file. One that was
        // missing appears now with the category's records, or with no bytes if it has none; files
        // already there are left alone.
        for (int c = 0; c < CategoryCount; ++c)
            if (!at(c).file)
                changed(c);
    }
};

// Drives the real windows and the model side by side. A step makes its random choices, tells
// through expect() which modal windows will come and how to answer them, performs the action
// through act(), brings the model to the expected state and leaves the comparison to check(). A
// polling timer gives the answers, because an action that opens a modal window does not return
// until that window is closed. The calls go begin(), step() with growing numbers, end(); the first
// failure is the one kept.
class Walk {
public:
    Walk(unsigned seed, bool trace) : m_rng(seed), m_trace(trace)
    {
        // The timer also fires in the event loop of a modal dialog or menu, and that is how a
        // window is answered while the action that opened it is still waiting.
        m_poll.setInterval(1);
        QObject::connect(&m_poll, &QTimer::timeout, [this] { answerWhatIsUp(); });
    }

    void begin();
    void step(int number);
    void end();
    const QString& failure() const { return m_failure; }
    // Copies the last notes, which end() does not clear.
    QStringList trail() const { return QStringList(m_trail.begin(), m_trail.end()); }

private:
    using Handler = std::function<void(QWidget*)>;

    // Randomness.
    int pick(int n) { return n <= 0 ? 0 : int(m_rng() % unsigned(n)); }
    // Takes one draw, and each draw shifts all later ones. Adding, removing or reordering a call
    // to pick() or chance() therefore changes the walk that a given seed stands for.
    bool chance(int percent) { return pick(100) < percent; }
    QString randomText();
    QString queryText();

    void note(const QString& what);
    void fail(const QString& why);
    bool failed() const { return !m_failure.isEmpty(); }

    // The windows.
    void open();
    QWidget* named(const char* name) const;
    template <class T>
    T* named(const char* name) const
    {
        // Gives null both for a missing control, which named() has already reported, and for one
        // of another class.
        return qobject_cast<T*>(named(name));
    }
    const CategoryBinding& binding(int c) const { return CategoryBindings[std::size_t(c)]; }
    QListView* shownList() const;
    // f runs from 0 to 3 and leaves out the name, so f = 2 is the phone, field 3 of a record.
    QLineEdit* detailField(int c, int f) const { return named<QLineEdit>(binding(c).fields[std::size_t(f)]); }
    // Null until Find has been opened for the first time; afterwards the hidden window may still
    // be there, which is why findIsUp() also asks whether it is visible.
    FindWindow* findWindow() const { return m_window ? m_window->findChild<FindWindow*>() : nullptr; }
    bool findIsUp() const { return findWindow() && findWindow()->isVisible(); }
    void key(QWidget* target, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    void type(QWidget* target, const QString& text);
    void clickEntry(int row);

    // What comes up during an action, and how it is to be answered.
    void expect(const QString& what, Handler handler);
    void answerWhatIsUp();
    // Runs an action together with the answers queued for it, and reports any that were not
    // needed.
    void act(const std::function<void()>& action);

    // The steps of the main window.
    void mainWindowStep();
    void switchTo(int c);
    void listKey();
    void enterKey();
    void pressButton(QPushButton* button, bool withEnter);
    void addFlow(const std::function<void()>& press);
    void deleteFlow(const std::function<void()>& press);
    void editFlow(const std::function<void()>& press);
    void copyFlow(const std::function<void()>& press);
    // What deleting, editing and copying the selected record of the shown
    // category bring, however they are asked for.
    void expectDeletion();
    // Kept apart from editFlow() because the entry menu also leads to a dialog, but from inside an
    // action already running, where act() must not be started again.
    void expectEditing();
    void copied();
    void menuFlow(const std::function<void()>& press);
    // A key that acts on the shown category through `flow`; in the start
    // view it does nothing.
    using Flow = void (Walk::*)(const std::function<void()>&);
    // Flow points to the member that knows what the key brings up in a category.
    void keyFlow(QWidget* target, Qt::Key k, Qt::KeyboardModifiers modifiers, Flow flow);
    void exitFlow(const std::function<void()>& press);
    void aboutFlow(const std::function<void()>& press);
    void typeInMiscField();
    void openFind();

    // Answers. The box `up` when it says `text`; else it is reported and closed.
    QMessageBox* boxSaying(QWidget* up, const QString& text);
    void answerEntryDialog(QWidget* up, int c, bool editing);
    void answerSelectRecord(QWidget* up);

    // The steps of Find.
    void findStep();

    // After every step.
    void check();
    void checkFiles();
    void checkShown();

    // The standard fixes the numbers std::mt19937 gives for a seed, and pick() takes a plain
    // remainder of them. The standard distributions leave their results to each library, and a
    // seed would not replay the same walk everywhere.
    std::mt19937 m_rng;
    bool m_trace;
    DataFolder m_data;
    // Declared after m_data and so destroyed before it: the window is gone before the folder with
    // its files.
    std::unique_ptr<TBase> m_window;
    Model m_model;
    QTimer m_poll;
    // Answers in the order in which the windows are to come up; the text names the window in
    // reports.
    std::deque<std::pair<QString, Handler>> m_expected;
    // Windows that already had their answer during the current action. A QPointer turns null when
    // its widget is deleted, so a new window at the same address is not taken for an old one.
    QList<QPointer<QWidget>> m_answered;
    // The answered window last found still up, and beside it the time since that was first
    // noticed.
    QPointer<QWidget> m_stuck;
    QElapsedTimer m_stuckFor;
    QString m_failure;
    std::deque<QString> m_trail;
    QString m_clipboard;  // what the clipboard should hold
    // Counts the calls of the link opener that open() installs in place of a browser.
    int m_linkOpened = 0;
    int m_step = 0;
    bool m_closed = false;  // by Exit, until the next step opens the window again
};

QString Walk::randomText()
{
    // One text in ten has 45 to 64 characters, around and beyond the 49 a long field takes, so
    // that the cutting is exercised; the others have 0 to 11, and an empty one is possible.
    const int length = chance(10) ? 45 + pick(20) : pick(12);
    QString text;
    for (int i = 0; i < length; ++i)
        text += Typeable.at(pick(int(Typeable.size())));
    return text;
}

// Mostly a piece of a record's text, so that it is found; else a text of
// letters no record holds, or nothing.
QString Walk::queryText()
{
    // The first one, two or three of these letters, none of which Typeable or the starting records
    // contain.
    if (chance(20))
        return QStringLiteral("zqw").left(1 + pick(3));
    if (chance(5))
        return QString();
    // All the texts are read from the model at the time of the call, so pieces of records added or
    // edited during the walk are searched for as well.
    std::vector<QString> texts;
    for (CategoryModel& m : m_model.categories)
        for (const Record& r : m.records)
            for (int f = 0; f < 5; ++f)
                if (!textOf(r, f).isEmpty())
                    texts.push_back(textOf(r, f));
    // With no text in any record there is nothing to cut a piece from, and pick() of an empty list
    // would give an index that does not exist.
    if (texts.empty())
        return QStringLiteral("x");
    const QString& from = texts[std::size_t(pick(int(texts.size())))];
    const int start = pick(int(from.size()));
    // One to four characters, fewer when the piece starts near the end of the text.
    return from.mid(start, 1 + pick(4));
}

void Walk::note(const QString& what)
{
    const QString line = QStringLiteral("%1: %2").arg(m_step).arg(what);
    m_trail.push_back(line);
    // Keeps the last 25 lines for the report of a failure; a long walk would otherwise drown it.
    if (m_trail.size() > 25)
        m_trail.pop_front();
    if (m_trace)
        qInfo().noquote() << line;
}

void Walk::fail(const QString& why)
{
    // Later failures tend to follow from the first, so they do not replace it.
    if (m_failure.isEmpty())
        m_failure = QStringLiteral("step %1: %2").arg(m_step).arg(why);
}

void Walk::begin()
{
    // Records as other programs leave them: a tab, line breaks and the
    // byte with no character in the texts, fields full to their last byte,
    // bytes after a terminator. Two files are missing, one is empty.
    const auto plain = [](const QStringList& texts) { return recordOf(texts); };
    // The name is left empty because the next line fills its whole field with raw bytes, which
    // recordOf() would cut to 49.
    Record odd = recordOf({QString(), "два\tслова", "Петров\r\nИван", "111", "01.01.2026"});
    odd.replace(0, 50, std::string(50, '\xD8'));  // 50 × Ш, no NUL
    // The person starts at byte 100, so 104 is its fifth character.
    odd[104] = '\x98';                            // in the Person, after «Петр»
    // The phone starts at 150 and «111» ends with its NUL at 153, so byte 160 does not show. It
    // must stay in the file until the phone itself is changed.
    odd[160] = 'x';                               // after the Phone's terminator
    Record fullDate = recordOf({"Дискета", "", "Сидорова", "", ""});
    // Exactly 15 characters, the full width of the phone, which leaves no room for a terminator.
    fullDate.replace(150, 15, "8-800-555-35-35");
    // Encoded first, since the literal is UTF-8: 15 characters become 15 bytes and the record
    // keeps its length.
    fullDate.replace(165, 15, encodeCp1251("до 31.12.2026 г"));
    Record longMisc = recordOf({"Дрель", QString(), "Кузнецов", "444", "04.04.2004"});
    // A description without a terminator in the category whose fields can be typed over. Typing at
    // its end has to cut it to 49 characters.
    longMisc.replace(50, 50, std::string(50, 'd'));
    // Inside the person, 100 to 149, and well behind the end of «Кузнецов», so it is another byte
    // that must survive edits of other fields.
    longMisc[140] = 'y';

    // One list of records for each category, in the order of the categories.
    const std::vector<std::vector<Record>> start{
        {plain({"Ёлки-палки", "Старые", "Петров", "111", "01.12.2000"}), odd,
         plain({"Сталкер", "Тарковский", "John Smith", "222", "02.02.2002"})},
        {},
        {},
        {plain({"Солярис", "", "", "", ""})},
        {fullDate, plain({"Игры", "пять штук", "Смирнов", "555", "05.05.2005"})},
        {},
        {plain({"Молоток", "большой", "Иванов", "333", "03.03.2003"}), longMisc, plain({"Пила", "", "", "", ""})},
    };
    for (int c = 0; c < CategoryCount; ++c) {
        CategoryModel& m = m_model.at(c);
        m.records = start[std::size_t(c)];
        // Categories 1, 2 and 5 all start without records, but 2 gets a file of no bytes while
        // these two get none, and their m.file stays unset until something is written.
        const bool missing = c == 1 || c == 5;
        if (!missing) {
            m.file = m.bytes();
            m_data.write(categoryInfo(binding(c).category).fileName.data(), *m.file);
        }
    }
    // Started before the window is made, so that a modal box coming up during the opening is
    // reported and closed and cannot hold the run for ever.
    m_poll.start();
    open();
}

void Walk::open()
{
    // Destroys the old window first. The assignment below on its own would build the new one while
    // the old one still stood over the same folder.
    m_window.reset();
    m_window = std::make_unique<TBase>(m_data.path());
    // No browser is started: the click is counted, and true tells the box that the link was
    // opened.
    m_window->aboutBox()->setLinkOpener([this](const QUrl&) {
        ++m_linkOpened;
        return true;
    });
    m_window->show();
    if (!QTest::qWaitForWindowActive(m_window.get()))
        fail(QStringLiteral("the main window did not become active"));
    m_model.opened();
    m_closed = false;
    // A known text that no step copies, so check() notices both a copy that did not arrive and one
    // that nobody asked for.
    QGuiApplication::clipboard()->setText(QStringLiteral("(clipboard)"));
    m_clipboard = QStringLiteral("(clipboard)");
}

void Walk::end()
{
    // Stopped before the window goes, because the timer's handler looks into m_window.
    m_poll.stop();
    m_window.reset();
}

QWidget* Walk::named(const char* name) const
{
    QWidget* w = m_window->findChild<QWidget*>(QString::fromLatin1(name));
    // The lookup is const for the sake of its callers, but a missing control has to end the walk,
    // and fail() changes the state.
    if (!w)
        const_cast<Walk*>(this)->fail(QStringLiteral("no control %1").arg(QString::fromLatin1(name)));
    return w;
}

QListView* Walk::shownList() const
{
    // ListBox3 is the list of the start view, where no category is shown.
    return named<QListView>(m_model.shown ? binding(*m_model.shown).list : "ListBox3");
}

void Walk::key(QWidget* target, Qt::Key k, Qt::KeyboardModifiers modifiers)
{
    // named() has already reported a control that was not found; going on to send it a key would
    // crash the run before the report.
    if (!target)
        return;
    QTest::keyClick(target, k, modifiers);
}

// One character per event, as a keyboard layout delivers Cyrillic.
void Walk::type(QWidget* target, const QString& text)
{
    // Key_unknown leaves the text as the sole content of the event, so a box takes the character
    // whatever key it would sit on.
    for (QChar c : text)
        QTest::sendKeyEvent(QTest::Click, target, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

void Walk::clickEntry(int row)
{
    QListView* list = shownList();
    // The rectangle is in the viewport's coordinates, so the click goes to the viewport and not to
    // the list. The row must exist, and with no more than MostEntries entries it is in view.
    const QRect place = list->visualRect(list->model()->index(row, 0));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, place.center());
}

void Walk::expect(const QString& what, Handler handler)
{
    // Has to be called before the action that brings the window up, since the action does not
    // return until the window has been dealt with.
    m_expected.emplace_back(what, std::move(handler));
}

// Runs inside whatever event loop is turning: the window's own or that of a
// modal window or menu. Each new modal window or menu goes to the answer
// expected next; one that stays up after its answer is closed and reported.
void Walk::answerWhatIsUp()
{
    // An open menu is asked for first: it takes the input even while a modal window is up
    // underneath.
    QWidget* up = QApplication::activePopupWidget();
    if (!up)
        up = QApplication::activeModalWidget();
    // Find is operated by steps of its own and is not a question to be answered, so it is left
    // alone.
    if (!up || up == findWindow())
        return;
    // The poll comes round every millisecond, so it meets a window again while the answer to it is
    // still taking effect. Just staying up for more than three seconds counts as a failure.
    if (m_answered.contains(up)) {
        if (up != m_stuck) {
            m_stuck = up;
            m_stuckFor.start();
        } else if (m_stuckFor.elapsed() > 3000) {
            fail(QStringLiteral("%1 stayed up after it was answered").arg(up->objectName()));
            up->close();
        }
        return;
    }
    // Marked before its handler runs: the handler sends events and may wait, the timer can fire
    // meanwhile, and the same window would be answered twice.
    m_answered << up;
    if (m_expected.empty()) {
        auto* box = qobject_cast<QMessageBox*>(up);
        // Closing it lets the blocked action return, so the run ends with a report and does not
        // hang.
        fail(QStringLiteral("unexpected window %1 %2").arg(up->objectName(), box ? box->text() : QString()));
        up->close();
        return;
    }
    // Taken out of the queue before the call, because the handler may queue further answers, as
    // the menu does for the dialog it opens.
    auto [what, handler] = std::move(m_expected.front());
    m_expected.pop_front();
    note(QStringLiteral("  answer %1").arg(what));
    handler(up);
}

void Walk::act(const std::function<void()>& action)
{
    // A new action starts with no window answered, so a dialog object that is shown again gets its
    // new answer.
    m_answered.clear();
    action();
    // Lets posted events arrive before the result is judged, among them those that closing a
    // window leaves behind.
    QCoreApplication::processEvents();
    if (!m_expected.empty()) {
        fail(QStringLiteral("expected %1, which never came").arg(m_expected.front().first));
        // An answer left over would go to the first window of a later step, so the queue is
        // emptied after the report.
        m_expected.clear();
    }
}

void Walk::step(int number)
{
    m_step = number;
    // After Exit the window is hidden and the walk goes on with a new one, which has to read back
    // from the files what the last one left.
    if (!m_window->isVisible())
        open();
    // A window manager gives the focus back to the window under a closed
    // dialog; the offscreen platform leaves that to the user.
    QWidget* front = findIsUp() ? static_cast<QWidget*>(findWindow()) : m_window.get();
    if (!front->isActiveWindow()) {
        front->activateWindow();
        if (!QTest::qWaitForWindowActive(front))
            fail(QStringLiteral("%1 did not become active").arg(front->objectName()));
    }
    // While Find is up the step belongs to it, so the main window's steps wait until it has
    // closed.
    if (findIsUp())
        findStep();
    else
        mainWindowStep();
    // After a failure the model and the window may have parted, and checking would add nothing to
    // the first report.
    if (!failed())
        check();
}

void Walk::mainWindowStep()
{
    // A copy taken at the start, since the model's own value changes during some of the steps.
    const std::optional<int> shown = m_model.shown;
    const int count = shown ? int(m_model.at(*shown).records.size()) : 0;
    // Additions are made only below MostEntries, because the model assumes a list that does not
    // scroll.
    const bool room = shown && count < MostEntries;
    // The cases are weighted by how many of the 20 numbers they have: switching has three, a click
    // on an entry two, and typing into the detail fields the last three.
    switch (pick(20)) {
    case 0:
    case 1:
    case 2:
        switchTo(pick(CategoryCount));
        return;
    case 3:
    case 4: {
        // An entry, or the empty part of the list below the last one.
        if (!shown)
            return switchTo(pick(CategoryCount));
        // One more than the entries there are: row == count means a click below the last one.
        const int row = pick(count + 1);
        note(QStringLiteral("click entry %1 of %2").arg(row).arg(count));
        // The click takes the focus out of a field being typed over, which stores the text,
        // whether or not an entry is hit.
        m_model.commit();
        act([&] {
            if (row < count) {
                clickEntry(row);
            } else {
                QListView* list = shownList();
                // Counts 13 pixels for an entry and goes 6 into the next place: with three entries
                // the click is at y = 45.
                QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(20, count * 13 + 6));
            }
        });
        if (row < count) {
            // Done even when the entry was selected already, since the fields may be blank after a
            // switch and the click fills them.
            m_model.at(*shown).selected = row;
            m_model.showRecord(*shown, row);
        }
        return;
    }
    case 5:
    case 6:
        return listKey();
    case 7:
        return enterKey();
    case 8: {
        // A full list takes no more entries, so another harmless step is made in place of the
        // addition.
        if (shown && !room)
            return listKey();
        QWidget* target = shown && chance(50) ? static_cast<QWidget*>(detailField(*shown, pick(4))) : shownList();
        return keyFlow(target, Qt::Key_Insert, {}, &Walk::addFlow);
    }
    case 9:
        return keyFlow(shownList(), Qt::Key_Delete, {}, &Walk::deleteFlow);
    case 10:
        return keyFlow(shownList(), Qt::Key_F2, {}, &Walk::editFlow);
    case 11:
        return keyFlow(shownList(), Qt::Key_C, Qt::ControlModifier, &Walk::copyFlow);
    case 12:
        return openFind();
    case 13: {
        // Asking for the menu takes the focus away from a field being typed over, so its text is
        // expected in the record first.
        m_model.commit();
        QListView* list = shownList();
        if (!shown || chance(50)) {
            note(QStringLiteral("Shift+F10 in the list"));
            menuFlow([this, list] {
                list->setFocus(Qt::OtherFocusReason);
                key(list, Qt::Key_F10, Qt::ShiftModifier);
            });
            return;
        }
        // A right click on an entry selects and shows it before its menu.
        const int row = pick(count + 1);
        note(QStringLiteral("right click on entry %1 of %2").arg(row).arg(count));
        const QPoint at = row < count ? list->visualRect(list->model()->index(row, 0)).center()
                                      : QPoint(20, count * 13 + 6);
        // On the entry already selected the fields are expected to stay as they are, blank
        // included, unlike after a left click.
        if (row < count && row != m_model.at(*shown).selected) {
            m_model.at(*shown).selected = row;
            m_model.showRecord(*shown, row);
        }
        const auto press = [list, at] {
            QTest::mousePress(list->viewport(), Qt::RightButton, {}, at);
            // QTest sends the press and the release alone; the context menu request that a
            // platform adds to a right click has to be sent by hand, between the two.
            QContextMenuEvent request(QContextMenuEvent::Mouse, at, list->viewport()->mapToGlobal(at));
            QApplication::sendEvent(list->viewport(), &request);
            QTest::mouseRelease(list->viewport(), Qt::RightButton, {}, at);
        };
        // Below the last entry no menu may come. None is announced, so one that did would be
        // reported as unexpected.
        if (row < count)
            menuFlow(press);
        else
            act(press);
        return;
    }
    case 14: {
        if (!shown || count == 0)
            return switchTo(pick(CategoryCount));
        const int row = pick(count);
        note(QStringLiteral("double click on entry %1").arg(row));
        m_model.commit();
        // The first click of the two already selects the entry, and editFlow() reads the selection
        // to know which answer to prepare, so the model has to be brought up to date before it.
        m_model.at(*shown).selected = row;
        m_model.showRecord(*shown, row);
        QListView* list = shownList();
        const QPoint at = list->visualRect(list->model()->index(row, 0)).center();
        editFlow([list, at] {
            // A platform delivers a double click as an ordinary click followed by the double-click
            // event, and the same order is kept here.
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
            QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
        });
        return;
    }
    case 15: {
        // Escape, Tab and Shift+Tab in a list or a field; in the field being
        // typed over, Escape brings the record's text back.
        const int f = pick(4);
        QWidget* target = shown && chance(50) ? static_cast<QWidget*>(detailField(*shown, f)) : shownList();
        // Escape half the time, Tab and Shift+Tab a quarter each.
        const Qt::Key k = chance(50) ? Qt::Key_Escape : chance(50) ? Qt::Key_Tab : Qt::Key_Backtab;
        // Only Escape in the very field being edited takes the typing back. With another target
        // the focus leaves that field first, which stores the text before the key arrives.
        if (k == Qt::Key_Escape && shown == Misc && target != shownList() && f == m_model.editedField)
            m_model.restore();
        else
            m_model.commit();
        note(QStringLiteral("key %1 on %2").arg(QKeySequence(k).toString(), target->objectName()));
        act([&] {
            target->setFocus(Qt::OtherFocusReason);
            // Shift+Tab arrives from a keyboard as Backtab with Shift held, and it is sent the
            // same way.
            key(target, k, k == Qt::Key_Backtab ? Qt::ShiftModifier : Qt::NoModifier);
        });
        return;
    }
    case 16: {
        // A button of the shown category, or one of the window's own.
        const int which = pick(shown ? 4 : 2);
        if (which == 2 && !room)
            return listKey();
        m_model.commit();
        QPushButton* button = which == 0   ? named<QPushButton>("Button8")
                              : which == 1 ? named<QPushButton>("Button9")
                              : which == 2 ? named<QPushButton>(binding(*shown).addButton)
                                           : named<QPushButton>(binding(*shown).deleteButton);
        pressButton(button, chance(30));
        return;
    }
    default:
        // The one category with fields that take typing gets all of this case.
        if (shown && *shown == Misc)
            return typeInMiscField();
        if (shown && chance(30)) {
            // A read-only detail field takes no typing.
            m_model.commit();
            QLineEdit* field = detailField(*shown, pick(4));
            note(QStringLiteral("type into read-only %1").arg(field->objectName()));
            // The model is not changed here, so check() fails if any of the typing or the
            // Backspace got into the field.
            act([&] {
                QTest::mouseClick(field, Qt::LeftButton);
                type(field, randomText());
                key(field, Qt::Key_Backspace);
            });
            return;
        }
        // Half of these switches go to «Разное», so that its editable fields are reached more
        // often than one category in seven would be.
        return switchTo(chance(50) ? Misc : pick(CategoryCount));
    }
}

void Walk::keyFlow(QWidget* target, Qt::Key k, Qt::KeyboardModifiers modifiers, Flow flow)
{
    note(QStringLiteral("%1 in %2").arg(QKeySequence(modifiers | k).toString(), target->objectName()));
    // Giving the focus to the target ends an edit in another field, so the typed text is stored
    // before the flow looks at the records.
    m_model.commit();
    const auto press = [this, target, k, modifiers] {
        target->setFocus(Qt::OtherFocusReason);
        key(target, k, modifiers);
    };
    // In the start view nothing is announced, and a window that came up all the same would be
    // reported.
    if (m_model.shown)
        (this->*flow)(press);
    else
        act(press);
}

void Walk::switchTo(int c)
{
    note(QStringLiteral("switch to %1").arg(QString::fromLatin1(binding(c).switchButton)));
    // The click on the button moves the focus, so a text typed over in «Разное» is expected in its
    // file by the time the new list shows.
    m_model.commit();
    act([&] { QTest::mouseClick(named<QPushButton>(binding(c).switchButton), Qt::LeftButton); });
    m_model.shown = c;
    // The list comes back with its old selection but with blank fields, even when the category was
    // shown already.
    m_model.clearFields(c);
}

void Walk::listKey()
{
    static const Qt::Key keys[] = {Qt::Key_Up, Qt::Key_Down, Qt::Key_Home, Qt::Key_End, Qt::Key_PageUp, Qt::Key_PageDown};
    const Qt::Key k = keys[pick(6)];
    QListView* list = shownList();
    note(QStringLiteral("key %1 in %2").arg(QKeySequence(k).toString(), list->objectName()));
    m_model.commit();
    act([&] {
        list->setFocus(Qt::OtherFocusReason);
        key(list, k);
    });
    // In the start view the key is sent all the same, but no category may change because of it.
    if (!m_model.shown)
        return;
    CategoryModel& m = m_model.at(*m_model.shown);
    const int last = int(m.records.size()) - 1;
    if (last < 0)
        return;
    // Every way the model fills a list leaves an entry selected, so -1 beside records is an error
    // in the walk itself.
    if (m.selected < 0) {
        fail(QStringLiteral("a list of entries with none selected"));
        return;
    }
    int row = m.selected;
    switch (k) {
    case Qt::Key_Up:
        row = std::max(0, row - 1);
        break;
    case Qt::Key_Down:
        row = std::min(last, row + 1);
        break;
    case Qt::Key_Home:
    // With MostEntries entries in view at most, a page reaches the end of the list, so Page Up
    // does what Home does, and Page Down what End does by way of the default.
    case Qt::Key_PageUp:
        row = 0;
        break;
    default:
        row = last;
        break;
    }
    // A key that cannot move the selection, such as Up on the first entry, fills no fields: after
    // a switch they have to stay blank.
    if (row != m.selected) {
        m.selected = row;
        m_model.showRecord(*m_model.shown, row);
    }
}

void Walk::enterKey()
{
    const std::optional<int> shown = m_model.shown;
    const Qt::Key k = chance(80) ? Qt::Key_Return : Qt::Key_Enter;
    // 0 is a switch button, 1 one of the window's own buttons, 2 and 3 a list or field, 4 add or
    // delete, which need a shown category.
    const int where = pick(shown ? 5 : 3);
    // Drawn here because the test for a full list needs it before the switch below does.
    const bool add = chance(50);
    if (where == 4 && add && int(m_model.at(*shown).records.size()) >= MostEntries)
        return listKey();
    m_model.commit();
    switch (where) {
    case 0: {
        QPushButton* button = named<QPushButton>(binding(pick(CategoryCount)).switchButton);
        return pressButton(button, true);
    }
    case 1:
        return pressButton(named<QPushButton>(chance(50) ? "Button8" : "Button9"), true);
    case 2:
    case 3: {
        // Lists and fields pass Enter up: the window shows Disks.
        QWidget* target = shown && chance(50) ? static_cast<QWidget*>(detailField(*shown, pick(4))) : shownList();
        note(QStringLiteral("Enter in %1").arg(target->objectName()));
        act([&] {
            target->setFocus(Qt::OtherFocusReason);
            // The Enter of the number pad is a key of its own in Qt and comes with the keypad
            // modifier.
            key(target, k, k == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
        });
        // Category 0, whichever was shown before, and with its fields blank as after a click on
        // its button.
        m_model.shown = 0;
        m_model.clearFields(0);
        return;
    }
    default: {
        return pressButton(named<QPushButton>(add ? binding(*shown).addButton : binding(*shown).deleteButton), true);
    }
    }
}

// A click on a button, or Enter with the focus on it: the same.
void Walk::pressButton(QPushButton* button, bool withEnter)
{
    note(QStringLiteral("%1 %2").arg(withEnter ? "Enter on" : "click", button->objectName()));
    // Captured by value, so the action does not depend on the parameters of this call.
    const auto press = [this, button, withEnter] {
        if (withEnter) {
            button->setFocus(Qt::OtherFocusReason);
            key(button, Qt::Key_Return);
        } else {
            QTest::mouseClick(button, Qt::LeftButton);
        }
    };
    // The flow is chosen by the object name, so the callers need not say what a button does; an
    // unknown name is reported at the end.
    const QString name = button->objectName();
    if (name == u"Button8")
        return aboutFlow(press);
    if (name == u"Button9")
        return exitFlow(press);
    for (int c = 0; c < CategoryCount; ++c) {
        if (name == QLatin1String(binding(c).switchButton)) {
            act(press);
            // Set after the action, because the old category is the shown one until the button has
            // done its work.
            m_model.shown = c;
            m_model.clearFields(c);
            return;
        }
        if (name == QLatin1String(binding(c).addButton))
            return addFlow(press);
        if (name == QLatin1String(binding(c).deleteButton))
            return deleteFlow(press);
    }
    fail(QStringLiteral("no step for %1").arg(name));
}

void Walk::addFlow(const std::function<void()>& press)
{
    const int c = *m_model.shown;
    // c is captured by value, since the handler runs later, from the timer.
    expect(QStringLiteral("the entry dialog"), [this, c](QWidget* up) { answerEntryDialog(up, c, false); });
    act(press);
}

void Walk::expectDeletion()
{
    const int c = *m_model.shown;
    CategoryModel& m = m_model.at(c);
    // The detail fields go first, whatever follows.
    m_model.clearFields(c);
    // With no entry selected there is nothing to confirm and a message asks for a record; the
    // category is then empty and stays as it was.
    if (m.selected < 0) {
        expect(QStringLiteral("«Выберите запись»"), [this](QWidget* up) { answerSelectRecord(up); });
        return;
    }
    // The row is fixed now, when the confirmation is announced, and the handler uses it after the
    // answer.
    const int row = m.selected;
    expect(QStringLiteral("the confirmation"), [this, c, row](QWidget* up) {
        QMessageBox* box = boxSaying(up, QStringLiteral("Вы уверены что хотите удалить эту запись?"));
        if (!box)
            return;
        // Five ways to answer. The first two delete; No, Escape and closing the box all have to
        // leave the records alone.
        const int answer = pick(5);
        note(QStringLiteral("  %1").arg(QStringList{"Yes", "Enter", "No", "Escape", "closed"}[answer]));
        if (answer == 0)
            box->button(QMessageBox::Yes)->click();
        else if (answer == 1)
            key(box->focusWidget() ? box->focusWidget() : box, Qt::Key_Return);
        else if (answer == 2)
            box->button(QMessageBox::No)->click();
        else if (answer == 3)
            key(box->focusWidget() ? box->focusWidget() : box, Qt::Key_Escape);
        else
            box->close();
        // The fields stay blank after a refusal, as they were cleared before the question.
        if (answer > 1)
            return;
        CategoryModel& m = m_model.at(c);
        m.records.erase(m.records.begin() + row);
        m_model.changed(c);
        const int left = int(m.records.size());
        // The entry that followed takes over the row; after the last one is deleted the selection
        // goes to the first. With three records, deleting row 1 selects row 1 and deleting row 2
        // selects row 0.
        m.selected = left == 0 ? -1 : row < left ? row : 0;
        // With nothing left the row is -1, which blanks the fields.
        m_model.showRecord(c, m.selected);
    });
}

void Walk::deleteFlow(const std::function<void()>& press)
{
    expectDeletion();
    act(press);
}

void Walk::expectEditing()
{
    // Unlike a deletion, an edit leaves the detail fields as they are until it is confirmed.
    const int c = *m_model.shown;
    if (m_model.at(c).selected < 0)
        expect(QStringLiteral("«Выберите запись»"), [this](QWidget* up) { answerSelectRecord(up); });
    else
        expect(QStringLiteral("the entry dialog for editing"), [this, c](QWidget* up) { answerEntryDialog(up, c, true); });
}

void Walk::editFlow(const std::function<void()>& press)
{
    expectEditing();
    act(press);
}

void Walk::copied()
{
    // With nothing selected the clipboard is expected to keep what it had.
    if (!m_model.shown || m_model.at(*m_model.shown).selected < 0)
        return;
    const CategoryModel& m = m_model.at(*m_model.shown);
    QStringList texts = textsOf(m.records[std::size_t(m.selected)]);
    // A tab or a line break inside a text would break the row into wrong columns, so each becomes
    // one space: «Петров», CR, LF, «Иван» is copied with two spaces.
    for (QString& t : texts)
        for (QChar& ch : t)
            if (ch == u'\t' || ch == u'\n' || ch == u'\r')
                ch = u' ';
    // All five texts with the name first, read from the record and not from the detail fields,
    // which may be blank.
    m_clipboard = texts.join(u'\t');
}

void Walk::copyFlow(const std::function<void()>& press)
{
    // Copying brings no window up, so the action goes first and the expected text is worked out
    // after it.
    act(press);
    copied();
}

// The entry menu of the selected entry: Edit, Delete or Copy, by a click or
// by its keys, or closed.
void Walk::menuFlow(const std::function<void()>& press)
{
    // Without a selected entry no menu may come up, so none is announced.
    if (!m_model.shown || m_model.at(*m_model.shown).selected < 0) {
        act(press);
        return;
    }
    expect(QStringLiteral("the entry menu"), [this](QWidget* up) {
        auto* menu = qobject_cast<QMenu*>(up);
        // An unexpected window is closed at once; a menu left open would keep the action from
        // returning.
        if (!menu || menu->objectName() != u"EntryMenu") {
            fail(QStringLiteral("not the entry menu: %1").arg(up->objectName()));
            up->close();
            return;
        }
        const int choice = pick(4);  // Edit, Delete, Copy, none
        static const char* const actions[] = {"EditEntry", "DeleteEntry", "CopyEntry"};
        note(QStringLiteral("  menu %1").arg(choice < 3 ? actions[choice] : "closed"));
        if (choice == 3) {
            key(menu, Qt::Key_Escape);
            return;
        }
        QAction* action = menu->findChild<QAction*>(QString::fromLatin1(actions[choice]));
        if (!action) {
            fail(QStringLiteral("no menu action %1").arg(actions[choice]));
            menu->close();
            return;
        }
        // What the choice brings is announced before the choice is made, because the dialog opens
        // while the click or the key is still being handled. act() clears nothing in between, so
        // the new answer is next in the queue.
        if (choice == 0)
            expectEditing();
        else if (choice == 1)
            expectDeletion();
        else
            copied();
        if (chance(50)) {
            QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
        } else {
            // The first Down goes to the first action, so action number choice takes choice + 1
            // presses: Delete, number 1, takes two.
            for (int i = 0; i <= choice; ++i)
                key(menu, Qt::Key_Down);
            key(menu, Qt::Key_Return);
        }
    });
    act(press);
}

void Walk::exitFlow(const std::function<void()>& press)
{
    // Filled by reference from the handler, which can run no later than act() below; if the
    // question never comes it stays false.
    bool yes = false;
    expect(QStringLiteral("the exit question"), [this, &yes](QWidget* up) {
        QMessageBox* box = boxSaying(up, QStringLiteral("Вы действительно хотите покинуть программу?"));
        if (!box)
            return;
        // Two of the six answers agree, so one exit in three is real and the walk still spends
        // most of its time in an open window.
        const int answer = pick(6);
        note(QStringLiteral("  %1").arg(QStringList{"Yes", "Yes", "No", "Escape", "closed", "No"}[answer]));
        yes = answer < 2;
        if (yes)
            box->button(QMessageBox::Yes)->click();
        else if (answer == 3)
            key(box->focusWidget() ? box->focusWidget() : box, Qt::Key_Escape);
        else if (answer == 4)
            box->close();
        else
            box->button(QMessageBox::No)->click();
    });
    act(press);
    if (!yes)
        return;
    // The model commits a pending edit and expects the missing files to have been written.
    m_model.closed();
    // check() now compares the files and the records but not the screen, where no window is left
    // to look at.
    m_closed = true;
    if (m_window->isVisible())
        fail(QStringLiteral("the window stayed after Exit, Yes"));
}

void Walk::aboutFlow(const std::function<void()>& press)
{
    expect(QStringLiteral("the About box"), [this](QWidget* up) {
        if (up->objectName() != u"About") {
            fail(QStringLiteral("not the About box: %1").arg(up->objectName()));
            up->close();
            return;
        }
        // The main window is expected to be hidden as long as the About box is up.
        if (m_window->isVisible())
            fail(QStringLiteral("the main window stayed beside the About box"));
        if (chance(50)) {
            // Escape leaves the box up.
            key(up->focusWidget() ? up->focusWidget() : up, Qt::Key_Escape);
            if (!up->isVisible())
                fail(QStringLiteral("Escape closed the About box"));
        }
        if (chance(30)) {
            // Remembered so that exactly one opening is counted; neither two nor none will do.
            const int before = m_linkOpened;
            auto* link = up->findChild<QWidget*>(QStringLiteral("Label5"));
            QTest::mouseClick(link, Qt::LeftButton);
            if (m_linkOpened != before + 1 || !up->isVisible())
                fail(QStringLiteral("the link did not open, or the box went"));
        }
        auto* ok = up->findChild<QPushButton*>(QStringLiteral("BitBtn1"));
        // A click on the button, or Enter or Space sent to whatever has the focus in the box.
        const int how = pick(3);
        note(QStringLiteral("  About %1").arg(QStringList{"OK", "Enter", "Space"}[how]));
        if (how == 0)
            QTest::mouseClick(ok, Qt::LeftButton);
        else
            key(up->focusWidget() ? up->focusWidget() : up, how == 1 ? Qt::Key_Return : Qt::Key_Space);
    });
    act(press);
}

// Typing over a «Разное» detail field, which goes into the record when the
// field is left; Escape there brings back the stored text.
void Walk::typeInMiscField()
{
    const int f = pick(4);
    QLineEdit* field = detailField(Misc, f);
    // Going to another field takes the focus from the one typed over and stores its text; staying
    // in the same field goes on with the same edit.
    if (m_model.editedField != f)
        m_model.commit();
    CategoryModel& m = m_model.at(Misc);
    // Refers to the expected text in the model, so the cases below change what checkShown()
    // compares.
    QString& box = m.fields[std::size_t(f)];
    const QString before = box;
    const int how = pick(6);
    // Last, a character no record holds, alone or before storable ones.
    const QString typed = how == 5 ? (chance(50) ? QStringLiteral("☕") : QStringLiteral("Ł"))
                                         + (chance(50) ? randomText().left(3) : QString())
                                   : randomText().left(how == 1 ? 20 : 60);
    note(QStringLiteral("in %1: %2 «%3»")
             .arg(field->objectName(), QStringList{"End, type", "select all, type", "End, Backspace", "Home, Delete",
                                                   "Escape", "End, type"}[how],
                  typed));
    act([&] {
        // A click into the field that has the focus already is left out, so that the edit
        // continues from where it stands.
        if (QApplication::focusWidget() != field)
            QTest::mouseClick(field, Qt::LeftButton);
        switch (how) {
        case 0:
            key(field, Qt::Key_End);
            type(field, typed);
            break;
        case 1:
            key(field, Qt::Key_A, Qt::ControlModifier);
            // Typing nothing would leave the old text selected and unchanged, so one letter is
            // typed to make the replacement happen.
            type(field, typed.isEmpty() ? QStringLiteral("а") : typed);
            break;
        case 2:
            key(field, Qt::Key_End);
            key(field, Qt::Key_Backspace);
            break;
        case 3:
            key(field, Qt::Key_Home);
            key(field, Qt::Key_Delete);
            break;
        case 4:
            key(field, Qt::Key_Escape);
            break;
        default:
            key(field, Qt::Key_End);
            type(field, typed);
            break;
        }
    });
    // With no record selected there is nothing to type over: the fields
    // take no typing.
    if (m.selected < 0)
        return;
    // Field f + 1 of the record: 49 characters for the description and the person, 14 for the
    // phone and the date.
    const int room = capacity(f + 1);
    switch (how) {
    case 0:
        // The cut comes with typing. If nothing was typed, a stored text that fills its field to
        // the last byte keeps all of it.
        if (!typed.isEmpty())
            box = (box + typed).left(room);
        break;
    case 1:
        box = (typed.isEmpty() ? QStringLiteral("а") : typed).left(room);
        break;
    case 2:
        // chop() and mid() do nothing to an empty text, as Backspace and Delete do in an empty
        // field.
        box.chop(1);
        break;
    case 3:
        box = box.mid(1);
        break;
    case 4:
        // Escape in a field that was not typed over has nothing to bring back, and restore() needs
        // an edit under way.
        if (m_model.editedField == f)
            m_model.restore();
        return;
    // typed.mid(1) drops the first character, which no record can hold and the field is expected
    // to refuse; the storable ones behind it are kept.
    default:
        // The limit goes over the whole text: a stored text longer than the
        // field takes loses its end.
        box = (box + typed.mid(1)).left(room);
        break;
    }
    // The edit begins with the first real change of the text. Later typing in the same field keeps
    // the row noted then.
    if (box != before && m_model.editedField < 0) {
        m_model.editedField = f;
        m_model.editedRow = m.selected;
    }
}

void Walk::openFind()
{
    note(QStringLiteral("Ctrl+F"));
    m_model.commit();
    // Opened again, Find searches its text afresh.
    FindWindow* before = findWindow();
    // The spy has to exist before the key is pressed, or matches that are listed quickly would be
    // missed. At the first opening there is no results model to watch yet.
    std::optional<QSignalSpy> listed;
    if (before)
        listed.emplace(before->resultsModel(), &QAbstractItemModel::modelReset);
    // The key goes to whatever has the focus, as a user's would, and to the window itself when
    // nothing has it.
    act([&] { key(QApplication::focusWidget() ? QApplication::focusWidget() : m_window.get(), Qt::Key_F, Qt::ControlModifier); });
    if (!findIsUp()) {
        fail(QStringLiteral("Ctrl+F showed no Find window"));
        return;
    }
    // The matches arrive some time after the window. Waiting for them keeps the list from changing
    // under the next step, which reads its rows before it acts.
    if (listed && !QTest::qWaitFor([&] { return listed->count() > 0; }, 5000))
        fail(QStringLiteral("Find, opened again, never listed its matches"));
}

QMessageBox* Walk::boxSaying(QWidget* up, const QString& text)
{
    auto* box = qobject_cast<QMessageBox*>(up);
    if (box && box->text() == text)
        return box;
    fail(QStringLiteral("«%1» expected, %2 came up").arg(text, up->objectName()));
    // Closed so that the action behind it can return; null tells the caller to leave out its own
    // answer.
    up->close();
    return nullptr;
}

void Walk::answerSelectRecord(QWidget* up)
{
    QMessageBox* box = boxSaying(up, QStringLiteral("Выберите запись"));
    if (!box)
        return;
    // The button, Return or Escape: a message with one button has the same result for all three,
    // and the model does not change.
    const int how = pick(3);
    if (how == 0)
        box->button(QMessageBox::Ok)->click();
    else
        key(box->focusWidget() ? box->focusWidget() : box, how == 1 ? Qt::Key_Return : Qt::Key_Escape);
}

// The category's own dialog, new or filled with the selected record: some
// boxes typed over or added to, maybe «Очистить», then OK, Enter, Cancel,
// Escape or a close.
void Walk::answerEntryDialog(QWidget* up, int c, bool editing)
{
    auto* dialog = qobject_cast<EntryDialog*>(up);
    // Each category has its own dialog, and the same dialog serves new entries and edits, so both
    // its name and its mode are checked.
    if (!dialog || dialog->objectName() != QLatin1String(DialogNames[c]) || dialog->editing() != editing) {
        fail(QStringLiteral("not the entry dialog %1 (%2): %3")
                 .arg(QString::fromLatin1(DialogNames[c]), editing ? "editing" : "new", up->objectName()));
        up->close();
        return;
    }
    if (!QTest::qWaitForWindowActive(dialog))
        fail(QStringLiteral("the entry dialog did not become active"));
    CategoryModel& m = m_model.at(c);
    const int row = m.selected;
    // A new entry starts from a record of zeros. The stored one is copied, as the record in the
    // model is replaced at the end.
    const Record stored = editing ? m.records[std::size_t(row)] : Record(180, '\0');
    QStringList boxes = editing ? textsOf(stored) : QStringList(5, QString());
    const lendvault::RecordTexts shown = dialog->texts();
    // An edit must open with the texts in full, control characters and over-long ones included; a
    // new entry must open with five empty boxes.
    if (QStringList(shown.begin(), shown.end()) != boxes)
        fail(QStringLiteral("the dialog shows «%1», not «%2»")
                 .arg(QStringList(shown.begin(), shown.end()).join(u'|'), boxes.join(u'|')));

    // The last box clicked, from which Enter or Escape is sent further down.
    QLineEdit* focused = nullptr;
    for (int i = 0; i < 5; ++i) {
        // Boxes are left alone more often in an edit, 60 times in 100 against 30, since an
        // untouched box must keep the bytes of its field.
        if (chance(editing ? 60 : 30))
            continue;
        auto* edit = dialog->findChild<QLineEdit*>(QString::fromLatin1(BoxNames[i]) + QLatin1String(DialogSuffixes[c]));
        const QString typed = randomText();
        QTest::mouseClick(edit, Qt::LeftButton);
        focused = edit;
        // Whether the box can be added to. A text with a tab, a line break or U+FFFD, the sign for
        // a byte without a character, is only ever replaced as a whole.
        const bool plain = !boxes[i].contains(u'\t') && !boxes[i].contains(u'\n') && !boxes[i].contains(u'\r')
                           && !boxes[i].contains(QChar(0xFFFD));
        if (plain && !typed.isEmpty() && chance(30)) {
            key(edit, Qt::Key_End);
            type(edit, typed);
            // The limit goes over the whole text: a stored name of 50 characters with anything
            // added to its end is left with 49.
            boxes[i] = (boxes[i] + typed).left(capacity(i));
        } else if (!typed.isEmpty()) {
            // Selecting all makes the typing replace the text. An empty typed text changes
            // nothing, although the box was clicked.
            key(edit, Qt::Key_A, Qt::ControlModifier);
            type(edit, typed);
            boxes[i] = typed.left(capacity(i));
        }
    }
    // The button empties all five boxes, those typed into a moment ago as well.
    if (chance(5)) {
        QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("Button1")), Qt::LeftButton);
        boxes = QStringList(5, QString());
        focused = nullptr;
    }
    const lendvault::RecordTexts typedTexts = dialog->texts();
    // Compared before the dialog is closed, so that an error in the boxes is told apart from one
    // in the storing.
    if (QStringList(typedTexts.begin(), typedTexts.end()) != boxes)
        fail(QStringLiteral("the boxes hold «%1», not «%2»")
                 .arg(QStringList(typedTexts.begin(), typedTexts.end()).join(u'|'), boxes.join(u'|')));

    const int how = pick(7);
    note(QStringLiteral("  %1 with «%2»")
             .arg(QStringList{"OK", "Enter", "keypad Enter", "Enter on OK", "Cancel", "Escape", "closed"}[how],
                  boxes.join(u'|')));
    // The last box typed into, or the name when there was none or the boxes were cleared.
    QWidget* inBox = focused ? static_cast<QWidget*>(focused)
                             : dialog->findChild<QLineEdit*>(QString::fromLatin1(BoxNames[0]) + QLatin1String(DialogSuffixes[c]));
    switch (how) {
    case 0:
        QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("BitBtn2")), Qt::LeftButton);
        break;
    case 1:
        inBox->setFocus(Qt::OtherFocusReason);
        key(inBox, Qt::Key_Return);
        break;
    case 2:
        inBox->setFocus(Qt::OtherFocusReason);
        key(inBox, Qt::Key_Enter, Qt::KeypadModifier);
        break;
    case 3: {
        auto* ok = dialog->findChild<QPushButton*>(QStringLiteral("BitBtn2"));
        // Enter on the button itself, a path of its own beside Enter from a box.
        ok->setFocus(Qt::TabFocusReason);
        key(ok, Qt::Key_Return);
        break;
    }
    case 4:
        QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("BitBtn1")), Qt::LeftButton);
        break;
    case 5:
        key(inBox, Qt::Key_Escape);
        break;
    default:
        dialog->close();
        break;
    }
    // Cancel, Escape and a close throw the boxes away, whatever was typed, so the model stays as
    // it is.
    if (how > 3)
        return;
    if (!editing) {
        // The steps do not ask for an addition to a full list, so getting here is an error of the
        // walk.
        if (int(m.records.size()) >= MostEntries) {
            fail(QStringLiteral("an addition to a full list"));
            return;
        }
        // A new record goes to the end and has zeros behind every text.
        m.records.push_back(recordOf(boxes));
        m_model.changed(c);
        m.selected = int(m.records.size()) - 1;
        m_model.showRecord(c, m.selected);
        return;
    }
    // Only the fields whose text differs are stored again. The others keep their bytes, among them
    // a date that fills all 15 and an x hidden behind a terminator.
    Record edited = stored;
    for (int f = 0; f < 5; ++f)
        if (boxes[f] != textOf(stored, f))
            storeText(edited, f, boxes[f]);
    // Confirming without a change must neither write the file nor fill blank detail fields.
    if (edited == stored)
        return;
    m.records[std::size_t(row)] = edited;
    m_model.changed(c);
    m_model.showRecord(c, row);
}

void Walk::findStep()
{
    FindWindow* find = findWindow();
    QLineEdit* query = find->queryField();
    QTableView* view = find->resultsView();
    const FindResultsModel* results = find->resultsModel();
    const int rows = results->rowCount();
    // -1 when no match is current, as in an empty list.
    const int current = view->currentIndex().row();
    switch (pick(10)) {
    case 0:
    case 1:
    case 2: {
        const QString text = queryText();
        note(QStringLiteral("Find: type «%1»").arg(text));
        // Every change of the text starts a search, whose matches come later.
        QSignalSpy searched(query, &QLineEdit::textChanged);
        // Set up before the typing, so that a list which comes while act() is still running is
        // counted too.
        QSignalSpy listed(results, &QAbstractItemModel::modelReset);
        act([&] {
            query->setFocus(Qt::OtherFocusReason);
            key(query, Qt::Key_A, Qt::ControlModifier);
            if (text.isEmpty())
                key(query, Qt::Key_Backspace);
            else
                type(query, text);
        });
        if (searched.count() > 0 && !QTest::qWaitFor([&] { return listed.count() > 0; }, 5000)) {
            fail(QStringLiteral("Find never listed the matches of «%1»").arg(query->text()));
            return;
        }
        // Every match holds the text; a text of letters no record holds
        // finds nothing.
        const QString wanted = folded(query->text());
        for (int r = 0; r < results->rowCount(); ++r) {
            const RecordMatch& match = results->match(r);
            const CategoryModel& m = m_model.at(categoryIndex(match.category));
            // Checked before the index is used: a match that points behind the last record would
            // otherwise read outside the vector.
            if (match.row >= m.records.size()) {
                fail(QStringLiteral("Find lists a record that is not there"));
                return;
            }
            // The line break between the texts keeps a query without one from matching the end of
            // one field together with the start of the next.
            if (!folded(textsOf(m.records[match.row]).join(u'\n')).contains(wanted))
                fail(QStringLiteral("Find lists a record without «%1»").arg(query->text()));
        }
        // A character no record can hold (as the byte with no character
        // reads) finds nothing.
        bool storable = true;
        for (QChar ch : query->text())
            storable = storable && hasCp1251Form(ch.unicode());
        // Whether Find has to list anything at all. An empty query is expected to list nothing,
        // though every text contains it.
        bool held = false;
        for (const CategoryModel& m : m_model.categories)
            for (const Record& r : m.records)
                held = held || (storable && !wanted.isEmpty() && folded(textsOf(r).join(u'\n')).contains(wanted));
        // Together with the check of each row above this covers both directions: nothing listed
        // without the text, and something listed when a record has it.
        if (held != (results->rowCount() > 0))
            fail(QStringLiteral("Find lists %1 matches of «%2»").arg(results->rowCount()).arg(query->text()));
        return;
    }
    case 3:
    case 4:
    case 5: {
        // The keys that move, from the text field or from the list itself.
        static const Qt::Key keys[] = {Qt::Key_Up, Qt::Key_Down, Qt::Key_PageUp, Qt::Key_PageDown, Qt::Key_Home, Qt::Key_End};
        const Qt::Key k = keys[pick(6)];
        QWidget* target = chance(70) ? static_cast<QWidget*>(query) : view;
        note(QStringLiteral("Find: key %1 in %2 at %3 of %4")
                 .arg(QKeySequence(k).toString(), target->objectName()).arg(current).arg(rows));
        act([&] {
            target->setFocus(Qt::OtherFocusReason);
            key(target, k);
        });
        const int now = view->currentIndex().row();
        // Home and End in the text field move its cursor and leave the list alone; the other keys
        // move the match from either place.
        const bool moves = target == view || (k != Qt::Key_Home && k != Qt::Key_End);
        int expected = current;
        if (rows > 0 && moves) {
            // The selection stops at both ends and does not wrap round.
            if (k == Qt::Key_Up)
                expected = std::max(0, current - 1);
            else if (k == Qt::Key_Down)
                expected = std::min(rows - 1, current + 1);
            else
                expected = -2;  // a page or an end: anywhere in the list, that way
        }
        // For a page key or an end the distance is not checked, just that the row exists and did
        // not go the wrong way. Page Down from 2 of 10 may land anywhere from 2 to 9.
        if (expected == -2 ? (now < 0 || now >= rows || ((k == Qt::Key_PageUp || k == Qt::Key_Home) ? now > current : now < current))
                           : now != expected)
            fail(QStringLiteral("Find: %1 moved from %2 to %3 of %4").arg(QKeySequence(k).toString()).arg(current).arg(now).arg(rows));
        if (!findIsUp())
            fail(QStringLiteral("a moving key closed Find"));
        return;
    }
    case 6:
    case 7:
    case 8: {
        // Enter, or a double click on a match: the main window shows it.
        const bool click = rows > 0 && chance(30);
        // Enter takes the current match, a double click the one under the mouse.
        const int row = click ? pick(rows) : current;
        note(QStringLiteral("Find: %1 on match %2 of %3").arg(click ? "double click" : "Enter").arg(row).arg(rows));
        // Copied before the action, because the row is needed after Find has closed and must not
        // depend on its list any more.
        std::optional<RecordMatch> match;
        if (row >= 0 && row < rows)
            match = results->match(row);
        act([&] {
            if (click) {
                const QPoint at = view->visualRect(results->index(row, FindResultsModel::NameColumn)).center();
                QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
                QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, at);
            } else {
                QWidget* target = chance(70) ? static_cast<QWidget*>(query) : view;
                target->setFocus(Qt::OtherFocusReason);
                key(target, chance(80) ? Qt::Key_Return : Qt::Key_Enter);
            }
        });
        // With no match to go to, Enter has to leave Find open.
        if (!match) {
            if (!findIsUp())
                fail(QStringLiteral("Enter without a match closed Find"));
            return;
        }
        // Find may take a moment to close, so up to a second is allowed.
        if (!QTest::qWaitFor([&] { return !findIsUp(); }, 1000)) {
            fail(QStringLiteral("Find stayed up after a match was taken"));
            return;
        }
        const int c = categoryIndex(match->category);
        // The main window has to change to the category of the match, select its record and fill
        // the fields, whatever was shown before.
        m_model.shown = c;
        m_model.at(c).selected = int(match->row);
        m_model.showRecord(c, int(match->row));
        return;
    }
    default: {
        note(QStringLiteral("Find: Escape"));
        act([&] {
            if (chance(80))
                key(QApplication::focusWidget() ? QApplication::focusWidget() : find, Qt::Key_Escape);
            else
                find->close();
        });
        // The model is not changed: leaving Find without a choice must show the main window just
        // as it was.
        if (!QTest::qWaitFor([&] { return !findIsUp(); }, 1000))
            fail(QStringLiteral("Escape left Find up"));
        return;
    }
    }
}

void Walk::check()
{
    checkFiles();
    // After Exit there is no window on the screen, but its files have been compared all the same.
    if (!failed() && !m_closed)
        checkShown();
}

void Walk::checkFiles()
{
    for (int c = 0; c < CategoryCount; ++c) {
        const CategoryModel& m = m_model.at(c);
        const char* name = categoryInfo(binding(c).category).fileName.data();
        // The text has to be the one DataFolder::read() gives for a file that is not there, so a
        // file that appeared too early fails the comparison.
        const std::string expected = m.file ? *m.file : std::string("<missing>");
        if (m_data.read(name) != expected) {
            fail(QStringLiteral("%1 holds %2 bytes, not the %3 expected")
                     .arg(QString::fromLatin1(name))
                     .arg(m_data.read(name).size())
                     .arg(expected.size()));
            return;
        }
        if (!m_window)
            continue;
        // The records in memory are compared apart from the file, so a change that reached just
        // one of the two is found.
        const RecordSequence& records = m_window->store().sequence(binding(c).category);
        std::string held;
        // Taken as raw bytes, since bytes behind a terminator count and would not show in the
        // decoded texts.
        for (const tagPerson& r : records)
            held.append(reinterpret_cast<const char*>(&r), sizeof r);
        if (held != m.bytes()) {
            fail(QStringLiteral("the records of %1 in memory are not the model's").arg(QString::fromLatin1(name)));
            return;
        }
    }
}

void Walk::checkShown()
{
    if (!m_window->isVisible()) {
        fail(QStringLiteral("the main window is not shown"));
        return;
    }
    // A dialog, box or menu left behind by a step is reported by name. Tool tips come and go by
    // themselves, and Find may stay open between steps.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w != m_window.get() && w != findWindow() && w->windowType() != Qt::ToolTip) {
            fail(QStringLiteral("%1 was left on the screen").arg(w->objectName()));
            return;
        }
    // Checked after each step, so that a step which should not touch the clipboard is caught as
    // well.
    if (QGuiApplication::clipboard()->text() != m_clipboard) {
        fail(QStringLiteral("the clipboard holds «%1», not «%2»").arg(QGuiApplication::clipboard()->text(), m_clipboard));
        return;
    }
    // In the start view there is no category to compare, just its own list and an empty Edit1.
    if (!m_model.shown) {
        if (!named("ListBox3")->isVisible() || named<QLineEdit>("Edit1")->text() != QString())
            fail(QStringLiteral("the start view is not shown"));
        return;
    }
    const int c = *m_model.shown;
    const CategoryModel& m = m_model.at(c);
    QListView* list = named<QListView>(binding(c).list);
    if (!list || !list->isVisible()) {
        fail(QStringLiteral("the list of %1 is not shown").arg(QString::fromLatin1(binding(c).switchButton)));
        return;
    }
    QStringList entries;
    // Read through the model of the view, which gives the entries as shown and in the order shown.
    for (int row = 0; row < list->model()->rowCount(); ++row)
        entries << list->model()->index(row, 0).data().toString();
    QStringList names;
    for (const Record& r : m.records)
        names << textOf(r, 0);
    // Compared as whole lists: a missing entry, one too many and a wrong order are all told by the
    // same report.
    if (entries != names) {
        fail(QStringLiteral("the list shows «%1», not «%2»").arg(entries.join(u'|'), names.join(u'|')));
        return;
    }
    const QModelIndexList selected = list->selectionModel()->selectedRows();
    // With nothing selected the row is -1, as the model has it for an empty category.
    const int row = selected.isEmpty() ? -1 : selected.first().row();
    if (row != m.selected) {
        fail(QStringLiteral("entry %1 is selected, not %2").arg(row).arg(m.selected));
        return;
    }
    // Blank fields are compared too, which is how a record shown too early after a switch is
    // noticed.
    for (int f = 0; f < DetailFieldCount; ++f) {
        QLineEdit* field = detailField(c, f);
        if (!field->isVisible() || field->text() != m.fields[std::size_t(f)]) {
            fail(QStringLiteral("%1 shows «%2», not «%3»")
                     .arg(field->objectName(), field->text(), m.fields[std::size_t(f)]));
            return;
        }
    }
}

} // namespace

class tst_Walk : public QObject {
    Q_OBJECT

private slots:
    void cleanup();
    void walkEveryWindowsKeys();
};

void tst_Walk::cleanup()
{
    // Objects given to deleteLater() are destroyed when an event loop delivers the deletion. It is
    // done here by hand, so that those do not count as leaks below.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // All windows must be gone, because the walk has ended and destroyed the main window before
    // this runs.
    QVERIFY2(QApplication::topLevelWidgets().isEmpty(), "a top-level widget leaked");
}

void tst_Walk::walkEveryWindowsKeys()
{
    bool given = false;
    // A variable that is unset or holds no number leaves given false. A flag is needed because 0
    // is a valid seed.
    const unsigned seed = qEnvironmentVariable("LENDVAULT_WALK_SEED").toUInt(&given);
    const unsigned used = given ? seed : DefaultSeed;
    bool stepsGiven = false;
    const int steps = qEnvironmentVariable("LENDVAULT_WALK_STEPS").toInt(&stepsGiven);
    // Zero and negative lengths fall back to the default, so a run cannot pass without taking a
    // step.
    const int count = stepsGiven && steps > 0 ? steps : DefaultSteps;
    // Printed before the first step, so the seed is known even if the run crashes.
    qInfo().noquote() << QStringLiteral("walk of %1 steps, seed %2 (LENDVAULT_WALK_SEED=%2 replays it)")
                             .arg(count)
                             .arg(used);

    Walk walk(used, qEnvironmentVariable("LENDVAULT_WALK_TRACE") == u"1");
    walk.begin();
    // Stops at the first failure, since every later step would start from a state the model no
    // longer matches.
    for (int i = 1; i <= count && walk.failure().isEmpty(); ++i)
        walk.step(i);
    // Copied before end(), and the failure raised after it: QFAIL returns from the function, and
    // the window should be closed by then in either case.
    const QString failure = walk.failure();
    const QStringList trail = walk.trail();
    walk.end();
    if (!failure.isEmpty())
        QFAIL(qPrintable(QStringLiteral("seed %1, %2\nlast steps:\n%3").arg(used).arg(failure, trail.join(u'\n'))));
}

// Makes the QApplication that the widgets need; the code moc generates for the class above is
// included after it.
QTEST_MAIN(tst_Walk)
#include "tst_walk.moc"
