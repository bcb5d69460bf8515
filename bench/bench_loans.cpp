// The overview of loans beside its floor: opening it over the register (a
// reference and a key per record, sorted by days) and sorting it by days
// again, against a raw pass that parses the same Date fields and sorts the
// keys with std::sort. Once it is open, what the user does in it is held to
// one frame (16 ms) and reported beside the same floor: a sort click by a
// column of keys and by one of texts, a page of the table scrolled and
// painted, «По людям» ticked, a person chosen and «По людям» cleared, and,
// in the window as the user has it, from the key to the table painted: a
// keystroke that narrows the filter, the first one, one that widens it
// again, the same among the people and among one person's things, a person
// chosen, and a step of the loan period.

#include "BenchFolder.h"
#include "CategoryStore.h"
#include "LoanDate.h"
#include "LoansModel.h"
#include "LoansWindow.h"

#include <QApplication>
#include <QCheckBox>
#include <QEvent>
#include <QLineEdit>
#include <QScrollBar>
#include <QSettings>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTableView>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <malloc.h>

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

// n records in each category, written once through the store for the run,
// of 500 people, or each of a person of its own.
class Register {
public:
    explicit Register(std::size_t n, bool ownPeople = false)
        : m_dir(bench::benchRoot() / ("lendvault-bench-loans-" + std::to_string(::getpid()) + "-" + std::to_string(n) +
                                      (ownPeople ? "-own" : ""))),
          m_store(m_dir)
    {
        fs::create_directories(m_dir);
        std::mt19937 rng(static_cast<unsigned>(n));
        for (const CategoryInfo& info : Categories) {
            RecordSequence records;
            records.reserve(n);
            for (std::size_t i = 0; i < n; ++i) {
                const std::string person = ownPeople ? "Иванов " + std::to_string(categoryIndex(info.category)) + "-" + std::to_string(i)
                                                     : "Иванов " + std::to_string(rng() % 500);
                records.push_back(tagPerson::fromUtf8("Вещь " + std::to_string(i), "", person, "", dateText(rng)));
            }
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

// A register whose every record names a person of its own: the most people
// a register of its length can hold.
class OwnPeople : public Register {
public:
    explicit OwnPeople(std::size_t n) : Register(n, true) {}
    static OwnPeople& ofSize(std::size_t n) { return bench::fixtureFor<OwnPeople>(n); }
};

void BM_OpenLoans(benchmark::State& state)
{
    const Register& reg = Register::ofSize(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        LoansModel model(reg.store(), Today, DefaultLoanDays);
        benchmark::DoNotOptimize(model.rowCount());
    }
}

// Clicks on one header, the order turning each time, over what `filter`
// keeps.
void sortClicks(benchmark::State& state, int column, const char* filter = "")
{
    const Register& reg = Register::ofSize(static_cast<std::size_t>(state.range(0)));
    LoansModel model(reg.store(), Today, DefaultLoanDays);
    model.setFilter(QString::fromUtf8(filter));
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

// The overview's window shown over the register, its table painted: what
// the user has in front of them when they type.
class ShownOverview {
public:
    explicit ShownOverview(const Register& reg) : m_window(reg.store())
    {
        m_window.resize(1040, 480);
        m_window.show();
        settle();
    }
    LoansWindow& window() { return m_window; }
    // What follows an input, as the event loop does it: the table laid out
    // and painted. A paint is asked of its rows, so that an input that
    // leaves them as they were still pays for their paint.
    void settle()
    {
        m_window.view()->viewport()->update();
        QApplication::processEvents();
    }
    void type(const QString& filter)
    {
        m_window.filterField()->setText(filter);
        settle();
    }

private:
    LoansWindow m_window;
};

// The filter's text before and after a keystroke, and the keystroke timed,
// in the list of things, among the people, or among the things of the
// person the people list shows first.
enum class Among { Things, People, OnePerson };

void filterKeystroke(benchmark::State& state, const char* before, const char* after, Among among = Among::Things)
{
    const Register& reg = Register::ofSize(static_cast<std::size_t>(state.range(0)));
    ShownOverview overview(reg);
    LoansWindow& window = overview.window();
    if (among != Among::Things) {
        window.byPersonBox()->setChecked(true);
        overview.settle();
    }
    if (among == Among::OnePerson) {
        window.model()->showPersonThings(0);
        overview.settle();
    }
    const QString from = QString::fromUtf8(before);
    const QString to = QString::fromUtf8(after);
    for (auto _ : state) {
        state.PauseTiming();
        overview.type(from);
        state.ResumeTiming();
        overview.type(to);
    }
    state.counters["rows"] = window.model()->rowCount();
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

// Backspace: "Иванов 42" back to "Иванов 4", which finds more.
void BM_FilterBackspace(benchmark::State& state)
{
    filterKeystroke(state, "Иванов 42", "Иванов 4");
}

// The first letter and a Backspace among the people: the people who have
// things that hold the text, each with the count of those.
void BM_FilterPeopleFirstKey(benchmark::State& state)
{
    filterKeystroke(state, "", "И", Among::People);
}

void BM_FilterPeopleBackspace(benchmark::State& state)
{
    filterKeystroke(state, "Иванов 42", "Иванов 4", Among::People);
}

// Among one person's things, the first digit of a thing's number.
void BM_FilterPersonFirstKey(benchmark::State& state)
{
    filterKeystroke(state, "", "1", Among::OnePerson);
}

// A person chosen among the people, to their things painted; the people
// are listed again between, untimed, a few times only, since that takes
// long.
void BM_ChoosePerson(benchmark::State& state)
{
    const Register& reg = Register::ofSize(static_cast<std::size_t>(state.range(0)));
    ShownOverview overview(reg);
    LoansWindow& window = overview.window();
    window.byPersonBox()->setChecked(true);
    overview.settle();
    for (auto _ : state) {
        window.model()->showPersonThings(0);
        overview.settle();
        state.PauseTiming();
        window.model()->showPeople();
        overview.settle();
        state.ResumeTiming();
    }
}

// A step of the loan period's spin box, up and down in turn, with a filter
// typed and without.
void loanPeriodStep(benchmark::State& state, const char* filter)
{
    const Register& reg = Register::ofSize(static_cast<std::size_t>(state.range(0)));
    ShownOverview overview(reg);
    overview.type(QString::fromUtf8(filter));
    QSpinBox* days = overview.window().loanDaysBox();
    for (auto _ : state) {
        days->setValue(days->value() == DefaultLoanDays ? DefaultLoanDays + 1 : DefaultLoanDays);
        overview.settle();
    }
}

void BM_LoanPeriodStep(benchmark::State& state)
{
    loanPeriodStep(state, "");
}

void BM_LoanPeriodStepFiltered(benchmark::State& state)
{
    loanPeriodStep(state, "Иванов 4");
}

// By name among the few things a filter keeps: those are sorted, not the
// register.
void BM_SortLoansByNameFiltered(benchmark::State& state)
{
    sortClicks(state, LoansModel::NameColumn, "Иванов 42");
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

// A page down in the overview's table, painted.
void BM_ScrollLoansPage(benchmark::State& state)
{
    const Register& reg = Register::ofSize(static_cast<std::size_t>(state.range(0)));
    ShownOverview overview(reg);
    QScrollBar* bar = overview.window().view()->verticalScrollBar();
    for (auto _ : state) {
        const int next = bar->value() + bar->pageStep();
        bar->setValue(next > bar->maximum() ? 0 : next);
        overview.settle();
    }
}

// The memory the overview takes for each record, beside the model's one
// entry of 8 bytes a thing: the heap in use from its window shown to its
// table painted, with a filter typed and cleared so that what it keeps
// while filtering counts too, less the same over a register with no records
// (the window's own, whatever the register). What the toolkit makes once
// for the first window it paints and keeps (its style, fonts and glyphs)
// is made by a first overview, not measured, so that it counts for
// neither.
double overviewHeap(const Register& reg, bool people = false)
{
    const auto inUse = [] {
        const struct mallinfo2 heap = mallinfo2();
        return double(heap.uordblks + heap.hblkhd);
    };
    const double before = inUse();
    ShownOverview overview(reg);
    if (people) {
        overview.window().byPersonBox()->setChecked(true);
        overview.settle();
    }
    overview.type(QStringLiteral("Иванов 4"));
    double taken = inUse() - before;
    overview.type(QString());
    return std::max(taken, inUse() - before);
}

void overviewMemory(benchmark::State& state, const Register& reg, bool people)
{
    const Register& none = Register::ofSize(0);
    overviewHeap(reg, people);
    double perRecord = 0;
    for (auto _ : state)
        perRecord = std::max(perRecord, (overviewHeap(reg, people) - overviewHeap(none, people)) /
                                            double(state.range(0) * CategoryCount));
    state.counters["bytes_per_record"] = perRecord;
}

void BM_OverviewMemory(benchmark::State& state)
{
    overviewMemory(state, Register::ofSize(static_cast<std::size_t>(state.range(0))), false);
}

// «По людям» ticked over a register whose every record names a person of
// its own, each person listed with their count and oldest.
void BM_PeopleMemory(benchmark::State& state)
{
    overviewMemory(state, OwnPeople::ofSize(static_cast<std::size_t>(state.range(0))), true);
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
BENCHMARK(BM_SortLoansByNameFiltered)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FilterNextKey)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FilterFirstKey)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FilterBackspace)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FilterPeopleFirstKey)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FilterPeopleBackspace)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FilterPersonFirstKey)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ChoosePerson)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_LoanPeriodStep)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LoanPeriodStepFiltered)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ShowPeople)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ShowPersonThings)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ShowThingsAgain)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ScrollLoansPage)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OverviewMemory)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_PeopleMemory)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_RawParseAndSort)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv)
{
    // The table is painted offscreen unless a display is asked for.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The loan period the overview's spin box sets goes to settings of the
    // run's own, never the user's.
    QStandardPaths::setTestModeEnabled(true);
    const QTemporaryDir settings;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings.path());
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
