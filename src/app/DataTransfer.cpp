#include "DataTransfer.h"

#include "CategoryFile.h"
#include "CategoryStore.h"
#include "FileSystem.h"
#include "Transfer.h"

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace lendvault {

namespace {

constexpr int Failure = 1;
// How much of a file being imported is read at a time.
constexpr std::size_t ReadPiece = 64 * 1024;

std::string shown(const std::filesystem::path& file)
{
    const std::u8string name = file.u8string();
    return {reinterpret_cast<const char*>(name.data()), name.size()};
}

void problem(const std::string& text)
{
    std::fprintf(stderr, "lendvault: %s\n", text.c_str());
}

// The register as the folder's one program, or false when that cannot be.
bool openRegister(CategoryStore& store, const std::filesystem::path& folder, const char* nothingDone)
{
    FolderLock lock = FolderLock::acquire(folder);
    if (lock.state() == FolderLock::State::HeldElsewhere) {
        problem(std::string("the register in this folder is open in another Lendvault; ") + nothingDone);
        return false;
    }
    if (!lock.held())
        problem("the data folder cannot be locked (" + errorText(lock.error()) +
                "); another start in it is not kept out");
    store.holdLock(std::move(lock));
    bool readable = true;
    for (const LoadOutcome& outcome : store.LoadAll()) {
        if (outcome.status != ReadResult::Status::Failed)
            continue;
        problem(outcome.fileName + " cannot be read (" + errorText(outcome.error) + "); " + nothingDone);
        readable = false;
    }
    return readable;
}

int exportRegister(const CommandLine& commandLine)
{
    CategoryStore store(commandLine.dataFolder);
    if (!openRegister(store, commandLine.dataFolder, "nothing was exported"))
        return Failure;
    std::size_t count = 0;
    for (const CategoryInfo& info : Categories)
        count += store.sequence(info.category).size();
    const std::string name = shown(commandLine.transferFile);
    const WriteResult written = WriteFileSafely(commandLine.transferFile, exportCsv(store), FileSystem::real());
    if (!written.inPlace()) {
        problem(name + ": " + (written.error ? errorText(written.error) : std::string("not written")) +
                "; nothing was exported");
        return Failure;
    }
    if (written.status == WriteResult::Status::Unconfirmed)
        problem(name + ": written, but that it reached the disk could not be confirmed (" +
                errorText(written.error) + ")");
    std::printf("Exported %zu records to %s.\n", count, name.c_str());
    return 0;
}

int importRegister(const CommandLine& commandLine)
{
    const std::string name = shown(commandLine.transferFile);
    const std::string unreadable = name + ": cannot be read; nothing was imported";
    std::ifstream in(commandLine.transferFile, std::ios::binary);
    if (!in) {
        problem(unreadable);
        return Failure;
    }
    CategoryStore store(commandLine.dataFolder);
    if (!openRegister(store, commandLine.dataFolder, "nothing was imported"))
        return Failure;

    CsvImport import(store, commandLine.force, [&name](const ImportProblem& row) {
        problem(name + ":" + std::to_string(row.line) + ": " + row.message +
                (row.kind == ImportProblem::Kind::Skipped ? "; not imported" : "; cut to fit"));
    });
    std::vector<char> piece(ReadPiece);
    while (in && !import.refused()) {
        in.read(piece.data(), static_cast<std::streamsize>(piece.size()));
        import.read({piece.data(), static_cast<std::size_t>(in.gcount())});
    }
    if (in.bad()) {
        problem(unreadable);
        return Failure;
    }
    const ImportResult result = import.finish();
    if (!result.refusal.empty()) {
        problem(name + ": " + result.refusal + "; nothing was imported");
        return Failure;
    }
    for (const SaveOutcome& failed : result.failures) {
        const std::string why = failed.status == SaveOutcome::Status::Changed
                                    ? std::string("the file was changed by another program")
                                    : errorText(failed.error);
        problem(failed.fileName + ": its rows could not be written (" + why + "); they were not imported");
    }
    std::printf("Imported %zu of %zu records from %s", result.imported, result.rows, name.c_str());
    if (result.cut)
        std::printf(", %zu of them cut to fit", result.cut);
    if (result.imported < result.rows)
        std::printf("; %zu not imported", result.rows - result.imported);
    std::printf(".\n");
    return result.imported == result.rows ? 0 : Failure;
}

} // namespace

int runTransfer(const CommandLine& commandLine)
{
    const int status = commandLine.transfer == CommandLine::Transfer::Export ? exportRegister(commandLine)
                                                                             : importRegister(commandLine);
    std::fflush(stdout);
    std::fflush(stderr);
    return status;
}

} // namespace lendvault
