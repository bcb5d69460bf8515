#include "EntryDialog.h"

#include "CategoryBinding.h"
#include "DateInput.h"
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
constexpr std::size_t kDateField = 4;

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

// The caption of the category whose records the variant enters.
const char* categoryCaption(EntryVariant variant)
{
    for (const CategoryBinding& binding : CategoryBindings)
        if (binding.dialogVariant == variant)
            return binding.switchCaption;
    Q_UNREACHABLE();
}

} // namespace

EntryDialog::EntryDialog(EntryVariant variant, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint), m_variant(variant)
{
    const VariantInfo& info = infoFor(variant);
    const QString suffix = QString::fromLatin1(info.editSuffix);

    setObjectName(QString::fromLatin1(info.formName));
    setWindowTitle(objectName());
    applyFormLook(this);
    setAutoFillBackground(true);
    setFixedSize(kClientWidth, kClientHeight);
    // A frameless window has no frame to offset, so this is the client origin.
    move(info.position);

    // Created first so that it lies under everything else and never takes a
    // click meant for a box.
    m_bevel1 = new QFrame(this);
    m_bevel1->setObjectName(QStringLiteral("Bevel1"));
    m_bevel1->setFrameStyle(QFrame::Box | QFrame::Raised);
    m_bevel1->setGeometry(0, 0, kClientWidth, kClientHeight);

    // Why a box refused what was typed or pasted, above the boxes.
    m_hint = new QLabel(this);
    m_hint->setObjectName(QStringLiteral("hint"));
    m_hint->setGeometry(kLabelLeft, kHintTop, kClientWidth - 2 * kLabelLeft, kLabelHeight);
    m_hint->hide();
    // The dialog has no title bar: what it does and where stands on the
    // hint line, and gives way to a hint.
    m_title = new QLabel(this);
    m_title->setObjectName(QStringLiteral("title"));
    m_title->setGeometry(m_hint->geometry());
    QFont bold = m_title->font();
    bold.setBold(true);
    m_title->setFont(bold);
    setTitle(QStringLiteral("Новая запись — ") + QString::fromUtf8(categoryCaption(variant)));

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
        m_labels[i] = label;

        auto* edit = new QLineEdit(this);
        edit->setObjectName(QString::fromLatin1(field.editName) + suffix);
        edit->setGeometry(kEditLeft, editTop, field.editWidth, kEditHeight);
        const FieldValidator* limit = limitToField(edit, static_cast<int>(field.fieldWidth));
        connect(limit, &FieldValidator::refused, this, &EntryDialog::showHint);
        // The hint goes with the next edit that refuses nothing.
        connect(edit, &QLineEdit::textEdited, this, [this] {
            if (!m_refusedInEdit)
                clearHint();
            m_refusedInEdit = false;
        });
        m_edits[i] = edit;
        if (i == kDateField) {
            // The hint line names the Date box's keys while it has the
            // focus, and gives way to a refusal.
            auto* keys = new DateKeys(edit);
            m_dateKeys = keys;
            connect(keys, &DateKeys::entered, this, [this] {
                if (!m_hint->isVisible())
                    showKeysHint();
            });
            connect(keys, &DateKeys::left, this, [this] {
                if (m_hint->text() == dateKeysHint())
                    clearHint();
            });
        }
        label->setBuddy(edit);
        edit->setAccessibleName(spokenName(label->text()));
    }

    m_bitBtn2 = new QPushButton(style()->standardIcon(QStyle::SP_DialogOkButton), QStringLiteral("OK"), this);
    m_bitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    m_bitBtn2->setGeometry(16, kButtonTop, 75, kButtonHeight);
    // The default button takes Enter from the boxes; a focused button still
    // takes it itself, as every push button in a dialog is auto-default.
    m_bitBtn2->setDefault(true);
    connect(m_bitBtn2, &QPushButton::clicked, this, &QDialog::accept);

    m_bitBtn1 = new QPushButton(style()->standardIcon(QStyle::SP_DialogCancelButton),
                              QStringLiteral("Отменить"), this);
    m_bitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    m_bitBtn1->setGeometry(104, kButtonTop, 81, kButtonHeight);
    connect(m_bitBtn1, &QPushButton::clicked, this, &QDialog::reject);

    m_button1 = new QPushButton(QStringLiteral("Очистить"), this);
    m_button1->setObjectName(QStringLiteral("Button1"));
    m_button1->setGeometry(200, kButtonTop, 75, kButtonHeight);
    connect(m_button1, &QPushButton::clicked, this, &EntryDialog::Button1Click);

    QWidget* chain[] = {m_edits[0], m_edits[1], m_edits[2], m_edits[3], m_edits[4],
                        info.okBeforeCancel ? m_bitBtn2 : m_bitBtn1,
                        info.okBeforeCancel ? m_bitBtn1 : m_bitBtn2,
                        m_button1};
    for (std::size_t i = 1; i < std::size(chain); ++i)
        setTabOrder(chain[i - 1], chain[i]);

    m_edits[0]->setFocus();
}

EntryDialog::~EntryDialog()
{
    // The boxes lose the focus as they go, after the hint line has gone.
    if (m_dateKeys)
        m_dateKeys->disconnect(this);
}

EntryVariant EntryDialog::variant() const
{
    return m_variant;
}

void EntryDialog::editTexts(const RecordTexts& texts)
{
    m_editing = true;
    setWindowTitle(QStringLiteral("Изменение записи"));
    setTitle(windowTitle());
    for (std::size_t i = 0; i < m_edits.size(); ++i) {
        setStoredText(m_edits[i], texts[i]);
        // A long text shows from its start, as it reads.
        m_edits[i]->setCursorPosition(0);
    }
    // As a box the user tabs into: what is typed first replaces the text.
    m_edits[0]->selectAll();
}

RecordTexts EntryDialog::texts() const
{
    RecordTexts result;
    for (std::size_t i = 0; i < m_edits.size(); ++i)
        result[i] = m_edits[i]->text();
    return result;
}

void EntryDialog::setTitle(const QString& title)
{
    m_title->setText(title);
    // The window's title is never shown; a screen reader announces this.
    setAccessibleName(title);
}

QString EntryDialog::title() const
{
    return m_title->isHidden() ? QString() : m_title->text();
}

QString EntryDialog::hint() const
{
    return m_hint->isVisible() ? m_hint->text() : QString();
}

void EntryDialog::showHint(const QString& why)
{
    m_hint->setText(why);
    m_hint->show();
    m_title->hide();
    m_refusedInEdit = true;
}

void EntryDialog::showKeysHint()
{
    m_hint->setText(dateKeysHint());
    m_hint->show();
    m_title->hide();
}

void EntryDialog::clearHint()
{
    m_hint->hide();
    m_title->show();
}

void EntryDialog::Button1Click()
{
    for (QLineEdit* edit : m_edits)
        edit->clear();
    clearHint();
}

} // namespace lendvault
