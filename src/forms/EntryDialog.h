#pragma once

#include "RecordTexts.h"

#include <array>

#include <QDialog>
#include <QString>

class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;

namespace lendvault {

// The seven entry dialogs of the register, one per category, named as the
// designed dialog classes. They are variants of one class, EntryDialog: they
// share layout and behaviour and differ only in the details it looks up for
// its variant.
enum class EntryVariant { TAdd, TAdd2, TAdd3, TAdd5, TAdd6, TAdd7, TAdd8 };

// Collects the five texts of a new record, or of a record being edited.
// Created fresh each time and read through texts() after exec() returned
// QDialog::Accepted. Each box takes only what its record field stores and says
// why when it refuses.
class EntryDialog : public QDialog {
    Q_OBJECT

public:
    explicit EntryDialog(EntryVariant variant, QWidget* parent = nullptr);
    ~EntryDialog() override;

    EntryVariant variant() const;

    // Makes this the dialog that edits a record: titled so, and its boxes
    // filled with the record's texts as stored.
    void editTexts(const RecordTexts& texts);
    bool editing() const noexcept { return m_editing; }

    // The boxes' texts in record order: Name, Description, Person, Phone, Date.
    RecordTexts texts() const;
    // What the dialog does and for which category («Новая запись — Книги»,
    // «Изменение записи»), on the hint line; empty while a hint stands there.
    QString title() const;
    // Why the last input was refused; empty while nothing was.
    QString hint() const;

public slots:
    // "Очистить": empties the five boxes; the dialog stays open and the focus
    // stays where it is.
    void Button1Click();

private:
    void setTitle(const QString& title);
    void showHint(const QString& why);
    void clearHint();
    void showKeysHint();

    EntryVariant m_variant;
    QLabel* m_hint;
    // The Date box's keys, which name themselves in the hint line.
    QObject* m_dateKeys = nullptr;
    QLabel* m_title;
    bool m_refusedInEdit = false;
    bool m_editing = false;

    QFrame* m_bevel1;
    // Label1..Label5 and the Name, Description, Person, Phone and Date boxes,
    // top to bottom.
    std::array<QLabel*, 5> m_labels;
    std::array<QLineEdit*, 5> m_edits;
    QPushButton* m_bitBtn1;
    QPushButton* m_bitBtn2;
    QPushButton* m_button1;
};

} // namespace lendvault
