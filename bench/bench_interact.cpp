// What the user waits for after start-up, in the real window: from the input
// event to the last paint that follows it, for the first show of each
// category (a click on its switch button), a selection (Down), a page of
// scrolling (Page Down), the first addition in a category and the later ones.
// Each step is measured over 7 x N records beside the same step over 7 x 1000
// and beside its floor: for the list steps a bare list view of 1000 entries
// doing the same, for an addition a raw append of one record + fsync. Then
// Find's first key: one that nearly every record holds, to its first page
// and to its whole list, and one that no record holds, beside memmem over
// the same bytes. Every
// measurement round starts one process per kind, the kinds taking turns, so
// that a slow spell of the shared machine falls on all alike; medians.
//
//   bench/interact-on-x BUILD/bench/bench_interact [rounds] [records per category...]

#include "Application.h"
#include "Base.h"
#include "CategoryStore.h"
#include "CountingModel.h"
#include "Cp1251.h"
#include "FindResultsModel.h"
#include "FindWindow.h"
#include "Person.h"

#include <QLineEdit>
#include <QListView>
#include <QMainWindow>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <iterator>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace lendvault;
using Clock = std::chrono::steady_clock;

constexpr int SmallSize = 1000;
// Selections and pages per process; the later additions likewise.
constexpr int Repeats = 5;

const char* const Steps[] = {"first show",      "selection",       "page",         "first addition",
                             "later addition",  "find first page", "find all",     "find nothing"};

// Find's first key: a letter nearly every record holds, and one none does.
const char* const Everything = "а";
const char* const Nothing = "щ";

tagPerson sample(int i)
{
    const std::string n = std::to_string(i);
    return tagPerson::fromUtf8("Запись номер " + n, "Описание записи " + n, "Иван Петров", "8-800-" + n,
                               "01.02.2003");
}

// Counts the paints of every widget, so that a step ends with the last one.
class PaintCount : public QObject {
public:
    int paints = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return QObject::eventFilter(watched, event);
    }
};

PaintCount* paintCount = nullptr;

// Runs `input` and then the event loop until `done` holds and three rounds
// in a row paint nothing (or, `first`, until the first round that paints
// once it holds); the step lasts until the end of the last round that
// painted (or of the input itself when nothing painted after it). In
// microseconds.
double timeStep(
    const std::function<void()>& input, const std::function<bool()>& done = [] { return true; },
    bool first = false)
{
    const Clock::time_point start = Clock::now();
    input();
    Clock::time_point last = Clock::now();
    for (int idle = 0; idle < 3;) {
        const int before = paintCount->paints;
        const bool was = done();
        QCoreApplication::processEvents(was ? QEventLoop::AllEvents : QEventLoop::WaitForMoreEvents);
        if (paintCount->paints != before) {
            last = Clock::now();
            idle = 0;
            if (first && was)
                break;
        } else if (was) {
            ++idle;
        }
    }
    return std::chrono::duration<double, std::micro>(last - start).count();
}

void exposed(QWidget* window)
{
    if (!QTest::qWaitForWindowExposed(window)) {
        std::fprintf(stderr, "bench_interact: the window was never exposed\n");
        std::exit(EXIT_FAILURE);
    }
}

void report(const char* step, double us)
{
    std::printf("%s=%.1f\n", step, us);
}

// The list steps: Down and Page Down into the list, each after the first show.
void listSteps(QListView* list)
{
    for (int i = 0; i < Repeats; ++i)
        report("selection", timeStep([list] { QTest::keyClick(list, Qt::Key_Down); }));
    for (int i = 0; i < Repeats; ++i)
        report("page", timeStep([list] { QTest::keyClick(list, Qt::Key_PageDown); }));
}

// Find's first key into its empty field, until the first rows are painted,
// and again until the whole list and its count are.
void findSteps(FindWindow& find)
{
    const auto typeKey = [&find](const char* key) {
        return [&find, key] {
            QTest::sendKeyEvent(QTest::Click, find.queryField(), Qt::Key_unknown, QString::fromUtf8(key),
                                Qt::NoModifier);
        };
    };
    const auto clear = [&find] {
        find.queryField()->clear();
        while (!find.listedQuery().isEmpty())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        QCoreApplication::processEvents();
    };
    for (int i = 0; i < Repeats; ++i) {
        report("find first page",
               timeStep(
                   typeKey(Everything), [&find] { return find.resultsModel()->rowCount() > 0; }, true));
        while (find.listedQuery().isEmpty())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        clear();
        report("find all", timeStep(typeKey(Everything), [&find] { return !find.listedQuery().isEmpty(); }));
        clear();
        report("find nothing", timeStep(typeKey(Nothing), [&find] { return !find.listedQuery().isEmpty(); }));
        clear();
    }
}

// The program's window over `directory`: every category shown by its switch
// button, then the list steps and additions in each. An addition goes in as
// the entry dialog's OK hands it over.
void runWindow(const char* directory)
{
    TBase base{std::filesystem::path(directory)};
    base.show();
    exposed(&base);
    timeStep([] {});
    for (const CategoryInfo& info : Categories) {
        const Category c = info.category;
        report("first show", timeStep([&] { QTest::mouseClick(base.switchButton(c), Qt::LeftButton); }));
        listSteps(base.list(c));
        const int rows = static_cast<int>(base.store().sequence(c).size());
        for (int i = 0; i <= Repeats; ++i) {
            const tagPerson record = sample(rows + i);
            const QString name = QString::fromStdString(fieldText(record.Name));
            report(i == 0 ? "first addition" : "later addition",
                   timeStep([&] { base.appendRecord(c, record, name); }));
        }
    }
    FindWindow find(base.store(), &base);
    find.show();
    exposed(&find);
    find.queryField()->clear();
    timeStep([] {});
    findSteps(find);
}

// The floor: seven hidden bare lists of 1000 entries, each shown in turn
// and taken through the same list steps; an addition is a raw append of one
// record + fsync to a file in the same folder.
void runFloor(const char* directory)
{
    QMainWindow window;
    auto* canvas = new QWidget(&window);
    std::vector<QListView*> lists;
    for (std::size_t i = 0; i < Categories.size(); ++i) {
        auto* list = new QListView(canvas);
        list->setUniformItemSizes(true);
        list->setModel(new CountingModel(SmallSize, list));
        list->setGeometry(8, 8, 217, 265);
        list->setVisible(false);
        lists.push_back(list);
    }
    window.setCentralWidget(canvas);
    window.resize(684, 313);
    window.show();
    exposed(&window);
    timeStep([] {});
    const std::string raw = (std::filesystem::path(directory) / "raw.db").string();
    for (std::size_t i = 0; i < lists.size(); ++i) {
        report("first show", timeStep([&] {
                   for (QListView* list : lists)
                       list->setVisible(list == lists[i]);
               }));
        listSteps(lists[i]);
        for (int a = 0; a <= Repeats; ++a) {
            const tagPerson record = sample(a);
            report(a == 0 ? "first addition" : "later addition", timeStep([&] {
                       const int fd = ::open(raw.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
                       if (fd < 0 || ::write(fd, &record, sizeof record) != static_cast<ssize_t>(sizeof record)
                           || ::fsync(fd) != 0)
                           std::abort();
                       ::close(fd);
                   }));
        }
    }
}

// Find's floor: memmem of the key's bytes over the seven files' bytes, held
// in memory beforehand. Find's first page has none but its own time over
// the small register.
void findFloor(const char* dataDirectory)
{
    std::vector<std::string> files;
    for (const CategoryInfo& info : Categories) {
        std::ifstream in(std::filesystem::path(dataDirectory) / std::string(info.fileName), std::ios::binary);
        files.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    const auto scan = [&files](const char* key) {
        const std::string needle = encodeCp1251(key);
        std::size_t hits = 0;
        for (const std::string& bytes : files)
            for (const char* p = bytes.data(); p < bytes.data() + bytes.size();) {
                const void* hit = ::memmem(p, static_cast<std::size_t>(bytes.data() + bytes.size() - p),
                                           needle.data(), needle.size());
                if (!hit)
                    break;
                ++hits;
                p = static_cast<const char*>(hit) + needle.size();
            }
        return hits;
    };
    std::size_t hits = 0;
    for (int i = 0; i < Repeats; ++i) {
        report("find all", timeStep([&] { hits += scan(Everything); }));
        report("find nothing", timeStep([&] { hits += scan(Nothing); }));
    }
    if (hits == 0)
        std::fprintf(stderr, "bench_interact: the floor's scan found nothing\n");
}

// The register is on disk before anything is measured, as a user's is: a
// file still dirty in the page cache would have its first append's fsync
// write the whole file out (tens of milliseconds at 10^6 records, more on a
// busy machine), which is the bench's own write, not the addition's.
void writeData(const QString& directory, int perCategory)
{
    for (const CategoryInfo& info : Categories) {
        const std::string path =
            (std::filesystem::path(directory.toStdString()) / std::string(info.fileName)).string();
        {
            std::ofstream out(path, std::ios::binary);
            for (int i = 0; i < perCategory; ++i) {
                const tagPerson record = sample(i);
                out.write(reinterpret_cast<const char*>(&record), sizeof record);
            }
        }
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0 || ::fsync(fd) != 0) {
            std::fprintf(stderr, "bench_interact: the register could not be made durable\n");
            std::exit(EXIT_FAILURE);
        }
        ::close(fd);
    }
}

using Samples = std::map<std::string, std::vector<double>>;

void runChild(const QStringList& arguments, Samples& into)
{
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(), arguments);
    if (!child.waitForFinished(600000) || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0) {
        std::fprintf(stderr, "bench_interact: a measurement failed: %s\n",
                     child.readAllStandardError().constData());
        std::exit(EXIT_FAILURE);
    }
    for (const QByteArray& line : child.readAllStandardOutput().split('\n')) {
        const qsizetype equals = line.indexOf('=');
        if (equals > 0)
            into[line.left(equals).toStdString()].push_back(line.mid(equals + 1).toDouble());
    }
}

double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    if (argc >= 5 && std::string(argv[1]) == "--child") {
        Application app(argc, argv);
        app.setUp();
        PaintCount count;
        paintCount = &count;
        app.installEventFilter(&count);
        if (std::string(argv[2]) == "floor") {
            runFloor(argv[3]);
            findFloor(argv[4]);
        }
        else
            runWindow(argv[3]);
        // The window is dropped without the close's save: every addition is
        // on disk already.
        return 0;
    }

    if (!qEnvironmentVariableIsSet("DISPLAY") && !qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QCoreApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    std::vector<int> sizes;
    for (int i = 2; i < argc; ++i)
        sizes.push_back(std::atoi(argv[i]));
    if (sizes.empty())
        sizes = {SmallSize, 100000, 1000000};

    std::printf("medians over %d rounds (one process per kind and round, kinds alternating), input event\n"
                "to the last paint; each step beside the same step over 7 x %d records and beside its\n"
                "floor (list steps: a bare list of %d entries; additions: raw append + fsync; find:\n"
                "memmem over the same bytes); targets: x small <= 1.2, find all and nothing x floor <= 1\n",
                rounds, SmallSize, SmallSize);
    QTemporaryDir small;
    writeData(small.path(), SmallSize);
    QTemporaryDir floorDirectory;
    for (int n : sizes) {
        QTemporaryDir large;
        if (n != SmallSize)
            writeData(large.path(), n);
        const QString largePath = n == SmallSize ? small.path() : large.path();
        Samples atSmall, atLarge, atFloor;
        for (int r = 0; r < rounds; ++r) {
            runChild({"--child", "window", small.path(), small.path()}, atSmall);
            if (n != SmallSize)
                runChild({"--child", "window", largePath, largePath}, atLarge);
            runChild({"--child", "floor", floorDirectory.path(), largePath}, atFloor);
        }
        if (n == SmallSize)
            atLarge = atSmall;
        std::printf("\n7 x %d records\n  %-15s %12s %12s %8s %10s %8s\n", n, "step", "ms", "ms small", "x small",
                    "ms floor", "x floor");
        for (const char* step : Steps) {
            const double large = median(atLarge[step]) / 1000;
            const double at = median(atSmall[step]) / 1000;
            const double floorMs = median(atFloor[step]) / 1000;
            if (floorMs > 0)
                std::printf("  %-15s %12.2f %12.2f %8.2f %10.2f %8.2f\n", step, large, at, large / at, floorMs,
                            large / floorMs);
            else
                std::printf("  %-15s %12.2f %12.2f %8.2f %10s %8s\n", step, large, at, large / at, "-", "-");
        }
    }
    return 0;
}
