#include "platform/kernel/ThreadStacks.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <memory>

namespace platform::kernel {

namespace {

// Beyond as many stacks as a program runs threads at once, stacks are given back to the host.
constexpr std::size_t keptLimit = 64;

std::size_t pageSize() {
    static const auto size = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    return size;
}

}  // namespace

// What a new thread is handed: its routine, and the stack it gives back when it ends.
struct ThreadStacks::Launch {
    ThreadStacks* owner;
    void* (*routine)(void*);
    void (*afterwards)(void*);
    void* argument;
    Stack stack;
};

ThreadStacks& ThreadStacks::instance() {
    // Threads may still end while the program's statics are destroyed: never destroyed.
    static ThreadStacks* const stacks = new ThreadStacks;
    return *stacks;
}

ThreadStacks::~ThreadStacks() {
    std::lock_guard lock(m_mutex);
    for (const Stack& stack : m_kept) unmap(stack);
}

bool ThreadStacks::start(std::size_t size, void* (*routine)(void*), void (*afterwards)(void*),
                         void* argument) {
    const std::size_t page = pageSize();
    size = std::max<std::size_t>((size + page - 1) / page * page, page);
    Stack stack;
    {
        std::lock_guard lock(m_mutex);
        reapLocked();
        stack = takeLocked(size);
    }
    if (stack.mapping == nullptr) return false;
    auto launch = std::make_unique<Launch>(Launch{this, routine, afterwards, argument, stack});
    bool started = false;
    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) == 0) {
        pthread_t thread;
        started = pthread_attr_setstack(&attributes, static_cast<char*>(stack.mapping) + page, stack.size) == 0 &&
                  pthread_create(&thread, &attributes, &ThreadStacks::run, launch.get()) == 0;
        pthread_attr_destroy(&attributes);
    }
    if (!started) {
        std::lock_guard lock(m_mutex);
        keepLocked(stack);
        return false;
    }
    launch.release();
    return true;
}

void* ThreadStacks::run(void* argument) {
    const std::unique_ptr<Launch> launch(static_cast<Launch*>(argument));
    void* result = launch->routine(launch->argument);
    // The thread still runs on the stack until it has exited: a later start takes the stack once
    // the thread can be joined.
    launch->owner->ended(pthread_self(), launch->stack);
    if (launch->afterwards != nullptr) launch->afterwards(launch->argument);
    return result;
}

void ThreadStacks::ended(pthread_t thread, Stack stack) {
    std::lock_guard lock(m_mutex);
    m_ending.push_back({thread, stack});
}

void ThreadStacks::reapLocked() {
    std::erase_if(m_ending, [this](const Ending& ending) {
        if (pthread_tryjoin_np(ending.thread, nullptr) != 0) return false;
        keepLocked(ending.stack);
        return true;
    });
}

ThreadStacks::Stack ThreadStacks::takeLocked(std::size_t size) {
    const auto kept = std::find_if(m_kept.begin(), m_kept.end(), [size](const Stack& stack) { return stack.size == size; });
    if (kept != m_kept.end()) {
        const Stack stack = *kept;
        m_kept.erase(kept);
        return stack;
    }
    const std::size_t page = pageSize();
    Stack stack;
    stack.mapped = size + page;
    void* mapping = ::mmap(nullptr, stack.mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
    if (mapping == MAP_FAILED) return {};
    // A thread that overruns its stack faults on the guard page instead of writing below it.
    if (::mprotect(mapping, page, PROT_NONE) != 0) {
        ::munmap(mapping, stack.mapped);
        return {};
    }
    stack.mapping = mapping;
    stack.size = size;
    return stack;
}

void ThreadStacks::keepLocked(Stack stack) {
    if (m_kept.size() >= keptLimit) {
        unmap(stack);
        return;
    }
    m_kept.push_back(stack);
}

void ThreadStacks::unmap(const Stack& stack) { ::munmap(stack.mapping, stack.mapped); }

void ThreadStacks::settle() {
    std::vector<Ending> ending;
    {
        std::lock_guard lock(m_mutex);
        ending.swap(m_ending);
    }
    for (const Ending& thread : ending) pthread_join(thread.thread, nullptr);
    std::lock_guard lock(m_mutex);
    for (const Ending& thread : ending) keepLocked(thread.stack);
}

}  // namespace platform::kernel
