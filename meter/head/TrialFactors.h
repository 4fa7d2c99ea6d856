#pragma once
// The factors written to the head without its save: a calibration procedure tries a factor this
// way, and the head uses it until its power goes, then starts on the factor it stored. The take-up
// of a head that came back from a power cycle writes them again, so that the procedure goes on
// with the factor it tries and not with readings taken without it.
//
// The measurement manager owns it and tells it of every factor it writes. Main thread only.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "meter/head/ToAmModule.h"

// One factor write: which factor ("RQ", "CQ 1"), the letter of the head's save that stores it,
// and the command that writes it.
struct FactorWrite {
    std::string factor;
    char saveLetter = 'C';
    std::function<std::unique_ptr<ToAmModule::Message>()> command;
};

class TrialFactors {
public:
    // The factor was written and the head keeps it only until its power goes.
    void tried(const FactorWrite& write);
    // The head's save of this letter stores every factor it covers: none of them is a trial now.
    void saved(char saveLetter);
    void clear() { m_trials.clear(); }
    // The writes that put the trials back on a head that came back, in the order they were tried.
    std::vector<std::unique_ptr<ToAmModule::Message>> rewrites() const;

private:
    std::vector<FactorWrite> m_trials;
};
