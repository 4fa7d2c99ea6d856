// On a board the program does not serve its wrong-hardware screen is final: which host commands
// still run there is a column of the host command table, refused unless a row says otherwise. The
// tests walk the table through the frame parser and the real command manager.

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "meter/core/ParameterStore.h"
#include "meter/core/ParameterTable.h"
#include "meter/hostlink/PcFrameParser.h"
#include "meter/hostlink/tests/HostCommandRig.h"

namespace {

namespace In = FromPcCommsModule;
using Calls = std::vector<std::string>;
constexpr std::uint32_t usb = PcPort::usb;

// A frame the parser takes for each keyword of the table. A keyword added to the table without one
// fails the walk, so whoever adds it decides here what the host may do with it.
const std::map<std::string, std::string> sampleFrames = {
    {"VE", "$VE"},       {"VF", "$VF"},          {"VB", "$VB"},           {"II", "$II"},
    {"AZ", "$AZ$VE"},    {"KF", "$KF 3"},        {"AE", "$AE"},           {"GE", "$GE"},
    {"MM", "$MM 2"},     {"BQ", "$BQ 1"},        {"FS", "$FS 0"},         {"FP", "$FP"},
    {"FE", "$FE"},       {"FB", "$FB"},          {"ZE", "$ZE"},           {"ZA", "$ZA"},
    {"ZS", "$ZS"},       {"ZQ", "$ZQ"},          {"CS", "$CS 2"},         {"HW", "$HW 1"},
    {"RE", "$RE 1"},     {"SD", "$SD 99999999"}, {"HP", "$HP"},           {"KP", "$KP"},
    {"WS", "$WS 6000"},  {"WK", "$WK 10 1 1 12"}, {"RK", "$RK 10 1"},     {"DI", "$DI -1"},
    {"SK", "$SK 0"},     {"CD", "$CD 03/05/2020"}, {"QD", "$QD"},          {"CT", "$CT 12:00"},
    {"QT", "$QT"},       {"MZ", "$MZ 282"},      {"BV", "$BV"},           {"BS", "$BS"},
    {"RC", "$RC"},       {"AD", "$AD 0"},        {"CV", "$CV 0"},         {"HRPR", "$HRPR 0 1"},
    {"HRPW", "$HRPW 0 1 1"}, {"DE", "$DE"},
};

// What may run there: identification, reads, the clock and board service, nothing that changes a
// screen or starts work.
const std::set<std::string> runOnAnUnservedBoard = {
    "VE", "VF", "VB", "II", "AE", "GE", "ZQ", "HW", "SD", "HP", "KP", "WS", "WK", "RK",
    "DI", "CD", "QD", "CT", "QT", "BV", "BS", "RC", "AD", "CV", "HRPR", "HRPW", "DE",
};

// The parser's outcome for one frame: the command it posts, or none.
struct ParsedFrame final : PcFrameSink {
    std::unique_ptr<In::Message> command;
    void post(std::unique_ptr<In::Message> message, std::uint32_t) override { command = std::move(message); }
    void sendReply(std::uint32_t, const std::string&) override {}
};

std::unique_ptr<In::Message> parse(const std::string& frame) {
    ParsedFrame parsed;
    const std::string bytes = frame + "\r\n";
    processFrame(parsed, usb, bytes.data(), bytes.size());
    return std::move(parsed.command);
}

bool isRefusal(const std::string& reply) {
    return reply == "?USB IS NOT SUPPORTED" || reply == "?NOT IN HOST MODE";
}

// Every row of the table, on boards of types the program does not serve: a refused command is
// answered with the refusal and asks the meter for nothing; the others are carried out.
TEST(UnservedBoard, EveryRowOfTheCommandTableRunsOrIsRefusedAsItsColumnSays) {
    for (const int type : {0, 1, 4}) {
        SCOPED_TRACE(type);
        for (const CommandTableEntry& row : commandTable) {
            SCOPED_TRACE(row.keyword);
            const auto sample = sampleFrames.find(row.keyword);
            ASSERT_NE(sample, sampleFrames.end()) << "no sample frame for a row of the table";
            const auto command = parse(sample->second);
            ASSERT_NE(command, nullptr) << sample->second;
            const bool runs = runOnAnUnservedBoard.count(row.keyword) != 0;
            EXPECT_EQ(command->onUnservedBoard == In::OnUnservedBoard::runs, runs);

            HostCommandRig rig;
            ParameterStore::setInt(ParameterId::hardwareType, type, false);
            const std::string reply = rig.ask(usb, sample->second);
            EXPECT_EQ(isRefusal(reply), !runs) << reply;
            if (!runs) {
                EXPECT_EQ(rig.mediator().actions(), Calls{});
                EXPECT_EQ(reply, row.keyword == std::string("CS") ? "?NOT IN HOST MODE" : "?USB IS NOT SUPPORTED");
            }
        }
    }
}

// An argument can decide: "RE" 2 resets the board, which starts nothing; restarting the head or
// the program does. Names outside the table (relayed to the head, service words) are refused.
TEST(UnservedBoard, TheRestartsAndTheNamesOutsideTheTableAreRefused) {
    const struct {
        const char* frame;
        In::OnUnservedBoard expected;
    } cases[] = {
        {"$RE 2", In::OnUnservedBoard::runs},     {"$RE 1", In::OnUnservedBoard::refused},
        {"$RE", In::OnUnservedBoard::refused},    {"$SA", In::OnUnservedBoard::refused},
        {"$EXAPP", In::OnUnservedBoard::refused}, {"$CS 1", In::OnUnservedBoard::refusedNotInHostMode},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.frame);
        const auto command = parse(c.frame);
        ASSERT_NE(command, nullptr);
        EXPECT_EQ(command->onUnservedBoard, c.expected);
    }
    HostCommandRig rig;
    ParameterStore::setInt(ParameterId::hardwareType, 0, false);
    for (const char* frame : {"$RE 1", "$RE", "$SA", "$EXAPP"}) {
        EXPECT_EQ(rig.ask(usb, frame), "?USB IS NOT SUPPORTED") << frame;
    }
    EXPECT_EQ(rig.mediator().actions(), Calls{});
}

// A row that names no rule is refused there.
TEST(UnservedBoard, ARowWithoutARuleIsRefused) {
    const CommandTableEntry row{"XY", commandTable.front().factory};
    const auto command = parse("$VE");
    ASSERT_NE(command, nullptr);
    EXPECT_EQ(row.unservedBoard(*command), In::OnUnservedBoard::refused);
}

// On a board the program serves, the column changes nothing.
TEST(UnservedBoard, OnAServedBoardTheRefusedCommandsRun) {
    HostCommandRig rig;
    ParameterStore::setInt(ParameterId::hardwareType, 2, false);
    EXPECT_FALSE(isRefusal(rig.ask(usb, "$ZA")));
    EXPECT_EQ(rig.mediator().actions(), Calls{"abortZeroingFromHost"});
}

}  // namespace
