// From the manager's construction to the first publication of the head's settings, for every head
// the simulator offers: what reached the head, what is published, what was raised.

#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "AmManagerFixture.h"
#include "meter/core/FatalPolicy.h"

namespace {

using Texts = AmManagerFixture::Texts;

// The names of the slots that are set, in slot order.
class SetSlots {
public:
    // Adds the name when its slot is set and returns the object itself, so calls chain on one
    // temporary. A space goes in only once there is text: with mode and wavelength set and range
    // null between them, the result is "mode wavelength"; with nothing set it stays empty.
    SetSlots& operator()(const void* slot, const char* name) {
        if (slot != nullptr) {
            m_text += m_text.empty() ? name : std::string(" ") + name;
        }
        return *this;
    }
    // Refers into the object. The helpers below return it by value, which copies the text before
    // their temporary SetSlots ends.
    const std::string& text() const { return m_text; }

private:
    std::string m_text;
};

// The order of the calls fixes the order of the words, and the result is compared as exact text,
// so a slot added or moved here has to be added or moved in the settings strings of the profiles
// too.
std::string publishedSlots(const HeadSettings& s) {
    return SetSlots()(s.mode, "mode")(s.range, "range")(s.threshold, "threshold")(
               s.wavelength, "wavelength")(s.filter, "filter")(s.pulseLength, "pulseLength")(
               s.diffuser, "diffuser")(s.pyroThreshold, "pyroThreshold")(
               s.lineFrequency, "lineFrequency")(s.average, "average")(s.analogOutput,
                                                                       "analogOutput")
        .text();
}

std::string offeredFactors(const CalibrationFactors& f) {
    return SetSlots()(f.thermoOverall, "thermoOverall")(f.powerWithLaser, "powerWithLaser")(
               f.energy, "energy")(f.response, "response")(f.photoOverall, "photoOverall")(
               f.pyroOverall, "pyroOverall")(f.energyWithLaser, "energyWithLaser")
        .text();
}

// One row of expectations. The command texts are bare; lines() adds the "$" and the line end
// before they are compared.
struct Profile {
    // Serves twice: it selects the simulator's profile, so it has to be a name
    // HeadProfile::named() knows, and without its dashes it becomes the test's name.
    std::string name;
    int headType;
    // What the head's type adds after HT, and what its type code adds to the settings' reading.
    std::vector<std::string> typeCommands;
    std::vector<std::string> codeCommands;
    // Also decides whether the settings' reading is expected at all: when false, codeCommands and
    // the closing AR are left out of the comparison.
    bool powerHead;
    std::string settings;
    std::string factors;
};

// Expected of every profile, with or without a sensor; the type's own commands come after HT.
const Texts identification = {"HRDN 2", "VE", "__EV 2", "RR",   "HRRL", "II", "MA 0",
                              "DS 0",   "ZQ", "DC 0",   "DC 1", "HI",   "HT"};
// Expected of power heads only. MA 0 and DS 0 are in both lists, so such a head has to receive
// them twice.
const Texts settingsReading = {"RQ 0", "CQ 0", "MM 0", "GU", "SI", "MA 0", "DS 0", "AW", "AQ 0"};

const Profile profiles[] = {
    {"thermopile",
     2,
     {},
     {"ET 0", "EP 0"},
     true,
     "mode range wavelength lineFrequency average analogOutput",
     "thermoOverall powerWithLaser energy response"},
    {"beam-position",
     3,
     {"BI2", "BI5", "VH"},
     {"ET 0", "EP 0"},
     true,
     "mode range wavelength lineFrequency average analogOutput",
     "thermoOverall energy response"},
    {"quarn",
     4,
     {"Bq 0"},
     {"ET 0", "EP 0"},
     true,
     "mode range wavelength lineFrequency average analogOutput",
     "thermoOverall powerWithLaser energy response"},
    {"photodiode",
     5,
     {},
     {"FQ 0", "AAPC 0"},
     true,
     "mode range wavelength filter lineFrequency average analogOutput",
     "photoOverall"},
    {"pyro-power",
     11,
     {"VH"},
     {"UT 0", "DQ 0", "PL 0"},
     true,
     "mode range wavelength pulseLength diffuser pyroThreshold lineFrequency average analogOutput",
     "pyroOverall energyWithLaser"},
    {"pyro-energy", 9, {}, {}, false, "lineFrequency analogOutput", ""},
    {"none", 1, {}, {}, false, "lineFrequency analogOutput", ""},
};

// googletest finds this by argument-dependent lookup, so it has to stay in Profile's namespace;
// failures then show the name instead of the object's bytes.
void PrintTo(const Profile& profile, std::ostream* out) {
    *out << profile.name;
}

class AmManagerIdentification : public AmManagerFixture,
                                public testing::WithParamInterface<Profile> {
protected:
    // googletest sets the parameter before it constructs the test, so GetParam() can already
    // choose the profile for the base class.
    AmManagerIdentification() : AmManagerFixture(*sim::head::HeadProfile::named(GetParam().name)) {}
};

TEST_P(AmManagerIdentification, ReadsThePublishesAndOffersWhatTheHeadHas) {
    const Profile& profile = GetParam();
    start();
    processUntil([&] { return events.count("headSettingsChanged") > 0; });
    // Waits for the answers to everything sent so far, so a command sent right after the
    // publication would also show up below. Its own marker commands are filtered out by
    // commands().
    settle();

    // A thermopile gives 13 commands here, none for its type, 9 for the settings, 2 for its type
    // code and AR: 25 in all. The profile "none" stops at the first 13.
    Texts expected = identification;
    expected.insert(expected.end(), profile.typeCommands.begin(), profile.typeCommands.end());
    if (profile.powerHead) {
        expected.insert(expected.end(), settingsReading.begin(), settingsReading.end());
        expected.insert(expected.end(), profile.codeCommands.begin(), profile.codeCommands.end());
        expected.push_back("AR");
    }
    // Compares order and repetitions as well, so an extra, missing or swapped command fails.
    EXPECT_EQ(commands(), lines(expected));
    EXPECT_EQ(manager->headType(), profile.headType);
    EXPECT_EQ(manager->isPowerHead(), profile.powerHead);
    EXPECT_EQ(publishedSlots(manager->headSettings()), profile.settings);
    EXPECT_EQ(offeredFactors(manager->calibrationFactors()), profile.factors);
    // The second event comes from settle(). Anything else, such as an error or a second
    // publication, fails the test.
    EXPECT_EQ(events.names, (Texts{"headSettingsChanged", "diagnosticValuesReceived"}));
    EXPECT_TRUE(debug.contains(L"FU Not Started, -2\r\n"));
    // The Dn reply belongs to the session that VE left behind.
    EXPECT_TRUE(debug.contains(L"---------------------------------message->sessionId: 2\r\n"));
}

INSTANTIATE_TEST_SUITE_P(EveryProfile, AmManagerIdentification, testing::ValuesIn(profiles),
                         [](const testing::TestParamInfo<Profile>& info) {
                             // googletest accepts only letters, digits and underscores in these
                             // names, so "beam-position" becomes "beamposition".
                             std::string name = info.param.name;
                             name.erase(std::remove(name.begin(), name.end(), '-'), name.end());
                             return name;
                         });

class AmManagerIdentityTest : public AmManagerFixture {};

TEST_F(AmManagerIdentityTest, KeepsTheHeadsIdentityDatesAndRelayReport) {
    sim::head::HeadProfile profile = sim::head::HeadProfile::thermopile();
    // The selection counts from 1: 2 picks "0.5sec", which the manager reports below as 500.
    profile.options["AQ"] = sim::head::OptionList({"NONE", "0.5sec", "1min"}, 2);
    // Has to come before start(), because the manager begins to question the head when it is
    // constructed.
    head.setProfile(profile);
    // Replies wait in the manager's queue until processUntil hands them over, so the checks before
    // that call see the starting values however fast the head answers.
    start();
    // Before the head has answered: no sensor, nothing reported.
    EXPECT_EQ(manager->headType(), 1);
    EXPECT_FALSE(manager->isPowerHead());
    EXPECT_FALSE(manager->isEnergyHead());
    EXPECT_EQ(manager->hrrlReply().text, "");
    EXPECT_EQ(manager->hrrlReply().registerValue, 0);
    EXPECT_EQ(manager->measuringMode(), 1);
    EXPECT_EQ(manager->averageValue(), 0);
    processUntil([&] { return events.count("headSettingsChanged") > 0; });

    EXPECT_EQ(manager->headName(), L"Thermo 30A");
    EXPECT_EQ(manager->headSerialNumber(), L"123456");
    EXPECT_EQ(manager->units(), L"W");
    EXPECT_EQ(manager->instrumentCalibrationDate(), Date(2013, Month::march, 5));
    EXPECT_EQ(manager->sensorCalibrationDueDate(), Date(2014, Month::march, 5));
    const HrrlReply& relay = manager->hrrlReply();
    EXPECT_EQ(relay.text, "Head rev 2.1");
    EXPECT_EQ(relay.registerValue, 123);
    EXPECT_EQ(relay.headLinkVersion, 123);
    EXPECT_EQ(manager->measuringMode(), 2);
    EXPECT_EQ(manager->readingKind(), 1);
    // "0.5sec" is in force.
    EXPECT_EQ(manager->averageValue(), 500);
    // AUTO, 30W, 3W, 300mW with AUTO selected.
    EXPECT_TRUE(manager->isRangeNumberMinus1());
    EXPECT_FALSE(manager->isRangeNumberMinus2());
    EXPECT_TRUE(manager->isRangeOffsetNegative());
    // Even with AUTO selected the text names a real range, here the highest.
    EXPECT_EQ(manager->rangeText().value, 30.0);
    EXPECT_EQ(manager->rangeText().unit, L"W");
    // The last entry, 300mW, converted to watts; the comparison allows for rounding in the
    // scaling.
    EXPECT_DOUBLE_EQ(manager->lastRangeText().value, 0.3);
    EXPECT_EQ(manager->pfpPulseLength(), 1500);
}

TEST_F(AmManagerIdentityTest, ThePhotodiodesDbmListAndItsFactors) {
    head.setProfile(sim::head::HeadProfile::photodiode());
    startAndIdentify();
    // dBm, AUTO, 30mW, 3mW, 300µW, 30µW with 30mW selected.
    const RangeSetting& range = *manager->headSettings().range;
    EXPECT_EQ(range.rangeNumberOffset(), 2);
    // Counts from 0, unlike the selection in the head's option list: dBm is 0, AUTO 1 and 30mW 2.
    EXPECT_EQ(range.currentIndex(), 2);
    EXPECT_EQ(range.values().at(4), L"300\u00B5W");
    EXPECT_FALSE(manager->isRangeNumberMinus1());
    EXPECT_DOUBLE_EQ(manager->rangeText().value, 0.03);
    EXPECT_DOUBLE_EQ(manager->lastRangeText().value, 30e-6);
    EXPECT_EQ(manager->lowFreqPowerCycle(), 1000);
    EXPECT_EQ(manager->calibrationFactors().photoOverall->value(), 1.0);
}

TEST_F(AmManagerIdentityTest, TheBeamPositionHeadsGeometry) {
    head.setProfile(sim::head::HeadProfile::beamPosition());
    startAndIdentify();
    EXPECT_EQ(manager->positionEnables(), std::make_pair(true, true));
    EXPECT_EQ(manager->positionDistances(), std::make_pair(5.0, 5.0));
}

TEST_F(AmManagerIdentityTest, EnergyAndPowerHeadsByType) {
    head.setProfile(sim::head::HeadProfile::pyroelectricEnergy());
    startAndIdentify();
    // Not simply the opposite of isPowerHead(): with no sensor both are false.
    EXPECT_TRUE(manager->isEnergyHead());
    EXPECT_FALSE(manager->isPowerHead());
}

TEST_F(AmManagerIdentityTest, ReadingKindOfANonPowerHeadIsAFatalCheck) {
    head.setProfile(sim::head::HeadProfile::noSensor());
    startAndIdentify();
    FatalPolicy previous = fatalPolicy();
    // Turns the fatal check into an exception that the test can catch.
    setFatalPolicy(FatalPolicy::throwFatalStop);
    try {
        manager->readingKind();
        // Reached only if readingKind() returns. It records the failure without leaving the test,
        // so the policy is still put back.
        ADD_FAILURE() << "no fatal check";
    } catch (const FatalStop& stop) {
        // Searching backwards from position 0 can match only at the start, which makes this a
        // prefix test. The line number that follows is left open, so edits to AmManager.cpp do not
        // break it.
        EXPECT_EQ(stop.line().rfind(L"FAILED: Invalid head type in 'AmManager.cpp' at line ", 0),
                  0u)
            << stop.line();
    }
    // The policy is not part of the fixture, so it would otherwise stay in force for later tests
    // in the same process.
    setFatalPolicy(previous);
}

}  // namespace
