// One addition and one deletion (first, middle and last record) in a category
// of N records, through the main window's own operations, beside a raw move
// of the same bytes. The "Shown" variants also let the window's list lay
// itself out and repaint, which is what the user waits for.
//
//   bench/compare BUILD/bench/bench_edit

#include "Base.h"
#include "CategoryStore.h"
#include "Person.h"

#include <QApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace lendvault;
using Clock = std::chrono::steady_clock;

constexpr Category Shown = Category::Books;

tagPerson sample(std::size_t i)
{
    const std::string n = std::to_string(i);
    return tagPerson::fromUtf8("Книга " + n, "Описание " + n, "Читатель " + n, "+7 495 " + n,
                               "01.02.2026");
}

// A main window over a folder whose Books file holds N records, its Books
// view shown; built once per N.
struct Window {
    QTemporaryDir dir;
    std::unique_ptr<TBase> base;

    explicit Window(std::size_t n)
    {
        std::ofstream out(dir.filePath(QStringLiteral("books.db")).toStdString(), std::ios::binary);
        for (std::size_t i = 0; i < n; ++i) {
            const tagPerson record = sample(i);
            out.write(reinterpret_cast<const char*>(&record), sizeof record);
        }
        out.close();
        base = std::make_unique<TBase>(std::filesystem::path(dir.path().toStdString()));
        base->show();
        base->switchToCategory(Shown);
        QCoreApplication::processEvents();
    }
};

std::map<std::size_t, std::unique_ptr<Window>> windows;

TBase& windowOf(std::size_t n)
{
    auto& w = windows[n];
    if (!w)
        w = std::make_unique<Window>(n);
    return *w->base;
}

int rowAt(int position, std::size_t n)
{
    return position == 0 ? 0 : position == 1 ? static_cast<int>(n / 2) : static_cast<int>(n - 1);
}

QString nameOf(const tagPerson& record)
{
    return QString::fromStdString(fieldText(record.Name));
}

// Times `step` alone; `undo` puts things back, untimed.
template <typename Step, typename Undo>
void timeEach(benchmark::State& state, Step step, Undo undo)
{
    for (auto _ : state) {
        const auto start = Clock::now();
        step();
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        undo();
    }
}

// The window's sequence stays at N records: every timed step is undone
// right after it.
void windowAdd(benchmark::State& state, bool events)
{
    const auto n = static_cast<std::size_t>(state.range(0));
    TBase& window = windowOf(n);
    const tagPerson record = sample(n);
    const QString name = nameOf(record);
    timeEach(
        state,
        [&] {
            window.appendRecord(Shown, record, name);
            if (events)
                QCoreApplication::processEvents();
        },
        [&] {
            window.removeRecord(Shown, static_cast<int>(n));
            QCoreApplication::processEvents();
        });
}

void windowDelete(benchmark::State& state, int position, bool events)
{
    const auto n = static_cast<std::size_t>(state.range(0));
    TBase& window = windowOf(n);
    const int row = rowAt(position, n);
    const tagPerson record = sample(n);
    const QString name = nameOf(record);
    timeEach(
        state,
        [&] {
            window.removeRecord(Shown, row);
            if (events)
                QCoreApplication::processEvents();
        },
        [&] {
            window.appendRecord(Shown, record, name);
            QCoreApplication::processEvents();
        });
}

void rawAdd(benchmark::State& state)
{
    const auto n = static_cast<std::size_t>(state.range(0));
    std::vector<tagPerson> records(n);
    const tagPerson record = sample(n);
    timeEach(
        state,
        [&] {
            records.push_back(record);
            benchmark::DoNotOptimize(records.data());
        },
        [&] { records.pop_back(); });
}

// The later records moved one place down, as deleting does.
void rawDelete(benchmark::State& state, int position)
{
    const auto n = static_cast<std::size_t>(state.range(0));
    std::vector<char> bytes(n * RecordSize, 'x');
    const auto row = static_cast<std::size_t>(rowAt(position, n));
    timeEach(
        state,
        [&] {
            std::memmove(bytes.data() + row * RecordSize, bytes.data() + (row + 1) * RecordSize,
                         (n - row - 1) * RecordSize);
            benchmark::DoNotOptimize(bytes.data());
            benchmark::ClobberMemory();
        },
        [] {});
}

void registerAll()
{
    auto sizes = [](benchmark::internal::Benchmark* b) {
        return b->Arg(1000)->Arg(10000)->Arg(100000)->UseManualTime()->Unit(benchmark::kMillisecond);
    };
    // The untimed undo of a window step relays the list out, so a fixed
    // count keeps the run short whatever the step's own time.
    auto window = [&sizes](benchmark::internal::Benchmark* b) { sizes(b)->Iterations(200); };
    sizes(benchmark::RegisterBenchmark("BM_RawAdd", rawAdd));
    window(benchmark::RegisterBenchmark("BM_Add", windowAdd, false));
    window(benchmark::RegisterBenchmark("BM_AddShown", windowAdd, true));
    const char* const positions[] = {"First", "Middle", "Last"};
    for (int p = 0; p < 3; ++p) {
        const std::string at = positions[p];
        sizes(benchmark::RegisterBenchmark(("BM_RawDelete" + at).c_str(), rawDelete, p));
        window(benchmark::RegisterBenchmark(("BM_Delete" + at).c_str(), windowDelete, p, false));
        window(benchmark::RegisterBenchmark(("BM_Delete" + at + "Shown").c_str(), windowDelete, p, true));
    }
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    registerAll();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    windows.clear();
    return 0;
}
