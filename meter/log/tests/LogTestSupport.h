#pragma once
// A log writer on a temporary removable disk, with the timer service driven by hand and the
// meter clock stopped: a test adds readings, hands them to the writer thread as the 100 ms timer
// would, and reads the file back.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "meter/log/CChannelsLog.h"
#include "platform/files/FileSystem.h"
#include "platform/kernel/Clock.h"
#include "testsupport/TempDir.h"

// A timer service whose timers run only when a test fires them.
class ManualTimers : public TimerInterface {
public:
    void startTimer(std::uint64_t id, Callback callback, std::uint32_t intervalMs, bool,
                    bool) override {
        m_timers[id] = Entry{std::move(callback), intervalMs};
    }
    void stopTimer(std::uint64_t id) override { m_timers.erase(id); }

    bool isRunning(std::uint64_t id) const { return m_timers.count(id) != 0; }
    std::uint32_t interval(std::uint64_t id) const { return m_timers.at(id).intervalMs; }
    void fire(std::uint64_t id) {
        auto it = m_timers.find(id);
        if (it != m_timers.end()) {
            Callback callback = it->second.callback;
            callback();
        }
    }
    void fireAll() {
        auto timers = m_timers;
        for (auto& [id, entry] : timers) entry.callback();
    }

private:
    struct Entry {
        Callback callback;
        std::uint32_t intervalMs;
    };
    std::map<std::uint64_t, Entry> m_timers;
};

inline HeadSample sampleAt(std::int64_t time, double value, std::int32_t status = 0) {
    HeadSample sample;
    sample.time = time;
    sample.channelValue = value;
    sample.value = value;
    sample.status = status;
    return sample;
}

inline std::string readHostFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Waits (on real time, bounded) until the condition holds.
template <class Condition>
bool eventually(Condition condition) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// One line of a statistics block: the key and its value filled to 20 bytes.
inline std::string stat(const char* key, std::string value) {
    value.resize(20, ' ');
    return std::string(";") + key + value + "\r\n";
}

// The lines of a text without their CR LF.
inline std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t position = 0;
    while (position < text.size()) {
        std::size_t end = text.find("\r\n", position);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(position, end - position));
        position = end + 2;
    }
    return lines;
}
