// Running a number of independent tasks on a few threads.
#pragma once
#include <cstddef>
#include <functional>

// Calls task(i) once for each i in [0, tasks), from up to threads threads
// (this one among them), and returns when all have returned.  Tasks are
// taken in order of i as threads become free.
void run_parallel(int threads, size_t tasks, const std::function<void(size_t)>& task);
