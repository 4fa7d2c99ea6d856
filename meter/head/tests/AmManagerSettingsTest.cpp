// Choosing head settings and changing calibration factors through the published objects: the
// head lines they send, and when the screens see the change.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "AmManagerFixture.h"

namespace {

using Texts = AmManagerFixture::Texts;

// A row names the simulated head it runs on and gets both published objects, so it can change a
// setting or a factor. They arrive as const references, but their members are pointers, so
// select() and set() can still be called through them.
struct SelectCase {
    const char* name;
    const char* profile;
    std::function<void(const HeadSettings&, const CalibrationFactors&)> choose;
    // The head's lines: the command and the save the head thread adds.
    Texts sent;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// SelectCase. Without it a failure would print the raw bytes of the row.
void PrintTo(const SelectCase& c, std::ostream* out) {
    *out << c.name;
}

const SelectCase selectCases[] = {
    {"DbmEntry", "photodiode", [](auto& s, auto&) { s.range->select(0); }, {"WN -2", "HC S", "GE"}},
    {"FirstNumericRange",
     "photodiode",
     [](auto& s, auto&) { s.range->select(2); },
     {"WN 0", "HC S", "GE"}},
    {"AutoRange",
     "thermopile",
     [](auto& s, auto&) { s.range->select(0); },
     {"WN -1", "HC S", "GE"}},
    {"AnalogOutputTenVolts",
     "thermopile",
     [](auto& s, auto&) { s.analogOutput->select(3); },
     {"DS 10", "IC", "GE"}},
    {"AnalogOutputBeyondTheOptions",
     "thermopile",
     [](auto& s, auto&) { s.analogOutput->select(7); },
     {"DS 1", "IC", "GE"}},
    {"PyroThresholdLowerLimit",
     "pyro-power",
     [](auto& s, auto&) { s.pyroThreshold->select(0); },
     {"UT 100", "HC S", "GE"}},
    // The options after "Min" start at 2%.
    {"PyroThresholdSevenPercent",
     "pyro-power",
     [](auto& s, auto&) { s.pyroThreshold->select(6); },
     {"UT 700", "HC S", "GE"}},
    {"ModeByIndex",
     "thermopile",
     [](auto& s, auto&) { s.mode->selectIndex(2); },
     {"MM 14", "HC S", "GE"}},
    {"ModeByNumber",
     "thermopile",
     [](auto& s, auto&) { s.mode->selectMode(3); },
     {"MM 3", "HC S", "GE"}},
    {"UnlistedMode", "thermopile", [](auto& s, auto&) { s.mode->selectMode(4); }, {}},
    {"ModeIndexBeyondTheList", "thermopile", [](auto& s, auto&) { s.mode->selectIndex(3); }, {}},
    {"Filter", "photodiode", [](auto& s, auto&) { s.filter->select(0); }, {"FQ 1", "HC S", "GE"}},
    {"LineFrequency",
     "thermopile",
     [](auto& s, auto&) { s.lineFrequency->select(1); },
     {"MA 2", "IC", "GE"}},
    {"Average", "thermopile", [](auto& s, auto&) { s.average->select(4); }, {"AQ 5", "HC S", "GE"}},
    {"Diffuser",
     "pyro-power",
     [](auto& s, auto&) { s.diffuser->select(1); },
     {"DQ 2", "HC S", "GE"}},
    {"PulseLength",
     "pyro-power",
     [](auto& s, auto&) { s.pulseLength->select(0); },
     {"PL 1", "HC S", "GE"}},
    {"DiscreteWavelength",
     "thermopile",
     [](auto& s, auto&) { s.wavelength->select(2); },
     {"WI 3", "HC S", "GE"}},
    {"OverallFactor",
     "thermopile",
     [](auto&, auto& f) { f.thermoOverall->set(1.025, false); },
     {"CQ 1 10250", "GE"}},
    {"LaserFactorKept",
     "thermopile",
     [](auto&, auto& f) { f.powerWithLaser->set(0.5, true); },
     {"CQ 2 5000", "GE", "HC C"}},
    {"FactorTooSmall",
     "thermopile",
     [](auto&, auto& f) { f.energy->set(0.0001, false); },
     {"CQ 1 10000", "GE"}},
    {"FactorTooLarge",
     "thermopile",
     [](auto&, auto& f) { f.thermoOverall->set(2.5, false); },
     {"CQ 1 10000", "GE"}},
    {"ResponseFactorSmallest",
     "thermopile",
     [](auto&, auto& f) { f.response->set(0.0001, false); },
     {"RQ 1", "GE"}},
    {"ResponseFactorTooLarge",
     "thermopile",
     [](auto&, auto& f) { f.response->set(2.5, true); },
     {"RQ 10000", "GE", "HC R"}},
    {"PhotodiodeFactor",
     "photodiode",
     [](auto&, auto& f) { f.photoOverall->set(1.2, true); },
     {"CQ 1 12000", "GE", "HC C"}},
    {"PyroLaserFactor",
     "pyro-power",
     [](auto&, auto& f) { f.energyWithLaser->set(2.0, false); },
     {"CQ 2 20000", "GE"}},
};

class AmManagerSelect : public AmManagerFixture, public testing::WithParamInterface<SelectCase> {
protected:
    // GoogleTest sets the parameter before it constructs the fixture, so GetParam() already works
    // in the initializer. The profile has to be a name that named() knows, because the result is
    // dereferenced unchecked.
    AmManagerSelect() : AmManagerFixture(*sim::head::HeadProfile::named(GetParam().profile)) {}
};

TEST_P(AmManagerSelect, SendsTheHeadCommandOfTheChoice) {
    // The comparison below begins at the first recorded text, so the commands of the
    // identification must be out of the record before the choice is made.
    startAndIdentify();
    GetParam().choose(manager->headSettings(), manager->calibrationFactors());
    settle();
    // Cut to the number of expected lines, three for "DS 10", "IC", "GE". The minimum keeps
    // resize() from padding a shorter record with empty texts, which would blur what was really
    // sent.
    Texts sent = commands();
    // The settings are read again after the change.
    sent.resize(std::min(sent.size(), GetParam().sent.size()));
    // The rows leave out the framing that recorded commands carry, a leading "$" and a line end;
    // lines() has to supply it for the two to match.
    EXPECT_EQ(sent, lines(GetParam().sent));
}

INSTANTIATE_TEST_SUITE_P(Choices, AmManagerSelect, testing::ValuesIn(selectCases),
                         [](const testing::TestParamInfo<SelectCase>& info) {
                             // GoogleTest accepts only letters, digits and underscores here and
                             // needs each name once, so a new row needs a unique name without
                             // spaces.
                             return std::string(info.param.name);
                         });

class AmManagerSettingsTest : public AmManagerFixture {};

// The objects never change themselves: the new option shows once the head has confirmed it and the
// settings were published again.
TEST_F(AmManagerSettingsTest, AChoiceShowsOnlyAfterTheHeadConfirmedIt) {
    startAndIdentify();
    // A copy of the set published before the change. It is used up to the checks that nothing has
    // moved yet; the new state is fetched afresh further down.
    HeadSettings before = manager->headSettings();
    before.lineFrequency->select(1);
    before.mode->selectMode(3);
    // No events have been processed since the two calls, so both objects must still show the old
    // options.
    EXPECT_EQ(before.lineFrequency->currentIndex(), 0);
    EXPECT_EQ(before.mode->currentIndex(), 0);
    processUntil([&] { return events.count("headSettingsChanged") > 0; });
    // The two changes may come as one event word or as two.
    if (manager->measuringMode() != 3) {
        // The mode was chosen second, so if it is still the old one, the first event brought the
        // line frequency alone and the checks below must wait for another.
        processUntil([&] { return events.count("headSettingsChanged") > 1; });
    }
    const HeadSettings& after = manager->headSettings();
    EXPECT_EQ(after.lineFrequency->currentIndex(), 1);
    // selectMode() takes the head's mode number, while currentIndex() is a place in the list: mode
    // 3 is at place 1, just as mode 14 is at place 2 in the ModeByIndex row.
    EXPECT_EQ(after.mode->currentIndex(), 1);
    EXPECT_EQ(manager->measuringMode(), 3);
    // In mode 3 a thermopile has a threshold and no averaging.
    ASSERT_NE(after.threshold, nullptr);
    EXPECT_EQ(after.threshold->values(), (std::vector<std::wstring>{L"LOW", L"MED", L"HIGH"}));
    EXPECT_EQ(after.threshold->currentIndex(), 1);
    // A setting that the mode lacks is a null pointer, so users must test it before use;
    // averageValue() can still be asked and gives 0.
    EXPECT_EQ(after.average, nullptr);
    EXPECT_EQ(manager->averageValue(), 0);
    EXPECT_EQ(manager->readingKind(), 0);
}

TEST_F(AmManagerSettingsTest, FactorsShowTheHeadsLastReply) {
    startAndIdentify();
    const CalibrationFactors& factors = manager->calibrationFactors();
    EXPECT_EQ(factors.thermoOverall->value(), 1.0);
    // Compared exactly, so the value must be the double nearest to 1.025. Dividing 10250 by
    // 10000.0 gives that one; multiplying by 0.0001 may miss it in the last bit.
    EXPECT_EQ(factors.powerWithLaser->value(), 1.025);
    EXPECT_DOUBLE_EQ(factors.thermoOverall->fourthValue(), 0.123456789);
    EXPECT_EQ(factors.response->value(), 1.0);
    // The result says that the change was taken, not that the head has it: value() stays at 1.0
    // until the reply has been handled.
    EXPECT_TRUE(factors.thermoOverall->set(1.2, false));
    EXPECT_EQ(factors.thermoOverall->value(), 1.0);
    settle();
    EXPECT_EQ(factors.thermoOverall->value(), 1.2);
}

// The calibration screens make a factor from what they show, a whole part and four decimals
// (decimals x 0.0001 + whole part); the head must get that very number in its units of 1/10000,
// never one step below it.
TEST_F(AmManagerSettingsTest, EveryFactorTheScreensShowReachesTheHeadAsShown) {
    startAndIdentify();
    const CalibrationFactors& factors = manager->calibrationFactors();
    const struct {
        const char* name;
        CalibrationFactor* factor;
        // In units of 1/10000: the overall factor starts at 0.0002, the response factor at 0.0001.
        int smallest;
        // Includes the space before the number, so what follows can be parsed directly; the 1
        // after CQ keeps out the factor with laser, which is sent as "CQ 2".
        std::string keyword;
    } kinds[] = {
        {"overall factor", factors.thermoOverall, 2, "$CQ 1 "},
        {"response factor", factors.response, 1, "$RQ "},
    };
    for (const auto& kind : kinds) {
        SCOPED_TRACE(kind.name);
        // The screens' editor offers what the factor says the head takes.
        EXPECT_EQ(kind.factor->range().lowest, kind.smallest);
        EXPECT_EQ(FactorRange::highest, 20000);
        // Empties the record, so that the count below covers this factor's loop alone.
        forget();
        for (int units = kind.smallest; units <= 20000; ++units) {
            // Keeps the arithmetic of the screens: 12345 units become 2345 x 0.0001 + 1. Such a
            // sum can lie just below 1.2345, and cutting off its decimals after scaling would send
            // 12344. Writing units / 10000.0 instead would hide that case.
            kind.factor->set((units % 10000) * 0.0001 + units / 10000, false);
        }
        settle();
        std::vector<int> sent;
        for (const std::string& text : commands()) {
            // Not the queries of the settings read again after the changes.
            if (text.rfind(kind.keyword, 0) == 0 && text != kind.keyword + "0\n") {
                sent.push_back(std::stoi(text.substr(kind.keyword.size())));
            }
        }
        // Must stop the test when it fails: the loop below pairs entries by position, so one lost
        // command would make all later ones look wrong. For the overall factor 20000 - 2 + 1 =
        // 19999 commands are due.
        ASSERT_EQ(sent.size(), static_cast<std::size_t>(20000 - kind.smallest + 1));
        // Collected first, so that a rounding error gives one failure with a count instead of
        // thousands.
        std::vector<std::string> wrong;
        for (std::size_t i = 0; i < sent.size(); ++i) {
            const int shown = kind.smallest + static_cast<int>(i);
            if (sent[i] != shown) {
                wrong.push_back(std::to_string(shown) + " sent as " + std::to_string(sent[i]));
            }
        }
        // The streamed message is evaluated only when the expectation fails, so front() is not
        // called on an empty list.
        EXPECT_TRUE(wrong.empty()) << wrong.size() << " factors changed on the way, the first "
                                   << wrong.front();
    }
}

TEST_F(AmManagerSettingsTest, AHeadWithoutResponseFactorShowsNaN) {
    sim::head::HeadProfile profile = sim::head::HeadProfile::thermopile();
    profile.responseFactor.reset();
    // Without bit 1 the thermopile measures no single-shot energy.
    profile.capabilities = 0x1;
    // Set before start(), because the identification reads what the head can do.
    head.setProfile(profile);
    start();
    processUntil([&] { return events.count("headSettingsChanged") > 0; });
    const CalibrationFactors& factors = manager->calibrationFactors();
    // NaN is unequal to itself, so EXPECT_EQ could not check it. The response object still exists
    // without a factor, whereas the energy factor is a null pointer.
    EXPECT_TRUE(std::isnan(factors.response->value()));
    EXPECT_EQ(factors.energy, nullptr);
    EXPECT_TRUE(debug.contains(L"response factors: No response factor! \r\n"));
}

TEST_F(AmManagerSettingsTest, RefusedWavelengthsAreExplained) {
    head.setProfile(sim::head::HeadProfile::photodiode());
    startAndIdentify();
    // The head's second place holds 2000 nm, outside its range; the third holds none.
    WavelengthSetting& wavelength = *manager->headSettings().wavelength;
    ASSERT_NE(wavelength.editor(), nullptr);
    wavelength.select(1);
    // Waiting for each message before the next choice ties every text to its own refusal.
    processUntil([&] { return events.messages.size() == 1; });
    EXPECT_EQ(events.messages[0], L"Spectral range is 400 to 1100");
    wavelength.select(2);
    processUntil([&] { return events.messages.size() == 2; });
    EXPECT_EQ(events.messages[1], L"Invalid Wavelength");
}

TEST_F(AmManagerSettingsTest, ARefusalOfADiscreteWavelengthHasNoRangeToTell) {
    startAndIdentify();
    // Placed after the identification, so that the one replaced reply answers the choice and not a
    // question of the start.
    head.replaceReplies("?WAVELENGTH OUT OF RANGE", 1);
    manager->headSettings().wavelength->select(1);
    // No message is expected, so there is no event to wait for; the checks need the exchange to
    // have run its course.
    settle();
    EXPECT_TRUE(events.messages.empty());
    EXPECT_FALSE(debug.contains(L"wavelength index changed"));
}

}  // namespace
