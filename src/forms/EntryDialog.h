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

// The seven entry dialog classes of the register, one per category. They share
// layout and behaviour and differ only in the details EntryDialog looks up for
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

    EntryVariant variant() const;

    // Makes this the dialog that edits a record: titled so, and its boxes
    // filled with the record's texts as stored.
    void editTexts(const RecordTexts& texts);
    bool editing() const noexcept { return editing_; }

    // The boxes' texts in record order: Name, Description, Person, Phone, Date.
    RecordTexts texts() const;
    // Why the last input was refused; empty while nothing was.
    QString hint() const;

public slots:
    // "Очистить": empties the five boxes; the dialog stays open and the focus
    // stays where it is.
    void Button1Click();

private:
    void showHint(const QString& why);
    void clearHint();

    EntryVariant variant_;
    QLabel* hint_;
    QLabel* title_ = nullptr;  // only while editing
    bool refusedInEdit_ = false;
    bool editing_ = false;

    QFrame* Bevel1;
    // Label1..Label5 and the Name, Description, Person, Phone and Date boxes,
    // top to bottom.
    std::array<QLabel*, 5> labels_;
    std::array<QLineEdit*, 5> edits_;
    QPushButton* BitBtn1;
    QPushButton* BitBtn2;
    QPushButton* Button1;
};

} // namespace lendvault
