#pragma once

#include "CategoryStore.h"

#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTableView;

namespace lendvault {

class LoansModel;

// The loan period and whether the user is reminded of overdue things, kept
// in the user's settings, not with the register.
int savedLoanDays();
void saveLoanDays(int days);
bool remindsOfOverdue();
void setRemindsOfOverdue(bool remind);

// «Кто что взял»: every record with the days it has been out, sorted by any
// column, narrowed by a text as Find narrows, or the people with their
// things; a chosen record is handed to the main window to show. Modal, so
// that no record changes while it lists them.
class LoansWindow : public QDialog {
    Q_OBJECT

public:
    explicit LoansWindow(const CategoryStore& store, QWidget* parent = nullptr);
    ~LoansWindow() override;

    LoansModel* model() const noexcept { return m_model; }
    QTableView* view() const noexcept { return m_view; }
    QLineEdit* filterField() const noexcept { return m_filter; }
    QCheckBox* byPersonBox() const noexcept { return m_byPerson; }
    QSpinBox* loanDaysBox() const noexcept { return m_days; }
    QCheckBox* remindBox() const noexcept { return m_remind; }
    QPushButton* printButton() const noexcept { return m_print; }
    QPushButton* pdfButton() const noexcept { return m_pdf; }

    // What is shown, as a PDF file; false when it could not be written.
    bool saveAsPdf(const QString& file);

signals:
    // The user chose the record at `row` of the category; the window has
    // closed by then.
    void recordChosen(lendvault::Category category, int row);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void activate(int row);
    void backToPeople();
    void askForPdf();
    // After the model has been read anew: the sort shown, the first row
    // current, the counts.
    void shown();

    LoansModel* m_model = nullptr;
    QTableView* m_view = nullptr;
    QLineEdit* m_filter = nullptr;
    QCheckBox* m_byPerson = nullptr;
    QSpinBox* m_days = nullptr;
    QCheckBox* m_remind = nullptr;
    QLabel* m_person = nullptr;
    QPushButton* m_back = nullptr;
    QLabel* m_count = nullptr;
    QPushButton* m_print = nullptr;
    QPushButton* m_pdf = nullptr;
    bool m_shownBefore = false;
};

} // namespace lendvault
