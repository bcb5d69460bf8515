// Exporting the seven categories as CSV and importing that CSV into an
// empty register, beside the least the system can do with the same CSV
// bytes: the safe replace's syscalls with one write(), and a read in the
// pieces the import reads.

#include "BenchFolder.h"
#include "CategoryFile.h"
#include "CategoryStore.h"
#include "FileSystem.h"
#include "Transfer.h"

#include <benchmark/benchmark.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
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

    static Fixture& forRecords(benchmark::State& state)
    {
        return bench::fixtureFor<Fixture>(static_cast<std::size_t>(state.range(0)));
    }

private:
    fs::path m_dir;
    std::string m_csv;
};

void fail(benchmark::State& state, const std::string& what)
{
    state.SkipWithError(what.c_str());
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
    const fs::path file = fixture.exportFile();
    const fs::path temp = file.parent_path() / ".export.csv.raw000.tmp";
    const std::string& bytes = fixture.csv();
    for (auto _ : state) {
        const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0)
            return fail(state, "create " + temp.string() + ": " + std::strerror(errno));
        const bool ok =
            ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()) && ::fsync(fd) == 0;
        ::close(fd);
        if (!ok || ::rename(temp.c_str(), file.c_str()) != 0)
            return fail(state, "replace " + file.string() + ": " + std::strerror(errno));
        const int dfd = ::open(file.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ::fsync(dfd);
        ::close(dfd);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}

// The import as the command line runs it: the file read in pieces into an
// empty register, each category written durably at the end.
void BM_Import(benchmark::State& state)
{
    Fixture& fixture = Fixture::forRecords(state);
    std::vector<char> piece(ReadPiece);
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove_all(fixture.importDir());
        fs::create_directories(fixture.importDir());
        state.ResumeTiming();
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

void BM_RawReadCsv(benchmark::State& state)
{
    Fixture& fixture = Fixture::forRecords(state);
    std::vector<char> piece(ReadPiece);
    for (auto _ : state) {
        std::size_t total = 0;
        const int fd = ::open(fixture.csvFile().c_str(), O_RDONLY | O_CLOEXEC);
        for (ssize_t got; (got = ::read(fd, piece.data(), piece.size())) > 0;)
            total += static_cast<std::size_t>(got);
        ::close(fd);
        if (total != fixture.csv().size())
            return fail(state, "raw read: " + std::to_string(total) + " bytes");
        benchmark::DoNotOptimize(piece.data());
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
BENCHMARK(BM_RawReadCsv)->Apply(sizes);
BENCHMARK(BM_Import)->Apply(sizes);

BENCHMARK_MAIN();
