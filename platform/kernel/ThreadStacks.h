#pragma once
// The stacks of the threads CreateThread starts, kept once their threads have ended and handed to
// new ones. The C library keeps the stacks of ended threads as well, but only up to 40 MB in all:
// four of its usual 8 MB stacks. A program that runs a thread for each of many devices at once
// would have nearly every one map a fresh stack, fault its pages in and unmap it again when it
// ends, each a change of the process's memory map that every processor running its threads has to
// hear of. Here a stack stays mapped, with the pages its threads touched, until a thread of the
// same stack size takes it again.

#include <cstddef>
#include <mutex>
#include <vector>

#include <pthread.h>

namespace platform::kernel {

class ThreadStacks {
public:
    // The stacks of the process's threads.
    static ThreadStacks& instance();

    ThreadStacks() = default;
    ThreadStacks(const ThreadStacks&) = delete;
    ThreadStacks& operator=(const ThreadStacks&) = delete;
    ~ThreadStacks();

    // Runs `routine(argument)` on a new thread with a stack of `size` bytes (rounded up to whole
    // pages) below a guard page, then, once the stack is handed back, `afterwards(argument)`: a
    // thread announces its end there, so that whoever saw it end and settles finds its stack kept.
    // False when the host cannot start one (nothing runs then).
    bool start(std::size_t size, void* (*routine)(void*), void (*afterwards)(void*), void* argument);

    // Waits until every thread whose routine has returned has ended, and keeps their stacks.
    // Tests use it to know which stacks a new thread may take.
    void settle();

private:
    struct Stack {
        // The whole mapping, guard page first.
        void* mapping = nullptr;
        std::size_t mapped = 0;
        std::size_t size = 0;
    };
    struct Ending {
        pthread_t thread;
        Stack stack;
    };
    struct Launch;

    static void* run(void* launch);
    // With the mutex held: takes the stacks of the threads that have ended since.
    void reapLocked();
    // With the mutex held.
    Stack takeLocked(std::size_t size);
    void keepLocked(Stack stack);
    // Called by a thread started here once its routine returned.
    void ended(pthread_t thread, Stack stack);

    static void unmap(const Stack& stack);

    std::mutex m_mutex;
    std::vector<Stack> m_kept;
    std::vector<Ending> m_ending;
};

}  // namespace platform::kernel
