#pragma once
// The head's accumulating measurement of the exposure and dosage modes: "__XP R" runs it (on from
// where it stands), "__XP P" pauses it, "__XP I" clears it. While it runs every reading adds its
// value and counts as a pulse, and the run time grows on the head's clock; the pulse lines report
// the sum, the pulse count and the run time in tenths of a second.

#include <cstdint>
#include <string>

namespace sim::head {

class ExposureProcess {
public:
    struct Figures {
        double value = 0.0;
        std::uint32_t pulses = 0;
        std::uint32_t elapsedTenths = 0;
    };

    // False for an argument other than R, P and I.
    bool command(const std::string& argument, std::uint64_t nowMs);
    // One reading taken at `timeMs`; the figures after it. A reading taken before the run (re)started
    // adds nothing.
    Figures add(double value, std::uint64_t timeMs);

private:
    enum class State { cleared, running, paused };

    State m_state = State::cleared;
    Figures m_figures;
    // Run time before the present run, and when that run began.
    std::uint64_t m_runMs = 0;
    std::uint64_t m_runStartMs = 0;
};

}  // namespace sim::head
