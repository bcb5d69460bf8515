#include "RecordOrder.h"
#include "WorkThreads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <ostream>
#include <set>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <vector>

using namespace lendvault;

namespace {

// A deadlock fails the test instead of hanging the suite: the body runs on
// a thread of its own, given a minute, far past what any of it needs.
template <typename Body>
void finishes(Body body)
{
    std::mutex lock;
    std::condition_variable ended;
    bool done = false;
    std::thread runner([&] {
        body();
        const std::lock_guard<std::mutex> guard(lock);
        done = true;
        ended.notify_all();
    });
    std::unique_lock<std::mutex> guard(lock);
    if (!ended.wait_for(guard, std::chrono::minutes(1), [&] { return done; })) {
        std::fprintf(stderr, "deadlock: the work never ended\n");
        std::fflush(stderr);
        std::_Exit(1);
    }
    guard.unlock();
    runner.join();
}

// Set once, waited for by any number of threads.
class Gate {
public:
    void open()
    {
        {
            const std::lock_guard<std::mutex> guard(m_lock);
            m_open = true;
        }
        m_opened.notify_all();
    }
    void pass()
    {
        std::unique_lock<std::mutex> guard(m_lock);
        m_opened.wait(guard, [&] { return m_open; });
    }

private:
    std::mutex m_lock;
    std::condition_variable m_opened;
    bool m_open = false;
};

// Counts the threads started, refusing any past `allowed`, as a system out
// of threads does.
struct CountedStarts {
    std::atomic<std::size_t> started{0};
    std::size_t allowed = SIZE_MAX;

    WorkThreads::Starter starter()
    {
        return [this](std::function<void()> body) {
            if (started >= allowed)
                throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
            ++started;
            return std::thread(std::move(body));
        };
    }
};

// Parts that can only end if every one of them runs at the same time as the
// others: they meet at a barrier three times. Each part's runs are counted.
void meetAtBarrier(WorkThreads& threads, std::size_t parts)
{
    PartsBarrier barrier(parts);
    std::vector<std::atomic<int>> ran(parts);
    threads.atOnce(parts, [&](std::size_t p) {
        for (int round = 0; round < 3; ++round)
            barrier.arriveAndWait();
        ++ran[p];
    });
    for (std::size_t p = 0; p < parts; ++p)
        EXPECT_EQ(ran[p], 1) << "part " << p << " of " << parts;
}

} // namespace

// Where a run of parts meeting at a barrier is called from, and what holds
// the kept threads meanwhile.
enum class Place { Idle, KeptBusyWithRun, KeptBusyWithJobs, InsideJob, InsidePart };

struct AtOnceCase {
    const char* name;
    Place place;
    std::size_t kept;
    std::size_t parts;
};

void PrintTo(const AtOnceCase& c, std::ostream* out)
{
    *out << c.name;
}

class AtOnce : public testing::TestWithParam<AtOnceCase> {};

TEST_P(AtOnce, AllPartsRunTogetherWhateverHoldsTheKeptThreads)
{
    const AtOnceCase c = GetParam();
    CountedStarts starts;
    WorkThreads threads(c.kept, starts.starter());
    finishes([&] {
        switch (c.place) {
        case Place::Idle:
            meetAtBarrier(threads, c.parts);
            meetAtBarrier(threads, c.parts);
            // Kept threads are started once, on first use, and reused;
            // parts past them get threads of their own each run.
            EXPECT_EQ(starts.started, c.parts - 1 <= c.kept ? c.kept : c.kept + 2 * (c.parts - 1));
            break;
        case Place::KeptBusyWithRun:
        case Place::KeptBusyWithJobs: {
            // Another thread's work holds every kept thread until the run
            // here has ended.
            Gate release;
            std::atomic<std::size_t> holding{0};
            Gate held;
            const auto hold = [&](std::size_t) {
                if (++holding == c.kept + 1)
                    held.open();
                release.pass();
            };
            std::thread other([&] {
                if (c.place == Place::KeptBusyWithRun)
                    threads.atOnce(c.kept + 1, hold);
                else
                    threads.run(c.kept + 1, hold);
            });
            held.pass();
            meetAtBarrier(threads, c.parts);
            release.open();
            other.join();
            break;
        }
        case Place::InsideJob:
            threads.run(3, [&](std::size_t) { meetAtBarrier(threads, c.parts); });
            break;
        case Place::InsidePart:
            threads.atOnce(2, [&](std::size_t) { meetAtBarrier(threads, c.parts); });
            break;
        }
    });
}

INSTANTIATE_TEST_SUITE_P(WorkThreads, AtOnce,
                         testing::Values(AtOnceCase{"Idle", Place::Idle, 3, 4},
                                         AtOnceCase{"IdleFewerParts", Place::Idle, 7, 3},
                                         AtOnceCase{"IdleMorePartsThanKept", Place::Idle, 2, 6},
                                         AtOnceCase{"KeptBusyWithRun", Place::KeptBusyWithRun, 3, 4},
                                         AtOnceCase{"KeptBusyWithJobs", Place::KeptBusyWithJobs, 3, 4},
                                         AtOnceCase{"InsideJob", Place::InsideJob, 3, 4},
                                         AtOnceCase{"InsidePart", Place::InsidePart, 3, 4}),
                         [](const testing::TestParamInfo<AtOnceCase>& info) { return info.param.name; });

TEST(WorkThreads, AtOnceRethrowsAPartsExceptionAfterEveryPartEnded)
{
    WorkThreads threads(3);
    finishes([&] {
        for (const std::size_t failing : {std::size_t(0), std::size_t(2)}) {
            std::atomic<int> ended{0};
            try {
                threads.atOnce(4, [&](std::size_t p) {
                    ++ended;
                    if (p == failing)
                        throw std::runtime_error("part failed");
                });
                ADD_FAILURE() << "no exception from part " << failing;
            } catch (const std::runtime_error& e) {
                EXPECT_STREQ(e.what(), "part failed");
            }
            EXPECT_EQ(ended, 4);
        }
        meetAtBarrier(threads, 4);
    });
}

struct JobsCase {
    const char* name;
    std::size_t kept;
    std::size_t count;
};

void PrintTo(const JobsCase& c, std::ostream* out)
{
    *out << c.name;
}

class Jobs : public testing::TestWithParam<JobsCase> {};

// Two threads' batches at once, each with a job that starts and waits for a
// batch of its own: every job of every batch runs exactly once.
TEST_P(Jobs, EveryJobRunsOnceAlsoAlongsideAndWithinOthers)
{
    const JobsCase c = GetParam();
    WorkThreads threads(c.kept);
    finishes([&] {
        std::vector<std::atomic<int>> outer(2 * c.count), inner(2 * c.count * c.count);
        const auto batch = [&](std::size_t side) {
            threads.run(c.count, [&, side](std::size_t k) {
                ++outer[side * c.count + k];
                WorkThreads::Jobs within = threads.start(c.count, [&, side, k](std::size_t j) {
                    ++inner[(side * c.count + k) * c.count + j];
                });
                within.wait();
            });
        };
        std::thread other(batch, 1);
        batch(0);
        other.join();
        for (std::size_t k = 0; k < outer.size(); ++k)
            EXPECT_EQ(outer[k], 1) << "job " << k;
        for (std::size_t k = 0; k < inner.size(); ++k)
            EXPECT_EQ(inner[k], 1) << "inner job " << k;
    });
}

INSTANTIATE_TEST_SUITE_P(WorkThreads, Jobs,
                         testing::Values(JobsCase{"None", 3, 0}, JobsCase{"One", 3, 1},
                                         JobsCase{"FewerThanThreads", 4, 2}, JobsCase{"ManyMoreThanThreads", 3, 40},
                                         JobsCase{"OneThread", 1, 9}),
                         [](const testing::TestParamInfo<JobsCase>& info) { return info.param.name; });

TEST(WorkThreads, JobsRunWhileTheCallerGoesOnUntilItWaits)
{
    WorkThreads threads(2);
    finishes([&] {
        Gate ran;
        std::atomic<int> runs{0};
        WorkThreads::Jobs jobs = threads.start(1, [&](std::size_t) {
            ++runs;
            ran.open();
        });
        // Had the job been left for wait(), this would never pass.
        ran.pass();
        jobs.wait();
        EXPECT_EQ(runs, 1);
    });
}

TEST(WorkThreads, AJobsExceptionReachesWaitAndTheThreadsStayUsable)
{
    WorkThreads threads(3);
    finishes([&] {
        std::vector<std::atomic<int>> ran(12);
        WorkThreads::Jobs jobs = threads.start(ran.size(), [&](std::size_t k) {
            ++ran[k];
            if (k == 5)
                throw std::runtime_error("job 5 failed");
        });
        try {
            jobs.wait();
            ADD_FAILURE() << "wait() did not rethrow";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "job 5 failed");
        }
        for (std::size_t k = 0; k < ran.size(); ++k)
            EXPECT_EQ(ran[k], 1) << "job " << k;
        // Once rethrown, a failure is gone: a second wait has nothing to say.
        EXPECT_NO_THROW(jobs.wait());

        std::atomic<int> after{0};
        EXPECT_NO_THROW(threads.run(8, [&](std::size_t) { ++after; }));
        EXPECT_EQ(after, 8);
        meetAtBarrier(threads, 4);
    });
}

// A system that gives no thread, or fewer than asked: jobs run on the
// caller's thread, and a run of parts that cannot all be had at once is
// refused before any part runs, with no thread left behind.
TEST(WorkThreads, WithoutThreadsJobsRunOnTheCallerAndARunOfPartsIsRefused)
{
    for (const std::size_t allowed : {std::size_t(0), std::size_t(2)}) {
        SCOPED_TRACE(allowed);
        CountedStarts starts;
        starts.allowed = allowed;
        WorkThreads threads(4, starts.starter());
        finishes([&] {
            std::atomic<int> parts{0};
            EXPECT_THROW(threads.atOnce(allowed + 2, [&](std::size_t) { ++parts; }), std::system_error);
            EXPECT_EQ(parts, 0);
            threads.atOnce(1, [&](std::size_t) { ++parts; });
            EXPECT_EQ(parts, 1);
            if (allowed > 0)
                meetAtBarrier(threads, allowed + 1);

            if (allowed == 0) {
                const std::thread::id caller = std::this_thread::get_id();
                std::vector<std::thread::id> ranOn(6);
                WorkThreads::Jobs jobs = threads.start(ranOn.size(), [&](std::size_t k) {
                    ranOn[k] = std::this_thread::get_id();
                });
                jobs.wait();
                for (std::size_t k = 0; k < ranOn.size(); ++k)
                    EXPECT_EQ(ranOn[k], caller) << "job " << k;
            }
        });
        EXPECT_EQ(starts.started, allowed);
    }
}
