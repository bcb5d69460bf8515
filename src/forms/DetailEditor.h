#pragma once

#include "CategoryBinding.h"
#include "RecordTexts.h"

#include <QObject>

#include <array>
#include <functional>
#include <optional>

class QLineEdit;

namespace lendvault {

struct tagPerson;

// Typing over a record in the detail fields, as «Разное» allows: each field
// takes only what its record field stores, the editor keeps which record is
// typed over and which fields were typed into, Escape in a typed field gives
// it the record's own text again, and what was typed is handed over when
// the focus leaves a field or whoever owns the fields takes it.
class DetailEditor : public QObject {
    Q_OBJECT

public:
    // What was typed over one record: for each field typed into, its text.
    struct Typed {
        int row = -1;
        std::array<std::optional<QString>, DetailFieldCount> fields;
    };

    // `selectedRow` tells which record typing starts over; `recordAt` gives
    // the record of a row, null for a row the category does not hold.
    DetailEditor(const std::array<QLineEdit*, DetailFieldCount>& fields, std::function<int()> selectedRow,
                 std::function<const tagPerson*(int)> recordAt, QObject* parent = nullptr);

    // Hands over what was typed, once: the fields keep their texts, and
    // typing starts afresh. Nothing when nothing was typed.
    std::optional<Typed> take();
    // The fields show a record anew, or nothing: what was typed is dropped.
    void forget() noexcept;
    // The fields take typing only while a record is selected: with none,
    // nothing could hold what was typed.
    void followSelection();

signals:
    // The focus left a field: what was typed is to go into the record now.
    void focusLeft();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    int fieldIndex(const QObject* widget) const;
    bool restore(int field);

    std::array<QLineEdit*, DetailFieldCount> m_fields;
    std::function<int()> m_selectedRow;
    std::function<const tagPerson*(int)> m_recordAt;
    int m_row = -1;          // the record typed over, -1 while none is
    unsigned m_typed = 0;    // a bit per field typed into
};

} // namespace lendvault
