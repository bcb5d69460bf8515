// Imports fuzzer input twice into a register in memory, read in turn and on
// threads in blocks so small that parts start at every few lines, and
// checks that both tell the same problems at the same lines and write the
// same files. The first byte picks the threads, the block, the pieces the
// text is fed in, --force, and whether a header goes in front.
#include "CategoryStore.h"
#include "MemoryFileSystem.h"
#include "Require.h"
#include "Transfer.h"

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace {

using namespace lendvault;

struct Outcome {
    std::string told;
    std::map<std::filesystem::path, std::string> files;

    bool operator==(const Outcome&) const = default;
};

Outcome importOf(std::string_view text, bool cut, std::size_t piece, const CsvImport::Threads& threads)
{
    fuzz::MemoryFileSystem fs;
    CategoryStore store("register", fs);
    store.LoadAll();
    Outcome out;
    CsvImport import(store, cut, [&out](const ImportProblem& problem) {
        out.told += std::to_string(static_cast<int>(problem.kind)) + "@" + std::to_string(problem.line) + ":" +
                    problem.message + "\n";
    });
    import.setThreads(threads);
    for (std::size_t at = 0; at < text.size(); at += piece)
        import.read(text.substr(at, piece));
    const ImportResult result = import.finish();
    out.told += result.refusal + "|" + std::to_string(result.rows) + "|" + std::to_string(result.imported) + "|" +
                std::to_string(result.cut);
    out.files = fs.files;
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const unsigned pick = data[0];
    std::string text = pick & 1 ? std::string(CsvHeader) + (pick & 2 ? "\r\n" : "\n") : std::string();
    text.append(reinterpret_cast<const char*>(data) + 1, size - 1);
    const bool cut = (pick & 4) != 0;
    const std::size_t piece = 1 + (pick >> 3 & 3) * 5;
    const CsvImport::Threads threads{2 + (pick >> 5 & 3), 8 + (pick >> 3 & 7) * 9, 1};

    const Outcome inTurn = importOf(text, cut, text.size() + 1, {1, 0, 0});
    fuzz::require(importOf(text, cut, piece, threads) == inTurn, "threads tell and write what reading in turn does");
    return 0;
}
