// Finding records over the seven categories beside a raw scan of the same
// bytes: glibc's memmem for the query's Windows-1251 bytes over each
// category's records, which neither folds case nor stops at terminators.
// Then a header click on the matches (10^6 of them at the largest, every
// record of the register), by a column of texts and by the categories,
// beside a raw pass that reads each match's text once as eight folded bytes
// and std::sorts them with its number.

#include "BenchFolder.h"
#include "CategoryStore.h"
#include "Cp1251.h"
#include "RecordSearch.h"
#ifdef LENDVAULT_BENCH_FIND_SORT
#include "FindResultsModel.h"
#include "RecordOrder.h"
#endif

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <string>

#ifndef _WIN32
#include <unistd.h>
#endif

using namespace lendvault;
using lendvault::bench::benchRoot;
namespace fs = std::filesystem;

namespace {

// What the user types, from the worst case to the best: the first key (one
// letter, in nearly every record), a common name (one record in five), a
// part of a surname a few records hold, and a word and a letter that no
// record holds (memmem takes a single byte as memchr does, at the memory's
// speed).
struct Shape {
    const char* name;
    const char* query;
};
constexpr Shape Shapes[] = {
    {"Letter", "а"},
    {"Common", "Иванов"},
    {"", "ерасимо"},
    {"None", "Щукин"},
    {"NoneLetter", "щ"},
};

// Texts of everyday length, Russian and Latin; one record in 500 holds the query.
RecordSequence makeRecords(std::size_t n, unsigned seed)
{
    static const char* const names[] = {"Война и мир", "The Dark Side of the Moon", "Солярис", "Мастер и Маргарита",
                                        "Windows 98 SE", "Сборник песен", "Старые фотографии"};
    static const char* const people[] = {"Иванов И. И.", "Петрова Анна", "Сидоров", "John Smith", "Кузнецова М. П."};
    std::mt19937 rng(seed);
    RecordSequence records;
    records.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        const std::string person = rng() % 500 == 0 ? "Герасимов П." : people[rng() % 5];
        records.push_back(tagPerson::fromUtf8(std::string(names[rng() % 7]) + " " + std::to_string(i),
                                              rng() % 2 ? "Взял на месяц" : "", person,
                                              std::to_string(1000000 + rng() % 9000000),
                                              std::to_string(1 + rng() % 28) + ".0" + std::to_string(1 + rng() % 9) +
                                                  ".2003"));
    }
    return records;
}

// A register of n records per category, loaded once per n for the whole run.
class Fixture {
public:
    explicit Fixture(std::size_t n)
        : m_dir(benchRoot() / ("lendvault-bench-find-" + std::to_string(::getpid()) + "-" + std::to_string(n))),
          m_store(m_dir)
    {
        fs::create_directories(m_dir);
        for (const CategoryInfo& info : Categories) {
            const RecordSequence records = makeRecords(n, static_cast<unsigned>(info.category));
            std::ofstream(m_dir / info.fileName, std::ios::binary)
                .write(reinterpret_cast<const char*>(records.data()),
                       static_cast<std::streamsize>(records.size() * RecordSize));
        }
        m_store.LoadAll();
    }
    ~Fixture()
    {
        std::error_code ec;
        fs::remove_all(m_dir, ec);
    }
    const CategoryStore& store() const { return m_store; }

    static Fixture& forRecords(std::size_t n) { return bench::fixtureFor<Fixture>(n); }

private:
    fs::path m_dir;
    CategoryStore m_store;
};

std::int64_t totalBytes(const CategoryStore& store)
{
    std::int64_t total = 0;
    for (const CategoryInfo& info : Categories)
        total += static_cast<std::int64_t>(store.sequence(info.category).size() * RecordSize);
    return total;
}

// Preparing the query is part of every search, as it is for every keystroke.
void BM_Find(benchmark::State& state, const char* text)
{
    const Fixture& fixture = Fixture::forRecords(static_cast<std::size_t>(state.range(0)));
    std::size_t found = 0;
    for (auto _ : state) {
        const RecordQuery query(text);
        found = findRecords(fixture.store(), query).size();
        benchmark::DoNotOptimize(found);
    }
    state.counters["found"] = static_cast<double>(found);
    state.SetBytesProcessed(state.iterations() * totalBytes(fixture.store()));
}

void BM_RawScan(benchmark::State& state, const char* text)
{
    const Fixture& fixture = Fixture::forRecords(static_cast<std::size_t>(state.range(0)));
    const std::string needle = encodeCp1251(text);
    std::size_t found = 0;
    for (auto _ : state) {
        found = 0;
        for (const CategoryInfo& info : Categories) {
            const RecordSequence& records = fixture.store().sequence(info.category);
            const char* p = reinterpret_cast<const char*>(records.data());
            const char* const end = p + records.size() * RecordSize;
            while (p < end) {
                const void* hit = ::memmem(p, static_cast<std::size_t>(end - p), needle.data(), needle.size());
                if (!hit)
                    break;
                ++found;
                p = static_cast<const char*>(hit) + needle.size();
            }
        }
        benchmark::DoNotOptimize(found);
    }
    state.counters["found"] = static_cast<double>(found);
    state.SetBytesProcessed(state.iterations() * totalBytes(fixture.store()));
}

#ifdef LENDVAULT_BENCH_FIND_SORT
// Every record of the register, in the order found.
FoundRecords everyRecord(const CategoryStore& store)
{
    FoundRecords found;
    for (const CategoryInfo& info : Categories)
        for (std::size_t row = 0; row < store.sequence(info.category).size(); ++row)
            found.add(info.category, row);
    return found;
}

// Clicks on one header of Find's list, the order turning each time.
void BM_SortFound(benchmark::State& state, int column)
{
    const Fixture& fixture = Fixture::forRecords(static_cast<std::size_t>(state.range(0)));
    FindResultsModel model(fixture.store());
    model.setMatches(everyRecord(fixture.store()));
    Qt::SortOrder order = Qt::AscendingOrder;
    for (auto _ : state) {
        model.sort(column, order);
        order = order == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
        benchmark::DoNotOptimize(model.rowCount());
    }
    state.counters["found"] = model.rowCount();
}

void BM_RawKeySort(benchmark::State& state)
{
    const Fixture& fixture = Fixture::forRecords(static_cast<std::size_t>(state.range(0)));
    FoundRecords found = everyRecord(fixture.store());
    std::vector<std::pair<std::uint64_t, FoundRecords::Packed>> keys(found.size());
    for (auto _ : state) {
        for (std::size_t i = 0; i < found.size(); ++i) {
            const RecordMatch at = found[i];
            const std::string_view name = fieldBytes(fixture.store().sequence(at.category)[at.row].Name);
            std::uint64_t key = 0;
            for (std::size_t k = 0; k < 8; ++k)
                key = (key << 8) | (k < name.size() ? RecordQuery::fold(static_cast<unsigned char>(name[k])) : 0u);
            keys[i] = {key, found.packed(i)};
        }
        std::sort(keys.begin(), keys.end());
        benchmark::DoNotOptimize(keys.data());
    }
    state.counters["found"] = static_cast<double>(found.size());
}
#endif

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    for (const Shape& shape : Shapes)
        for (const auto& [name, run] : {std::pair{"BM_Find", &BM_Find}, std::pair{"BM_RawScan", &BM_RawScan}})
            benchmark::RegisterBenchmark((std::string(name) + shape.name).c_str(), run, shape.query)
                ->Arg(1000)
                ->Arg(10000)
                ->Arg(100000)
                ->Arg(1000000)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime();
#ifdef LENDVAULT_BENCH_FIND_SORT
    // 7 x 142 858 records: a million matches.
    for (const auto& [name, column] : {std::pair{"BM_SortFoundByName", int(FindResultsModel::NameColumn)},
                                       std::pair{"BM_SortFoundByPerson", int(FindResultsModel::PersonColumn)},
                                       std::pair{"BM_SortFoundByCategory", int(FindResultsModel::CategoryColumn)}})
        benchmark::RegisterBenchmark(name, BM_SortFound, column)
            ->Arg(1000)
            ->Arg(142858)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    benchmark::RegisterBenchmark("BM_RawKeySort", BM_RawKeySort)
        ->Arg(1000)
        ->Arg(142858)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
#endif
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
