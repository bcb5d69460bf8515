/*
 * Runs the export, the import or the undo of an import that the command line asked for, with no
 * window, and turns the outcome into an exit status. Each of the three takes the folder's lock and
 * loads the register into a CategoryStore before doing its work, and gives up if another program
 * holds the lock or a category cannot be read. Export and import first check that the file they
 * are given is not one of the register's own. The signal handler only sets a flag, which export
 * and import poll between pieces of work. Problems go to stderr in the user's language; the
 * closing summary goes to stdout, except when the export itself is written there.
 */
#include "DataTransfer.h"

#include "CategoryFile.h"
#include "CategoryStore.h"
#include "FileSystem.h"
#include "ImportUndo.h"
#include "Journal.h"
#include "StopSignals.h"
#include "Transfer.h"

#include <csignal>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

namespace lendvault {

namespace {

// The exit status for anything that did not fully succeed, including an import that took only some
// of its rows. A run ended by a signal uses stoppedStatus() instead.
constexpr int Failure = 1;
// How much of a file being imported is read at a time.
constexpr std::size_t ReadPiece = 64 * 1024;

// The signal that asked this run to stop, 0 while none did.
volatile std::sig_atomic_t s_stopSignal = 0;

// Runs in signal context, where little more than a store to a volatile sig_atomic_t is allowed.
// Messages and cleanup are therefore left to the code that polls the flag.
extern "C" void onStopSignal(int signal)
{
    s_stopSignal = signal;
}

bool stopAsked()
{
    // Nothing sets the flag back to 0, so once this is true it stays true, and a later check in
    // the same run reaches the same decision.
    return s_stopSignal != 0;
}

// As a shell reports a program that a signal ended.
int stoppedStatus()
{
    // For example SIGINT, number 2, gives 130 and SIGTERM, number 15, gives 143. Only meaningful
    // after stopAsked() has been true; otherwise the result would be a plain 128.
    return 128 + s_stopSignal;
}

std::string shown(const std::filesystem::path& file)
{
    // u8string() gives UTF-8 on every platform, whatever the native path encoding is. Its bytes
    // are copied one for one, since say() reads its arguments as UTF-8.
    const std::u8string name = file.u8string();
    return {reinterpret_cast<const char*>(name.data()), name.size()};
}

// A message in the user's language, as CommandLine::tr() gives it, with
// %1, %2, … filled in from `args`, as UTF-8.
template <typename... Args>
std::string say(const QString& text, const Args&... args)
{
    // QString::arg() has no form without arguments, hence the separate branch. Several arguments
    // are passed in one call, not chained, so that a file name containing "%2" is not itself
    // filled in with the next argument.
    if constexpr (sizeof...(Args) == 0)
        return text.toStdString();
    else
        return text.arg(QString::fromStdString(std::string(args))...).toStdString();
}

// What the import tells, as the store words it: listed here so that the
// translation tools, which read no file of the store, find them too.
[[maybe_unused]] constexpr const char* ImportTexts[] = {
    QT_TRANSLATE_NOOP("lendvault::CommandLine", "read as Windows-1251"),
    QT_TRANSLATE_NOOP("lendvault::CommandLine", "not UTF-8 text"),
    QT_TRANSLATE_NOOP("lendvault::CommandLine", "a quote inside a field that does not start with one"),
    QT_TRANSLATE_NOOP("lendvault::CommandLine", "text after a closing quote"),
    QT_TRANSLATE_NOOP("lendvault::CommandLine", "a quoted field is not closed"),
    QT_TRANSLATE_NOOP("lendvault::CommandLine", "%1 has a character Windows-1251 cannot hold"),
    QT_TRANSLATE_NOOP("lendvault::CommandLine", "%1 holds a NUL character"),
    QT_TRANSLATE_NOOP("lendvault::CommandLine", "%1 is longer than %2 characters"),
    QT_TRANSLATE_NOOP("lendvault::CommandLine", "the row is longer than %1 bytes"),
    QT_TRANSLATE_NOOP("lendvault::CommandLine", "%1 columns, not %2"),
    QT_TRANSLATE_NOOP("lendvault::CommandLine", "unknown category '%1'"),
    QT_TRANSLATE_NOOP("lendvault::CommandLine", "line %1 is not the header %2 (or %3, in any order and case)"),
    QT_TRANSLATE_NOOP("lendvault::CommandLine", "the file is empty; an export starts with the header %1"),
    QT_TRANSLATE_NOOP("lendvault::CommandLine", "name"),
    QT_TRANSLATE_NOOP("lendvault::CommandLine", "description"),
    QT_TRANSLATE_NOOP("lendvault::CommandLine", "person"),
    QT_TRANSLATE_NOOP("lendvault::CommandLine", "phone"),
    QT_TRANSLATE_NOOP("lendvault::CommandLine", "date"),
};

// What went wrong, in the user's language.
std::string saidError(const std::error_code& error)
{
    return CommandLine::errorText(error).toStdString();
}

// What the import tells, in the user's language.
std::string said(const TransferText& text)
{
    // The pattern is translated before the arguments go in, because the translation is looked up
    // by the English text with its %1 and %2 still in place.
    TransferText translated{say(CommandLine::tr(text.pattern.c_str())), text.args};
    // Here the first argument is the name of a field, such as "person", and needs a translation of
    // its own. Other arguments are data or numbers and stay as they are.
    if (text.namesField && !translated.args.empty())
        translated.args[0] = say(CommandLine::tr(translated.args[0].c_str()));
    // Despite the name, the result is in the user's language: the pattern and any field name were
    // replaced by their translations above.
    return translated.english();
}

// One row can have several reasons; they become one line, as in "reason one; reason two". An empty
// list gives an empty string.
std::string said(const std::vector<TransferText>& texts)
{
    std::string joined;
    for (const TransferText& text : texts)
        joined += (joined.empty() ? "" : "; ") + said(text);
    return joined;
}

// Goes to stderr so that an export sent to standard output is not mixed with messages.
void problem(const std::string& text)
{
    std::fprintf(stderr, "lendvault: %s\n", text.c_str());
}

// The class is named in full in a function that returns a std::string:
// the translation tools take such a function for one of std's.
std::string stopText()
{
    // Copied once, because another signal may change the flag between the comparisons below and
    // the text would then mix two signals.
    const int signal = s_stopSignal;
    const char* name = signal == SIGTERM ? "SIGTERM" : signal == SIGINT ? "SIGINT" : nullptr;
#ifdef SIGHUP
    // SIGHUP is not defined on Windows, so it is tested as a macro and kept out of the expression
    // above.
    if (signal == SIGHUP)
        name = "SIGHUP";
#endif
    return say(lendvault::CommandLine::tr("stopped by %1"), name ? std::string(name) : say(lendvault::CommandLine::tr("signal %1"), std::to_string(signal)));
}

// Where a missing `file` would be made: a link that leads nowhere yet is
// followed to the name it gives.
std::filesystem::path madeAt(std::filesystem::path file)
{
    std::error_code ec;
    // symlink_status() looks at the link itself, where status() would follow it and find nothing.
    // A missing name is no symlink and ends the loop; the limit of 40 ends it for links that lead
    // to each other.
    for (int hops = 0; hops < 40 && std::filesystem::is_symlink(std::filesystem::symlink_status(file, ec)); ++hops) {
        const std::filesystem::path to = std::filesystem::read_symlink(file, ec);
        if (ec)
            break;
        // A relative target counts from the folder that holds the link, not from the current
        // folder: a link data/out.csv to ../x.csv leads to data/../x.csv.
        file = to.is_absolute() ? to : file.parent_path() / to;
    }
    // The part of the path that exists is resolved and the missing rest is kept, so two spellings
    // of one future file come out equal. On an error the result is an empty path, which ownFile()
    // takes as no match.
    return std::filesystem::weakly_canonical(file, ec);
}

// The register's own file that `file` is, through links and other names of
// it too, or nothing. A file that is missing is one of them when it would
// be made in a category file's place.
std::optional<std::string_view> ownFile(const std::filesystem::path& folder, const std::filesystem::path& file,
                                        const FileIdentity& identity)
{
    FileSystem& fs = FileSystem::real();
    // A place is worked out only for a file that is missing; an existing one is recognised by its
    // identity, whatever name or link leads to it.
    const std::filesystem::path where = identity.exists ? std::filesystem::path() : madeAt(file);
    const auto isOwn = [&](std::string_view name) {
        const std::filesystem::path own = folder / name;
        FileStatus status;
        // The test for an empty `where` matters: if resolving failed for both paths, two empty
        // results would compare equal and an unrelated file would be taken for the register's own.
        return identity.exists ? !fs.status(own, status) && status.identity.sameFile(identity)
                               : !where.empty() && madeAt(own) == where;
    };
    for (const CategoryInfo& info : Categories)
        if (isOwn(info.fileName))
            return info.fileName;
    // An export renamed over the lock file would let a second window in.
    if (isOwn(FolderLock::FileName))
        return FolderLock::FileName;
    // Nor may one take the place of the history of what left the register.
    if (isOwn(Journal::FileName))
        return Journal::FileName;
    if (isOwn(ImportUndo::FileName))
        return ImportUndo::FileName;
    return std::nullopt;
}

std::string ownFileText(std::string_view fileName, const std::string& nothingDone)
{
    // As in stopText().
    return say(lendvault::CommandLine::tr("that is the register's own %1; %2"), fileName, nothingDone);
}

// The register as the folder's one program, or false when that cannot be.
bool openRegister(CategoryStore& store, const std::filesystem::path& folder, const std::string& nothingDone)
{
    // The lock is taken before anything is loaded, so that what LoadAll() reads cannot be changed
    // by another Lendvault between the reading and the writing that follows.
    FolderLock lock = FolderLock::acquire(folder);
    if (lock.state() == FolderLock::State::HeldElsewhere) {
        problem(say(CommandLine::tr("the register in this folder is open in another Lendvault; %1"), nothingDone));
        return false;
    }
    // Not held, yet not held elsewhere either: the lock could not be had at all. The run goes on
    // without it after a warning.
    if (!lock.held())
        reportUnlockedFolder(lock.error());
    // From here the lock belongs to the store and lasts beyond this function, which the caller
    // needs for its own writes.
    store.holdLock(std::move(lock));
    bool readable = true;
    // The loop does not end at the first failure, so the user sees each unreadable category in one
    // run. A single failure is enough to refuse the whole transfer.
    for (const LoadOutcome& outcome : store.LoadAll()) {
        if (outcome.status != ReadResult::Status::Failed)
            continue;
        problem(say(CommandLine::tr("%1 cannot be read (%2); %3"), outcome.fileName, saidError(outcome.error), nothingDone));
        readable = false;
    }
    return readable;
}

// `-` names standard input or output, as it does for most programs.
bool isStandardStream(const std::filesystem::path& file)
{
    return file == "-";
}

#ifdef _WIN32
// Bytes go through standard streams as they are, without CRLF translation.
void useBinaryMode(FileSystem::Handle handle)
{
    _setmode(handle, _O_BINARY);
}
#else
void useBinaryMode(FileSystem::Handle) {}
#endif

// The descriptor numbers that the standard streams have at the start of a program. They are used
// directly, past the buffers of stdio.
constexpr FileSystem::Handle StandardInput = 0;
constexpr FileSystem::Handle StandardOutput = 1;

int exportRegister(const CommandLine& commandLine)
{
    const bool toStdout = isStandardStream(commandLine.transferFile);
    const std::string name = toStdout ? say(CommandLine::tr("standard output")) : shown(commandLine.transferFile);
    const std::string NothingExported = say(CommandLine::tr("nothing was exported"));
    FileSystem& fs = FileSystem::real();
    // Followed through links: the safe replace writes where they lead. A
    // shell may have sent standard output to one of the files, too.
    // A pipe or a console may have no status to give: it is no file of
    // the register either.
    FileStatus target;
    // A file that does not exist yet is the normal case for an export, so that error is let
    // through. For standard output no error counts here; for a named file any other one ends the
    // run before the register is opened.
    if (const std::error_code ec = toStdout ? fs.handleStatus(StandardOutput, target)
                                            : fs.status(commandLine.transferFile, target);
        ec && ec != std::errc::no_such_file_or_directory && !toStdout) {
        problem(name + ": " + saidError(ec) + "; " + NothingExported);
        return Failure;
    }
    // Standard output is compared only when it is redirected to a regular file, by the identity of
    // the open descriptor. The path passed along is then just `-`.
    if (const auto own = toStdout && target.type != FileStatus::Type::Regular
                             ? std::nullopt
                             : ownFile(commandLine.dataFolder, commandLine.transferFile, target.identity)) {
        problem(name + ": " + ownFileText(*own, NothingExported));
        return Failure;
    }

    CategoryStore store(commandLine.dataFolder);
    if (!openRegister(store, commandLine.dataFolder, NothingExported))
        return Failure;
    std::size_t count = 0;
    for (const CategoryInfo& info : Categories)
        count += store.sequence(info.category).size();
    const CsvDialect dialect = commandLine.forSpreadsheet ? CsvDialect::Spreadsheet : CsvDialect::Programs;
    // A stop between two pieces leaves the file as it was.
    const auto exportTo = [&](const std::function<std::error_code(std::string_view)>& write) {
        // Each piece passes through this check before it is written. After a stop the piece is not
        // written and the writer gets operation_canceled in place of a write's own result.
        return exportCsv(store, dialect, [&write](std::string_view piece) {
            return stopAsked() ? std::make_error_code(std::errc::operation_canceled) : write(piece);
        });
    };
    // Loading may have taken a while; a stop that came meanwhile is handled here, before the
    // destination is touched.
    if (stopAsked()) {
        problem(stopText() + "; " + NothingExported);
        return stoppedStatus();
    }
    if (toStdout) {
        useBinaryMode(StandardOutput);
        const std::error_code ec =
            exportTo([&fs](std::string_view piece) { return WriteAll(fs, StandardOutput, piece); });
        // Tested before `ec`, because a stop also shows up there as operation_canceled and would
        // be reported as a failed write. Pieces already sent cannot be taken back, so the message
        // says the export is not whole.
        if (stopAsked()) {
            problem(say(CommandLine::tr("%1; the export on standard output is not whole"), stopText()));
            return stoppedStatus();
        }
        if (ec) {
            problem(say(CommandLine::tr("%1: %2; the export is not whole"), name, saidError(ec)));
            return Failure;
        }
        // The summary is not part of the export.
        std::fprintf(stderr, "%s\n", say(CommandLine::tr("Exported %1 records to %2."), std::to_string(count), name).c_str());
        return 0;
    }
    const WriteResult written = WriteFileSafelyInPieces(commandLine.transferFile, exportTo, fs);
    if (stopAsked()) {
        problem(stopText() + "; " + NothingExported);
        return stoppedStatus();
    }
    // A result that is not in place may come without an error code, hence the general wording as
    // the second choice.
    if (!written.inPlace()) {
        problem(name + ": " + (written.error ? saidError(written.error) : say(CommandLine::tr("not written"))) + "; " +
                NothingExported);
        return Failure;
    }
    // The file is in its place, so this is only a warning: the summary is still printed and the
    // status stays 0.
    if (written.status == WriteResult::Status::Unconfirmed)
        problem(say(CommandLine::tr("%1: written, but that it reached the disk could not be confirmed (%2)"), name,
                    saidError(written.error)));
    std::printf("%s\n", say(CommandLine::tr("Exported %1 records to %2."), std::to_string(count), name).c_str());
    return 0;
}

// After a stop: exactly which categories took their rows, so that the user
// knows what importing the rest again would add twice.
void reportStop(const ImportResult& result)
{
    if (result.written.empty()) {
        problem(say(CommandLine::tr("%1 before any category was written; nothing was imported"), stopText()));
        return;
    }
    std::string names;
    for (std::size_t k = 0; k < result.written.size(); ++k) {
        // The last name is joined with "and", the ones before it with commas: two names give "a
        // and b", three give "a, b and c".
        if (k > 0)
            names += k + 1 == result.written.size() ? say(CommandLine::tr(" and ")) : std::string(", ");
        names += result.written[k].fileName;
    }
    problem(say(CommandLine::tr("%1; only the rows of %2 were imported"), stopText(), names));
}

int importRegister(const CommandLine& commandLine)
{
    const bool fromStdin = isStandardStream(commandLine.transferFile);
    const std::string name = fromStdin ? say(CommandLine::tr("standard input")) : shown(commandLine.transferFile);
    const std::string NothingImported = say(CommandLine::tr("nothing was imported"));
    // Built once for the two places that need it: opening the file and asking for its status.
    const std::string unreadable = say(CommandLine::tr("%1: cannot be read; %2"), name, NothingImported);
    FileSystem& fs = FileSystem::real();
    FileSystem::Handle in = StandardInput;
    // openRead() returns an error code, so a true condition means the file could not be opened.
    // Standard input is already open and only needs its mode set.
    if (fromStdin)
        useBinaryMode(in);
    else if (fs.openRead(commandLine.transferFile, in)) {
        problem(unreadable);
        return Failure;
    }
    // Closes the file on each of the many returns below. Standard input was not opened here, so
    // `own` is false for it and it is left open.
    struct Closer {
        FileSystem& fs;
        FileSystem::Handle handle;
        bool own;
        ~Closer()
        {
            if (own)
                fs.close(handle);
        }
    } closer{fs, in, !fromStdin};
    FileStatus source;
    // Asks the open handle, not the path, so the checks below concern the very file that will be
    // read, even if the name is given to another file meanwhile.
    if (const std::error_code ec = fs.handleStatus(in, source); ec && !fromStdin) {
        problem(unreadable);
        return Failure;
    }
    // A device or a FIFO may never end, and the register stays locked
    // meanwhile; standard input is read to its end because it was asked for.
    if (!fromStdin && source.type != FileStatus::Type::Regular) {
        problem(say(CommandLine::tr("%1: not a regular file; %2"), name, NothingImported));
        return Failure;
    }
    // Covers standard input redirected from one of the register's files as well. Input that is no
    // regular file, such as a pipe, cannot be one of them and skips the comparison.
    if (const auto own = source.type != FileStatus::Type::Regular
                             ? std::nullopt
                             : ownFile(commandLine.dataFolder, commandLine.transferFile, source.identity)) {
        problem(name + ": " + ownFileText(*own, NothingImported));
        return Failure;
    }

    CategoryStore store(commandLine.dataFolder);
    if (!openRegister(store, commandLine.dataFolder, NothingImported))
        return Failure;

    std::size_t skipped = 0;
    CsvImport import(store, commandLine.force, [&name, &skipped](const ImportProblem& row) {
        // Adds 1 for a skipped row and 0 for a cut row or a notice. The total decides below
        // whether a replacement may go ahead.
        skipped += row.kind == ImportProblem::Kind::Skipped;
        const std::string reason = said(row.reasons);
        if (row.kind == ImportProblem::Kind::Notice)
            problem(name + ": " + reason);
        else
            problem(say(row.kind == ImportProblem::Kind::Skipped ? CommandLine::tr("%1:%2: %3; not imported")
                                                           : CommandLine::tr("%1:%2: %3; cut to fit"),
                        name, std::to_string(row.line), reason));
    });
    std::vector<char> piece(ReadPiece);
    for (;;) {
        // Checked before each read. No category has been written at this stage, since the writer
        // is set only after the loop, so the message that nothing was imported holds.
        if (stopAsked()) {
            problem(stopText() + "; " + NothingImported);
            return stoppedStatus();
        }
        // Once the input is refused, reading on is pointless. The reason is reported further down,
        // from the result of finish().
        if (import.refused())
            break;
        std::size_t done = 0;
        const std::error_code ec = fs.read(in, piece.data(), piece.size(), done);
        // A signal can interrupt a read that is waiting for input. Going round again lets the stop
        // check above decide; for any other signal the read is simply repeated.
        if (ec == std::errc::interrupted)
            continue;
        if (ec) {
            problem(name + ": " + saidError(ec) + "; " + NothingImported);
            return Failure;
        }
        // Zero bytes without an error is the end of the input. A short read is not: a pipe may
        // deliver less than a full piece at a time.
        if (done == 0)
            break;
        import.read({piece.data(), done});
    }
    import.end();
    // A replacement with a row left out would lose that row's record.
    if (commandLine.replace && skipped > 0 && !import.refused()) {
        // Tested before finish(), so no category has been replaced yet. Cut rows do not count as
        // skipped, which is why --force can help. A refused input goes on, to be reported with its
        // own reason.
        problem(say(CommandLine::tr("%1: with --replace every row must be imported (--force cuts texts to fit); %2"), name,
                    NothingImported));
        return Failure;
    }
    Journal journal(commandLine.dataFolder, fs);
    // Works on the same store and journal as the import. The category writes below go through it,
    // so it learns what each of them did before remember() is called.
    ImportUndo undo(store, journal, fs);
    import.setCategoryWrite([&](Category c, std::vector<RecordSequence> records) {
        return commandLine.replace ? undo.replace(c, std::move(records)) : undo.append(c, std::move(records));
    });
    // finish() is given the stop check itself, so a signal can end the import between categories;
    // the result then says which ones were written.
    const ImportResult result = import.finish(stopAsked);
    // Comes ahead of the returns below, so it also runs after a stop or a partial failure. If it
    // fails, the rows stay imported and only the way back is lost; the exit status does not
    // change.
    if (const std::error_code ec = undo.remember())
        problem(say(CommandLine::tr("%1 could not be written (%2); this import cannot be undone"), std::string(ImportUndo::FileName),
                    saidError(ec)));
    if (!result.refusal.empty()) {
        problem(name + ": " + said(result.refusalText) + "; " + NothingImported);
        return Failure;
    }
    for (const SaveOutcome& failed : result.failures) {
        const std::string why = failed.status == SaveOutcome::Status::Changed
                                    ? say(CommandLine::tr("the file was changed by another program"))
                                    : saidError(failed.error);
        problem(say(CommandLine::tr("%1: its rows could not be written (%2); they were not imported"), failed.fileName, why));
    }
    for (const SaveOutcome& written : result.written)
        if (written.status == SaveOutcome::Status::Unconfirmed)
            problem(say(CommandLine::tr("%1: its rows were written, but that they reached the disk could not be confirmed (%2)"),
                        written.fileName, saidError(written.error)));
    if (result.stopped)
        reportStop(result);
    // The summary is put together from parts. With 10 rows, 8 imported and 3 of those cut, it
    // reads "Imported 8 of 10 records from x.csv, 3 of them cut to fit; 2 not imported."
    std::string summary =
        say(CommandLine::tr("Imported %1 of %2 records from %3"), std::to_string(result.imported), std::to_string(result.rows), name);
    if (result.cut)
        summary += say(CommandLine::tr(", %1 of them cut to fit"), std::to_string(result.cut));
    if (result.imported < result.rows)
        summary += say(CommandLine::tr("; %1 not imported"), std::to_string(result.rows - result.imported));
    std::printf("%s.\n", summary.c_str());
    // A stop takes precedence over the count of rows, so a script sees that a signal ended the run
    // and not an ordinary failure.
    if (result.stopped)
        return stoppedStatus();
    // One row left out is enough for a failing status, even though the others were imported. A
    // file with a header and no rows gives 0 of 0 and counts as success.
    return result.imported == result.rows ? 0 : Failure;
}

int undoImport(const CommandLine& commandLine)
{
    const std::string NothingUndone = say(CommandLine::tr("nothing was undone"));
    CategoryStore store(commandLine.dataFolder);
    if (!openRegister(store, commandLine.dataFolder, NothingUndone))
        return Failure;
    FileSystem& fs = FileSystem::real();
    Journal journal(commandLine.dataFolder, fs);
    ImportUndo undo(store, journal, fs);
    const ImportUndo::Outcome outcome = undo.undo();
    using Status = ImportUndo::Outcome::Status;
    // The first four cases end here with one message. Undone and Failed go on to the shared report
    // below, since some categories may have been put back while others could not be written.
    switch (outcome.status) {
    case Status::Nothing:
        problem(say(CommandLine::tr("no import to undo")));
        return Failure;
    case Status::Unreadable:
        // Without an error code the file could be read but its content was not accepted, so the
        // message gives that as the reason.
        problem(say(CommandLine::tr("%1 cannot be read (%2); %3"), std::string(ImportUndo::FileName),
                    outcome.error ? saidError(outcome.error) : say(CommandLine::tr("not written by this program")), NothingUndone));
        return Failure;
    case Status::Changed:
        problem(say(CommandLine::tr("%1 was changed since the last import; %2"), outcome.fileName, NothingUndone));
        return Failure;
    case Status::RowsGone:
        problem(say(CommandLine::tr("the history no longer holds the records the last import replaced; %1"), NothingUndone));
        return Failure;
    case Status::Undone:
    case Status::Failed:
        break;
    }
    for (const SaveOutcome& failed : outcome.failures)
        problem(say(CommandLine::tr("%1: could not be written (%2); its part of the import was not undone"), failed.fileName,
                    failed.status == SaveOutcome::Status::Changed ? say(CommandLine::tr("the file was changed by another program"))
                                                                  : saidError(failed.error)));
    // This error concerns the undo file itself, unlike the failures above, which each belong to
    // one category file.
    if (outcome.status == Status::Failed && outcome.error)
        problem(say(CommandLine::tr("%1 could not be written (%2); the rest of the import cannot be undone"),
                    std::string(ImportUndo::FileName), saidError(outcome.error)));
    // Each category put back gets its own line on stdout, also when others failed, so the user can
    // tell which part of the import is still there.
    for (const SaveOutcome& written : outcome.written) {
        if (written.status == SaveOutcome::Status::Unconfirmed)
            problem(say(CommandLine::tr("%1: written, but that it reached the disk could not be confirmed (%2)"), written.fileName,
                        saidError(written.error)));
        std::printf("%s\n", say(CommandLine::tr("%1: the last import was undone."), written.fileName).c_str());
    }
    return outcome.failures.empty() ? 0 : Failure;
}

} // namespace

int runTransfer(const CommandLine& commandLine)
{
    // Lives until the function returns, so the handler covers the whole transfer, including the
    // loading of the register.
    const StopSignals stopSignals(onStopSignal);
    // Whatever is neither Export nor UndoImport is run as an import, Transfer::None included, so
    // the caller must call this only when a transfer was asked for.
    const int status = commandLine.transfer == CommandLine::Transfer::Export       ? exportRegister(commandLine)
                       : commandLine.transfer == CommandLine::Transfer::UndoImport ? undoImport(commandLine)
                                                                                   : importRegister(commandLine);
    // Both streams are emptied before the status goes back, so the summary and the messages are
    // out whichever way the caller ends the program.
    std::fflush(stdout);
    std::fflush(stderr);
    return status;
}

} // namespace lendvault
