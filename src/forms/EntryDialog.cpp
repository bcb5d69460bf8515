#include "EntryDialog.h"

#include "CategoryBinding.h"
#include "FieldInput.h"
#include "FormLook.h"
#include "Person.h"

#include <QFont>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPoint>
#include <QPushButton>
#include <QStyle>

#include <cstddef>
#include <iterator>

namespace lendvault {

namespace {

// What sets the seven dialogs apart.
struct VariantInfo {
    EntryVariant variant;
    const char* formName;
    const char* editSuffix;
    QPoint position;
    const char* personCaption;
    int personLabelWidth;
    bool okBeforeCancel;
};

constexpr VariantInfo kVariants[] = {
    {EntryVariant::TAdd, "Add", "", {345, 253}, DebtorCaption, 59, false},
    {EntryVariant::TAdd2, "Add2", "2", {344, 253}, TakenFromCaption, 50, false},
    {EntryVariant::TAdd3, "Add3", "3", {344, 253}, DebtorCaption, 59, false},
    {EntryVariant::TAdd5, "Add5", "5", {344, 254}, DebtorCaption, 59, true},
    {EntryVariant::TAdd6, "Add6", "6", {343, 252}, DebtorCaption, 59, false},
    {EntryVariant::TAdd7, "Add7", "7", {343, 253}, DebtorCaption, 59, true},
    {EntryVariant::TAdd8, "Add8", "8", {342, 254}, DebtorCaption, 59, true},
};

const VariantInfo& infoFor(EntryVariant variant)
{
    for (const VariantInfo& info : kVariants) {
        if (info.variant == variant)
            return info;
    }
    Q_UNREACHABLE();
}

// One row of the form: a label and its box. The Person caption and its width
// come from the variant.
struct FieldInfo {
    const char* labelCaption;
    int labelWidth;
    const char* editName;
    int editWidth;
    std::size_t fieldWidth;  // the record field the box fills, in bytes
};

constexpr FieldInfo kFields[] = {
    {"Название:", 63, "edName", 161, tagPerson::NameWidth},
    {"Описание:", 63, "edAbout", 161, tagPerson::DescriptionWidth},
    {nullptr, 0, "edUser", 161, tagPerson::PersonWidth},
    {"Телефон:", 57, "edTel", 121, tagPerson::PhoneWidth},
    {"Дата:", 35, "edDate", 65, tagPerson::DateWidth},
};
constexpr std::size_t kPersonField = 2;

constexpr int kClientWidth = 285;
constexpr int kClientHeight = 230;
constexpr int kLabelLeft = 24;
constexpr int kLabelHeight = 13;
constexpr int kEditLeft = 104;
constexpr int kEditTop = 24;
constexpr int kEditHeight = 21;
constexpr int kRowStep = 32;
// Labels sit this much below their box's top, so that their text lines up
// with the box's text.
constexpr int kLabelDrop = 8;
constexpr int kButtonTop = 192;
constexpr int kButtonHeight = 25;
constexpr int kHintTop = 6;

} // namespace

EntryDialog::EntryDialog(EntryVariant variant, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint), variant_(variant)
{
    const VariantInfo& info = infoFor(variant);
    const QString suffix = QString::fromLatin1(info.editSuffix);

    setObjectName(QString::fromLatin1(info.formName));
    setWindowTitle(objectName());
    // The title is never shown; a screen reader announces this instead.
    setAccessibleName(QStringLiteral("Новая запись"));
    applyFormLook(this);
    setAutoFillBackground(true);
    setFixedSize(kClientWidth, kClientHeight);
    // A frameless window has no frame to offset, so this is the client origin.
    move(info.position);

    // Created first so that it lies under everything else and never takes a
    // click meant for a box.
    Bevel1 = new QFrame(this);
    Bevel1->setObjectName(QStringLiteral("Bevel1"));
    Bevel1->setFrameStyle(QFrame::Box | QFrame::Raised);
    Bevel1->setGeometry(0, 0, kClientWidth, kClientHeight);

    // Why a box refused what was typed or pasted, above the boxes.
    hint_ = new QLabel(this);
    hint_->setObjectName(QStringLiteral("hint"));
    hint_->setGeometry(kLabelLeft, kHintTop, kClientWidth - 2 * kLabelLeft, kLabelHeight);
    hint_->hide();

    QFont labelFont = font();
    labelFont.setBold(true);
    for (std::size_t i = 0; i < std::size(kFields); ++i) {
        const FieldInfo& field = kFields[i];
        const int editTop = kEditTop + static_cast<int>(i) * kRowStep;
        const bool person = i == kPersonField;

        auto* label = new QLabel(QString::fromUtf8(person ? info.personCaption : field.labelCaption), this);
        label->setObjectName(QStringLiteral("Label%1").arg(i + 1));
        label->setFont(labelFont);
        const QSize fit = label->sizeHint();
        label->setGeometry(kLabelLeft, editTop + kLabelDrop,
                           qMax(person ? info.personLabelWidth : field.labelWidth, fit.width()),
                           qMax(kLabelHeight, fit.height()));
        labels_[i] = label;

        auto* edit = new QLineEdit(this);
        edit->setObjectName(QString::fromLatin1(field.editName) + suffix);
        edit->setGeometry(kEditLeft, editTop, field.editWidth, kEditHeight);
        const FieldValidator* limit = limitToField(edit, static_cast<int>(field.fieldWidth));
        connect(limit, &FieldValidator::refused, this, &EntryDialog::showHint);
        // The hint goes with the next edit that refuses nothing.
        connect(edit, &QLineEdit::textEdited, this, [this] {
            if (!refusedInEdit_)
                clearHint();
            refusedInEdit_ = false;
        });
        edits_[i] = edit;
        label->setBuddy(edit);
        edit->setAccessibleName(spokenName(label->text()));
    }

    BitBtn2 = new QPushButton(style()->standardIcon(QStyle::SP_DialogOkButton), QStringLiteral("OK"), this);
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    BitBtn2->setGeometry(16, kButtonTop, 75, kButtonHeight);
    // The default button takes Enter from the boxes; a focused button still
    // takes it itself, as every push button in a dialog is auto-default.
    BitBtn2->setDefault(true);
    connect(BitBtn2, &QPushButton::clicked, this, &QDialog::accept);

    BitBtn1 = new QPushButton(style()->standardIcon(QStyle::SP_DialogCancelButton),
                              QStringLiteral("Отменить"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setGeometry(104, kButtonTop, 81, kButtonHeight);
    connect(BitBtn1, &QPushButton::clicked, this, &QDialog::reject);

    Button1 = new QPushButton(QStringLiteral("Очистить"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setGeometry(200, kButtonTop, 75, kButtonHeight);
    connect(Button1, &QPushButton::clicked, this, &EntryDialog::Button1Click);

    QWidget* chain[] = {edits_[0], edits_[1], edits_[2], edits_[3], edits_[4],
                        info.okBeforeCancel ? BitBtn2 : BitBtn1,
                        info.okBeforeCancel ? BitBtn1 : BitBtn2,
                        Button1};
    for (std::size_t i = 1; i < std::size(chain); ++i)
        setTabOrder(chain[i - 1], chain[i]);

    edits_[0]->setFocus();
}

EntryVariant EntryDialog::variant() const
{
    return variant_;
}

void EntryDialog::editTexts(const RecordTexts& texts)
{
    editing_ = true;
    setWindowTitle(QStringLiteral("Изменение записи"));
    setAccessibleName(windowTitle());
    // The dialog has no title bar: the title stands where hints do, and
    // gives way to them.
    if (!title_) {
        title_ = new QLabel(windowTitle(), this);
        title_->setObjectName(QStringLiteral("title"));
        title_->setGeometry(hint_->geometry());
        QFont bold = title_->font();
        bold.setBold(true);
        title_->setFont(bold);
    }
    title_->setVisible(!hint_->isVisible());
    for (std::size_t i = 0; i < edits_.size(); ++i) {
        setStoredText(edits_[i], texts[i]);
        // A long text shows from its start, as it reads.
        edits_[i]->setCursorPosition(0);
    }
    // As a box the user tabs into: what is typed first replaces the text.
    edits_[0]->selectAll();
}

RecordTexts EntryDialog::texts() const
{
    RecordTexts result;
    for (std::size_t i = 0; i < edits_.size(); ++i)
        result[i] = edits_[i]->text();
    return result;
}

QString EntryDialog::hint() const
{
    return hint_->isVisible() ? hint_->text() : QString();
}

void EntryDialog::showHint(const QString& why)
{
    hint_->setText(why);
    hint_->show();
    if (title_)
        title_->hide();
    refusedInEdit_ = true;
}

void EntryDialog::clearHint()
{
    hint_->hide();
    if (title_)
        title_->show();
}

void EntryDialog::Button1Click()
{
    for (QLineEdit* edit : edits_)
        edit->clear();
    clearHint();
}

} // namespace lendvault
