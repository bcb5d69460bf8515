#pragma once

#include <QObject>
#include <QString>

class QCalendarWidget;
class QLineEdit;

namespace lendvault {

// What the keys of a Date box do, for its hint and tooltip.
QString dateKeysHint();

// The keys of a Date box, which stays free text: Ctrl+; puts today's date
// (DD.MM.YYYY) where the cursor is, and Alt+Down or F4 opens a calendar
// under the box whose chosen day takes the place of the date written (a
// «до» in front of it stays). Both are typing: the box's limits apply and
// it is told of an edit as of keys typed.
class DateKeys : public QObject {
    Q_OBJECT

public:
    explicit DateKeys(QLineEdit* box);

    // The calendar while it is open, null otherwise.
    QCalendarWidget* calendar() const noexcept { return m_calendar; }

signals:
    // The focus came to the box, or left it for anything but its calendar.
    void entered();
    void left();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void openCalendar();
    void choose(const QDate& day);
    // Puts `date` at the cursor, or in place of the whole text.
    void put(const QString& date, bool whole);

    QLineEdit* m_box;
    QCalendarWidget* m_calendar = nullptr;
};

} // namespace lendvault
