// Start-up of the main window over a data folder, beside a bare window of the
// same size shown the same way and a raw read of the same bytes. Every
// measurement runs in a process of its own (the program starts itself with a
// mode argument), so that each peak resident size is that of one start.
//
//   bench_startup [runs]      prints medians and the ratios to the targets

#include "Base.h"
#include "CategoryStore.h"
#include "Person.h"

#include <QApplication>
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
const Clock::time_point processStart = Clock::now();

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

// Quits once the window has been painted for the first time.
class FirstPaint : public QObject {
public:
    explicit FirstPaint(QWidget* window) : m_window(window) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && !m_seen && watched->isWidgetType()
            && static_cast<QWidget*>(watched)->window() == m_window) {
            m_seen = true;
            // Runs after the whole window has been painted and flushed.
            QTimer::singleShot(0, [] {
                std::printf("%lld %ld\n", elapsedUs(processStart), peakResidentKb());
                // exit(), not quit(): quit() would close the window and so save.
                QCoreApplication::exit(0);
            });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QWidget* m_window;
    bool m_seen = false;
};

int runWindow(int argc, char** argv, bool real, const char* directory)
{
    QApplication app(argc, argv);
    std::unique_ptr<QWidget> window;
    if (real) {
        window = std::make_unique<lendvault::TBase>(std::filesystem::path(directory));
    } else {
        window = std::make_unique<QMainWindow>();
        window->move(186, 205);
        window->resize(684, 313);
    }
    FirstPaint watch(window.get());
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
    double us = 0;
    double kb = 0;
};

Sample measure(const QStringList& arguments, int runs)
{
    std::vector<double> times, sizes;
    for (int i = 0; i <= runs; ++i) {
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(), arguments);
        if (!child.waitForFinished(120000) || child.exitCode() != 0) {
            std::fprintf(stderr, "bench_startup: a measurement failed: %s\n",
                         child.readAllStandardError().constData());
            std::exit(EXIT_FAILURE);
        }
        const QList<QByteArray> fields = child.readAllStandardOutput().simplified().split(' ');
        if (i == 0)
            continue;  // warms the page cache and the font cache
        times.push_back(fields.value(0).toDouble());
        sizes.push_back(fields.value(1).toDouble());
    }
    auto median = [](std::vector<double>& v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    return {median(times), median(sizes)};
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

    const Sample bare = measure({"--child", "bare"}, runs);
    std::printf("bare window: %.1f ms, peak %.1f MB (median of %d)\n", bare.us / 1000, bare.kb / 1024, runs);
    std::printf("%9s %10s %10s %10s %9s %12s %12s %9s\n", "records", "bytes MB", "window ms", "raw ms",
                "time x", "window MB", "limit MB", "memory x");
    for (int n : {0, 1000, 10000, 100000}) {
        QTemporaryDir directory;
        writeData(directory.path(), n);
        const double bytes = 7.0 * n * sizeof(lendvault::tagPerson);
        const Sample window = measure({"--child", "window", directory.path()}, runs);
        const Sample raw = measure({"--child", "raw", directory.path()}, runs);
        // Start-up against bare + raw read; memory against bare + the file bytes.
        const double timeRatio = window.us / (bare.us + raw.us);
        const double extraKb = window.kb - bare.kb;
        const double memoryRatio = n == 0 ? window.kb / bare.kb : extraKb / (bytes / 1024);
        std::printf("%9d %10.1f %10.1f %10.2f %9.2f %12.1f %12.1f %9.2f\n", 7 * n, bytes / 1e6,
                    window.us / 1000, raw.us / 1000, timeRatio, window.kb / 1024,
                    (bare.kb + 1.5 * bytes / 1024) / 1024, memoryRatio);
    }
    std::printf("targets: time x <= 1.5 (1.3 with no records); memory x: extra / file bytes <= 1.5 "
                "(with no records: window / bare <= 1.3)\n");
    return 0;
}
