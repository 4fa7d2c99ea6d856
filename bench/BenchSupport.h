#pragma once
// What the pipeline benchmarks share: one core for every thread, and a timer service that runs its
// timers when the benchmark says so.

#include <sched.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "meter/core/TimerInterface.h"

// The processors the calling thread may run on (all, unless `taskset` or a cgroup says otherwise).
inline std::vector<int> allowedCpus() {
    cpu_set_t set;
    CPU_ZERO(&set);
    sched_getaffinity(0, sizeof set, &set);
    std::vector<int> cpus;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (CPU_ISSET(cpu, &set)) cpus.push_back(cpu);
    }
    return cpus;
}

// Pins the calling thread to the first processor it may run on, so that `taskset` still chooses
// the core. Threads created afterwards inherit it.
inline void pinToOneCore() {
    const std::vector<int> allowed = allowedCpus();
    if (allowed.empty()) return;
    cpu_set_t cpus;
    CPU_ZERO(&cpus);
    CPU_SET(allowed.front(), &cpus);
    sched_setaffinity(0, sizeof cpus, &cpus);
}

class HandDrivenTimers : public TimerInterface {
public:
    void startTimer(std::uint64_t id, Callback callback, std::uint32_t, bool, bool) override {
        m_timers[id] = std::move(callback);
    }
    void stopTimer(std::uint64_t id) override { m_timers.erase(id); }
    void fireAll() {
        auto timers = m_timers;
        for (auto& [id, callback] : timers) callback();
    }

private:
    std::map<std::uint64_t, Callback> m_timers;
};

// A fresh folder, removed with its content at the end.
class BenchFolder {
public:
    BenchFolder() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "veltrix-bench-XXXXXX").string();
        m_path = mkdtemp(pattern.data()) != nullptr ? pattern : "/tmp";
    }
    ~BenchFolder() {
        std::error_code ignored;
        if (m_path != "/tmp") std::filesystem::remove_all(m_path, ignored);
    }
    const std::filesystem::path& path() const { return m_path; }

private:
    std::filesystem::path m_path;
};
