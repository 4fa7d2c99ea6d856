// Frames to outcome: the framing rules, the command table, and every argument parser with its
// edge cases, through processFrame as the "PC" thread calls it.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <typeindex>
#include <typeinfo>

#include "meter/core/FatalPolicy.h"
#include "meter/hostlink/PcFrameParser.h"
#include "meter/hostlink/tests/RecordingFrameSink.h"
#include "platform/kernel/Debug.h"

namespace {

namespace In = FromPcCommsModule;

// CR and LF become visible tags so that a failing row's trace stays on one line and shows which
// terminator the frame had: "$VE\r\n" reads $VE<CR><LF>. Other bytes are copied unchanged.
std::string shown(const std::string& frame) {
    std::string text;
    for (const char c : frame) {
        text += c == '\r' ? std::string("<CR>") : c == '\n' ? std::string("<LF>") : std::string(1, c);
    }
    return text;
}

// --- framing ---------------------------------------------------------------------------------

struct FramingCase {
    // A std::string and not a char pointer, because one row carries a NUL inside the frame; its
    // explicit length of 6 keeps the bytes after the NUL.
    std::string frame;
    std::uint32_t source;
    std::string reply;  // empty: a command is posted
    // Read only when `reply` is empty. The default fits no posted object, so a row that names
    // neither a reply nor a class fails.
    std::type_index posted = typeid(void);
};

// A frame has exactly one outcome, a posted command or a reply to its sender, and each row names
// the one it expects. Rows with a reply leave out the class.
TEST(PcFrameParserTest, framingRules) {
    const FramingCase cases[] = {
        {"$VE\r\n", 1, "", typeid(In::VeCommand)},
        {"$VE\r", 1, "", typeid(In::VeCommand)},
        {"$VE\n", 1, "", typeid(In::VeCommand)},
        {"$ve\r\n", 1, "", typeid(In::VeCommand)},
        {"$vE\r", 2, "", typeid(In::VeCommand)},
        {"$VE", 1, "?NO TERMINATOR"},
        {"VE\r\n", 1, "?NO DOLLAR"},
        {"\r\n", 1, "?NO DOLLAR"},
        {"x", 2, "?NO DOLLAR"},
        {"$1\r\n", 1, "?UC '1'"},
        {"$\r\n", 1, "?UC ''"},
        {"$A 5\r\n", 1, "?UC 'A 5'"},
        {"$VEX\r\n", 1, "", typeid(In::UnknownCommand)},
        {"$HRPR 1 2\r\n", 1, "", typeid(In::HrprCommand)},
        {"$hrpw 1 2 1\r\n", 1, "", typeid(In::HrpwCommand)},
        // The second command of a transfer is part of the first one's arguments.
        {"$VE\r\n$VE\r\n", 1, "?PARAM ERROR"},
        // The LF is an argument (a blank), the CR the line end.
        {"$VE\n\r", 1, "", typeid(In::VeCommand)},
        // A name ends at the first character that is not a letter.
        {"$VE5\r\n", 1, "", typeid(In::VeCommand)},
        {"$VEA\r\n", 1, "", typeid(In::UnknownCommand)},
        // Bytes outside ASCII are no letters and pass on untouched.
        {std::string("$\xE9\xE9\r\n"), 1, "?UC '\xE9\xE9'"},
        {std::string("$VE\0\r\n", 6), 1, "?PARAM ERROR"},
    };
    for (const FramingCase& c : cases) {
        SCOPED_TRACE(shown(c.frame));
        // A new sink for each row, so the counts of one below speak of this frame alone.
        RecordingFrameSink sink;
        sink.frame(c.frame, c.source);
        if (c.reply.empty()) {
            // The streamed text is evaluated only when the assertion fails, which is when a reply
            // exists, so front() is never called on an empty list. The assertions also return
            // before the code below reads a post that is not there.
            ASSERT_TRUE(sink.replies.empty()) << sink.replies.front().text;
            ASSERT_EQ(sink.posts.size(), 1u);
            // typeid on a reference to a polymorphic object gives the class of the object itself,
            // so the comparison sees VeCommand and not the Message base.
            const FromPcCommsModule::Message& posted = *sink.posts.front().message;
            EXPECT_EQ(std::type_index(typeid(posted)), c.posted);
            EXPECT_EQ(sink.posts.front().source, c.source);
            // The port is held twice, in the sink's record of the post and in the message itself,
            // and both have to name the sender.
            EXPECT_EQ(sink.posts.front().message->source, c.source);
            // A command leaves the parser with session id 0; parsing puts no other value there.
            EXPECT_EQ(sink.posts.front().message->sessionId, 0u);
        } else {
            EXPECT_TRUE(sink.posts.empty());
            ASSERT_EQ(sink.replies.size(), 1u);
            EXPECT_EQ(sink.replies.front().text, c.reply);
            // A refusal goes back to the port the frame came from, which is why the rows use both
            // 1 and 2.
            EXPECT_EQ(sink.replies.front().destination, c.source);
        }
    }
}

// Keywords match in either case, yet an unmatched name is handed on as typed. The split comes at
// the first character that is not a letter, so the blank in front of 12 belongs to the arguments,
// while CR and LF belong to neither field.
TEST(PcFrameParserTest, unknownNameKeepsItsCaseAndTheArgumentsWithoutTheLineEnd) {
    RecordingFrameSink sink;
    sink.frame("$Xy 12\r\n");
    const auto* unknown = sink.only<In::UnknownCommand>();
    ASSERT_NE(unknown, nullptr);
    EXPECT_EQ(unknown->name, "Xy");
    EXPECT_EQ(unknown->arguments, " 12");
}

// CR and LF are printed as they are, but the first other control byte ends the rendering: from
// "$X\x01Y\r" only $X is left, and [bin] stands for the control byte, the Y and the CR together.
TEST(PcFrameParserTest, receivedFrameIsPrintedAsItsPrintableRendering) {
    // Has to exist before the frames are processed, since the test searches the text printed while
    // they are.
    platform::kernel::DebugCapture capture;
    RecordingFrameSink sink;
    sink.frame("$VE\r\n");
    sink.frame(std::string("$X\x01Y\r", 5));
    EXPECT_NE(capture.text().find(L"Received from pc '$VE\r\n'\r\n"), std::wstring::npos);
    EXPECT_NE(capture.text().find(L"Received from pc '$X[bin]'\r\n"), std::wstring::npos);
}

TEST(PcFrameParserTest, anEmptyFrameIsAFatalCheck) {
    const FatalPolicy previous = fatalPolicy();
    // With this policy the failed check arrives as an exception the test can catch. The policy is
    // a setting outside this test, so the old value is kept and put back for the tests that
    // follow.
    setFatalPolicy(FatalPolicy::throwFatalStop);
    RecordingFrameSink sink;
    try {
        // Calls the parser directly to pass a length of zero, and reaches the next line only if
        // the check did not stop it.
        processFrame(sink, 1, "", 0);
        ADD_FAILURE() << "no fatal check";
    } catch (const FatalStop& stop) {
        // The expected text quotes the checked condition, variable name included, so it has to
        // follow any change in that condition's wording.
        EXPECT_NE(stop.line().find(L"'messageSize != 0' == false"), std::wstring::npos)
            << stop.line();
    }
    setFatalPolicy(previous);
    // The check comes before any outcome: an empty frame is neither posted nor answered with "?NO
    // DOLLAR", as a lone "\r\n" is.
    EXPECT_TRUE(sink.posts.empty());
    EXPECT_TRUE(sink.replies.empty());
}

// --- the command table -------------------------------------------------------------------------

struct KeywordCase {
    // One row of the expected table: the keyword, the shortest sort of arguments it accepts and
    // the class it has to produce.
    const char* keyword;
    std::string arguments;  // accepted ones
    std::type_index command;
};

// Row i here is compared with entry i of commandTable, so a command that is added or moved there
// needs the same change at the same position here. The rows read left to right, two to a line.
TEST(PcFrameParserTest, everyKeywordMakesItsCommandClassInTableOrder) {
    const KeywordCase cases[] = {
        {"VE", "", typeid(In::VeCommand)},          {"VF", "", typeid(In::VfCommand)},
        {"VB", "", typeid(In::VbCommand)},          {"II", "", typeid(In::IiCommand)},
        {"AZ", " X", typeid(In::AzCommand)},        {"KF", " 1", typeid(In::KfCommand)},
        {"AE", "", typeid(In::AeCommand)},          {"GE", "", typeid(In::GeCommand)},
        {"MM", "", typeid(In::MmCommand)},          {"BQ", "", typeid(In::BqCommand)},
        {"FS", "", typeid(In::FsCommand)},          {"FP", "", typeid(In::FpCommand)},
        {"FE", "", typeid(In::FeCommand)},          {"FB", "", typeid(In::FbCommand)},
        {"ZE", "", typeid(In::ZeCommand)},          {"ZA", "", typeid(In::ZaCommand)},
        {"ZS", "", typeid(In::ZsCommand)},          {"ZQ", "", typeid(In::ZqCommand)},
        {"CS", "", typeid(In::CsCommand)},          {"HW", " 1", typeid(In::HwCommand)},
        {"RE", "", typeid(In::ReCommand)},          {"SD", " 5", typeid(In::SdCommand)},
        {"HP", "", typeid(In::HpCommand)},          {"KP", "", typeid(In::KpCommand)},
        {"WS", " 1", typeid(In::WsCommand)},        {"WK", " 0 1 0 1", typeid(In::WkCommand)},
        {"RK", " 0 1", typeid(In::RkCommand)},      {"DI", " 0", typeid(In::DiCommand)},
        {"SK", " 0", typeid(In::SkCommand)},        {"CD", " 01/01/2020", typeid(In::CdCommand)},
        {"QD", "", typeid(In::QdCommand)},          {"CT", " 00:00", typeid(In::CtCommand)},
        {"QT", "", typeid(In::QtCommand)},          {"MZ", " 281", typeid(In::MzCommand)},
        {"BV", "", typeid(In::BvCommand)},          {"BS", "", typeid(In::BsCommand)},
        {"RC", "", typeid(In::RcCommand)},          {"AD", " 0", typeid(In::AdCommand)},
        {"CV", " 0", typeid(In::CvCommand)},        {"HRPR", " 0 0", typeid(In::HrprCommand)},
        {"HRPW", " 0 0 0", typeid(In::HrpwCommand)}, {"DE", "", typeid(In::DeCommand)},
    };
    // Equal sizes are a precondition of the loop, which indexes both tables with one counter.
    ASSERT_EQ(std::size(cases), commandTable.size());
    for (std::size_t i = 0; i < commandTable.size(); ++i) {
        const KeywordCase& c = cases[i];
        SCOPED_TRACE(c.keyword);
        EXPECT_STREQ(commandTable[i].keyword, c.keyword);
        // Both ports go through the same table, so each keyword has to work from either and carry
        // the right source.
        for (const std::uint32_t source : {1u, 2u}) {
            RecordingFrameSink sink;
            // The frame ends in a lone CR, which is a complete line end. For HRPR this builds
            // "$HRPR 0 0\r".
            sink.frame("$" + std::string(c.keyword) + c.arguments + "\r", source);
            ASSERT_EQ(sink.posts.size(), 1u);
            EXPECT_TRUE(sink.replies.empty());
            const FromPcCommsModule::Message& posted = *sink.posts.front().message;
            EXPECT_EQ(std::type_index(typeid(posted)), c.command);
            EXPECT_EQ(sink.posts.front().message->source, source);
        }
    }
}

// --- arguments ---------------------------------------------------------------------------------

// One frame's arguments: rejected with `error`, or accepted and checked by `check`.
struct ArgumentCase {
    // `error` selects the branch: when it is empty the frame must be accepted and `check` is
    // called, so an accepted row needs a callable there. Rejected rows leave it as {}, and it is
    // not called for them.
    std::string frame;
    std::string error;
    std::function<void(const In::Message&)> check;
};

// Builds a check for one field. `Field` is deduced from both parameters, so the expected value
// must have the member's exact type: a std::uint32_t field needs V{3}, as a plain 3 would not
// compile, while an int field takes 9 as it is.
template <class C, class Field>
std::function<void(const In::Message&)> field(Field C::*member, Field expected) {
    return [member, expected](const In::Message& message) {
        const auto* command = dynamic_cast<const C*>(&message);
        // A message of another class makes the cast null; this assertion then returns from the
        // lambda before the next line reads through the pointer.
        ASSERT_NE(command, nullptr) << typeid(message).name();
        EXPECT_EQ(command->*member, expected);
    };
}

// For frames where only acceptance and the class matter, with no field to compare.
template <class C>
std::function<void(const In::Message&)> accepted() {
    return [](const In::Message& message) {
        EXPECT_NE(dynamic_cast<const C*>(&message), nullptr) << typeid(message).name();
    };
}

// Sends each frame through its own sink. A failed ASSERT here returns from the function and leaves
// the remaining rows unrun, whereas a failed EXPECT lets the next row go on.
void runArgumentCases(const std::vector<ArgumentCase>& cases) {
    for (const ArgumentCase& c : cases) {
        SCOPED_TRACE(shown(c.frame));
        RecordingFrameSink sink;
        sink.frame(c.frame);
        if (!c.error.empty()) {
            EXPECT_TRUE(sink.posts.empty());
            ASSERT_EQ(sink.replies.size(), 1u);
            EXPECT_EQ(sink.replies.front().text, c.error);
            // Ends a rejected row here, because its `check` is empty and calling an empty
            // std::function throws.
            continue;
        }
        ASSERT_TRUE(sink.replies.empty()) << sink.replies.front().text;
        ASSERT_EQ(sink.posts.size(), 1u);
        c.check(*sink.posts.front().message);
    }
}

const std::string paramError = "?PARAM ERROR";

// Blanks and tabs after the keyword are ignored, but a single other character makes the frame a
// parameter error.
TEST(PcFrameParserTest, commandsWithoutFieldsTakeOnlyBlanks) {
    std::vector<ArgumentCase> cases;
    for (const char* keyword : {"VF", "VB", "II", "FE", "FB", "ZE", "ZA", "ZS", "ZQ", "HP", "KP",
                                "QD", "QT", "BV", "BS", "DE"}) {
        const std::string name = keyword;
        // An empty lambda and not {}, since accepted rows do call their check. The class is left
        // to the command table test.
        cases.push_back({"$" + name + "\r\n", "", [](const In::Message&) {}});
        cases.push_back({"$" + name + " \t \r\n", "", [](const In::Message&) {}});
        cases.push_back({"$" + name + " 1\r\n", paramError, {}});
    }
    runArgumentCases(cases);
}

// VE takes a digit but has no field checked for it; a second digit or a letter is refused. AE and
// GE accept whatever follows the keyword.
TEST(PcFrameParserTest, versionTakesOneOptionalDigitAndEchoCommandsTakeAnything) {
    runArgumentCases({
        {"$VE 7\r\n", "", accepted<In::VeCommand>()},
        {"$VE 77\r\n", paramError, {}},
        {"$VE x\r\n", paramError, {}},
        {"$AE anything at all\r\n", "", accepted<In::AeCommand>()},
        {"$GE 1 2 3\r\n", "", accepted<In::GeCommand>()},
    });
}

// AZ is the exception to the stripped line end: its text runs from the blank after the keyword
// through the terminator, so "$AZ x\r" gives " x\r" with no LF added. A line end alone does not
// count as text, hence the error for "$AZ\r\n".
TEST(PcFrameParserTest, azKeepsTheArgumentsAndTheLineEndAsReceived) {
    runArgumentCases({
        {"$AZ $VE\r\n", "", field(&In::AzCommand::text, std::string(" $VE\r\n"))},
        {"$AZ x\r", "", field(&In::AzCommand::text, std::string(" x\r"))},
        {"$AZ\r\n", paramError, {}},
    });
}

// Shows which numbers may be left out. MM, BQ, RE, CS and FS then read as 0, while KF and HW
// answer with an error.
TEST(PcFrameParserTest, smallNumberChoices) {
    using V = std::uint32_t;
    // Each limit is tested with the last value accepted and the first refused, such as 16 and 17
    // for MM. FS is a set with gaps: 7 and 10 pass, 4 and 6 do not. SD is bounded by digits, eight
    // at most, and SK takes a single one.
    runArgumentCases({
        {"$KF 3\r\n", "", field(&In::KfCommand::value, V{3})},
        {"$KF 0\r\n", "", field(&In::KfCommand::value, V{0})},
        {"$KF 4\r\n", paramError, {}},
        {"$KF\r\n", paramError, {}},
        {"$MM\r\n", "", field(&In::MmCommand::value, V{0})},
        {"$MM 16\r\n", "", field(&In::MmCommand::value, V{16})},
        {"$MM 17\r\n", paramError, {}},
        {"$BQ\r\n", "", field(&In::BqCommand::value, V{0})},
        {"$BQ 2\r\n", "", field(&In::BqCommand::value, V{2})},
        {"$BQ 3\r\n", paramError, {}},
        {"$RE\r\n", "", field(&In::ReCommand::value, V{0})},
        {"$RE 2\r\n", "", field(&In::ReCommand::value, V{2})},
        {"$CS\r\n", "", field(&In::CsCommand::value, V{0})},
        {"$CS 2\r\n", "", field(&In::CsCommand::value, V{2})},
        {"$CS 3\r\n", paramError, {}},
        {"$FS\r\n", "", field(&In::FsCommand::value, V{0})},
        {"$FS 10\r\n", "", field(&In::FsCommand::value, V{10})},
        {"$FS 7\r\n", "", field(&In::FsCommand::value, V{7})},
        {"$FS 4\r\n", paramError, {}},
        {"$FS 6\r\n", paramError, {}},
        {"$HW 2\r\n", "", field(&In::HwCommand::value, V{2})},
        {"$HW\r\n", paramError, {}},
        {"$SD 12345678\r\n", "", field(&In::SdCommand::value, V{12345678})},
        {"$SD 123456789\r\n", paramError, {}},
        {"$SK 9\r\n", "", field(&In::SkCommand::value, 9)},
        {"$SK 10\r\n", paramError, {}},
    });
}

// Unlike the commands without fields, FP refuses a trailing blank. A missing letter gives an empty
// text, and an accepted letter keeps its case.
TEST(PcFrameParserTest, fpTakesOneLetterAndNothingAfterIt) {
    runArgumentCases({
        {"$FP\r\n", "", field(&In::FpCommand::text, std::string())},
        {"$FP f\r\n", "", field(&In::FpCommand::text, std::string("f"))},
        {"$FP L\r\n", "", field(&In::FpCommand::text, std::string("L"))},
        {"$FP f \r\n", paramError, {}},
        {"$FP x\r\n", paramError, {}},
    });
}

// The AD rows show why the order matters. 4294967296 cut to 32 bits is 0, and 18446744073709551623
// is 2^64 + 7, which cut to 64 bits is 7; both would pass as values in 0 to 7 if they were
// narrowed first. WS stops at 4294967294, one below the largest 32-bit value.
TEST(PcFrameParserTest, numbersAreRangeCheckedBeforeNarrowing) {
    // DI clamps where the others refuse: 2147483648 becomes 2147483647, and -2147483649 becomes
    // the smallest int. That minimum is written as -2147483647 - 1 because 2147483648 is no int
    // literal, and the expected value has to be an int to match the field.
    runArgumentCases({
        {"$WS 4294967294\r\n", "", field(&In::WsCommand::value, std::uint32_t{4294967294u})},
        {"$WS 4294967295\r\n", paramError, {}},
        {"$WS 9999999999\r\n", paramError, {}},
        {"$WS 12345678901\r\n", paramError, {}},
        {"$AD 7\r\n", "", field(&In::AdCommand::value, 7)},
        {"$AD 8\r\n", paramError, {}},
        {"$AD 4294967296\r\n", paramError, {}},
        {"$AD 18446744073709551623\r\n", paramError, {}},
        {"$CV 0\r\n", "", field(&In::CvCommand::value, 0)},
        {"$CV 9\r\n", paramError, {}},
        {"$DI -5\r\n", "", field(&In::DiCommand::value, -5)},
        {"$DI 2147483647\r\n", "", field(&In::DiCommand::value, 2147483647)},
        {"$DI 2147483648\r\n", "", field(&In::DiCommand::value, 2147483647)},
        {"$DI 99999999999999999999999\r\n", "", field(&In::DiCommand::value, 2147483647)},
        {"$DI -2147483649\r\n", "", field(&In::DiCommand::value, -2147483647 - 1)},
        {"$DI -\r\n", paramError, {}},
    });
}

TEST(PcFrameParserTest, datesAndTimes) {
    const auto date = [](int year, Month month, int day) {
        // Captures by value because the check runs after this outer lambda has returned, when
        // references to its parameters would dangle.
        return [=](const In::Message& message) {
            const auto* command = dynamic_cast<const In::CdCommand*>(&message);
            ASSERT_NE(command, nullptr);
            EXPECT_EQ(command->date, Date(year, month, day));
        };
    };
    const auto time = [](int hour, int minute) {
        return [=](const In::Message& message) {
            const auto* command = dynamic_cast<const In::CtCommand*>(&message);
            ASSERT_NE(command, nullptr);
            // The frame carries hours and minutes only, so the seconds must come out as 0.
            EXPECT_EQ(command->time, Time(hour, minute, 0));
        };
    };
    // Dates are month first, with two-digit months and days, in the years 2000 to 2070. The day is
    // checked against its month and year: 02/29 passes in 2020 and fails in 2019, and 04/31 fails
    // in any year.
    runArgumentCases({
        {"$CD 02/29/2020\r\n", "", date(2020, february, 29)},
        {"$CD 12/31/2070\r\n", "", date(2070, december, 31)},
        {"$CD 01/01/2000\r\n", "", date(2000, january, 1)},
        {"$CD 02/29/2019\r\n", paramError, {}},
        {"$CD 13/01/2020\r\n", paramError, {}},
        {"$CD 00/01/2020\r\n", paramError, {}},
        {"$CD 01/00/2020\r\n", paramError, {}},
        {"$CD 04/31/2020\r\n", paramError, {}},
        {"$CD 01/01/2071\r\n", paramError, {}},
        {"$CD 12/31/1999\r\n", paramError, {}},
        {"$CD 1/5/2020\r\n", paramError, {}},
        {"$CT 23:59\r\n", "", time(23, 59)},
        {"$CT 00:00\r\n", "", time(0, 0)},
        {"$CT 24:00\r\n", paramError, {}},
        {"$CT 12:60\r\n", paramError, {}},
        {"$CT 1:00\r\n", paramError, {}},
    });
}

// MZ stores the offset from 280, so 282 gives action 2. RC without an argument stores -1, which
// keeps "none given" apart from the valid 0 and 1.
TEST(PcFrameParserTest, alternativesOfMzRcAndHrpw) {
    // A check compares one field, so separate HRPW rows look at first, second and flag. Their
    // limits are 4, 31 and 1, each with a row that goes one above it; HRPR shares the first two
    // limits.
    runArgumentCases({
        {"$MZ 280\r\n", "", field(&In::MzCommand::action, 0)},
        {"$MZ 281\r\n", "", field(&In::MzCommand::action, 1)},
        {"$MZ  282 \r\n", "", field(&In::MzCommand::action, 2)},
        {"$MZ 283\r\n", paramError, {}},
        {"$MZ\r\n", paramError, {}},
        {"$RC\r\n", "", field(&In::RcCommand::value, -1)},
        {"$RC 0\r\n", "", field(&In::RcCommand::value, 0)},
        {"$RC 1\r\n", "", field(&In::RcCommand::value, 1)},
        {"$RC 2\r\n", paramError, {}},
        {"$HRPW 4 31 1\r\n", "", field(&In::HrpwCommand::flag, 1)},
        {"$HRPW 4 31 0\r\n", "", field(&In::HrpwCommand::second, 31)},
        {"$HRPW 3 7 1\r\n", "", field(&In::HrpwCommand::first, 3)},
        {"$HRPW 5 0 1\r\n", paramError, {}},
        {"$HRPW 0 32 1\r\n", paramError, {}},
        {"$HRPW 0 0 2\r\n", paramError, {}},
        {"$HRPR 4 31\r\n", "", field(&In::HrprCommand::second, 31)},
        {"$HRPR 2 9\r\n", "", field(&In::HrprCommand::first, 2)},
        {"$HRPR 5 1\r\n", paramError, {}},
        {"$HRPR 0 123\r\n", paramError, {}},
    });
}

// Numbers are hexadecimal, and the last one of WK is a checksum over address, count and words: 10
// + 2 + 1 + 2 is 15 in hex. With FFFF, 1 and FFFF the sum is 1FFFF, and its low 16 bits, FFFF, are
// what must be sent.
TEST(PcFrameParserTest, eepromWords) {
    using W = std::vector<std::uint16_t>;
    // "$WK 10 2 1 2 3 18" has a correct checksum, 10 + 2 + 1 + 2 + 3, so only the count is wrong.
    // RK holds its address in 32 bits and WK in 16, hence the different expected types.
    runArgumentCases({
        {"$RK FFFF 8\r\n", "", field(&In::RkCommand::address, std::uint32_t{0xFFFF})},
        {"$RK a 3\r\n", "", field(&In::RkCommand::count, std::uint32_t{3})},
        {"$RK 10000 1\r\n", paramError, {}},
        {"$RK 0 9\r\n", paramError, {}},
        {"$RK 0 0\r\n", paramError, {}},
        {"$WK 10 2 1 2 15\r\n", "", field(&In::WkCommand::words, W{1, 2})},
        {"$WK 10 2 1 2 15\r\n", "", field(&In::WkCommand::address, std::uint16_t{0x10})},
        {"$WK 10 2 1 2 16\r\n", "?CHECKSUM ERROR", {}},
        {"$WK 10 2 1 2 3 18\r\n", "?COUNT ERROR", {}},
        {"$WK 10 2 12345 2 15\r\n", paramError, {}},
        // The sum wraps at 16 bits.
        {"$WK FFFF 1 FFFF FFFF\r\n", "", field(&In::WkCommand::words, W{0xFFFF})},
        {"$WK ffff 1 2 2\r\n", "", field(&In::WkCommand::address, std::uint16_t{0xFFFF})},
        {"$WK 10 2\r\n", paramError, {}},
    });
}

TEST(PcFrameParserTest, wkPrintsItsWordsAndACountMismatch) {
    platform::kernel::DebugCapture capture;
    RecordingFrameSink sink;
    // The words are everything between the count and the last number, whatever the count says:
    // here 1, 2 and 3, with 18 as the checksum. Each word is printed with a blank after it, which
    // explains the one before the closing quote.
    sink.frame("$WK 10 2 1 2 3 18\r\n");
    EXPECT_NE(capture.text().find(L"parameters: '1 2 3 '\r\n"), std::wstring::npos);
    EXPECT_NE(capture.text().find(L"words.size() == 3, count == 2\r\n"), std::wstring::npos);
}

}  // namespace
