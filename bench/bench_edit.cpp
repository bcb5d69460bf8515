// One addition and one deletion (first, middle and last record) in a category
// of N records, through the main window's own operations, each durable
// before it returns, beside the physical floor of the same work on a file of
// the same size in the same folder: for an addition a raw append of 180
// bytes and fsync; for a deletion a raw safe replace of the remaining bytes
// (temporary file, write, fsync, rename, fsync of the folder). The "Shown"
// variants also let the window's list lay itself out and repaint, which is
// what the user waits for.
//
//   bench/compare BUILD/bench/bench_edit

#include "Base.h"
#include "CategoryStore.h"
#include "ChangeUndo.h"
#include "Journal.h"
#include "BenchFolder.h"
#include "Person.h"

#include <QApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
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

void check(bool ok, const char* what)
{
    if (!ok) {
        std::perror(what);
        std::abort();
    }
}

// The fixture is on disk before anything is timed, so that no first sync
// pays for writing it.
void writeRecords(const std::string& file, std::size_t n)
{
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        for (std::size_t i = 0; i < n; ++i) {
            const tagPerson record = sample(i);
            out.write(reinterpret_cast<const char*>(&record), sizeof record);
        }
    }
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    check(fd >= 0 && ::fsync(fd) == 0, "fsync fixture");
    ::close(fd);
}

// A main window over a folder whose Books file holds N records, its Books
// view shown; built once per N. The raw baselines work on "raw.db" beside it.
struct Window {
    QTemporaryDir dir;
    std::unique_ptr<TBase> base;

    std::string raw() const { return dir.filePath(QStringLiteral("raw.db")).toStdString(); }

    explicit Window(std::size_t n)
    {
        writeRecords(dir.filePath(QStringLiteral("books.db")).toStdString(), n);
        writeRecords(raw(), n);
        base = std::make_unique<TBase>(std::filesystem::path(dir.path().toStdString()));
        base->show();
        base->switchToCategory(Shown);
        QCoreApplication::processEvents();
    }
};

std::map<std::size_t, std::unique_ptr<Window>> windows;

Window& folderOf(std::size_t n)
{
    auto& w = windows[n];
    if (!w)
        w = std::make_unique<Window>(n);
    return *w;
}

TBase& windowOf(std::size_t n)
{
    return *folderOf(n).base;
}


// The row at `position` of a category of `n` records. Additions timed
// before grow the category past N, so the size is the category's as it is.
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

// Additions follow one another as a user makes them, each into a file the
// one before left; the category grows by the few records timed, the raw
// file beside it the same way.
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
        [] {});
}

void windowDelete(benchmark::State& state, int position, bool events)
{
    const auto n = static_cast<std::size_t>(state.range(0));
    TBase& window = windowOf(n);
    const int row = rowAt(position, window.store().sequence(Shown).size());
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

// Ctrl+Z after a deletion: the record back at its row, durable, shown; the
// deletion is made again untimed.
void windowUndoDelete(benchmark::State& state, int position)
{
    const auto n = static_cast<std::size_t>(state.range(0));
    TBase& window = windowOf(n);
    const int row = rowAt(position, window.store().sequence(Shown).size());
    window.removeRecord(Shown, row);
    timeEach(
        state,
        [&] { window.changeUndo().undo(); },
        [&] {
            window.changeUndo().redo();
            QCoreApplication::processEvents();
        });
    window.changeUndo().undo();
}

// An addition to a category its last record's deletion has just rewritten,
// as the undo of that deletion meets it: the deletion untimed, then the
// same record added and shown selected, as «Добавить» does, timed.
void windowAddAfterDelete(benchmark::State& state)
{
    const auto n = static_cast<std::size_t>(state.range(0));
    TBase& window = windowOf(n);
    const int last = static_cast<int>(window.store().sequence(Shown).size()) - 1;
    const tagPerson record = window.store().sequence(Shown)[static_cast<std::size_t>(last)];
    const QString name = nameOf(record);
    for (auto _ : state) {
        window.removeRecord(Shown, last);
        QCoreApplication::processEvents();
        const auto start = Clock::now();
        window.appendRecord(Shown, record, name);
        window.showRecord(Shown, last);
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        QCoreApplication::processEvents();
    }
}

void rawAdd(benchmark::State& state)
{
    const auto n = static_cast<std::size_t>(state.range(0));
    const std::string file = folderOf(n).raw();
    const tagPerson record = sample(n);
    timeEach(
        state,
        [&] {
            const int fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
            check(fd >= 0, "open");
            check(::write(fd, &record, sizeof record) == static_cast<ssize_t>(sizeof record), "write");
            check(::fsync(fd) == 0, "fsync");
            ::close(fd);
        },
        [] {});
}

// The category less one record, by a safe replace of the whole file. The
// additions timed before have grown the window's category past N, and a
// deletion there writes all of it: so many records are written here too.
void rawDelete(benchmark::State& state, int position)
{
    const auto n = static_cast<std::size_t>(state.range(0));
    const Window& folder = folderOf(n);
    const std::string file = folder.raw();
    const std::string temp = file + ".tmp";
    const std::string dir = folder.dir.path().toStdString();
    const std::size_t records = folder.base->store().sequence(Shown).size();
    std::vector<char> bytes(records * RecordSize, 'x');
    const auto row = static_cast<std::size_t>(rowAt(position, records));
    timeEach(
        state,
        [&] {
            const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
            check(fd >= 0, "open");
            const auto skip = static_cast<std::ptrdiff_t>(row * RecordSize);
            check(::write(fd, bytes.data(), static_cast<std::size_t>(skip)) == skip, "write");
            const auto rest = static_cast<std::ptrdiff_t>((records - row - 1) * RecordSize);
            check(::write(fd, bytes.data() + skip + RecordSize, static_cast<std::size_t>(rest)) == rest, "write");
            check(::fsync(fd) == 0, "fsync");
            ::close(fd);
            check(::rename(temp.c_str(), file.c_str()) == 0, "rename");
            const int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            check(dfd >= 0 && ::fsync(dfd) == 0, "fsync folder");
            ::close(dfd);
        },
        [] {});
}

// The first change of a category whose file the store views, as the first
// change after a start makes it: each round loads the category anew
// (untimed), then times one addition, one edit of the middle record or one
// deletion of it, durable, through the store. An edit goes with its journal
// row, as every edit does; a deletion is timed without one, beside the safe
// replace it is held to (its row is timed in bench_store). The floors work
// on a file of the same size beside it: a raw append + fsync, a raw write of
// one record in its place + fsync, a raw safe replace of the remaining
// bytes. "anon_KiB" is the memory of the process's own (not the file's
// pages) the change took, which must not grow with the category.
struct Viewed {
    QTemporaryDir dir;
    std::filesystem::path folder;
    std::string file;
    // A floor's file each, as each floor changes its own.
    std::string rawAdd;
    std::string rawEdit;
    std::string rawDelete;
    std::vector<char> bytes;  // the N records

    explicit Viewed(std::size_t n)
        : folder(dir.path().toStdString()), file((folder / "books.db").string()),
          rawAdd((folder / "raw-add.db").string()), rawEdit((folder / "raw-edit.db").string()),
          rawDelete((folder / "raw-delete.db").string())
    {
        for (const std::string* f : {&file, &rawAdd, &rawEdit, &rawDelete})
            writeRecords(*f, n);
        std::ifstream in(file, std::ios::binary);
        bytes.resize(n * RecordSize);
        in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
};

long anonKiB()
{
    long size = 0;
    long resident = 0;
    long shared = 0;
    std::ifstream statm("/proc/self/statm");
    statm >> size >> resident >> shared;
    return (resident - shared) * (::sysconf(_SC_PAGESIZE) / 1024);
}

enum class FirstChange { Addition, Edit, Deletion };

void firstChange(benchmark::State& state, FirstChange change)
{
    const auto n = static_cast<std::size_t>(state.range(0));
    Viewed& viewed = bench::fixtureFor<Viewed>(n);
    long grown = 0;
    std::size_t round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::unique_ptr<Journal> journal;
        auto store = std::make_unique<CategoryStore>(viewed.folder);
        store->holdLock(FolderLock::acquire(viewed.folder));
        if (change == FirstChange::Edit) {
            journal = std::make_unique<Journal>(viewed.folder, FileSystem::real());
            store->setJournal(journal.get());
        }
        store->LoadCategory(Shown);
        check(store->sequence(Shown).viewsFile(), "the category is not viewed here");
        const std::size_t middle = store->sequence(Shown).size() / 2;
        const tagPerson record = sample(n + ++round);
        const long before = anonKiB();
        state.ResumeTiming();
        const auto start = Clock::now();
        SaveOutcome saved;
        switch (change) {
        case FirstChange::Addition:
            saved = store->append(Shown, record);
            break;
        case FirstChange::Edit:
            saved = store->replaceRecord(Shown, middle, record);
            break;
        case FirstChange::Deletion:
            saved = store->remove(Shown, middle);
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        check(saved.status == SaveOutcome::Status::Saved, "the first change was not saved");
        grown = std::max(grown, anonKiB() - before);
        state.PauseTiming();
        store.reset();
        state.ResumeTiming();
    }
    state.counters["anon_KiB"] = static_cast<double>(grown);
}

int openRaw(const std::string& file, int flags)
{
    const int fd = ::open(file.c_str(), flags | O_CLOEXEC);
    check(fd >= 0, "open");
    return fd;
}

void rawFirstAdd(benchmark::State& state)
{
    Viewed& viewed = bench::fixtureFor<Viewed>(static_cast<std::size_t>(state.range(0)));
    const tagPerson record = sample(0);
    timeEach(
        state,
        [&] {
            const int fd = openRaw(viewed.rawAdd, O_WRONLY | O_APPEND);
            check(::write(fd, &record, sizeof record) == static_cast<ssize_t>(sizeof record), "write");
            check(::fsync(fd) == 0, "fsync");
            ::close(fd);
        },
        [] {});
}

void rawFirstEdit(benchmark::State& state)
{
    const auto n = static_cast<std::size_t>(state.range(0));
    Viewed& viewed = bench::fixtureFor<Viewed>(n);
    const tagPerson record = sample(1);
    timeEach(
        state,
        [&] {
            const int fd = openRaw(viewed.rawEdit, O_WRONLY);
            const auto at = static_cast<off_t>(n / 2 * RecordSize);
            check(::pwrite(fd, &record, sizeof record, at) == static_cast<ssize_t>(sizeof record), "pwrite");
            check(::fsync(fd) == 0, "fsync");
            ::close(fd);
        },
        [] {});
}

// The file less its middle record, as the deletion leaves it.
void rawFirstDelete(benchmark::State& state)
{
    const auto n = static_cast<std::size_t>(state.range(0));
    Viewed& viewed = bench::fixtureFor<Viewed>(n);
    const std::string temp = viewed.rawDelete + ".tmp";
    const std::string dir = viewed.folder.string();
    const std::vector<char>& bytes = viewed.bytes;
    timeEach(
        state,
        [&] {
            const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
            check(fd >= 0, "open");
            const auto skip = static_cast<std::ptrdiff_t>(n / 2 * RecordSize);
            check(::write(fd, bytes.data(), static_cast<std::size_t>(skip)) == skip, "write");
            const auto rest = static_cast<std::ptrdiff_t>(bytes.size()) - skip - static_cast<std::ptrdiff_t>(RecordSize);
            check(::write(fd, bytes.data() + skip + RecordSize, static_cast<std::size_t>(rest)) == rest, "write");
            check(::fsync(fd) == 0, "fsync");
            ::close(fd);
            check(::rename(temp.c_str(), viewed.rawDelete.c_str()) == 0, "rename");
            const int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            check(dfd >= 0 && ::fsync(dfd) == 0, "fsync folder");
            ::close(dfd);
        },
        [] {});
}

void registerAll()
{
    auto firstSizes = [](benchmark::internal::Benchmark* b) {
        b->Arg(1000)->Arg(100000)->Arg(1000000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
    };
    firstSizes(benchmark::RegisterBenchmark("BM_RawFirstAdd", rawFirstAdd));
    firstSizes(benchmark::RegisterBenchmark("BM_FirstAdd", firstChange, FirstChange::Addition));
    firstSizes(benchmark::RegisterBenchmark("BM_RawFirstEdit", rawFirstEdit));
    firstSizes(benchmark::RegisterBenchmark("BM_FirstEdit", firstChange, FirstChange::Edit));
    firstSizes(benchmark::RegisterBenchmark("BM_RawFirstDelete", rawFirstDelete));
    firstSizes(benchmark::RegisterBenchmark("BM_FirstDelete", firstChange, FirstChange::Deletion));

    auto sizes = [](benchmark::internal::Benchmark* b) {
        return b->Arg(1000)->Arg(10000)->Arg(100000)->UseManualTime()->Unit(benchmark::kMillisecond);
    };
    // A fixed count keeps the run short whatever a step's own time, and an
    // addition's category from growing far past N.
    auto window = [&sizes](benchmark::internal::Benchmark* b) { sizes(b)->Iterations(30); };
    window(benchmark::RegisterBenchmark("BM_RawAdd", rawAdd));
    window(benchmark::RegisterBenchmark("BM_Add", windowAdd, false));
    window(benchmark::RegisterBenchmark("BM_AddShown", windowAdd, true));
    window(benchmark::RegisterBenchmark("BM_AddAfterDelete", windowAddAfterDelete));
    const char* const positions[] = {"First", "Middle", "Last"};
    for (int p = 0; p < 3; ++p) {
        const std::string at = positions[p];
        window(benchmark::RegisterBenchmark(("BM_RawDelete" + at).c_str(), rawDelete, p));
        window(benchmark::RegisterBenchmark(("BM_Delete" + at).c_str(), windowDelete, p, false));
        window(benchmark::RegisterBenchmark(("BM_Delete" + at + "Shown").c_str(), windowDelete, p, true));
        window(benchmark::RegisterBenchmark(("BM_UndoDelete" + at).c_str(), windowUndoDelete, p));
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
