#pragma once
// Keeps a faulty head from holding up the meter. The identification of a head runs against a
// deadline: while the head gives no answer to its version question, the question is asked again
// every half second; once it has answered, every further answer of the identification moves the
// deadline on. A head that lets the deadline pass is given up on (the meter goes on as without a
// head); one that never answered at all is asked for its version every few seconds, so that it is
// taken up once it answers.
//
// The measurement manager owns it and tells it what the head does; it asks the manager to send
// the version question and to go on without the head. Main thread only: its timers run on the
// mediator's loop.

#include <boost/function.hpp>
#include <cstdint>

#include "meter/core/TimerInterface.h"

class HeadIdentificationWatch {
public:
    // Pause before the version question is asked again after it failed; a head that was just
    // switched off and on needs a moment, and a head that fails at once must not be hammered.
    static constexpr std::uint32_t retryMs = 500;
    // How long an identification may go without a good answer of the head.
    static constexpr std::uint32_t deadlineMs = 5000;
    // How often a head that was given up on is asked whether it answers again.
    static constexpr std::uint32_t probeMs = 3000;

    struct Actions {
        // Sends the version question in a new session.
        boost::function<void()> askVersion;
        // The head is given up on: the meter goes on as without one.
        boost::function<void()> giveUp;
    };

    HeadIdentificationWatch(TimerInterface& timers, Actions actions);
    HeadIdentificationWatch(const HeadIdentificationWatch&) = delete;
    HeadIdentificationWatch& operator=(const HeadIdentificationWatch&) = delete;

    // An identification begins: the version question has just been sent.
    void start();
    // The version question of the current attempt got no usable reply.
    void versionFailed();
    // The head answered its version question. True when it had been given up on: it answers
    // again, and the caller takes it up as a newly attached head.
    bool versionAnswered();
    // A reply of the current session arrived while the identification runs.
    void headAnswered();
    // The head is identified.
    void identified();
    // Nothing is to be watched any more (an upgrade runs, the head was left with a firmware
    // error, or another sensor is being taken up).
    void stop();

    bool givenUp() const { return m_phase == Phase::givenUp; }
    // No identification runs and no head was given up on: the head was identified, or is left
    // alone.
    bool idle() const { return m_phase == Phase::idle; }

private:
    enum class Phase { idle, version, identifying, givenUp };

    void deadlinePassed();

    Actions m_actions;
    Phase m_phase = Phase::idle;
    Timer m_deadline;
    // The pause before the next version question: one-shot while identifying, repeating once the
    // head was given up on.
    Timer m_nextQuestion;
};
