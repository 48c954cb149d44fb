#pragma once
// The pool of worker threads that runs asynchronous commands and background jobs. Created on first use.
#include <functional>

namespace aslt {

// Queues a task on the shared pool, creating the pool the first time.
void run_on_worker(std::function<void()> task);

}  // namespace aslt
