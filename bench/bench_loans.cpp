// The overview of loans beside its floor: opening it over the register (a
// reference and a key per record, sorted by days) and sorting it by days
// again, against a raw pass that parses the same Date fields and sorts the
// keys with std::sort. Once it is open, what the user does in it is held to
// one frame (16 ms) and reported beside the same floor: a sort click by a
// column of keys and by one of texts, a keystroke that narrows the filter,
// the first one, one that widens it again, «По людям» ticked, a person
// chosen and «По людям» cleared, and a page of the table scrolled and
// painted.

#include "BenchFolder.h"
#include "CategoryStore.h"
#include "LoanDate.h"
#include "LoansModel.h"

#include <QApplication>
#include <QHeaderView>
#include <QScrollBar>
#include <QTableView>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

using namespace lendvault;
namespace fs = std::filesystem;

namespace {

const DayNumber Today = dayNumber(2025, 3, 10);

// The Date forms people write, and text that is no date.
std::string dateText(std::mt19937& rng)
{
    const int day = 1 + static_cast<int>(rng() % 28);
    const int month = 1 + static_cast<int>(rng() % 12);
    switch (rng() % 6) {
    case 0:
        return std::to_string(day) + "." + std::to_string(month) + ".2024";
    case 1:
        return std::to_string(day) + "." + std::to_string(month) + ".24";
    case 2:
        return "2024-" + std::to_string(month) + "-" + std::to_string(day);
    case 3:
        return "до " + std::to_string(day) + "." + std::to_string(month) + ".2025";
    case 4:
        return std::to_string(day) + "." + std::to_string(month);
    default:
        return rng() % 2 ? "вчера" : "";
    }
}

// n records in each category, written once through the store for the run.
class Register {
public:
    explicit Register(std::size_t n)
        : m_dir(bench::benchRoot() / ("lendvault-bench-loans-" + std::to_string(::getpid()) + "-" + std::to_string(n))),
          m_store(m_dir)
    {
        fs::create_directories(m_dir);
        std::mt19937 rng(static_cast<unsigned>(n));
        for (const CategoryInfo& info : Categories) {
            RecordSequence records;
            records.reserve(n);
            for (std::size_t i = 0; i < n; ++i)
                records.push_back(tagPerson::fromUtf8("Вещь " + std::to_string(i), "", "Иванов " + std::to_string(rng() % 500),
                                                      "", dateText(rng)));
            std::vector<RecordSequence> pieces;
            pieces.push_back(std::move(records));
            m_store.append(info.category, std::move(pieces));
        }
    }
    ~Register()
    {
        std::error_code ec;
        fs::remove_all(m_dir, ec);
    }
    const CategoryStore& store() const { return m_store; }

    static Register& ofSize(std::size_t n) { return bench::fixtureFor<Register>(n); }

private:
    fs::path m_dir;
    CategoryStore m_store;
};

void BM_OpenLoans(benchmark::State& state)
{
    const Register& reg = Register::ofSize(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        LoansModel model(reg.store(), Today, DefaultLoanDays);
        benchmark::DoNotOptimize(model.rowCount());
    }
}

// Clicks on one header, the order turning each time.
void sortClicks(benchmark::State& state, int column)
{
    const Register& reg = Register::ofSize(static_cast<std::size_t>(state.range(0)));
    LoansModel model(reg.store(), Today, DefaultLoanDays);
    Qt::SortOrder order = Qt::AscendingOrder;
    for (auto _ : state) {
        model.sort(column, order);
        order = order == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
        benchmark::DoNotOptimize(model.rowCount());
    }
}

// The keys are kept: a sort by days is the sort alone.
void BM_SortLoansByDays(benchmark::State& state)
{
    sortClicks(state, LoansModel::DaysColumn);
}

// By category: keys as well, taken from the reference.
void BM_SortLoansByCategory(benchmark::State& state)
{
    sortClicks(state, LoansModel::CategoryColumn);
}

// By the day written: every Date parsed again for its day.
void BM_SortLoansByDate(benchmark::State& state)
{
    sortClicks(state, LoansModel::DateColumn);
}

// By name: texts read from the records.
void BM_SortLoansByName(benchmark::State& state)
{
    sortClicks(state, LoansModel::NameColumn);
}

// By person: texts without the spaces around them, 500 people.
void BM_SortLoansByPerson(benchmark::State& state)
{
    sortClicks(state, LoansModel::PersonColumn);
}

// The filter's text before and after a keystroke, and the keystroke timed.
void filterKeystroke(benchmark::State& state, const char* before, const char* after)
{
    const Register& reg = Register::ofSize(static_cast<std::size_t>(state.range(0)));
    LoansModel model(reg.store(), Today, DefaultLoanDays);
    const QString from = QString::fromUtf8(before);
    const QString to = QString::fromUtf8(after);
    for (auto _ : state) {
        state.PauseTiming();
        model.setFilter(from);
        state.ResumeTiming();
        model.setFilter(to);
        benchmark::DoNotOptimize(model.rowCount());
    }
}

// "Иванов 4" to "Иванов 42": narrows what is shown.
void BM_FilterNextKey(benchmark::State& state)
{
    filterKeystroke(state, "Иванов 4", "Иванов 42");
}

// The first letter, over every record.
void BM_FilterFirstKey(benchmark::State& state)
{
    filterKeystroke(state, "", "И");
}

// Backspace: "Иванов 42" back to "Иванов 4", which must look at every record again.
void BM_FilterBackspace(benchmark::State& state)
{
    filterKeystroke(state, "Иванов 42", "Иванов 4");
}

// «По людям» ticked and cleared: every thing grouped by its person.
void BM_ShowPeople(benchmark::State& state)
{
    const Register& reg = Register::ofSize(static_cast<std::size_t>(state.range(0)));
    LoansModel model(reg.store(), Today, DefaultLoanDays);
    for (auto _ : state) {
        model.showPeople();
        benchmark::DoNotOptimize(model.rowCount());
        state.PauseTiming();
        model.showThings();
        state.ResumeTiming();
    }
}

// From the people: a person chosen, their things shown, and back.
void BM_ShowPersonThings(benchmark::State& state)
{
    const Register& reg = Register::ofSize(static_cast<std::size_t>(state.range(0)));
    LoansModel model(reg.store(), Today, DefaultLoanDays);
    model.showPeople();
    int row = 0;
    for (auto _ : state) {
        model.showPersonThings(row);
        benchmark::DoNotOptimize(model.rowCount());
        state.PauseTiming();
        model.showPeople();
        row = (row + 97) % model.rowCount();
        state.ResumeTiming();
    }
}

// «По людям» cleared: the people's things are the things again.
void BM_ShowThingsAgain(benchmark::State& state)
{
    const Register& reg = Register::ofSize(static_cast<std::size_t>(state.range(0)));
    LoansModel model(reg.store(), Today, DefaultLoanDays);
    for (auto _ : state) {
        state.PauseTiming();
        model.showPeople();
        state.ResumeTiming();
        model.showThings();
        benchmark::DoNotOptimize(model.rowCount());
    }
}

// A page down in the table, painted.
void BM_ScrollLoansPage(benchmark::State& state)
{
    const Register& reg = Register::ofSize(static_cast<std::size_t>(state.range(0)));
    LoansModel model(reg.store(), Today, DefaultLoanDays);
    QTableView view;
    view.setModel(&model);
    view.resize(1040, 480);
    view.verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    view.verticalHeader()->setDefaultSectionSize(view.fontMetrics().height() + 4);
    view.show();
    QApplication::processEvents();
    QScrollBar* bar = view.verticalScrollBar();
    for (auto _ : state) {
        const int next = bar->value() + bar->pageStep();
        bar->setValue(next > bar->maximum() ? 0 : next);
        view.viewport()->repaint();
    }
}

// The floor of both: every Date parsed into a key beside its record's place,
// then std::sort.
void BM_RawParseAndSort(benchmark::State& state)
{
    const Register& reg = Register::ofSize(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        std::vector<std::pair<std::int32_t, std::uint32_t>> keys;
        std::uint32_t at = 0;
        for (const CategoryInfo& info : Categories)
            for (const tagPerson& r : reg.store().sequence(info.category)) {
                const std::optional<LoanDate> date = parseLoanDate(fieldBytes(r.Date), Today);
                keys.emplace_back(date ? Today - date->day : INT32_MIN, at++);
            }
        std::sort(keys.begin(), keys.end(), std::greater<>());
        benchmark::DoNotOptimize(keys.data());
    }
}

} // namespace

BENCHMARK(BM_OpenLoans)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SortLoansByDays)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SortLoansByCategory)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SortLoansByDate)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SortLoansByName)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SortLoansByPerson)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FilterNextKey)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FilterFirstKey)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FilterBackspace)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ShowPeople)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ShowPersonThings)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ShowThingsAgain)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ScrollLoansPage)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RawParseAndSort)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv)
{
    // The table is painted offscreen unless a display is asked for.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
