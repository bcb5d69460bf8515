/*
 * Turns the arguments of a start into a CommandLine that says which folder to use and whether to
 * run a transfer or a loan report, before there is an application object. The words meant for Qt
 * are dropped first, the rest is parsed, options that contradict each other are refused, and only
 * then is the data folder checked or created. Where exitStatus is set, the run is over and its
 * message or text has been printed already. All wording passes through CommandLine::tr, which
 * falls back to the English source text, and reaches the terminal through printText.
 */
#include "CommandLine.h"

#include "AppInfo.h"
#include "FileSystem.h"
#include "WindowsStart.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QTranslator>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <system_error>

namespace lendvault {

namespace {

// Exit status for arguments that are wrong in themselves; a folder that cannot be used gives the
// other one, so that a script can tell the two apart.
constexpr int UsageError = 2;
constexpr int FolderError = 1;

// Qt's options as Qt itself spells them, with one dash, are whatever word
// of one dash is not the program's own (see ownArguments). These are the
// ones QGuiApplication and QApplication also read with two dashes.
const QStringList QtOptionsWithValue = {
    QStringLiteral("platform"),  QStringLiteral("platformpluginpath"), QStringLiteral("platformtheme"),
    QStringLiteral("plugin"),    QStringLiteral("qwindowgeometry"),    QStringLiteral("qwindowicon"),
    QStringLiteral("qwindowtitle"), QStringLiteral("session"),         QStringLiteral("display"),
    QStringLiteral("geometry"),  QStringLiteral("title"),              QStringLiteral("icon"),
    QStringLiteral("name"),      QStringLiteral("style"),              QStringLiteral("stylesheet"),
    QStringLiteral("qmljsdebugger"),
};
// These take no value: the word is dropped alone and the one after it is looked at in its own
// right.
const QStringList QtFlags = {
    QStringLiteral("reverse"), QStringLiteral("widgetcount"), QStringLiteral("nograb"),
    QStringLiteral("dograb"),  QStringLiteral("sync"),        QStringLiteral("testability"),
};

// The four options that take a value. ownArguments has to know them as well as the parser, or it
// would examine the value as if it were an option.
const QString DataDirOption = QStringLiteral("data-dir");
const QString ExportOption = QStringLiteral("export");
const QString ImportOption = QStringLiteral("import");
const QString LoanDaysOption = QStringLiteral("loan-days");
// No one lends a thing for longer than a lifetime.
constexpr int MaxLoanDays = 36500;

const QStringList OwnOptions = {QStringLiteral("h"),      QStringLiteral("help"),   QStringLiteral("v"),
                                 QStringLiteral("version"), DataDirOption,            QStringLiteral("user-data"),
                                 ExportOption,              ImportOption,             QStringLiteral("force"),
                                 QStringLiteral("replace"), QStringLiteral("undo-import")};

// Expects the name without dashes and without a value after an equals sign.
bool ownOption(const QString& name)
{
    return OwnOptions.contains(name);
}

// The arguments without QApplication's own.
QStringList ownArguments(const QStringList& arguments)
{
    // The program's name stays in front, since the parser skips the first entry. value(0) gives an
    // empty string when there are no arguments at all.
    QStringList own{arguments.value(0)};
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        // From here on nothing is an option, so the rest is kept unexamined; the parser takes it
        // as positional arguments, which readCommandLine refuses.
        if (argument == QLatin1String("--")) {
            own += arguments.mid(i);
            break;
        }
        QString name = argument;
        // Also true of a word with no dash at all, which the last branch below keeps and leaves
        // before this is used.
        const bool oneDash = !name.startsWith(QLatin1String("--"));
        if (!oneDash)
            name.remove(0, 2);
        else if (name.startsWith(QLatin1Char('-')))
            name.remove(0, 1);
        else {
            // A plain word that is nobody's value is kept, so that the parser reports it instead
            // of it vanishing.
            own += argument;
            continue;
        }
        if ((name == DataDirOption || name == ExportOption || name == ImportOption || name == LoanDaysOption) && i + 1 < arguments.size()) {
            // The value goes along unexamined, even when it looks like an option: in "--export
            // -style" the second word is the file's name and not Qt's style option. An option
            // standing last has no value to take along and goes on to the checks below.
            own << argument << arguments[++i];
            continue;
        }
        const qsizetype equals = name.indexOf(QLatin1Char('='));
        // A platform plugin has options of its own (-visual, -ncols, …) that
        // no list here could keep up with; the program takes no argument
        // that is not an option, so a word after one is its value.
        if (oneDash && name.size() > 1 && !ownOption(equals >= 0 ? name.left(equals) : name)) {
            // In "-display :0" both words are dropped. In "-platform=xcb" the value is part of the
            // word, and in "-reverse --loans" the next word starts with a dash, so there only the
            // first goes.
            if (equals < 0 && i + 1 < arguments.size() && !arguments[i + 1].startsWith(QLatin1Char('-')))
                ++i;
            continue;
        }
        if (equals >= 0 && QtOptionsWithValue.contains(name.left(equals)))
            continue;
        if (QtOptionsWithValue.contains(name)) {
            // With two dashes and no equals sign the value is the next word, whatever it looks
            // like. If there is none, the index passes the end and the loop stops.
            ++i;
            continue;
        }
        if (QtFlags.contains(name))
            continue;
        // An unknown word with two dashes gets this far too, and the parser names it as an error.
        own += argument;
    }
    return own;
}

void print(std::FILE* stream, const QString& text)
{
    printText(stream, text);
}

// Qt's parser writes its own words in English here, as it has no
// application object yet to translate them through: these are its errors
// as it words them, each said again in the user's language.
constexpr const char* ParserErrors[] = {
    QT_TRANSLATE_NOOP("lendvault::CommandLine", "Unknown option '%1'."),
    QT_TRANSLATE_NOOP("lendvault::CommandLine", "Unknown options: %1."),
    QT_TRANSLATE_NOOP("lendvault::CommandLine", "Missing value after '%1'."),
    QT_TRANSLATE_NOOP("lendvault::CommandLine", "Unexpected value after '%1'."),
};

// Finds which of the known patterns the English message was made from, takes out the part that
// stood for %1 and puts it into the translated pattern. A message that fits none of them is
// returned as it came.
QString parserError(const QString& english)
{
    for (const char* error : ParserErrors) {
        const QString pattern = QString::fromLatin1(error);
        const qsizetype at = pattern.indexOf(QLatin1String("%1"));
        const QString before = pattern.left(at);
        // Skips the two characters of "%1" itself.
        const QString after = pattern.mid(at + 2);
        // For "Unknown option 'foo'." the text before is 16 characters long and the text after is
        // 2, so of the 21 characters the 3 from position 16 are the name, foo. The length is
        // compared first so that the start and the end cannot overlap.
        if (english.size() >= before.size() + after.size() && english.startsWith(before) && english.endsWith(after))
            return CommandLine::tr(error).arg(english.mid(before.size(), english.size() - before.size() - after.size()));
    }
    return english;
}

// The help with Qt's headings in the user's language, as its errors.
QString helpText(const QCommandLineParser& parser, const QString& program)
{
    // Each heading is replaced only where it reads exactly as expected here; one that Qt words
    // otherwise stays in English.
    QString text = parser.helpText();
    const QString usage = QStringLiteral("Usage: <executable_name> [options]\n");
    // Has to come before the placeholder is replaced below, since the text compared contains it.
    if (text.startsWith(usage))
        text.replace(0, usage.size(),
                     CommandLine::tr("Usage: %1").arg(program + QLatin1Char(' ') + CommandLine::tr("[options]")) +
                         QLatin1Char('\n'));
    // Puts the program's name in wherever the placeholder is still left, as in a usage line that
    // did not match above.
    text.replace(QLatin1String("<executable_name>"), program);
    // The line breaks on both sides keep the word from matching inside a description; only the
    // first match is replaced.
    const QString options = QStringLiteral("\nOptions:\n");
    if (const qsizetype at = text.indexOf(options); at >= 0)
        text.replace(at, options.size(), QLatin1Char('\n') + CommandLine::tr("Options:") + QLatin1Char('\n'));
    return text;
}

std::filesystem::path toPath(const QString& text)
{
#ifdef _WIN32
    // A path is made of wide characters on Windows, so no name is lost to the local code page.
    return std::filesystem::path(text.toStdWString());
#else
    // Uses the encoding that Qt uses for file names, so that the path names the same file as Qt's
    // own calls would.
    return std::filesystem::path(QFile::encodeName(text).toStdString());
#endif
}

// Empty when the folder is there.
QString existingFolder(const std::filesystem::path& folder)
{
    std::error_code error;
    // A missing folder is not an error to exists(), so `error` is set only when the lookup itself
    // failed, for instance because a parent may not be searched.
    if (!std::filesystem::exists(folder, error))
        return error ? CommandLine::errorText(error) : CommandLine::tr("no such folder");
    // Follows symbolic links, so a link to a folder passes.
    if (!std::filesystem::is_directory(folder, error))
        return CommandLine::tr("not a folder");
    return {};
}

// Creates the folder and its parents where missing; empty when it is there.
// A folder made for the user's own register is the user's alone.
QString prepareFolder(const std::filesystem::path& folder, bool userOnly)
{
    std::error_code error;
    if (userOnly) {
        // The parents are made with the usual permissions; only the last folder is private. A bare
        // name such as "data" has no parent to make.
        if (folder.has_parent_path())
            std::filesystem::create_directories(folder.parent_path(), error);
        if (!error)
            error = createPrivateDirectory(folder);
        // A folder left by an earlier start is the normal case. Should the name belong to a file
        // instead, the check at the end finds it.
        if (error == std::errc::file_exists)
            error.clear();
    } else {
        // No error for a folder that is there already, and its permissions stay as they are.
        std::filesystem::create_directories(folder, error);
    }
    if (error)
        return CommandLine::errorText(error);
    // Success so far does not prove that the name is a folder, so it is looked up once more.
    return existingFolder(folder);
}

} // namespace

namespace {

// The Russian texts, loaded under a Russian locale; null under any other.
const QTranslator* russianTexts()
{
    // Worked out at the first call and kept until the process ends, so a locale changed later has
    // no effect. The static owns the translator; callers only borrow the pointer.
    static const std::unique_ptr<QTranslator> translator = []() -> std::unique_ptr<QTranslator> {
        auto russian = std::make_unique<QTranslator>();
        // The locale is asked first, so the resource is loaded only where it is wanted. If loading
        // fails the result is null too, and everything is said in English.
        if (QLocale::system().language() != QLocale::Russian ||
            !russian->load(QStringLiteral(":/i18n/lendvault_ru.qm")))
            return nullptr;
        return russian;
    }();
    return translator.get();
}

} // namespace

// Looks the text up under the context "lendvault::CommandLine", the same one the tables in this
// file mark their texts with; a text marked under another context would not be found.
QString CommandLine::tr(const char* sourceText)
{
    const QTranslator* translator = russianTexts();
    const QString translated =
        translator ? translator->translate("lendvault::CommandLine", sourceText) : QString();
    // An untranslated text comes back empty and is replaced by its source, read as UTF-8 because
    // the help contains characters outside ASCII.
    return translated.isEmpty() ? QString::fromUtf8(sourceText) : translated;
}

// Tells whether the translations are in use, not merely whether the locale is Russian: false when
// they could not be loaded.
bool CommandLine::speaksRussian()
{
    return russianTexts() != nullptr;
}

namespace {

// The errors a run can meet, worded as the system words them in English.
struct KnownError {
    // A condition and not a code: one condition matches the equivalent codes of several
    // categories, so a Windows error for a missing file compares equal to
    // no_such_file_or_directory.
    std::error_condition condition;
    // The English wording, which is also the key its translation is looked up by.
    const char* text;
};

// Searched from the top, and the first match is used. EDQUOT has no name in std::errc and is not
// defined on every platform, hence the guard round its entry. The entries with storeCategory() are
// the store's own errors, which no system condition covers.
const KnownError KnownErrors[] = {
    {std::errc::no_such_file_or_directory, QT_TRANSLATE_NOOP("lendvault::CommandLine", "No such file or directory")},
    {std::errc::permission_denied, QT_TRANSLATE_NOOP("lendvault::CommandLine", "Permission denied")},
    {std::errc::operation_not_permitted, QT_TRANSLATE_NOOP("lendvault::CommandLine", "Operation not permitted")},
    {std::errc::is_a_directory, QT_TRANSLATE_NOOP("lendvault::CommandLine", "Is a directory")},
    {std::errc::not_a_directory, QT_TRANSLATE_NOOP("lendvault::CommandLine", "Not a directory")},
    {std::errc::directory_not_empty, QT_TRANSLATE_NOOP("lendvault::CommandLine", "Directory not empty")},
    {std::errc::file_exists, QT_TRANSLATE_NOOP("lendvault::CommandLine", "File exists")},
    {std::errc::no_space_on_device, QT_TRANSLATE_NOOP("lendvault::CommandLine", "No space left on device")},
#ifdef EDQUOT
    {std::error_condition(EDQUOT, std::generic_category()),
     QT_TRANSLATE_NOOP("lendvault::CommandLine", "Disk quota exceeded")},
#endif
    {std::errc::read_only_file_system, QT_TRANSLATE_NOOP("lendvault::CommandLine", "Read-only file system")},
    {std::errc::file_too_large, QT_TRANSLATE_NOOP("lendvault::CommandLine", "File too large")},
    {std::errc::io_error, QT_TRANSLATE_NOOP("lendvault::CommandLine", "Input/output error")},
    {std::errc::device_or_resource_busy, QT_TRANSLATE_NOOP("lendvault::CommandLine", "Device or resource busy")},
    {std::errc::text_file_busy, QT_TRANSLATE_NOOP("lendvault::CommandLine", "Text file busy")},
    {std::errc::too_many_symbolic_link_levels,
     QT_TRANSLATE_NOOP("lendvault::CommandLine", "Too many levels of symbolic links")},
    {std::errc::filename_too_long, QT_TRANSLATE_NOOP("lendvault::CommandLine", "File name too long")},
    {std::errc::too_many_files_open, QT_TRANSLATE_NOOP("lendvault::CommandLine", "Too many open files")},
    {std::errc::too_many_files_open_in_system,
     QT_TRANSLATE_NOOP("lendvault::CommandLine", "Too many open files in system")},
    {std::errc::not_enough_memory, QT_TRANSLATE_NOOP("lendvault::CommandLine", "Cannot allocate memory")},
    {std::errc::cross_device_link, QT_TRANSLATE_NOOP("lendvault::CommandLine", "Invalid cross-device link")},
    {std::errc::invalid_argument, QT_TRANSLATE_NOOP("lendvault::CommandLine", "Invalid argument")},
    {std::errc::resource_unavailable_try_again,
     QT_TRANSLATE_NOOP("lendvault::CommandLine", "Resource temporarily unavailable")},
    {std::errc::no_lock_available, QT_TRANSLATE_NOOP("lendvault::CommandLine", "No locks available")},
    {std::errc::operation_canceled, QT_TRANSLATE_NOOP("lendvault::CommandLine", "Operation canceled")},
    {std::errc::interrupted, QT_TRANSLATE_NOOP("lendvault::CommandLine", "Interrupted system call")},
    {std::errc::broken_pipe, QT_TRANSLATE_NOOP("lendvault::CommandLine", "Broken pipe")},
    {std::errc::bad_file_descriptor, QT_TRANSLATE_NOOP("lendvault::CommandLine", "Bad file descriptor")},
    {std::errc::no_such_device_or_address, QT_TRANSLATE_NOOP("lendvault::CommandLine", "No such device or address")},
    {std::errc::no_such_device, QT_TRANSLATE_NOOP("lendvault::CommandLine", "No such device")},
    {std::errc::not_supported, QT_TRANSLATE_NOOP("lendvault::CommandLine", "Operation not supported")},
    {std::error_condition(static_cast<int>(StoreError::NotRegularFile), storeCategory()),
     QT_TRANSLATE_NOOP("lendvault::CommandLine", "Not a regular file")},
    {std::error_condition(static_cast<int>(StoreError::ChangedWhileReading), storeCategory()),
     QT_TRANSLATE_NOOP("lendvault::CommandLine", "The file changed while it was being read")},
    {std::error_condition(static_cast<int>(StoreError::RowsGone), storeCategory()),
     QT_TRANSLATE_NOOP("lendvault::CommandLine", "The rows are no longer in the history")},
};

} // namespace

QString CommandLine::errorText(const std::error_code& error)
{
    // The table serves translation alone; in English it is passed over, and an error it does not
    // list is worded below in either language.
    if (speaksRussian())
        for (const KnownError& known : KnownErrors)
            if (error == known.condition)
                return tr(known.text);
    // Qualified, as the plain name would find this member function and call it again.
    return QString::fromStdString(lendvault::errorText(error));
}

void printText(std::FILE* stream, const QString& text)
{
    attachToParentConsole();
#ifdef Q_OS_WIN
    // As the export's and import's reports: the console takes UTF-8.
    std::fputs(text.toUtf8().constData(), stream);
#else
    // Elsewhere a terminal expects the encoding of the locale, which need not be UTF-8.
    std::fputs(text.toLocal8Bit().constData(), stream);
#endif
    // Pushes the text out at once, so that it is not held back in a buffer when the stream goes to
    // a file or a pipe.
    std::fflush(stream);
}

void reportNoDisplay(DisplayTrouble trouble)
{
    // Null when the variable is not set, so it is tested before it is put into a message.
    const char* display = std::getenv("DISPLAY");
    // Three wordings: no display is named at all; DISPLAY is set, and its value is shown; or the
    // trouble is with a display named in another way, and no value is given.
    const QString why = trouble == DisplayTrouble::NoneNamed
                            ? CommandLine::tr("DISPLAY and WAYLAND_DISPLAY are not set")
                        : display ? CommandLine::tr("cannot connect to DISPLAY=%1").arg(QString::fromLocal8Bit(display))
                                  : CommandLine::tr("cannot connect to the display");
    printText(stderr, QStringLiteral("lendvault: ") + CommandLine::tr("no display to show the window on (%1)").arg(why) +
                          QStringLiteral("\n"));
}

// Only a warning: it returns nothing and sets no exit status.
void reportUnlockedFolder(const std::error_code& error)
{
    printText(stderr, QStringLiteral("lendvault: ") +
                          CommandLine::tr("the data folder cannot be locked (%1); another start in it is not kept out")
                              .arg(CommandLine::errorText(error)) +
                          QStringLiteral("\n"));
}

// The order of the steps matters. Help and version come straight after parsing, so they work
// beside options that contradict each other, and the folder comes last, so a refused command line
// leaves no new folder behind. The caller has to look at exitStatus before it uses the other
// fields.
CommandLine readCommandLine(int argc, char** argv)
{
    // The same name start-up gives the application: QStandardPaths builds
    // the per-user folder from it, and --version prints it.
    QCoreApplication::setApplicationName(QString::fromLatin1(AppTitle));
    QCoreApplication::setApplicationVersion(QString::fromLatin1(AppVersion));

    const QStringList arguments = programArguments(argc, argv);
    // Only the last part of the path is shown in messages; the fixed name serves when there is not
    // even a first argument.
    const QString program = QFileInfo(arguments.value(0, QStringLiteral("lendvault"))).fileName();
    const QString userFolder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);

    QCommandLineParser parser;
    // -data-dir is --data-dir, as Qt's own options read with one dash.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.setApplicationDescription(
        CommandLine::tr("Keeps a personal register of things lent and borrowed, in seven category\n"
                       "files: disk.db, dolg.db, video.db, books.db, diskets.db, kasets.db and\n"
                       "diff.db. They are read at start, and every change is written to its\n"
                       "file at once; without --data-dir or --user-data they are in the\n"
                       "current folder. Keys, Find and the exit statuses: man lendvault.\n"
                       "Qt's own options (-platform, -display, -style, -session, …) are passed to Qt."));
    // To the parser this and the version option are switches like any other; printing and ending
    // the run is done further down.
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  CommandLine::tr("Shows this help and exits."));
    const QCommandLineOption version({QStringLiteral("v"), QStringLiteral("version")},
                                     CommandLine::tr("Shows the version and exits."));
    // The value's name, given last, is what makes the parser expect a value; options without one
    // are switches.
    const QCommandLineOption dataDir(DataDirOption,
                                     CommandLine::tr("Keeps the category files in <DIR>, created if missing."),
                                     QStringLiteral("DIR"));
    // The help shows the real path, or says that there is none; that case becomes an error only
    // when the option is used.
    const QCommandLineOption userData(
        QStringLiteral("user-data"),
        CommandLine::tr("Keeps the category files in the per-user data folder, %1, created if missing. "
                       "The desktop entry starts the program so.")
            .arg(userFolder.isEmpty() ? CommandLine::tr("(none on this system)") : QDir::toNativeSeparators(userFolder)));
    const QCommandLineOption exportTo(ExportOption,
                                      CommandLine::tr("Writes every record to <FILE> (- for standard output) as "
                                                     "UTF-8 CSV with commas and exits; no window is opened."),
                                      QStringLiteral("FILE"));
    const QCommandLineOption forSpreadsheet(
        QStringLiteral("for-spreadsheet"),
        CommandLine::tr("With --export: CSV that a spreadsheet in a Russian locale opens in columns, UTF-8 with a "
                       "byte order mark, semicolons, the header and the categories in Russian."));
    const QCommandLineOption importFrom(ImportOption,
                                        CommandLine::tr("Adds the records of the CSV file <FILE> (- for standard input) "
                                                       "to their categories and exits; no window is opened. Reads "
                                                       "commas, semicolons or tabs, UTF-8 or Windows-1251, the header "
                                                       "in English or Russian. Rows whose texts do not fit are listed "
                                                       "and left out."),
                                        QStringLiteral("FILE"));
    const QCommandLineOption force(QStringLiteral("force"),
                                   CommandLine::tr("With --import: texts that do not fit are cut to fit instead."));
    const QCommandLineOption replace(
        QStringLiteral("replace"),
        CommandLine::tr("With --import: each category the file names holds exactly the file's rows afterwards, so "
                       "that an export edited in a spreadsheet goes back without doubling; what it replaces goes "
                       "to the history first."));
    const QCommandLineOption undoImport(
        QStringLiteral("undo-import"),
        CommandLine::tr("Takes the last import back and exits: removes the records it added and puts back what it "
                       "replaced, while nothing has changed those categories since; no window is opened."));
    const QCommandLineOption loans(QStringLiteral("loans"),
                                   CommandLine::tr("Prints every loan as a table (category, name, person, phone, date, "
                                                  "days), the one out longest first, and exits. It only reads: it "
                                                  "works while a window has the register open. Exit status 0 with "
                                                  "rows, 3 with none."));
    const QCommandLineOption overdue(QStringLiteral("overdue"),
                                     CommandLine::tr("As --loans, only the lent things that are overdue: past their "
                                                    "due date (written \"до 15.08.2024\") or lent longer ago than "
                                                    "the loan period."));
    const QCommandLineOption loanDays(LoanDaysOption,
                                      CommandLine::tr("With --loans or --overdue: the loan period in days (30 unless "
                                                     "given)."),
                                      QStringLiteral("N"));
    // The help lists the options in this order.
    parser.addOptions(
        {help, version, dataDir, userData, exportTo, forSpreadsheet, importFrom, force, replace, undoImport, loans,
         overdue, loanDays});

    // Fields that no option touches keep the defaults of the type.
    CommandLine result;
    // Prints the message, sets the status and returns the result, so that each check below is a
    // single return.
    const auto usageError = [&](const QString& message) {
        // Both texts are filled in by one call, so a "%1" typed by the user inside the message is
        // not replaced in turn.
        print(stderr, CommandLine::tr("%1: %2\nTry '%1 --help' for more information.\n").arg(program, message));
        result.exitStatus = UsageError;
        return result;
    };

    // parse() only reports a failure, where process() would print its own message and end the
    // program.
    if (!parser.parse(ownArguments(arguments)))
        return usageError(parserError(parser.errorText()));
    if (parser.isSet(help)) {
        print(stdout, helpText(parser, program));
        result.exitStatus = 0;
        return result;
    }
    if (parser.isSet(version)) {
        print(stdout, QStringLiteral("%1 %2\n").arg(QString::fromLatin1(AppTitle), QString::fromLatin1(AppVersion)));
        result.exitStatus = 0;
        return result;
    }
    // The program takes no arguments besides options, so the first one left over is named as the
    // mistake.
    if (!parser.positionalArguments().isEmpty())
        return usageError(CommandLine::tr("unexpected argument '%1'.").arg(parser.positionalArguments().first()));
    if (parser.isSet(dataDir) && parser.isSet(userData))
        return usageError(CommandLine::tr("--data-dir and --user-data name two folders; give one of them."));

    // From here on, pairs that exclude each other and options that mean something only beside
    // another are refused before any of them is stored.
    if (parser.isSet(exportTo) && parser.isSet(importFrom))
        return usageError(CommandLine::tr("--export and --import cannot be given together."));
    if (parser.isSet(force) && !parser.isSet(importFrom))
        return usageError(CommandLine::tr("--force goes with --import."));
    if (parser.isSet(replace) && !parser.isSet(importFrom))
        return usageError(CommandLine::tr("--replace goes with --import."));
    if (parser.isSet(undoImport) && (parser.isSet(exportTo) || parser.isSet(importFrom)))
        return usageError(CommandLine::tr("--undo-import goes without --export and --import."));
    if (parser.isSet(forSpreadsheet) && !parser.isSet(exportTo))
        return usageError(CommandLine::tr("--for-spreadsheet goes with --export."));
    // At most one of the two is set, as checked above, so the file is stored once at most. The
    // pointer also tells which kind of transfer it is.
    for (const QCommandLineOption* option : {&exportTo, &importFrom}) {
        if (!parser.isSet(*option))
            continue;
        const QString file = parser.value(*option);
        // Catches "--export=", which the parser accepts as a value of no length.
        if (file.isEmpty())
            return usageError(CommandLine::tr("--%1 needs the name of a file.").arg(option->names().constFirst()));
        result.transfer = option == &exportTo ? CommandLine::Transfer::Export : CommandLine::Transfer::Import;
        result.transferFile = toPath(file);
    }
    result.force = parser.isSet(force);
    result.forSpreadsheet = parser.isSet(forSpreadsheet);
    result.replace = parser.isSet(replace);
    // Cannot override an export or import, since both were refused beside it; no file belongs to
    // it.
    if (parser.isSet(undoImport))
        result.transfer = CommandLine::Transfer::UndoImport;

    if (parser.isSet(loans) && parser.isSet(overdue))
        return usageError(CommandLine::tr("--loans and --overdue cannot be given together."));
    // Relies on the transfer being settled above, and so covers --undo-import as well.
    if ((parser.isSet(loans) || parser.isSet(overdue)) && result.transfer != CommandLine::Transfer::None)
        return usageError(CommandLine::tr("--loans and --overdue go without --export and --import."));
    if (parser.isSet(loans))
        result.loanReport = CommandLine::LoanReport::All;
    if (parser.isSet(overdue))
        result.loanReport = CommandLine::LoanReport::Overdue;
    if (parser.isSet(loanDays)) {
        // Needs the report chosen just above, so this check cannot move ahead of it.
        if (result.loanReport == CommandLine::LoanReport::None)
            return usageError(CommandLine::tr("--loan-days goes with --loans or --overdue."));
        bool number = false;
        // toInt clears the flag for text that is no number and for one too large for an int. So 0
        // and 36500 are accepted, while -1, 36501 and "abc" are refused.
        const int days = parser.value(loanDays).toInt(&number);
        if (!number || days < 0 || days > MaxLoanDays)
            return usageError(CommandLine::tr("--loan-days needs a number of days from 0 to %1.").arg(MaxLoanDays));
        result.loanDays = days;
    }

    // Filled by the first that applies: --data-dir, --user-data, or a start from the desktop
    // shell. If it stays empty, dataFolder is left alone and nothing is checked or created.
    QString folder;
    if (parser.isSet(dataDir)) {
        folder = parser.value(dataDir);
        // An empty name has to be refused here, or it would pass below for no folder having been
        // chosen.
        if (folder.isEmpty())
            return usageError(CommandLine::tr("--data-dir needs the name of a folder."));
    } else if (parser.isSet(userData)) {
        folder = userFolder;
        if (folder.isEmpty()) {
            print(stderr, CommandLine::tr("%1: this system has no per-user data folder; use --data-dir.\n").arg(program));
            // The arguments are right and the system lacks the folder, so this is the folder
            // status, without the hint to read the help.
            result.exitStatus = FolderError;
            return result;
        }
    } else if (startedByDesktopShell() && !userFolder.isEmpty()) {
        // Reached only with neither folder option given and a per-user folder known; without one,
        // such a start goes on as if no folder had been chosen.
        folder = desktopDataFolder(userFolder);
    }
    if (!folder.isEmpty()) {
        // Stored before the check, so it is filled in even when the folder turns out to be
        // unusable. A folder that has to be made is private unless the user named it with
        // --data-dir.
        result.dataFolder = toPath(folder);
        // A report only reads: a folder that is not there is not made.
        const QString problem = result.loanReport != CommandLine::LoanReport::None
                                    ? existingFolder(result.dataFolder)
                                    : prepareFolder(result.dataFolder, !parser.isSet(dataDir));
        if (!problem.isEmpty()) {
            print(stderr, CommandLine::tr("%1: cannot use '%2' as the data folder: %3.\n")
                              .arg(program, QDir::toNativeSeparators(folder), problem));
            // The other fields stay filled in; the status alone tells the caller to stop.
            result.exitStatus = FolderError;
        }
    }
    return result;
}

} // namespace lendvault
