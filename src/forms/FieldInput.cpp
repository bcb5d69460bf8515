/*
 * Holds a line edit to what its record field can store by repairing the text instead of rejecting
 * it. The validator rebuilds each input from storable characters, cuts what exceeds the capacity
 * and reports one refusal by signal. Text loaded from a record goes around it.
 */
#include "FieldInput.h"

#include "Cp1251.h"

#include <QLineEdit>

namespace lendvault {

FieldValidator::FieldValidator(int capacity, QObject* parent) : QValidator(parent), m_capacity(capacity)
{
}

QValidator::State FieldValidator::validate(QString& input, int& pos) const
{
    QString kept;
    kept.reserve(input.size());
    QString unstorable;
    int cursor = pos;
    for (qsizetype i = 0; i < input.size();) {
        const QChar c = input.at(i);
        qsizetype length = 1;
        char32_t cp = c.unicode();
        if (c.isHighSurrogate() && i + 1 < input.size() && input.at(i + 1).isLowSurrogate()) {
            cp = QChar::surrogateToUcs4(c, input.at(i + 1));
            length = 2;
        } else if (c == u'\r' && i + 1 < input.size() && input.at(i + 1) == u'\n') {
            length = 2;  // one line break, one space
        }
        if (cp < 0x20) {
            kept += u' ';
            // The cursor counted CR and LF as two, but only one space was kept.
            if (length == 2 && i < pos)
                --cursor;
        } else if (hasCp1251Form(cp)) {
            kept += c;
        } else {
            const QString character = input.mid(i, length);
            if (!unstorable.contains(character))
                unstorable += character;
            if (i < pos)
                cursor -= static_cast<int>(length);
        }
        i += length;
    }

    // What does not fit goes from what was just put in, before the cursor.
    const qsizetype excess = kept.size() - m_capacity;
    if (excess > 0) {
        // With capacity 4, typing X into "abcd" after b gives "abXcd" and cursor 3; excess is 1,
        // so position 2 is removed and "abcd" stays.
        const qsizetype from = qMax<qsizetype>(0, cursor - excess);
        kept.remove(from, excess);
        cursor = static_cast<int>(from);
    }

    input = kept;
    pos = qBound(0, cursor, static_cast<int>(kept.size()));
    if (!unstorable.isEmpty())
        emit refused(QStringLiteral("Нельзя сохранить в записи: %1").arg(unstorable));
    else if (excess > 0)
        emit refused(QStringLiteral("Поле вмещает не больше %1 знаков").arg(m_capacity));
    // The input is already repaired, so the edit takes it as it now stands.
    return Acceptable;
}

FieldValidator* limitToField(QLineEdit* edit, int width)
{
    // The edit owns the validator, since setValidator does not take it over.
    auto* validator = new FieldValidator(width - 1, edit);
    edit->setValidator(validator);
    return validator;
}

void setStoredText(QLineEdit* edit, const QString& text)
{
    // Detached while the text is set, so validate neither alters it nor emits a refusal.
    const QValidator* validator = edit->validator();
    edit->setValidator(nullptr);
    edit->setText(text);
    edit->setValidator(validator);
}

} // namespace lendvault
