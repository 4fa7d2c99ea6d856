#pragma once
// The figures of an exposure or dose that outlive a power cycle of the head. The head sums the
// run itself (value, pulse count, run time in tenths) and forgets the sum when its power goes;
// the run on the meter's screen goes on. What the head had summed when it went becomes the base
// that the head's next figures are added to, until the run is cleared. The head stamps a record
// with the whole tenths of its run time, so its pulse came up to a tenth after that stamp: the
// run's time goes on from the end of the last record's tenth, else each power cycle would put the
// run's time behind the pulses it holds and a time-limited run would hold pulses past its limit.
//
// The measurement manager owns it: it tells it of the exposure commands it sends, of the
// measurements it starts and of a head that came back, and passes every pulse record through it.
// Main thread only.

#include <cstdint>
#include <optional>

#include "meter/head/HeadPulse.h"

class ExposureCarry {
public:
    // The exposure (4) and dosage (10) modes add up a run on the head.
    static bool accumulates(std::int32_t mode) { return mode == 4 || mode == 10; }

    // "XP I": a new run starts from nothing.
    void cleared();
    // "XP R" resp. "XP P".
    void setRunning(bool running) { m_running = running; }
    // The run adds up on the head: it is to be run again on a head that came back.
    bool running() const { return m_running; }
    // A measurement in `mode` starts its stream. One that does not add up means the screen of the
    // run was left: nothing is carried over any more, and a later power cycle runs nothing.
    void measurementStarted(std::int32_t mode);
    // The head came back from a power cycle: its figures start again from zero.
    void headRestarted();
    // A record as the head sent it, with the figures of the run so far. A count that would pass
    // the largest (or smallest) 32-bit number stays there.
    HeadPulse carry(HeadPulse record);

private:
    HeadPulse m_base{};
    // The last record of the run as the screens got it; none before the run's first.
    std::optional<HeadPulse> m_last;
    bool m_running = false;
};
