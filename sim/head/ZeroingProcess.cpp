/*
 * Runs a zeroing as a state machine without a timer of its own: the queries first call update(),
 * which ends a zeroing whose time is up.
 */
#include "sim/head/ZeroingProcess.h"

namespace sim::head {

void ZeroingProcess::start(std::uint64_t nowMs) {
    m_state = State::inProgress;
    m_startMs = nowMs;
}

bool ZeroingProcess::abort(std::uint64_t nowMs) {
    update(nowMs);
    if (m_state != State::inProgress) {
        return false;
    }
    m_state = State::aborted;
    return true;
}

std::string ZeroingProcess::statusText(std::uint64_t nowMs) {
    update(nowMs);
    switch (m_state) {
        case State::inProgress:
            return "ZEROING IN PROGRESS";
        case State::completed:
            return "ZEROING COMPLETED";
        case State::failed:
            return "ZEROING FAILED";
        case State::aborted:
            return "ZEROING ABORTED";
        default:
            return "ZEROING NOT STARTED";
    }
}

bool ZeroingProcess::save(std::uint64_t nowMs) {
    update(nowMs);
    return m_state == State::completed;
}

void ZeroingProcess::update(std::uint64_t nowMs) {
    // Started at 1000 with 5000 ms, it still runs at 5999 and ends at 6000. nowMs must not lie
    // before m_startMs, or the unsigned difference wraps to a huge value.
    if (m_state == State::inProgress && nowMs - m_startMs >= m_durationMs) {
        m_state = m_succeeds ? State::completed : State::failed;
    }
}

}  // namespace sim::head
