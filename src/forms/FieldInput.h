#pragma once

#include <QString>
#include <QValidator>

class QLineEdit;

namespace lendvault {

// Keeps a box to what its record field can store: at most `capacity`
// Windows-1251 bytes (the field's width less its NUL), no character without
// a Windows-1251 form, and no line breaks or tabs, which become spaces.
// What the box holds is then exactly what the record keeps.
class FieldValidator : public QValidator {
    Q_OBJECT

public:
    FieldValidator(int capacity, QObject* parent = nullptr);

    int capacity() const noexcept { return m_capacity; }
    State validate(QString& input, int& pos) const override;

signals:
    // Input was refused; `why` says so in the user's words.
    void refused(const QString& why) const;

private:
    int m_capacity;
};

// Makes `edit` take only what a field of `width` bytes stores.
FieldValidator* limitToField(QLineEdit* edit, int width);

// Shows a stored text as it is, even one that fills its field to the last
// byte: the limit is for what the user types.
void setStoredText(QLineEdit* edit, const QString& text);

} // namespace lendvault
