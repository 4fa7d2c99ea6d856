#include "meter/head/ExposureCarry.h"

void ExposureCarry::cleared() {
    m_base = HeadPulse{};
    m_last = HeadPulse{};
    m_running = false;
}

void ExposureCarry::headRestarted() {
    m_base = m_last;
}

// A status word ("OVER", "WAITING") carries no figures of the run.
HeadPulse ExposureCarry::carry(HeadPulse record) {
    if (record.status != 0) {
        return record;
    }
    record.value += m_base.value;
    record.middleInteger += m_base.middleInteger;
    record.trailingInteger += m_base.trailingInteger;
    m_last = record;
    return record;
}
