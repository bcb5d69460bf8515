/*
 * An event filter on a line edit turns a few key presses into dates. The today key writes straight
 * away, while the calendar keys open a popup whose chosen day comes back through a signal. Both
 * routes end in one function that tries the resulting text against the box's validator before
 * inserting anything. The calendar pointer is shared state: while it is set, a second calendar is
 * not opened and losing the focus is not reported.
 */
#include "DateInput.h"

#include "Cp1251.h"
#include "LoanDate.h"
#include "LoanTexts.h"

#include <QCalendarWidget>
#include <QDate>
#include <QKeyEvent>
#include <QLineEdit>
#include <QValidator>

namespace lendvault {

namespace {

const QString DayFormat = QStringLiteral("dd.MM.yyyy");
const QString DuePrefix = QStringLiteral("до ");

} // namespace

QString dateKeysHint()
{
    return QStringLiteral("Ctrl+; — сегодня, Alt+↓ или F4 — календарь");
}

DateKeys::DateKeys(QLineEdit* box) : QObject(box), m_box(box)
{
    box->installEventFilter(this);
    box->setToolTip(dateKeysHint());
    box->setAccessibleDescription(dateKeysHint());
}

bool DateKeys::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_box && event->type() == QEvent::FocusIn)
        emit entered();
    if (watched == m_box && event->type() == QEvent::FocusOut && !m_calendar)
        emit left();
    if (watched == m_box && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Arrow keys may carry the keypad modifier, on the number pad for instance, and would fail
        // the exact comparisons below.
        const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
        if (key->key() == Qt::Key_Semicolon && modifiers == Qt::ControlModifier) {
            put(QDate::currentDate().toString(DayFormat), false);
            return true;
        }
        if ((key->key() == Qt::Key_Down && modifiers == Qt::AltModifier) ||
            (key->key() == Qt::Key_F4 && modifiers == Qt::NoModifier)) {
            openCalendar();
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

void DateKeys::openCalendar()
{
    if (m_calendar)
        return;
    m_calendar = new QCalendarWidget(m_box);
    m_calendar->setObjectName(QStringLiteral("DateCalendar"));
    m_calendar->setWindowFlags(Qt::Popup);
    // Closing deletes the popup later, not at once, so the pointer is reset from its destroyed
    // signal.
    m_calendar->setAttribute(Qt::WA_DeleteOnClose);
    m_calendar->setAccessibleName(QStringLiteral("Календарь"));
    // The day written, when the box holds one the program reads.
    const std::optional<LoanDate> written = parseLoanDate(encodeCp1251(m_box->text().toStdString()), currentDay());
    m_calendar->setSelectedDate(written ? calendarDate(written->day)
                                        : QDate::currentDate());
    connect(m_calendar, &QCalendarWidget::activated, this, &DateKeys::choose);
    connect(m_calendar, &QCalendarWidget::clicked, this, &DateKeys::choose);
    connect(m_calendar, &QObject::destroyed, this, [this] { m_calendar = nullptr; });
    m_calendar->adjustSize();
    m_calendar->move(m_box->mapToGlobal(QPoint(0, m_box->height())));
    m_calendar->show();
    m_calendar->setFocus();
}

void DateKeys::choose(const QDate& day)
{
    // Read before the text is replaced: with "До 01.02.2024" in the box, choosing 5 March 2024
    // gives "до 05.03.2024".
    const bool due = m_box->text().trimmed().startsWith(DuePrefix.trimmed(), Qt::CaseInsensitive);
    if (m_calendar)
        m_calendar->close();
    m_box->setFocus();
    put((due ? DuePrefix : QString()) + day.toString(DayFormat), true);
}

void DateKeys::put(const QString& date, bool whole)
{
    // Works out on a copy what the insertion at the end would produce, including the replacement
    // of a selection.
    QString result = m_box->text();
    if (whole)
        result = date;
    else if (m_box->hasSelectedText())
        result.replace(m_box->selectionStart(), m_box->selectedText().size(), date);
    else
        result.insert(m_box->cursorPosition(), date);
    // A date goes in whole or not at all; the box's limit says why not.
    if (const QValidator* limit = m_box->validator()) {
        QString checked = result;
        int position = static_cast<int>(checked.size());
        // The validator may shorten or alter the string it is given, so a changed copy means the
        // date does not fit.
        limit->validate(checked, position);
        if (checked != result)
            return;
    }
    // As typed, so that the box's limits and its edit count see it.
    if (whole)
        m_box->selectAll();
    // Inserting replaces the selection, which is the whole text when a calendar day was chosen.
    m_box->insert(date);
}

} // namespace lendvault
