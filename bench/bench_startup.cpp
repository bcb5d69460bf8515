// Start-up of the program's windows over a data folder, beside a bare window
// of the same size and place, set up by the same application start-up, and a
// raw read of the same bytes. Every measurement runs in a process of its own
// (the program starts itself with a mode argument), so that each peak
// resident size is that of one start. Two times: from launching the process
// to the first painted window, as the user waits for it, and from building
// the window to its first paint.
//
//   bench_startup [runs]      prints medians and the ratios to the targets

#include "About.h"
#include "Application.h"
#include "Base.h"
#include "CategoryStore.h"
#include "Person.h"

#include <QCoreApplication>
#include <QMainWindow>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#include <psapi.h>
#else
#include <sys/resource.h>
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

// Quits once the window has been painted for the first time.
class FirstPaint : public QObject {
public:
    FirstPaint(QWidget* window, Clock::time_point built) : m_window(window), m_built(built) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && !m_seen && watched->isWidgetType()
            && static_cast<QWidget*>(watched)->window() == m_window) {
            m_seen = true;
            // Runs after the whole window has been painted and flushed.
            QTimer::singleShot(0, [built = m_built] {
                std::printf("%lld %lld %ld\n", nowUs(), elapsedUs(built), peakResidentKb());
                // exit(), not quit(): quit() would close the window and so save.
                QCoreApplication::exit(0);
            });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QWidget* m_window;
    Clock::time_point m_built;
    bool m_seen = false;
};

// Both sides start as the program does; the real side then builds what the
// program builds before its loop: the main window and the About box.
int runWindow(int argc, char** argv, bool real, const char* directory)
{
    lendvault::Application app(argc, argv);
    app.setUp();
    const Clock::time_point built = Clock::now();
    std::unique_ptr<QWidget> window;
    std::unique_ptr<lendvault::TAbout> about;
    if (real) {
        auto base = std::make_unique<lendvault::TBase>(std::filesystem::path(directory));
        about = std::make_unique<lendvault::TAbout>(base.get());
        base->setAboutBox(about.get());
        window = std::move(base);
    } else {
        window = std::make_unique<QMainWindow>();
        window->move(186, 205);
        window->resize(684, 313);
    }
    FirstPaint watch(window.get(), built);
    app.installEventFilter(&watch);
    window->show();
    return QApplication::exec();
}

int runRawRead(const char* directory)
{
    const Clock::time_point start = Clock::now();
    std::size_t total = 0;
    // Every file kept in fresh memory, as the window keeps its records.
    std::vector<std::vector<char>> buffers;
    for (const lendvault::CategoryInfo& info : lendvault::Categories) {
        std::ifstream in(std::filesystem::path(directory) / std::string(info.fileName), std::ios::binary);
        in.seekg(0, std::ios::end);
        const auto size = static_cast<std::size_t>(in.tellg());
        in.seekg(0);
        std::vector<char>& buffer = buffers.emplace_back(size);
        in.read(buffer.data(), static_cast<std::streamsize>(size));
        total += static_cast<std::size_t>(in.gcount());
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
    double kb = 0;
};

Sample runChild(const QStringList& arguments)
{
    QProcess child;
    const long long launched = nowUs();
    child.start(QCoreApplication::applicationFilePath(), arguments);
    if (!child.waitForFinished(120000) || child.exitCode() != 0) {
        std::fprintf(stderr, "bench_startup: a measurement failed: %s\n",
                     child.readAllStandardError().constData());
        std::exit(EXIT_FAILURE);
    }
    const QList<QByteArray> fields = child.readAllStandardOutput().simplified().split(' ');
    if (arguments.value(1) == u"raw")
        return {fields.value(0).toDouble(), 0, fields.value(1).toDouble()};
    return {fields.value(0).toDouble() - static_cast<double>(launched), fields.value(1).toDouble(),
            fields.value(2).toDouble()};
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The three kinds of run take turns, so that a slow spell of the machine
// falls on all of them alike.
std::vector<Sample> measureAlternating(const std::vector<QStringList>& kinds, int runs)
{
    std::vector<std::vector<Sample>> samples(kinds.size());
    for (int i = 0; i <= runs; ++i)
        for (std::size_t k = 0; k < kinds.size(); ++k) {
            const Sample s = runChild(kinds[k]);
            if (i > 0)  // the first round warms the page cache and the font cache
                samples[k].push_back(s);
        }
    std::vector<Sample> medians;
    for (const std::vector<Sample>& kind : samples) {
        std::vector<double> launch, built, kb;
        for (const Sample& s : kind) {
            launch.push_back(s.launchUs);
            built.push_back(s.builtUs);
            kb.push_back(s.kb);
        }
        medians.push_back({median(launch), median(built), median(kb)});
    }
    return medians;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc >= 3 && std::string(argv[1]) == "--child") {
        const std::string mode = argv[2];
        if (mode == "raw" && argc >= 4)
            return runRawRead(argv[3]);
        return runWindow(argc, argv, mode == "window", argc >= 4 ? argv[3] : "");
    }

    if (!qEnvironmentVariableIsSet("DISPLAY") && !qEnvironmentVariableIsSet("WAYLAND_DISPLAY")
        && !qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QCoreApplication app(argc, argv);
    const int runs = argc >= 2 ? std::max(1, std::atoi(argv[1])) : 7;

    std::printf("medians of %d runs; launch: process launch to first paint, built: window "
                "construction to first paint; time x against bare (+ raw read)\n", runs);
    std::printf("%8s %8s | %9s %8s %7s %7s | %9s %8s %7s | %9s %8s %9s %8s\n", "records", "bytes MB",
                "launch ms", "bare ms", "raw ms", "time x", "built ms", "bare ms", "time x", "window MB",
                "bare MB", "limit MB", "memory x");
    for (int n : {0, 1000, 10000, 100000}) {
        QTemporaryDir directory;
        writeData(directory.path(), n);
        const double bytes = 7.0 * n * sizeof(lendvault::tagPerson);
        const std::vector<Sample> m = measureAlternating(
            {{"--child", "bare"}, {"--child", "window", directory.path()}, {"--child", "raw", directory.path()}},
            runs);
        const Sample& bare = m[0];
        const Sample& window = m[1];
        const Sample& raw = m[2];
        const double launchRatio = window.launchUs / (bare.launchUs + raw.launchUs);
        const double builtRatio = window.builtUs / (bare.builtUs + raw.launchUs);
        // Memory: with no records window / bare; else the extra over the file bytes.
        const double memoryRatio = n == 0 ? window.kb / bare.kb : (window.kb - bare.kb) / (bytes / 1024);
        std::printf("%8d %8.1f | %9.1f %8.1f %7.2f %7.2f | %9.1f %8.1f %7.2f | %9.1f %8.1f %9.1f %8.2f\n",
                    7 * n, bytes / 1e6, window.launchUs / 1000, bare.launchUs / 1000, raw.launchUs / 1000,
                    launchRatio, window.builtUs / 1000, bare.builtUs / 1000, builtRatio, window.kb / 1024,
                    bare.kb / 1024, (bare.kb + 1.5 * bytes / 1024) / 1024, memoryRatio);
    }
    std::printf("targets: time x <= 1.5 (1.3 with no records); memory x: extra / file bytes <= 1.5 "
                "(with no records: window / bare <= 1.3)\n");
    return 0;
}
