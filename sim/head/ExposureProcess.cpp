#include "sim/head/ExposureProcess.h"

namespace sim::head {

bool ExposureProcess::command(const std::string& argument, std::uint64_t nowMs) {
    if (argument == "R") {
        if (m_state != State::running) {
            m_state = State::running;
            m_runStartMs = nowMs;
        }
    } else if (argument == "P") {
        if (m_state == State::running) {
            m_runMs += nowMs - m_runStartMs;
            m_state = State::paused;
        }
    } else if (argument == "I") {
        *this = ExposureProcess{};
    } else {
        return false;
    }
    return true;
}

ExposureProcess::Figures ExposureProcess::add(double value, std::uint64_t timeMs) {
    // A reading taken before the run started (a block's readings are spread over the period
    // before it is sent) is no pulse of it.
    if (m_state != State::running || timeMs < m_runStartMs) {
        return m_figures;
    }
    m_figures.value += value;
    ++m_figures.pulses;
    std::uint64_t runMs = m_runMs + (timeMs - m_runStartMs);
    m_figures.elapsedTenths = static_cast<std::uint32_t>(runMs / 100);
    return m_figures;
}

}  // namespace sim::head
