// The factors on trial, which a head that came back from a power cycle is given again: the last
// trial of each factor, until a save of its letter stores it.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "meter/head/TrialFactors.h"

namespace {

// A factor write whose command is a pass-through text naming it, so the test can tell them apart.
FactorWrite write(const std::string& factor, char letter, int units) {
    const std::string text = factor + " " + std::to_string(units);
    return {factor, letter, [text] { return std::make_unique<ToAmModule::PassThroughCommand>(text); }};
}

std::vector<std::string> texts(const TrialFactors& trials) {
    std::vector<std::string> all;
    for (const auto& command : trials.rewrites()) {
        all.push_back(dynamic_cast<const ToAmModule::PassThroughCommand&>(*command).text);
    }
    return all;
}

TEST(TrialFactors, TheLastTrialOfEachFactorIsGivenAgainUntilItsSave) {
    TrialFactors trials;
    EXPECT_TRUE(texts(trials).empty());
    trials.tried(write("RQ", 'R', 15000));
    trials.tried(write("CQ 1", 'C', 9000));
    trials.tried(write("RQ", 'R', 12000));
    EXPECT_EQ(texts(trials), (std::vector<std::string>{"CQ 1 9000", "RQ 12000"}));

    trials.saved('C');
    EXPECT_EQ(texts(trials), (std::vector<std::string>{"RQ 12000"}));
    trials.saved('R');
    EXPECT_TRUE(texts(trials).empty());

    trials.tried(write("CQ 2", 'C', 5000));
    trials.clear();
    EXPECT_TRUE(texts(trials).empty());
}

}  // namespace
