#pragma once
// What the pipeline benchmarks share: one core for every thread, and a timer service that runs its
// timers when the benchmark says so.

#include <sched.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include "meter/core/TimerInterface.h"

// Threads created afterwards inherit the calling thread's core.
inline void pinToOneCore() {
    cpu_set_t cpus;
    CPU_ZERO(&cpus);
    CPU_SET(0, &cpus);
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
