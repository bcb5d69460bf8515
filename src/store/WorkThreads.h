#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace lendvault {

// Threads kept for the store's work over the cores, so that a sort's passes,
// an import's blocks and Find's scans do not each wait for threads to start.
// Two ways to share work out:
//
// - atOnce(parts, part): part(0) on the caller's thread and part(1) …
//   part(parts - 1) each on a thread of its own, all running at the same
//   time, so that the parts may wait for one another (a PartsBarrier). Kept
//   threads take them when enough of them are idle at that moment; else
//   every part but the first gets a thread started for this run alone.
// - start(count, job): job(0) … job(count - 1), each once, taken in turn by
//   whichever kept thread is free, while the caller goes on; the caller's
//   wait() on what start returned takes on its own thread the jobs no thread
//   has taken yet, waits for those running and rethrows the first exception
//   a job threw. Jobs are not sure to run at the same time: they must not
//   wait for one another.
//
// No run ever waits for a kept thread to become free: atOnce takes only the
// threads idle when it is called, and wait() waits only for jobs that some
// thread is running. So any thread may use the same WorkThreads at once with
// any other, and a part or a job may itself call atOnce, start or wait:
// nothing it waits for can be waiting for it.
//
// The kept threads start on first use, `kept` of them or as many as the
// system gives, and are joined when the WorkThreads ends: the shared one at
// exit, by which time no work may be left on it. With none at all, jobs run
// on the caller's thread at wait(); atOnce then throws std::system_error for
// more than one part, having run none.
//
// At fork the child has only the thread that forked: its copy believes the
// kept threads alive, and its mutex may be held by one that is gone. A child
// must not use it (the store never forks; a child may exec).
class WorkThreads {
public:
    using Work = std::function<void(std::size_t)>;
    // Starts a thread running the function given; tests hand in one that
    // fails, as the system may.
    using Starter = std::function<std::thread(std::function<void()>)>;

    // More threads than this only wait for memory.
    static constexpr std::size_t MostThreads = 8;

    explicit WorkThreads(std::size_t kept, Starter starter = {});
    WorkThreads(const WorkThreads&) = delete;
    WorkThreads& operator=(const WorkThreads&) = delete;
    ~WorkThreads();

    // The cores worth sharing work out over: those there are, 1 to
    // MostThreads.
    static std::size_t cores() noexcept;
    // The store's own, with a thread for each of cores().
    static WorkThreads& shared();

    // Returns once every part has ended, rethrowing the first exception a
    // part threw.
    void atOnce(std::size_t parts, const Work& part);

    class Jobs;
    [[nodiscard]] Jobs start(std::size_t count, Work job);
    // start(count, job).wait().
    void run(std::size_t count, Work job);

private:
    struct Batch;
    struct Run;
    struct Worker;

    void serve(Worker& worker);
    void startKept();
    bool takeJob(std::unique_lock<std::mutex>& lock, const std::shared_ptr<Batch>& batch);
    void ownThreads(std::size_t parts, const Work& part);
    void wait(const std::shared_ptr<Batch>& batch);

    const std::size_t m_kept;
    const Starter m_starter;
    std::mutex m_lock;
    std::condition_variable m_wake;
    std::vector<std::unique_ptr<Worker>> m_workers;
    // Batches with jobs no thread has taken yet, the oldest first.
    std::deque<std::shared_ptr<Batch>> m_queue;
    bool m_started = false;
    bool m_stop = false;
};

// The jobs of one start(): wait() once for them. Letting go of them unwaited
// (or assigning others over them) waits too, without rethrowing, so that no
// job outlives what it reads.
class WorkThreads::Jobs {
public:
    Jobs() = default;
    Jobs(Jobs&& other) noexcept = default;
    Jobs& operator=(Jobs&& other) noexcept;
    ~Jobs();

    void wait();

private:
    friend class WorkThreads;
    Jobs(WorkThreads* threads, std::shared_ptr<Batch> batch) : m_threads(threads), m_batch(std::move(batch)) {}
    void waitQuietly() noexcept;

    WorkThreads* m_threads = nullptr;
    std::shared_ptr<Batch> m_batch;
};

} // namespace lendvault
