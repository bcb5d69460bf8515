// Exporting the seven categories as CSV and importing that CSV into an
// empty register, beside the least the system can do with the same bytes:
// for the export, the safe replace's syscalls with one write() of the CSV;
// for the import, a read of the CSV in the pieces the import reads and,
// for each category, a safe replace of the record bytes it must make
// durable, with one write().

#include "BenchFolder.h"
#include "CategoryFile.h"
#include "CategoryStore.h"
#include "FileSystem.h"
#include "Transfer.h"

#include <benchmark/benchmark.h>

#include <array>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

using namespace lendvault;
using lendvault::bench::benchRoot;
namespace fs = std::filesystem;

namespace {

// As much as the command line's import reads at a time.
constexpr std::size_t ReadPiece = 64 * 1024;

// A register of n records in each category, its export, and a folder to
// import into, made once per n for the whole run.
class Fixture {
public:
    explicit Fixture(std::size_t n)
        : m_dir(benchRoot() / ("lendvault-bench-transfer-" + std::to_string(::getpid()) + "-" + std::to_string(n)))
    {
        fs::create_directories(m_dir / "register");
        for (const CategoryInfo& info : Categories) {
            std::ofstream out(m_dir / "register" / info.fileName, std::ios::binary);
            for (std::size_t i = 0; i < n; ++i) {
                const tagPerson r = tagPerson::fromUtf8("Запись " + std::to_string(i) + ", \"" +
                                                            std::string(info.fileName) + "\"",
                                                        "Описание номер " + std::to_string(i), "Иванов Иван",
                                                        "+7 495 " + std::to_string(1000000 + i), "01.02.2026");
                out.write(reinterpret_cast<const char*>(&r), RecordSize);
            }
        }
        CategoryStore store(registerDir());
        store.LoadAll();
        for (const CategoryInfo& info : Categories) {
            const RecordSequence& records = store.sequence(info.category);
            m_records[static_cast<std::size_t>(categoryIndex(info.category))].assign(
                reinterpret_cast<const char*>(records.data()), records.size() * RecordSize);
        }
        m_csv = exportCsv(store);
        std::ofstream(csvFile(), std::ios::binary).write(m_csv.data(), static_cast<std::streamsize>(m_csv.size()));
    }
    ~Fixture()
    {
        std::error_code ec;
        fs::remove_all(m_dir, ec);
    }
    fs::path registerDir() const { return m_dir / "register"; }
    fs::path csvFile() const { return m_dir / "register.csv"; }
    fs::path exportFile() const { return m_dir / "export.csv"; }
    fs::path importDir() const { return m_dir / "import"; }
    const std::string& csv() const { return m_csv; }
    // The bytes of a category's file, as an import of the CSV writes them.
    const std::string& records(Category c) const { return m_records[static_cast<std::size_t>(categoryIndex(c))]; }

    static Fixture& forRecords(benchmark::State& state)
    {
        return bench::fixtureFor<Fixture>(static_cast<std::size_t>(state.range(0)));
    }

private:
    fs::path m_dir;
    std::string m_csv;
    std::array<std::string, CategoryCount> m_records;
};

void fail(benchmark::State& state, const std::string& what)
{
    state.SkipWithError(what.c_str());
}

// The least a safe replace of `file` with `bytes` costs: a new file, one
// write(), fsync, rename over the name, fsync of the folder.
std::string rawSafeReplace(const fs::path& file, std::string_view bytes)
{
    const fs::path temp = file.parent_path() / ("." + file.filename().string() + ".raw000.tmp");
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0)
        return "create " + temp.string() + ": " + std::strerror(errno);
    const bool ok = ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()) && ::fsync(fd) == 0;
    ::close(fd);
    if (!ok || ::rename(temp.c_str(), file.c_str()) != 0)
        return "replace " + file.string() + ": " + std::strerror(errno);
    const int dfd = ::open(file.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const bool synced = dfd >= 0 && ::fsync(dfd) == 0;
    if (dfd >= 0)
        ::close(dfd);
    return synced ? std::string() : "sync " + file.parent_path().string() + ": " + std::strerror(errno);
}

// The CSV read in the pieces the import reads; false when it is not read whole.
bool rawReadCsv(const Fixture& fixture, std::vector<char>& piece)
{
    std::size_t total = 0;
    const int fd = ::open(fixture.csvFile().c_str(), O_RDONLY | O_CLOEXEC);
    for (ssize_t got; (got = ::read(fd, piece.data(), piece.size())) > 0;)
        total += static_cast<std::size_t>(got);
    ::close(fd);
    benchmark::DoNotOptimize(piece.data());
    return total == fixture.csv().size();
}

// A folder to import into, empty, made outside the timing.
void emptyImportFolder(benchmark::State& state, const Fixture& fixture)
{
    state.PauseTiming();
    fs::remove_all(fixture.importDir());
    fs::create_directories(fixture.importDir());
    state.ResumeTiming();
}

void BM_Export(benchmark::State& state)
{
    Fixture& fixture = Fixture::forRecords(state);
    CategoryStore store(fixture.registerDir());
    store.LoadAll();
    for (auto _ : state) {
        const ByteSource csv = [&store](const std::function<std::error_code(std::string_view)>& write) {
            return exportCsv(store, CsvDialect::Programs, write);
        };
        const WriteResult written = WriteFileSafelyInPieces(fixture.exportFile(), csv, FileSystem::real());
        if (written.status != WriteResult::Status::Written)
            return fail(state, "export: " + written.error.message());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * fixture.csv().size()));
}

void BM_RawWriteCsv(benchmark::State& state)
{
    Fixture& fixture = Fixture::forRecords(state);
    for (auto _ : state) {
        if (const std::string error = rawSafeReplace(fixture.exportFile(), fixture.csv()); !error.empty())
            return fail(state, error);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * fixture.csv().size()));
}

// The import as the command line runs it: the file read in pieces into an
// empty register, each category written durably at the end.
void BM_Import(benchmark::State& state)
{
    Fixture& fixture = Fixture::forRecords(state);
    std::vector<char> piece(ReadPiece);
    for (auto _ : state) {
        emptyImportFolder(state, fixture);
        CategoryStore store(fixture.importDir());
        store.LoadAll();
        CsvImport import(store, false, [](const ImportProblem&) {});
        const int fd = ::open(fixture.csvFile().c_str(), O_RDONLY | O_CLOEXEC);
        for (ssize_t got; (got = ::read(fd, piece.data(), piece.size())) > 0;)
            import.read({piece.data(), static_cast<std::size_t>(got)});
        ::close(fd);
        const ImportResult result = import.finish();
        if (!result.refusal.empty() || result.imported != result.rows || !result.failures.empty())
            return fail(state, "import: " + result.refusal);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * fixture.csv().size()));
}

// What an import cannot do without: the CSV read, and each category's
// records written durably into the empty folder.
void BM_RawReadCsvWriteRecords(benchmark::State& state)
{
    Fixture& fixture = Fixture::forRecords(state);
    std::vector<char> piece(ReadPiece);
    for (auto _ : state) {
        emptyImportFolder(state, fixture);
        if (!rawReadCsv(fixture, piece))
            return fail(state, "raw read: the CSV is not read whole");
        for (const CategoryInfo& info : Categories) {
            const std::string error = rawSafeReplace(fixture.importDir() / info.fileName, fixture.records(info.category));
            if (!error.empty())
                return fail(state, error);
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * fixture.csv().size()));
}

void sizes(benchmark::internal::Benchmark* b)
{
    // Records per category: 7 x 10^3 and 7 x 10^5 in all.
    b->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();
}

} // namespace

BENCHMARK(BM_RawWriteCsv)->Apply(sizes);
BENCHMARK(BM_Export)->Apply(sizes);
BENCHMARK(BM_RawReadCsvWriteRecords)->Apply(sizes);
BENCHMARK(BM_Import)->Apply(sizes);

BENCHMARK_MAIN();
