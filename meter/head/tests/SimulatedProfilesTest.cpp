// Every head profile of the simulator answers what the measurement manager asks a head of its
// kind with replies that the meter's parsers accept.

#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "HeadLinkFixture.h"

namespace {

using Send = std::function<void(HeadLinkFixture&)>;

// Packs a command and its arguments for later sending. The arguments are captured by copy because
// the function runs long after this call has returned; each run builds a new command and sends it
// under session 1.
template <class Command, class... Args>
Send command(Args... args) {
    return [=](HeadLinkFixture& fixture) { fixture.sendCommand<Command>(args...); };
}

// The parameter interface is a base of its own because HeadLinkFixture already derives from
// testing::Test; TestWithParam would bring that base in a second time.
class SimulatedProfilesTest : public HeadLinkFixture,
                              public testing::WithParamInterface<std::string> {
protected:
    // The result of named() is dereferenced unchecked, so the parameter must be a known profile
    // name. It is, as the suite takes its values from names().
    SimulatedProfilesTest() : HeadLinkFixture(*sim::head::HeadProfile::named(GetParam())) {}
};

// Identification, then what the head's type adds.
std::vector<Send> commandsFor(const std::string& profile) {
    namespace to = ToAmModule;
    std::vector<Send> commands = {
        command<to::VeCommand>(),   command<to::IiCommand>(), command<to::MaCommand>(0),
        command<to::DsCommand>(0),  command<to::ZqCommand>(), command<to::Dc0Command>(),
        command<to::Dc1Command>(),  command<to::HiCommand>(), command<to::HtCommand>(),
        command<to::HrrlCommand>(), command<to::RrCommand>(), command<to::EvCommand>(2),
    };
    std::map<std::string, std::vector<Send>> extras = {
        {"beam-position",
         {command<to::Bi2Command>(), command<to::Bi5Command>(), command<to::VhCommand>()}},
        {"pyro-power", {command<to::VhCommand>()}},
        {"quarn", {command<to::BqCommand>(0)}},
        {"thermopile", {command<to::EtCommand>(0), command<to::EpCommand>(0)}},
        {"photodiode", {command<to::FqCommand>(0), command<to::AAPcCommand>(0)}},
    };
    // For a profile without an entry, such as "pyro-energy", operator[] inserts an empty list and
    // the loop adds nothing. This is why the map is not const.
    for (const Send& extra : extras[profile]) {
        commands.push_back(extra);
    }
    if (profile == "beam-position" || profile == "quarn") {
        commands.push_back(command<to::EtCommand>(0));
        commands.push_back(command<to::EpCommand>(0));
    }
    if (profile == "pyro-power") {
        commands.push_back(command<to::UtCommand>(0));
        commands.push_back(command<to::DqCommand>(0));
        commands.push_back(command<to::PlCommand>(0));
    }
    // The settings of a power head.
    if (profile != "pyro-energy" && profile != "none") {
        // A profile not excluded above gets these eight too: "thermopile" comes to 12 + 2 + 8 = 22
        // commands, "pyro-energy" stays at 12.
        for (const Send& setting :
             {command<to::RqCommand>(0), command<to::CqCommand>(0, 0), command<to::MmCommand>(0),
              command<to::GuCommand>(), command<to::SiCommand>(), command<to::AwCommand>(),
              command<to::AqCommand>(0), command<to::ArCommand>()}) {
            commands.push_back(setting);
        }
    }
    return commands;
}

TEST_P(SimulatedProfilesTest, AnswersTheManagersQuestionsWithGoodReplies) {
    startModuleAndSettle();
    std::vector<Send> commands = commandsFor(GetParam());
    for (const Send& send : commands) {
        send(*this);
    }
    std::vector<std::string> kinds = receiveUpToMarker();
    // One message per command, whatever its kind. The RR among the commands counts as well, since
    // it runs under session 1 and the marker under 999.
    ASSERT_EQ(kinds.size(), commands.size());
    for (const std::string& kind : kinds) {
        EXPECT_NE(kind, "CommunicationFailure");
    }
}

// A profile added to names() is tested without a change here.
INSTANTIATE_TEST_SUITE_P(EveryProfile, SimulatedProfilesTest,
                         testing::ValuesIn(sim::head::HeadProfile::names()));

}  // namespace
