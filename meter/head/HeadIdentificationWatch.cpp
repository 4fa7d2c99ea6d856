#include "meter/head/HeadIdentificationWatch.h"

#include <utility>

HeadIdentificationWatch::HeadIdentificationWatch(TimerInterface& timers, Actions actions)
    : m_actions(std::move(actions)), m_deadline(timers), m_nextQuestion(timers) {}

void HeadIdentificationWatch::start() {
    m_phase = Phase::version;
    m_nextQuestion.stop();
    m_deadline.start([this] { deadlinePassed(); }, deadlineMs);
}

void HeadIdentificationWatch::versionFailed() {
    if (m_phase != Phase::version) {
        return;
    }
    m_nextQuestion.start([this] { m_actions.askVersion(); }, retryMs);
}

bool HeadIdentificationWatch::versionAnswered() {
    if (m_phase == Phase::givenUp) {
        stop();
        return true;
    }
    if (m_phase == Phase::version) {
        m_phase = Phase::identifying;
        m_deadline.start([this] { deadlinePassed(); }, deadlineMs);
    }
    return false;
}

// The version phase keeps its deadline from the start: failed questions are no progress.
void HeadIdentificationWatch::headAnswered() {
    if (m_phase == Phase::identifying) {
        m_deadline.start([this] { deadlinePassed(); }, deadlineMs);
    }
}

void HeadIdentificationWatch::identified() {
    if (m_phase == Phase::version || m_phase == Phase::identifying) {
        stop();
    }
}

void HeadIdentificationWatch::stop() {
    m_phase = Phase::idle;
    m_deadline.stop();
    m_nextQuestion.stop();
}

// A head that never answered is asked again now and then. One that answered its version but went
// no further is left as it is: asking it again would only repeat the same attempt (a head stuck in
// its loader, say); it is taken up again when it reports another sensor, or at a restart.
void HeadIdentificationWatch::deadlinePassed() {
    const bool silent = m_phase == Phase::version;
    m_phase = Phase::givenUp;
    m_nextQuestion.stop();
    if (silent) {
        m_nextQuestion.start([this] { m_actions.askVersion(); }, probeMs, true);
    }
    m_actions.giveUp();
}
