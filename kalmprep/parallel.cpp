#include "kalmprep/parallel.h"

#include <atomic>
#include <thread>
#include <vector>

void run_parallel(int threads, size_t tasks, const std::function<void(size_t)>& task) {
    std::atomic<size_t> next{0};
    auto work = [&] {
        for (size_t i; (i = next.fetch_add(1)) < tasks;) task(i);
    };
    const size_t helpers = threads > 1 ? std::min(size_t(threads), tasks) - (tasks > 0) : 0;
    std::vector<std::thread> pool;
    pool.reserve(helpers);
    for (size_t t = 0; t < helpers; ++t) pool.emplace_back(work);
    work();
    for (std::thread& t : pool) t.join();
}
