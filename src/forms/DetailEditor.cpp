#include "DetailEditor.h"

#include "DateInput.h"
#include "FieldInput.h"
#include "Person.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QToolTip>

#include <memory>
#include <utility>

namespace lendvault {

namespace {

// The record field each detail field shows, in bytes.
constexpr std::array<std::size_t, DetailFieldCount> DetailWidths{
    tagPerson::DescriptionWidth, tagPerson::PersonWidth, tagPerson::PhoneWidth, tagPerson::DateWidth};

} // namespace

DetailEditor::DetailEditor(const std::array<QLineEdit*, DetailFieldCount>& fields, std::function<int()> selectedRow,
                           std::function<const tagPerson*(int)> recordAt, QObject* parent)
    : QObject(parent), m_fields(fields), m_selectedRow(std::move(selectedRow)), m_recordAt(std::move(recordAt))
{
    for (int f = 0; f < DetailFieldCount; ++f) {
        QLineEdit* const field = m_fields[f];
        const FieldValidator* limit = limitToField(field, static_cast<int>(DetailWidths[f]));
        connect(limit, &FieldValidator::refused, field, [field](const QString& why) {
            QToolTip::showText(field->mapToGlobal(QPoint(0, field->height())), why, field);
        });
        // Counted here rather than by the edit's modified flag, which a
        // text the limit corrected starts afresh. A key the limit refused
        // leaves the text as it was and is no edit: over a field the switch
        // emptied, it would otherwise empty the record's text on leaving.
        // The text before an edit is the one last changed to, as the edit
        // is told before the change.
        auto before = std::make_shared<QString>();
        connect(field, &QLineEdit::textEdited, this, [this, f, before](const QString& now) {
            if (now == *before)
                return;
            if (m_row < 0)
                m_row = m_selectedRow();
            m_typed |= 1u << f;
        });
        connect(field, &QLineEdit::textChanged, this, [before](const QString& now) { *before = now; });
        field->installEventFilter(this);
    }
    new DateKeys(m_fields[static_cast<int>(DetailField::Date)]);
}

std::optional<DetailEditor::Typed> DetailEditor::take()
{
    const int row = std::exchange(m_row, -1);
    const unsigned typed = std::exchange(m_typed, 0u);
    if (row < 0)
        return std::nullopt;
    Typed result;
    result.row = row;
    for (int f = 0; f < DetailFieldCount; ++f)
        if (typed & (1u << f))
            result.fields[f] = m_fields[f]->text();
    return result;
}

void DetailEditor::forget() noexcept
{
    m_row = -1;
    m_typed = 0;
}

void DetailEditor::followSelection()
{
    const bool typeable = m_recordAt(m_selectedRow()) != nullptr;
    for (QLineEdit* field : m_fields)
        field->setReadOnly(!typeable);
}

int DetailEditor::fieldIndex(const QObject* widget) const
{
    for (int f = 0; f < DetailFieldCount; ++f)
        if (m_fields[f] == widget)
            return f;
    return -1;
}

bool DetailEditor::restore(int f)
{
    if (!(m_typed & (1u << f)))
        return false;
    QString stored;
    if (const tagPerson* const record = m_recordAt(m_row))
        stored = recordTexts(*record)[f + 1];
    QLineEdit* const field = m_fields[f];
    setStoredText(field, stored);
    field->setCursorPosition(0);
    m_typed &= ~(1u << f);
    if (!m_typed)
        forget();
    return true;
}

bool DetailEditor::eventFilter(QObject* watched, QEvent* event)
{
    const int f = fieldIndex(watched);
    if (f >= 0) {
        if (event->type() == QEvent::FocusOut)
            emit focusLeft();
        else if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape
                 && restore(f)) {
            event->accept();
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace lendvault
