// Loading and saving the seven categories beside the least the system can do
// with the same bytes: one read() per file, and the safe replace's syscalls
// with one write() per file.

#include "BenchFolder.h"
#include "CategoryStore.h"
#include "ChangeHistory.h"
#include "Journal.h"
#include "FileSystem.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>

#ifdef __GLIBC__
#include <malloc.h>
#endif

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

using namespace lendvault;
using lendvault::bench::benchRoot;
namespace fs = std::filesystem;

namespace {

RecordSequence makeRecords(std::size_t n, unsigned seed)
{
    std::mt19937 rng(seed);
    RecordSequence records;
    records.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        records.push_back(tagPerson::fromUtf8("Запись " + std::to_string(i), "Описание", "Иванов И. И.",
                                              std::to_string(rng()), "01.01.2000"));
    }
    return records;
}

// Seven category files of n records each, written once per n for the whole run.
class Fixture {
public:
    explicit Fixture(std::size_t n) : m_dir(benchRoot() / ("lendvault-bench-" + std::to_string(::getpid()) +
                                                           "-" + std::to_string(n)))
    {
        fs::create_directories(m_dir);
        for (const CategoryInfo& info : Categories) {
            const RecordSequence records = makeRecords(n, static_cast<unsigned>(info.category));
            std::string bytes(reinterpret_cast<const char*>(records.data()), records.size() * RecordSize);
            std::ofstream(m_dir / info.fileName, std::ios::binary).write(bytes.data(),
                                                                          static_cast<std::streamsize>(bytes.size()));
            m_bytes.push_back(std::move(bytes));
        }
    }
    ~Fixture()
    {
        std::error_code ec;
        fs::remove_all(m_dir, ec);
    }
    const fs::path& dir() const { return m_dir; }
    const std::string& bytes(int i) const { return m_bytes[static_cast<std::size_t>(i)]; }
    std::size_t totalBytes() const
    {
        std::size_t total = 0;
        for (const auto& b : m_bytes)
            total += b.size();
        return total;
    }

    static Fixture& forRecords(std::size_t n) { return bench::fixtureFor<Fixture>(n); }

private:
    fs::path m_dir;
    std::vector<std::string> m_bytes;
};

void fail(benchmark::State& state, const std::string& what)
{
    state.SkipWithError(what.c_str());
}

void BM_LoadAll(benchmark::State& state)
{
    Fixture& fixture = Fixture::forRecords(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        CategoryStore store(fixture.dir());
        for (const LoadOutcome& o : store.LoadAll()) {
            if (o.status != ReadResult::Status::Ok)
                return fail(state, o.fileName + ": " + o.error.message());
        }
        benchmark::DoNotOptimize(store.sequence(Category::Miscellaneous).data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * fixture.totalBytes()));
}

void BM_RawRead(benchmark::State& state)
{
    Fixture& fixture = Fixture::forRecords(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        std::unique_ptr<char[]> buffers[CategoryCount];
        for (int i = 0; i < CategoryCount; ++i) {
            const fs::path file = fixture.dir() / Categories[i].fileName;
            const std::size_t size = fixture.bytes(i).size();
            buffers[i].reset(new char[size]);
            const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
            const ssize_t got = fd < 0 ? -1 : ::read(fd, buffers[i].get(), size);
            if (fd >= 0)
                ::close(fd);
            if (got != static_cast<ssize_t>(size))
                return fail(state, "raw read of " + file.string() + ": " + std::strerror(errno));
        }
        benchmark::DoNotOptimize(buffers[CategoryCount - 1].get());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * fixture.totalBytes()));
}

void BM_SaveAll(benchmark::State& state)
{
    Fixture& fixture = Fixture::forRecords(static_cast<std::size_t>(state.range(0)));
    CategoryStore store(fixture.dir());
    store.LoadAll();
    // The close's write of seven categories that all have changes: a file
    // that already holds its category is not written at all, so each one
    // is written as the user's word to overwrite has it.
    for (auto _ : state) {
        for (const CategoryInfo& info : Categories) {
            const SaveOutcome o = store.SaveCategory(info.category, true);
            if (o.status != SaveOutcome::Status::Saved)
                return fail(state, o.fileName + ": " + o.error.message());
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * fixture.totalBytes()));
}

void BM_RawSafeReplace(benchmark::State& state)
{
    Fixture& fixture = Fixture::forRecords(static_cast<std::size_t>(state.range(0)));
    const fs::path dir = fixture.dir();
    for (auto _ : state) {
        for (int i = 0; i < CategoryCount; ++i) {
            const fs::path file = dir / Categories[i].fileName;
            const fs::path temp = dir / ("." + std::string(Categories[i].fileName) + ".raw000.tmp");
            const std::string& bytes = fixture.bytes(i);
            const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
            if (fd < 0)
                return fail(state, "create " + temp.string() + ": " + std::strerror(errno));
            const bool ok = ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()) &&
                            ::fsync(fd) == 0;
            ::close(fd);
            if (!ok || ::rename(temp.c_str(), file.c_str()) != 0)
                return fail(state, "replace " + file.string() + ": " + std::strerror(errno));
            const int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            ::fsync(dfd);
            ::close(dfd);
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * fixture.totalBytes()));
}

// A durable deletion of the last book, with its record journalled first or
// without a journal; the record goes back untimed, appended.
void deleteLast(benchmark::State& state, bool journalled)
{
    Fixture& fixture = Fixture::forRecords(static_cast<std::size_t>(state.range(0)));
    CategoryStore store(fixture.dir());
    Journal journal(fixture.dir(), FileSystem::real());
    if (journalled)
        store.setJournal(&journal);
    store.LoadAll();
    const std::size_t last = store.sequence(Category::Books).size() - 1;
    const tagPerson record = store.sequence(Category::Books)[last];
    for (auto _ : state) {
        const SaveOutcome o = store.remove(Category::Books, last);
        state.PauseTiming();
        const SaveOutcome back = store.append(Category::Books, record);
        state.ResumeTiming();
        if (o.status != SaveOutcome::Status::Saved || back.status != SaveOutcome::Status::Saved)
            return fail(state, o.fileName + ": " + o.error.message());
    }
}

void BM_DeleteUnjournalled(benchmark::State& state)
{
    deleteLast(state, false);
}

void BM_DeleteJournalled(benchmark::State& state)
{
    deleteLast(state, true);
}

// A deletion made untimed, then taken back timed: by the history's undo, or
// by the store's own insertion of the same record at the same row. Both
// start from the file the deletion left, so that each timed write meets the
// disk as the other's does.
void restoreAt(benchmark::State& state, int position, bool undo)
{
    Fixture& fixture = Fixture::forRecords(static_cast<std::size_t>(state.range(0)));
    CategoryStore store(fixture.dir());
    Journal journal(fixture.dir(), FileSystem::real());
    store.setJournal(&journal);
    store.LoadAll();
    ChangeHistory history(store);
    const std::size_t size = store.sequence(Category::Books).size();
    const std::size_t row = position == 0 ? 0 : position == 1 ? size / 2 : size - 1;
    const tagPerson record = store.sequence(Category::Books)[row];
    for (auto _ : state) {
        state.PauseTiming();
        const SaveOutcome removed = history.remove(Category::Books, row);
        state.ResumeTiming();
        std::optional<ChangeHistory::Step> step;
        const SaveOutcome back = undo ? (step = history.undo()) ? step->outcome : SaveOutcome{}
                                      : store.insert(Category::Books, row, record);
        if (removed.status != SaveOutcome::Status::Saved || back.status != SaveOutcome::Status::Saved ||
            (undo && !step))
            return fail(state, "the deletion at row " + std::to_string(row) + " did not come back");
    }
}

void sizes(benchmark::internal::Benchmark* b)
{
    b->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();
}

void registerRestores()
{
    const char* const positions[] = {"First", "Middle", "Last"};
    for (int p = 0; p < 3; ++p) {
        const std::string at = positions[p];
        sizes(benchmark::RegisterBenchmark(("BM_StoreUndoDelete" + at).c_str(), restoreAt, p, true));
        sizes(benchmark::RegisterBenchmark(("BM_StoreInsert" + at).c_str(), restoreAt, p, false));
    }
}

} // namespace

BENCHMARK(BM_RawRead)->Apply(sizes);
BENCHMARK(BM_LoadAll)->Apply(sizes);
BENCHMARK(BM_RawSafeReplace)->Apply(sizes);
BENCHMARK(BM_SaveAll)->Apply(sizes);
BENCHMARK(BM_DeleteUnjournalled)->Apply(sizes);
BENCHMARK(BM_DeleteJournalled)->Apply(sizes);

// A start-up loads into memory fresh from the system, page faults and all.
// A fixed mmap threshold gives every large buffer fresh pages on both sides
// alike; left to itself, malloc would keep or return freed pages depending on
// what small allocations happen to sit above them.
int main(int argc, char** argv)
{
#ifdef __GLIBC__
    mallopt(M_MMAP_THRESHOLD, 64 * 1024);
#endif
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    registerRestores();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
