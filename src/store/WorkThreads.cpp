/*
 * Runs numbered work on a fixed set of kept threads, in two forms that share one lock. Jobs wait
 * in a queue of batches and are pulled one by one, by kept threads in serve() and by the waiting
 * caller, both through takeJob(). The parts of an atOnce() skip the queue: each is written
 * straight into an idle worker's slot, or gets a new thread in ownThreads() when too few are idle.
 * The lock guards queue, slots and counters and is let go while work runs. Exceptions are caught
 * where the work ran and rethrown in the thread that waits.
 */
#include "WorkThreads.h"

#include <algorithm>
#include <system_error>
#include <utility>

namespace lendvault {

// The jobs of one start(); every member but `job` under the WorkThreads'
// lock.
struct WorkThreads::Batch {
    Work job;
    std::size_t count = 0;
    // Jobs below `next` have been taken, and `running` of those have not ended yet. The batch is
    // over only when `next` equals `count` and `running` is 0.
    std::size_t next = 0;
    std::size_t running = 0;
    std::exception_ptr failure;
    std::condition_variable ended;
};

// The parts of one atOnce() on the kept threads, under their lock.
struct WorkThreads::Run {
    const Work* part = nullptr;
    std::size_t left = 0;
    std::exception_ptr failure;
    std::condition_variable ended;
};

struct WorkThreads::Worker {
    std::thread thread;
    // The part of an atOnce() given to this thread, which it takes before
    // any job.
    Run* run = nullptr;
    std::size_t part = 0;
    // Set by atOnce() at the moment it fills the slot, before the thread wakes, so that another
    // atOnce() cannot give the same thread a second part.
    bool busy = false;
};

namespace {

std::thread startThread(std::function<void()> body)
{
    return std::thread(std::move(body));
}

void keepFirst(std::exception_ptr& first, std::exception_ptr failure) noexcept
{
    if (!first)
        first = std::move(failure);
}

} // namespace

WorkThreads::WorkThreads(std::size_t kept, Starter starter)
    : m_kept(kept), m_starter(starter ? std::move(starter) : Starter(startThread))
{
}

WorkThreads::~WorkThreads()
{
    {
        const std::lock_guard<std::mutex> guard(m_lock);
        m_stop = true;
    }
    // Threads leave serve() only once the queue is empty, so queued jobs still run before the
    // joins return.
    m_wake.notify_all();
    for (const std::unique_ptr<Worker>& worker : m_workers)
        worker->thread.join();
}

std::size_t WorkThreads::cores() noexcept
{
    // hardware_concurrency() may return 0 when the number is not known, which becomes 1 here; 16
    // becomes 8.
    return std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, MostThreads);
}

WorkThreads& WorkThreads::shared()
{
    static WorkThreads threads(cores());
    return threads;
}

// Under the lock, once: the threads that the system refuses are done
// without.
void WorkThreads::startKept()
{
    if (m_started)
        return;
    m_started = true;
    // With the room reserved, push_back cannot throw while it holds a thread that already runs.
    m_workers.reserve(m_kept);
    try {
        for (std::size_t k = 0; k < m_kept; ++k) {
            auto worker = std::make_unique<Worker>();
            // The Worker stays at its heap address when its unique_ptr moves into the vector, so
            // the reference the thread keeps remains valid.
            Worker& mine = *worker;
            worker->thread = m_starter([this, &mine] { serve(mine); });
            m_workers.push_back(std::move(worker));
        }
    } catch (const std::system_error&) {
    }
}

void WorkThreads::serve(Worker& worker)
{
    std::unique_lock<std::mutex> lock(m_lock);
    for (;;) {
        m_wake.wait(lock, [&] { return worker.run || m_stop || !m_queue.empty(); });
        // Emptying the slot as it is read keeps the part from being run again on the next round.
        if (Run* const run = std::exchange(worker.run, nullptr)) {
            lock.unlock();
            std::exception_ptr failure;
            try {
                (*run->part)(worker.part);
            } catch (...) {
                failure = std::current_exception();
            }
            lock.lock();
            keepFirst(run->failure, std::move(failure));
            worker.busy = false;
            // The Run lives on the stack of the atOnce() caller. Notifying with the lock held
            // keeps that caller from returning and destroying it before the call is done.
            if (--run->left == 0)
                run->ended.notify_all();
        } else if (!m_queue.empty()) {
            worker.busy = true;
            const std::shared_ptr<Batch> batch = m_queue.front();
            takeJob(lock, batch);
            worker.busy = false;
        } else {
            // Reached only with m_stop set, no part given and nothing queued.
            return;
        }
    }
}

// Runs the batch's next job, if one is left, with the lock let go meanwhile.
bool WorkThreads::takeJob(std::unique_lock<std::mutex>& lock, const std::shared_ptr<Batch>& batch)
{
    if (batch->next == batch->count)
        return false;
    const std::size_t k = batch->next++;
    // The batch leaves the queue with its last job: with a count of 3, the third take makes `next`
    // 3. It is searched for because a wait() may take from a batch that is not at the front, or
    // that was never queued.
    if (batch->next == batch->count)
        if (const auto queued = std::find(m_queue.begin(), m_queue.end(), batch); queued != m_queue.end())
            m_queue.erase(queued);
    ++batch->running;
    lock.unlock();
    std::exception_ptr failure;
    try {
        batch->job(k);
    } catch (...) {
        failure = std::current_exception();
    }
    lock.lock();
    keepFirst(batch->failure, std::move(failure));
    // `running` can fall to 0 while jobs are still untaken, so both counts are checked.
    if (--batch->running == 0 && batch->next == batch->count)
        batch->ended.notify_all();
    return true;
}

void WorkThreads::atOnce(std::size_t parts, const Work& part)
{
    if (parts == 0)
        return;
    if (parts == 1) {
        part(0);
        return;
    }
    Run run{&part, parts - 1, nullptr, {}};
    bool kept = false;
    {
        const std::lock_guard<std::mutex> guard(m_lock);
        startKept();
        std::vector<Worker*> idle;
        for (const std::unique_ptr<Worker>& worker : m_workers)
            if (!worker->busy && idle.size() < parts - 1)
                idle.push_back(worker.get());
        // All or nothing: for 4 parts with only 2 threads idle, no slot is filled and ownThreads()
        // runs them all.
        kept = idle.size() == parts - 1;
        for (std::size_t p = 1; kept && p < parts; ++p) {
            idle[p - 1]->busy = true;
            idle[p - 1]->run = &run;
            idle[p - 1]->part = p;
        }
    }
    if (!kept) {
        ownThreads(parts, part);
        return;
    }
    // Each part belongs to one particular thread, and notify_one could wake a different one.
    m_wake.notify_all();
    std::exception_ptr failure;
    // An exception must not leave here yet, since the kept threads still use `run` and `part`.
    try {
        part(0);
    } catch (...) {
        failure = std::current_exception();
    }
    std::unique_lock<std::mutex> lock(m_lock);
    run.ended.wait(lock, [&] { return run.left == 0; });
    keepFirst(failure, std::move(run.failure));
    if (failure)
        std::rethrow_exception(failure);
}

// Each part but the first on a thread started for it, all of them let go
// only once every one has started, so that a refused thread leaves no part
// waiting for a part that never runs.
void WorkThreads::ownThreads(std::size_t parts, const Work& part)
{
    std::mutex lock;
    std::condition_variable opened;
    bool go = false;
    bool abandoned = false;
    std::exception_ptr failure;
    // Holds its part back until the gate opens, and returns without running it if the start was
    // abandoned.
    const auto runPart = [&](std::size_t p) {
        {
            std::unique_lock<std::mutex> guard(lock);
            opened.wait(guard, [&] { return go || abandoned; });
            if (abandoned)
                return;
        }
        try {
            part(p);
        } catch (...) {
            const std::lock_guard<std::mutex> guard(lock);
            keepFirst(failure, std::current_exception());
        }
    };
    std::vector<std::thread> threads;
    const auto openAll = [&](bool started) {
        {
            const std::lock_guard<std::mutex> guard(lock);
            (started ? go : abandoned) = true;
        }
        opened.notify_all();
    };
    try {
        threads.reserve(parts - 1);
        for (std::size_t p = 1; p < parts; ++p)
            threads.push_back(m_starter([&runPart, p] { runPart(p); }));
    } catch (...) {
        // The threads already started are waiting at the gate. They must be released and joined,
        // as destroying a joinable std::thread ends the program.
        openAll(false);
        for (std::thread& thread : threads)
            thread.join();
        throw;
    }
    openAll(true);
    try {
        part(0);
    } catch (...) {
        const std::lock_guard<std::mutex> guard(lock);
        keepFirst(failure, std::current_exception());
    }
    for (std::thread& thread : threads)
        thread.join();
    // No lock is needed, because every thread that could write `failure` has been joined.
    if (failure)
        std::rethrow_exception(failure);
}

WorkThreads::Jobs WorkThreads::start(std::size_t count, Work job)
{
    if (count == 0)
        return {};
    auto batch = std::make_shared<Batch>();
    batch->job = std::move(job);
    batch->count = count;
    {
        const std::lock_guard<std::mutex> guard(m_lock);
        startKept();
        // Without kept threads nothing would take the batch from the queue, so it is left to
        // wait() alone.
        if (!m_workers.empty())
            m_queue.push_back(batch);
    }
    m_wake.notify_all();
    return Jobs(this, std::move(batch));
}

void WorkThreads::run(std::size_t count, Work job)
{
    start(count, std::move(job)).wait();
}

// The jobs no thread has taken are taken here: waiting only for the ones
// that run elsewhere is what keeps a wait from waiting for itself.
void WorkThreads::wait(const std::shared_ptr<Batch>& batch)
{
    std::unique_lock<std::mutex> lock(m_lock);
    while (takeJob(lock, batch)) {
    }
    // Every job has been taken by now, so `running` counts just those on other threads.
    batch->ended.wait(lock, [&] { return batch->running == 0; });
    if (batch->failure)
        std::rethrow_exception(std::exchange(batch->failure, nullptr));
}

WorkThreads::Jobs& WorkThreads::Jobs::operator=(Jobs&& other) noexcept
{
    if (this != &other) {
        waitQuietly();
        m_threads = other.m_threads;
        m_batch = std::move(other.m_batch);
    }
    return *this;
}

WorkThreads::Jobs::~Jobs()
{
    waitQuietly();
}

void WorkThreads::Jobs::wait()
{
    // Moving the batch out makes a second wait() do nothing, and the local pointer keeps the batch
    // alive until the wait ends.
    if (const std::shared_ptr<Batch> batch = std::move(m_batch))
        m_threads->wait(batch);
}

void WorkThreads::Jobs::waitQuietly() noexcept
{
    try {
        wait();
    } catch (...) {
    }
}

} // namespace lendvault
