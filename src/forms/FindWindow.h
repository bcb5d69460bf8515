#pragma once

#include "CategoryStore.h"
#include "RecordSearch.h"

#include <QDialog>
#include <QString>

#include <cstdint>
#include <memory>

class QLabel;
class QLineEdit;
class QTableView;

namespace lendvault {

class FindResultsModel;

// Find over the seven categories: as the user types, the matching records
// are listed; Enter or a double click on one chooses it, for the main window
// to show.
// The search runs beside the window's thread, and only the results of the
// latest text are shown. Modal, and no search runs while it is closed, so
// that no record changes while one runs.
class FindWindow : public QDialog {
    Q_OBJECT

public:
    explicit FindWindow(const CategoryStore& store, QWidget* parent = nullptr);
    ~FindWindow() override;

    QLineEdit* queryField() const noexcept { return m_query; }
    QTableView* resultsView() const noexcept { return m_view; }
    FindResultsModel* resultsModel() const noexcept { return m_model; }
    // The text whose matches are listed.
    const QString& listedQuery() const noexcept { return m_listedQuery; }

signals:
    // The user chose the match at `row` of the category; the window has
    // closed by then.
    void recordChosen(lendvault::Category category, int row);

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    class Search;

    void search();
    // `found` are the matches of search `generation` that follow those
    // listed; `complete` when they are the last.
    void showResults(std::uint64_t generation, FoundRecords found, bool complete);
    // The first screenful of search `generation` has been drawn.
    void firstDrawn(std::uint64_t generation);
    void showMatch(int row);

    QLineEdit* m_query = nullptr;
    QTableView* m_view = nullptr;
    QLabel* m_count = nullptr;
    FindResultsModel* m_model = nullptr;
    std::unique_ptr<Search> m_search;
    std::uint64_t m_generation = 0;
    // The search whose matches the list holds, complete or not.
    std::uint64_t m_listedGeneration = 0;
    // The search whose first screenful has been drawn, and what came of it
    // before then.
    std::uint64_t m_drawnGeneration = 0;
    FoundRecords m_held;
    bool m_heldComplete = false;
    QString m_listedQuery;
};

} // namespace lendvault
