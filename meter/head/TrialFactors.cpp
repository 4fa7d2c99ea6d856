/*
 * Keeps at most one trial per factor, ordered by latest write; rewrites() builds new commands and
 * leaves the list intact for another call.
 */
#include "meter/head/TrialFactors.h"

#include <algorithm>

// A factor tried again replaces its earlier trial.
void TrialFactors::tried(const FactorWrite& write) {
    // Trying RQ, CQ 1, then RQ again leaves CQ 1 before RQ.
    std::erase_if(m_trials, [&](const FactorWrite& t) { return t.factor == write.factor; });
    m_trials.push_back(write);
}

void TrialFactors::saved(char saveLetter) {
    std::erase_if(m_trials, [&](const FactorWrite& t) { return t.saveLetter == saveLetter; });
}

std::vector<std::unique_ptr<ToAmModule::Message>> TrialFactors::rewrites() const {
    std::vector<std::unique_ptr<ToAmModule::Message>> commands;
    for (const FactorWrite& trial : m_trials) {
        commands.push_back(trial.command());
    }
    return commands;
}
