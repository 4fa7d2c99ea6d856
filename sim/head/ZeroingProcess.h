#pragma once
// The head's zeroing: ZE starts it, it runs for a set time on the clock source and then completes
// or fails as configured; ZA aborts it, ZQ reports it, ZS keeps a completed result.

#include <cstdint>
#include <string>

namespace sim::head {

class ZeroingProcess {
public:
    void setDuration(std::uint64_t ms) { m_durationMs = ms; }
    void setOutcome(bool succeeds) { m_succeeds = succeeds; }

    void start(std::uint64_t nowMs);
    // True when a zeroing was running and is now aborted.
    bool abort(std::uint64_t nowMs);
    // "ZEROING NOT STARTED", "ZEROING IN PROGRESS", "ZEROING COMPLETED", "ZEROING FAILED" or
    // "ZEROING ABORTED".
    std::string statusText(std::uint64_t nowMs);
    // True when a completed zeroing was saved.
    bool save(std::uint64_t nowMs);
    // Back to not started (a power cycle).
    void reset() { m_state = State::notStarted; }

private:
    enum class State { notStarted, inProgress, completed, failed, aborted };

    // Ends a running zeroing whose time is up.
    void update(std::uint64_t nowMs);

    State m_state = State::notStarted;
    std::uint64_t m_startMs = 0;
    std::uint64_t m_durationMs = 5000;
    bool m_succeeds = true;
};

}  // namespace sim::head
