// The head's change events (GE flag words) and its communication failures, as the manager follows
// them.

#include <gtest/gtest.h>

#include <algorithm>

#include "AmManagerFixture.h"
#include "sim/head/HeadEvents.h"

namespace {

namespace events = sim::head::events;
using sim::head::HeadCall;
using Texts = AmManagerFixture::Texts;

const Texts settingsReading = {"RQ 0", "CQ 0", "MM 0", "GU",   "SI",   "MA 0",
                               "DS 0", "AW",   "AQ 0", "ET 0", "EP 0", "AR"};

Texts with(Texts first, const Texts& second) {
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

struct EventCase {
    const char* name;
    unsigned flags;
    // What the manager raised and sent after the head's event word.
    Texts raised;
    Texts sent;
};

void PrintTo(const EventCase& c, std::ostream* out) {
    *out << c.name;
}

const EventCase eventCases[] = {
    {"Sensor", events::sensorChanged, {"sensorChanged"}, {}},
    {"SensorWithTheOthers",
     events::sensorChanged | events::rangeChanged | events::settingChanged | events::filterChanged,
     {"sensorChanged"},
     {}},
    {"Setting", events::settingChanged, {"headSettingsChanged"}, settingsReading},
    {"Filter", events::filterChanged, {"filterChanged"}, {}},
    {"Range", events::rangeChanged, {"rangeChanged"}, {"GU"}},
    // The settings are being read again when the range event is looked at: the range comes with
    // them.
    {"SettingAndRange",
     events::settingChanged | events::rangeChanged,
     {"headSettingsChanged"},
     settingsReading},
    {"FilterAndRange",
     events::filterChanged | events::rangeChanged,
     {"filterChanged", "rangeChanged"},
     {"GU"}},
};

class AmManagerEvents : public AmManagerFixture, public testing::WithParamInterface<EventCase> {};

TEST_P(AmManagerEvents, FollowTheHeadsEventWord) {
    const EventCase& event = GetParam();
    startAndIdentify();
    head.raiseEvents(event.flags);
    bool sensor = (event.flags & events::sensorChanged) != 0;
    if (sensor) {
        // Nothing but the wavelength commands goes out now: the wavelength choice is the last
        // thing the head receives.
        processUntil([&] { return events.count("sensorChanged") > 0; });
        manager->headSettings().wavelength->select(0);
        processUntil([&] { return debug.contains(L"wavelength index changed"); });
    } else {
        processUntil([&] {
            return std::all_of(event.raised.begin(), event.raised.end(),
                               [&](const std::string& name) { return events.count(name) > 0; });
        });
        settle();
    }
    Texts raised = events.names;
    raised.erase(std::remove(raised.begin(), raised.end(), "diagnosticValuesReceived"),
                 raised.end());
    EXPECT_EQ(raised, event.raised);
    Texts sent = with({"GE"}, event.sent);
    if (sensor) {
        sent.push_back("WI 1");
    }
    Texts received = commands();
    if (sensor) {
        // The head's save of the choice may follow.
        received.resize(std::min(received.size(), sent.size()));
    }
    EXPECT_EQ(received, lines(sent));
}

INSTANTIATE_TEST_SUITE_P(FlagWords, AmManagerEvents, testing::ValuesIn(eventCases),
                         [](const testing::TestParamInfo<EventCase>& info) {
                             return std::string(info.param.name);
                         });

class AmManagerEventsTest : public AmManagerFixture {};

// A range reported while the settings are being read takes effect with their publication: no
// event is raised, and the range setting's GU reading is the only one.
TEST_F(AmManagerEventsTest, ARangeEventBeforeTheFirstPublicationIsIgnored) {
    head.raiseEventsAtNextCommand(events::rangeChanged);
    start();
    processUntil([&] { return events.count("headSettingsChanged") > 0; });
    settle();
    Texts sent = commands();
    EXPECT_EQ(std::count(sent.begin(), sent.end(), "$GE\n"), 1);
    EXPECT_EQ(std::count(sent.begin(), sent.end(), "$GU\n"), 1);
    EXPECT_EQ(events.count("rangeChanged"), 0u);
    EXPECT_FALSE(debug.contains(L"range changed"));
}

TEST_F(AmManagerEventsTest, ARangeEventAfterThePublicationFetchesTheRangeAndRaisesTheEvent) {
    startAndIdentify();
    head.raiseEvents(events::rangeChanged);
    processUntil([&] { return events.count("rangeChanged") > 0; });
    EXPECT_TRUE(debug.contains(L"range changed\r\n"));
    // The next GU report is no answer to an event: it waits for the next publication.
    head.raiseEvents(events::settingChanged);
    processUntil([&] { return events.count("headSettingsChanged") > 0; });
    EXPECT_EQ(events.count("rangeChanged"), 1u);
}

TEST_F(AmManagerEventsTest, ACommandWithoutReplyCyclesTheHeadsPower) {
    startAndIdentify();
    head.failTransactions(3);
    manager->queryZeroingStatus();
    processUntil([&] { return debug.contains(L"AM comms failure\r\n"); });
    settle();
    Texts powers;
    for (const HeadCall& call : head.calls()) {
        if (call.kind == HeadCall::Kind::power) {
            powers.push_back(std::to_string(call.value));
        }
    }
    EXPECT_EQ(powers, (Texts{"0", "1"}));
}

TEST_F(AmManagerEventsTest, ABadReplyIsOnlyPrinted) {
    startAndIdentify();
    head.replaceReplies("?BAD COMMAND", 1);
    manager->queryZeroingStatus();
    processUntil([&] { return debug.contains(L"AM comms failure\r\n"); });
    settle();
    for (const HeadCall& call : head.calls()) {
        EXPECT_NE(call.kind, HeadCall::Kind::power);
    }
    EXPECT_TRUE(events.names == Texts{"diagnosticValuesReceived"});
}

}  // namespace
