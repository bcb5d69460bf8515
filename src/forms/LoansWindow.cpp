/*
 * Runs the dialog around a LoansModel. The filter text, the people box and the loan period each
 * change the model and then call shown(), which brings the sort mark, the current row, the
 * person's bar and the counts in line with it. Enter or a double click goes through activate(),
 * which either opens a person's things or closes the window and emits the chosen record. Printing
 * and the PDF take the same model and filter text. The loan period and the reminder switch live in
 * QSettings, behind four free functions that work without the window.
 */
#include "LoansWindow.h"

#include "AppInfo.h"
#include "FindResultsView.h"
#include "FormLook.h"
#include "LoanDate.h"
#include "LoanTexts.h"
#include "LoansModel.h"
#include "LoansPrint.h"
#include "MovingKeys.h"
#include "Utf8Text.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QShortcut>
#include <QStandardPaths>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QSpinBox>
#include <QVBoxLayout>

#include <iterator>

namespace lendvault {

namespace {

// The spin box and savedLoanDays() share this bound, so a stored number above it is replaced by
// the default instead of being cut down silently by the spin box.
constexpr int MaxLoanDays = 36500;
const QString LoanDaysKey = QStringLiteral("loans/days");
const QString RemindKey = QStringLiteral("loans/remind");

// QSettings is a QObject and cannot be copied; returning it like this works because the object is
// built directly in the caller. Each call makes a short-lived one, and its destructor writes out
// what was changed.
QSettings settings()
{
    return QSettings(QString::fromLatin1(AppTitle), QString::fromLatin1(AppTitle));
}

} // namespace

int savedLoanDays()
{
    // The stored value may have been edited by hand. Text that is no number leaves `number` false,
    // and -1 or 40000 fails the range, so all of these give DefaultLoanDays; 0 is a valid period
    // and is kept.
    bool number = false;
    const int days = settings().value(LoanDaysKey, DefaultLoanDays).toInt(&number);
    return number && days >= 0 && days <= MaxLoanDays ? days : DefaultLoanDays;
}

// Stores the number unchecked: the range is checked on reading, in savedLoanDays().
void saveLoanDays(int days)
{
    settings().setValue(LoanDaysKey, days);
}

bool remindsOfOverdue()
{
    return settings().value(RemindKey, true).toBool();
}

void setRemindsOfOverdue(bool remind)
{
    settings().setValue(RemindKey, remind);
}

// The order matters: the controls get their saved values first, the model is then built with the
// period from the spin box, and the signals are connected last, so that filling in the controls
// neither writes the settings back nor touches a model that is not there yet.
LoansWindow::LoansWindow(const CategoryStore& store, QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("Loans"));
    setWindowTitle(text("Кто что взял"));
    setModal(true);
    applyFormLook(this);

    auto* caption = new QLabel(text("&Найти:"), this);
    m_filter = new QLineEdit(this);
    m_filter->setObjectName(QStringLiteral("LoansFilter"));
    caption->setBuddy(m_filter);
    m_filter->setAccessibleName(spokenName(caption->text()));
    m_filter->setAccessibleDescription(text("Оставляет записи, в любом поле которых есть этот текст"));

    m_byPerson = new QCheckBox(text("По &людям"), this);
    m_byPerson->setObjectName(QStringLiteral("LoansByPerson"));
    m_byPerson->setAccessibleName(spokenName(m_byPerson->text()));

    auto* daysCaption = new QLabel(text("&Срок, дней:"), this);
    m_days = new QSpinBox(this);
    m_days->setObjectName(QStringLiteral("LoanDays"));
    m_days->setRange(0, MaxLoanDays);
    m_days->setValue(savedLoanDays());
    daysCaption->setBuddy(m_days);
    m_days->setAccessibleName(spokenName(daysCaption->text()));
    m_days->setAccessibleDescription(text("Через сколько дней отданная вещь считается просроченной"));

    m_remind = new QCheckBox(text("Напо&минать о просроченном"), this);
    m_remind->setObjectName(QStringLiteral("LoansRemind"));
    m_remind->setChecked(remindsOfOverdue());
    m_remind->setAccessibleName(spokenName(m_remind->text()));
    m_remind->setAccessibleDescription(text("При запуске сообщает, сколько вещей просрочено"));

    m_person = new QLabel(this);
    m_person->setObjectName(QStringLiteral("LoansPerson"));
    m_back = new QPushButton(text("&Все люди"), this);
    m_back->setObjectName(QStringLiteral("LoansBack"));
    m_back->setAccessibleName(spokenName(m_back->text()));
    // Push buttons in a dialog take Enter for themselves by default. Without this a focused button
    // would be pressed by it; now the key passes up to keyPressEvent(), which chooses the current
    // row. The same holds for the PDF and print buttons.
    m_back->setAutoDefault(false);

    m_model = new LoansModel(store, currentDay(), m_days->value(), this);
    // Rows of one height placed by their number, as Find's: Qt's own table
    // keeps a section of its header of rows for every thing and sets them
    // all anew each time the filter changes what is shown.
    m_view = new FindResultsView(this);
    m_view->setObjectName(QStringLiteral("LoansTable"));
    m_view->setAccessibleName(text("Кто что взял"));
    m_view->setModel(m_model);
    m_view->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_view->setSelectionMode(QAbstractItemView::SingleSelection);
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_view->setWordWrap(false);
    m_view->horizontalHeader()->setStretchLastSection(true);
    // Together 880 pixels; the last column is stretched, so its 150 gives way to whatever width is
    // left.
    static constexpr int widths[] = {100, 170, 140, 120, 90, 110, 150};
    for (int column = 0; column < int(std::size(widths)); ++column)
        m_view->setColumnWidth(column, widths[column]);
    // Must come before sorting is enabled: setSortingEnabled(true) sorts at once by the column and
    // order the header shows, and would otherwise replace the model's own order.
    m_view->horizontalHeader()->setSortIndicator(m_model->sortColumn(), m_model->sortOrder());
    m_view->setSortingEnabled(true);

    m_count = new QLabel(this);
    m_count->setObjectName(QStringLiteral("LoansCount"));
    m_pdf = new QPushButton(text("В P&DF…"), this);
    m_pdf->setObjectName(QStringLiteral("LoansPdf"));
    m_pdf->setAccessibleName(spokenName(m_pdf->text()));
    m_pdf->setAutoDefault(false);
    m_print = new QPushButton(text("&Печать…"), this);
    m_print->setObjectName(QStringLiteral("LoansPrint"));
    m_print->setAccessibleName(spokenName(m_print->text()));
    m_print->setToolTip(text("Ctrl+P"));
    m_print->setAutoDefault(false);
    // Hidden rather than left out, so printButton() gives a button in every build.
    m_print->setVisible(canPrintLoans());

    auto* top = new QHBoxLayout;
    top->addWidget(caption);
    top->addWidget(m_filter, 1);
    top->addWidget(m_byPerson);
    top->addWidget(daysCaption);
    top->addWidget(m_days);
    top->addWidget(m_remind);
    auto* personBar = new QHBoxLayout;
    personBar->addWidget(m_person, 1);
    personBar->addWidget(m_back);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(personBar);
    layout->addWidget(m_view, 1);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(m_count, 1);
    bottom->addWidget(m_pdf);
    bottom->addWidget(m_print);
    layout->addLayout(bottom);
    // Its columns want 1040 pixels; on a smaller screen the window, frame
    // included, stays on it and the table scrolls instead.
    const QSize room = screen()->availableGeometry().size() - QSize(32, 64);
    // Width and height are bounded separately: with 1024 by 768 available, `room` is 992 by 704
    // and the window opens at 992 by 480.
    resize(QSize(1040, 480).boundedTo(room));

    m_filter->installEventFilter(this);
    m_view->installEventFilter(this);
    connect(m_filter, &QLineEdit::textChanged, this, [this](const QString& filter) {
        m_model->setFilter(filter);
        shown();
    });
    // Clearing the box leads to the list of things from the people and from one person's things
    // alike.
    connect(m_byPerson, &QCheckBox::toggled, this, [this](bool byPerson) {
        if (byPerson)
            m_model->showPeople();
        else
            m_model->showThings();
        shown();
    });
    // Saved with every change, not on closing, so the period is kept however the window is left.
    connect(m_days, &QSpinBox::valueChanged, this, [this](int days) {
        saveLoanDays(days);
        m_model->setLoanDays(days);
        shown();
    });
    // Only the setting changes. OverdueReminder reads it when the main window is shown, so nothing
    // in this view has to be refreshed.
    connect(m_remind, &QCheckBox::toggled, this, &setRemindsOfOverdue);
    connect(m_back, &QPushButton::clicked, this, &LoansWindow::backToPeople);
    connect(m_pdf, &QPushButton::clicked, this, &LoansWindow::askForPdf);
    if (canPrintLoans()) {
        // Shared by the button and the shortcut. The filter text is read when the user prints, not
        // when the connection is made.
        const auto print = [this] { printLoans(*m_model, m_filter->text(), this); };
        connect(m_print, &QPushButton::clicked, this, print);
        connect(new QShortcut(QKeySequence::Print, this), &QShortcut::activated, this, print);
    }
    connect(m_view, &QAbstractItemView::doubleClicked, this,
            [this](const QModelIndex& index) { activate(index.row()); });
    // Connected after setSortingEnabled(), whose own connection sorts the view. Slots run in the
    // order they were connected, so the model is already in the new order when its first row is
    // made current.
    connect(m_view->horizontalHeader(), &QHeaderView::sortIndicatorChanged, this, [this] {
        if (m_model->rowCount() > 0)
            m_view->setCurrentIndex(m_model->index(0, 0));
    });
    shown();
}

LoansWindow::~LoansWindow() = default;

void LoansWindow::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // The records may have changed while the window was closed; the model
    // has just read them when it is shown the first time.
    if (m_shownBefore)
        m_model->refresh();
    m_shownBefore = true;
    shown();
    // The last filter is still in the field; with it selected, typing replaces it and the arrow
    // keys still move through the table.
    m_filter->selectAll();
    m_filter->setFocus();
}

// Has to follow every change of the model's mode, filter or period made here, as the labels and
// the header do not follow the model by themselves.
void LoansWindow::shown()
{
    QHeaderView* header = m_view->horizontalHeader();
    {
        // The model is in that order already.
        const QSignalBlocker blocker(header);
        // Unblocked, this would emit sortIndicatorChanged, and the view would sort the model once
        // more on every letter typed into the filter.
        header->setSortIndicator(m_model->sortColumn(), m_model->sortOrder());
    }
    header->viewport()->update();
    if (m_model->rowCount() > 0)
        m_view->setCurrentIndex(m_model->index(0, 0));
    // The bar with the name and the way back belongs to one person's things only; the other modes
    // hide both.
    const bool personThings = m_model->mode() == LoansModel::Mode::PersonThings;
    m_person->setVisible(personThings);
    m_back->setVisible(personThings);
    m_person->setText(personThings ? text("Вещи: %1").arg(m_model->shownPerson()) : QString());
    // Rows are people in this mode, so an overdue count would not fit; in the other two modes they
    // are things.
    if (m_model->mode() == LoansModel::Mode::People)
        m_count->setText(text("Людей: %1").arg(m_model->rowCount()));
    else
        m_count->setText(text("Записей: %1, просрочено: %2").arg(m_model->rowCount()).arg(m_model->overdueRows()));
}

void LoansWindow::activate(int row)
{
    // With nothing listed the view has no current index and its row is -1, so Enter on an empty
    // table ends here.
    if (row < 0 || row >= m_model->rowCount())
        return;
    // Among the people a row is opened in place and the window stays; in both other modes a row is
    // a record, and choosing it closes the window.
    if (m_model->mode() == LoansModel::Mode::People) {
        m_model->showPersonThings(row);
        shown();
        return;
    }
    // Taken from the model before the window closes, so the signal below does not depend on the
    // row still being there.
    const RecordMatch chosen = m_model->record(row);
    // Closed first, so that whoever receives the signal can show the record in a main window no
    // longer blocked by this modal one.
    accept();
    emit recordChosen(chosen.category, static_cast<int>(chosen.row));
}

// The people box is not touched here or on the way in, so it stays ticked while one moves between
// the people and their things.
void LoansWindow::backToPeople()
{
    if (m_model->mode() != LoansModel::Mode::PersonThings)
        return;
    m_model->showPeople();
    shown();
}

bool LoansWindow::saveAsPdf(const QString& file)
{
    return saveLoansPdf(*m_model, m_filter->text(), file);
}

void LoansWindow::askForPdf()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    QFileDialog dialog(this, text("Сохранить в PDF"), QDir(folder).filePath(text("Кто что взял.pdf")),
                       text("PDF (*.pdf)"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // A name typed without a suffix is a PDF file, and the question whether
    // to replace a file asks about the name that will be written.
    dialog.setDefaultSuffix(QStringLiteral("pdf"));
    // Cancelling is no failure and passes without a message.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    const QString file = dialog.selectedFiles().constFirst();
    if (!saveAsPdf(file))
        QMessageBox::warning(this, text("Кто что взял"), text("Не удалось записать %1.").arg(QDir::toNativeSeparators(file)));
}

void LoansWindow::keyPressEvent(QKeyEvent* event)
{
    // Handled before QDialog sees it, since QDialog would give Enter to a default button. Other
    // keys go on to it, among them Escape, which closes the window.
    if (isEnterKey(event)) {
        activate(m_view->currentIndex().row());
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

bool LoansWindow::eventFilter(QObject* watched, QEvent* event)
{
    // As in Find: the text field hands the keys that move to the table.
    if (watched == m_filter && handMovingKey(event, m_view))
        return true;
    // Only for the table: in the filter field Backspace must go on deleting text. In the other
    // modes the key takes its usual way.
    if (watched == m_view && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Backspace &&
        m_model->mode() == LoansModel::Mode::PersonThings) {
        backToPeople();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace lendvault
