// Start-up of the program's window over a data folder, beside a bare window
// of the same size and place (a list and four edits, set up by the same
// application start-up) and a raw read of the same bytes as `cat` does it:
// streamed through one small buffer, no memory kept per byte. Every
// measurement runs in a process of its own (the program starts itself with a
// mode argument), the kinds taking turns, so that each peak resident size is
// that of one start and a slow spell of the machine falls on all alike.
//
// Start-up is timed from launching the process to the window's first paint:
// on an X server that follows the window manager mapping it, so the window
// is viewable then. With DISPLAY set every window kind is measured there and
// offscreen as well. The browse kind then shows every category and scrolls
// its list page by page from end to end, painting each page, and reports the
// peak memory after that and the longest page (the first page of a category
// included). The bare window browses the same way, over seven lists of as
// many entries as the categories hold, each entry's text made when it is
// drawn: the same list views' own cost, without the program's records, is
// the floor the browsed program is held to.
//
//   bench_startup [--no-browse] [runs] [records per category...]
//   bench/startup-on-x BUILD/bench/bench_startup [...]   on a private Xvfb + openbox

#include "Application.h"
#include "Base.h"
#include "CategoryStore.h"
#include "CountingModel.h"
#include "Person.h"

#include <QCoreApplication>
#include <QLineEdit>
#include <QListView>
#include <QMainWindow>
#include <QProcess>
#include <QScrollBar>
#include <QStringListModel>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#include <psapi.h>
#else
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>
#endif

namespace {

using Clock = std::chrono::steady_clock;

long peakResidentKb()
{
#ifdef _WIN32
    PROCESS_MEMORY_COUNTERS counters{};
    GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters);
    return static_cast<long>(counters.PeakWorkingSetSize / 1024);
#else
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
#endif
}

long long elapsedUs(Clock::time_point from)
{
    return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - from).count();
}

// The steady clock is one clock for every process of the machine, so the
// parent can take its launch time from it and the child its first paint.
long long nowUs()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now().time_since_epoch()).count();
}

struct Pages {
    long long longest = 0;  // any page, in microseconds
    long long first = 0;    // the longest first page of a category
};

// Shows each list in turn, `show(i)` making list i the one shown, and
// scrolls it from the first page to the last, painting each.
Pages browseEveryList(int lists, const std::function<QListView*(int)>& show)
{
    Pages pages;
    for (int i = 0; i < lists; ++i) {
        Clock::time_point page = Clock::now();
        QListView* list = show(i);
        QScrollBar* bar = list->verticalScrollBar();
        list->viewport()->repaint();
        pages.first = std::max(pages.first, elapsedUs(page));
        for (;;) {
            pages.longest = std::max(pages.longest, elapsedUs(page));
            if (bar->value() >= bar->maximum())
                break;
            page = Clock::now();
            bar->setValue(bar->value() + std::max(1, bar->pageStep()));
            list->viewport()->repaint();
        }
    }
    return pages;
}

// Reports once the window has been painted for the first time.
class FirstPaint : public QObject {
public:
    // `browse`, when given, is run after the first paint and before the
    // report.
    FirstPaint(QWidget* window, Clock::time_point built, std::function<Pages()> browse)
        : m_window(window), m_built(built), m_browse(std::move(browse))
    {
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && !m_seen && watched->isWidgetType()
            && static_cast<QWidget*>(watched)->window() == m_window) {
            m_seen = true;
            // Runs after the whole window has been painted and flushed.
            QTimer::singleShot(0, [this] {
                const long long painted = nowUs();
                const long long built = elapsedUs(m_built);
                const long kb = peakResidentKb();
                Pages pages;
                if (m_browse)
                    pages = m_browse();
                std::printf("%lld %lld %ld %ld %lld %lld\n", painted, built, kb, peakResidentKb(), pages.longest,
                            pages.first);
                // exit(), not quit(): quit() would close the window and so save.
                QCoreApplication::exit(0);
            });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QWidget* m_window;
    Clock::time_point m_built;
    std::function<Pages()> m_browse;
    bool m_seen = false;
};

enum class Kind { Bare, BareBrowse, Window, Browse };

// Both sides start as the program does; the real side then builds what the
// program builds before its loop: the main window over the folder. The bare
// side that browses has six lists more, hidden, with `rows` entries in each.
int runWindow(int argc, char** argv, Kind kind, const char* directory, int rows)
{
    lendvault::Application app(argc, argv);
    app.setUp();
    const Clock::time_point built = Clock::now();
    std::unique_ptr<QWidget> window;
    std::function<Pages()> browse;
    if (kind == Kind::Window || kind == Kind::Browse) {
        auto real = std::make_unique<lendvault::TBase>(std::filesystem::path(directory));
        lendvault::TBase* base = real.get();
        window = std::move(real);
        if (kind == Kind::Browse)
            browse = [base] {
                return browseEveryList(static_cast<int>(lendvault::Categories.size()), [base](int i) {
                    const lendvault::Category c = lendvault::Categories[static_cast<std::size_t>(i)].category;
                    base->switchToCategory(c);
                    return base->list(c);
                });
            };
    } else {
        auto bare = std::make_unique<QMainWindow>();
        auto* canvas = new QWidget(bare.get());
        std::vector<QListView*> lists;
        const int count = kind == Kind::BareBrowse ? static_cast<int>(lendvault::Categories.size()) : 1;
        for (int i = 0; i < count; ++i) {
            auto* list = new QListView(canvas);
            list->setUniformItemSizes(true);
            if (kind == Kind::BareBrowse)
                list->setModel(new CountingModel(rows, list));
            else
                list->setModel(new QStringListModel(list));
            list->setGeometry(8, 8, 217, 265);
            list->setVisible(i == 0);
            lists.push_back(list);
        }
        for (int i = 0; i < 4; ++i)
            (new QLineEdit(canvas))->setGeometry(240, 24 + 40 * i, 297, 21);
        bare->setCentralWidget(canvas);
        window = std::move(bare);
        window->move(186, 205);
        window->resize(684, 313);
        if (kind == Kind::BareBrowse)
            browse = [lists] {
                return browseEveryList(static_cast<int>(lists.size()), [&lists](int i) {
                    for (QListView* list : lists)
                        list->setVisible(list == lists[static_cast<std::size_t>(i)]);
                    return lists[static_cast<std::size_t>(i)];
                });
            };
    }
    FirstPaint watch(window.get(), built, std::move(browse));
    app.installEventFilter(&watch);
    window->show();
    return QApplication::exec();
}

// The bytes of the seven files as `cat` reads them: one small buffer, used
// again for every read.
int runRawRead(const char* directory)
{
    const Clock::time_point start = Clock::now();
    std::size_t total = 0;
    static char buffer[128 * 1024];
    for (const lendvault::CategoryInfo& info : lendvault::Categories) {
        const std::string file = (std::filesystem::path(directory) / std::string(info.fileName)).string();
#ifdef _WIN32
        std::FILE* in = std::fopen(file.c_str(), "rb");
        if (!in)
            continue;
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, in)) > 0;)
            total += n;
        std::fclose(in);
#else
        const int in = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
        if (in < 0)
            continue;
        for (ssize_t n; (n = ::read(in, buffer, sizeof buffer)) > 0;)
            total += static_cast<std::size_t>(n);
        ::close(in);
#endif
    }
    std::printf("%lld %ld %zu\n", elapsedUs(start), peakResidentKb(), total);
    return 0;
}

void writeData(const QString& directory, int perCategory)
{
    for (const lendvault::CategoryInfo& info : lendvault::Categories) {
        std::ofstream out(std::filesystem::path(directory.toStdString()) / std::string(info.fileName),
                          std::ios::binary);
        for (int i = 0; i < perCategory; ++i) {
            const std::string n = std::to_string(i);
            const lendvault::tagPerson record = lendvault::tagPerson::fromUtf8(
                "Запись номер " + n, "Описание записи " + n, "Иван Петров", "8-800-" + n, "01.02.2003");
            out.write(reinterpret_cast<const char*>(&record), sizeof record);
        }
    }
}

struct Sample {
    double launchUs = 0;  // process launch to first paint; for raw, the read
    double builtUs = 0;   // window construction to first paint
    double kb = 0;        // peak resident size at the first paint
    double browsedKb = 0; // peak resident size after browsing
    double longestUs = 0; // longest page while browsing
    double firstUs = 0;   // longest first page of a category
};

struct Run {
    QStringList arguments;
    bool offscreen = false;
};

Sample runChild(const Run& run)
{
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (run.offscreen)
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    child.setProcessEnvironment(environment);
    const long long launched = nowUs();
    child.start(QCoreApplication::applicationFilePath(), run.arguments);
    if (!child.waitForFinished(600000) || child.exitCode() != 0) {
        std::fprintf(stderr, "bench_startup: a measurement failed: %s\n",
                     child.readAllStandardError().constData());
        std::exit(EXIT_FAILURE);
    }
    const QList<QByteArray> f = child.readAllStandardOutput().simplified().split(' ');
    if (run.arguments.value(1) == u"raw")
        return {f.value(0).toDouble(), 0, f.value(1).toDouble(), 0, 0, 0};
    return {f.value(0).toDouble() - static_cast<double>(launched), f.value(1).toDouble(), f.value(2).toDouble(),
            f.value(3).toDouble(), f.value(4).toDouble(), f.value(5).toDouble()};
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The kinds of run take turns; the first round only warms the page cache
// and the font cache.
std::vector<Sample> measureAlternating(const std::vector<Run>& kinds, int runs)
{
    std::vector<std::vector<Sample>> samples(kinds.size());
    for (int i = 0; i <= runs; ++i)
        for (std::size_t k = 0; k < kinds.size(); ++k) {
            const Sample s = runChild(kinds[k]);
            if (i > 0)
                samples[k].push_back(s);
        }
    std::vector<Sample> medians;
    for (const std::vector<Sample>& kind : samples) {
        auto of = [&](double Sample::*field) {
            std::vector<double> v;
            for (const Sample& s : kind)
                v.push_back(s.*field);
            return median(v);
        };
        medians.push_back({of(&Sample::launchUs), of(&Sample::builtUs), of(&Sample::kb), of(&Sample::browsedKb),
                           of(&Sample::longestUs), of(&Sample::firstUs)});
    }
    return medians;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc >= 3 && std::string(argv[1]) == "--child") {
        const std::string mode = argv[2];
        const char* directory = argc >= 4 ? argv[3] : "";
        if (mode == "raw")
            return runRawRead(directory);
        const Kind kind = mode == "bare"          ? Kind::Bare
                          : mode == "bare-browse" ? Kind::BareBrowse
                          : mode == "browse"      ? Kind::Browse
                                                  : Kind::Window;
        return runWindow(argc, argv, kind, directory, argc >= 5 ? std::atoi(argv[4]) : 0);
    }

    const bool onDisplay = qEnvironmentVariableIsSet("DISPLAY") || qEnvironmentVariableIsSet("WAYLAND_DISPLAY");
    if (!onDisplay && !qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QCoreApplication app(argc, argv);
    // Each size is printed as it is done: a whole run takes many minutes.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    // Browsing 7 x 100,000 entries takes half a minute a run; the start-up
    // alone can be measured without it.
    int first = 1;
    const bool browsing = !(argc >= 2 && std::string(argv[1]) == "--no-browse");
    if (!browsing)
        ++first;
    const int runs = argc > first ? std::max(1, std::atoi(argv[first])) : 11;
    std::vector<int> sizes;
    for (int i = first + 1; i < argc; ++i)
        sizes.push_back(std::atoi(argv[i]));
    if (sizes.empty())
        sizes = {0, 1000, 10000, 100000};

    std::vector<bool> platforms{false};
    if (onDisplay)
        platforms = {false, true};  // the display, then offscreen
    std::printf("medians of %d runs, each start a process of its own, kinds alternating\n"
                "launch: process launch to the first paint of the window (viewable); built: window\n"
                "construction to it; x bare+raw: launch / (bare + raw read); x empty: launch / launch\n"
                "over no records, which takes its turns beside; MB: peak resident at the first paint,\n"
                "browsed MB: after every category was shown and scrolled end to end; limits: bare +\n"
                "16 MiB, the bare window browsing seven lists of as many entries + 1.05 x file bytes\n",
                runs);
    // The start with no records takes its turns beside every size, so that
    // the two are compared over the same minutes of a shared machine.
    const QTemporaryDir emptyDirectory;
    for (int n : sizes) {
        QTemporaryDir directory;
        writeData(directory.path(), n);
        const double fileMb = 7.0 * n * sizeof(lendvault::tagPerson) / (1024.0 * 1024.0);
        std::vector<Run> kinds;
        for (bool offscreen : platforms) {
            kinds.push_back({{"--child", "bare"}, offscreen});
            kinds.push_back({{"--child", "window", directory.path()}, offscreen});
            kinds.push_back({{"--child", "window", emptyDirectory.path()}, offscreen});
            if (browsing) {
                kinds.push_back({{"--child", "browse", directory.path()}, offscreen});
                kinds.push_back({{"--child", "bare-browse", directory.path(), QString::number(n)}, offscreen});
            }
        }
        kinds.push_back({{"--child", "raw", directory.path()}, true});
        const std::vector<Sample> m = measureAlternating(kinds, runs);
        const Sample& raw = m.back();
        const std::size_t perPlatform = browsing ? 5 : 3;
        for (std::size_t p = 0; p < platforms.size(); ++p) {
            const Sample& bare = m[perPlatform * p];
            const Sample& window = m[perPlatform * p + 1];
            const Sample& empty = m[perPlatform * p + 2];
            const char* platform = onDisplay && !platforms[p] ? "display" : "offscreen";
            std::printf("\n%s, 7 x %d records (%.1f MiB)\n", platform, n, fileMb);
            std::printf("  launch %.1f ms (built %.1f), bare %.1f ms (built %.1f), raw read %.2f ms\n",
                        window.launchUs / 1000, window.builtUs / 1000, bare.launchUs / 1000, bare.builtUs / 1000,
                        raw.launchUs / 1000);
            std::printf("  x bare+raw %.2f, x empty %.2f (targets: 1.15 x bare at 0 records, 1.1 x empty)\n",
                        window.launchUs / (bare.launchUs + raw.launchUs), window.launchUs / empty.launchUs);
            std::printf("  at the window %.1f MiB, bare %.1f MiB, limit %.1f MiB; raw read %.1f MiB\n",
                        window.kb / 1024, bare.kb / 1024, bare.kb / 1024 + 16, raw.kb / 1024);
            if (!browsing)
                continue;
            const Sample& browse = m[perPlatform * p + 3];
            const Sample& bareBrowse = m[perPlatform * p + 4];
            std::printf("  browsed %.1f MiB, bare browsed %.1f MiB, limit %.1f MiB\n", browse.browsedKb / 1024,
                        bareBrowse.browsedKb / 1024, bareBrowse.browsedKb / 1024 + 1.05 * fileMb);
            std::printf("  longest page %.1f ms, longest first page %.1f ms; bare: %.1f ms, %.1f ms\n",
                        browse.longestUs / 1000, browse.firstUs / 1000, bareBrowse.longestUs / 1000,
                        bareBrowse.firstUs / 1000);
        }
    }
    return 0;
}
