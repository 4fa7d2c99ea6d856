/*
 * Splits a host frame with one regular expression into dollar sign, name, arguments and line end,
 * then looks the upper-cased name up in a constant table. The row's factory parses the arguments
 * into a typed command, and the row's rule then marks what that command may do on an unserved
 * board. The finished command is posted to the sink; a malformed frame or rejected arguments end
 * in an error reply instead. A name without a row is no error here: it is posted as an
 * UnknownCommand for the main thread to judge.
 */
#include "meter/hostlink/PcFrameParser.h"

#include <boost/regex.hpp>
#include <cctype>
#include <stdexcept>
#include <type_traits>

#include "meter/core/FatalCheck.h"
#include "meter/core/LazyRegex.h"
#include "meter/core/PrintableText.h"
#include "meter/hostlink/PcCommands.h"
#include "meter/hostlink/PcReplyTexts.h"
#include "platform/kernel/Debug.h"

namespace {

namespace In = FromPcCommsModule;

// Every part is optional, so every frame matches; "." takes line ends too, so a second line in
// one transfer stays in the arguments. The lazy arguments leave the final line end to group 4.
const LazyRegex framePattern(R"((\$)?([[:alpha:]]{2,})?(.*?)(\r\n|\r|\n)?)");

// One instance per command class gives every factory the same signature, so the table can hold
// plain function pointers. An empty text from parseArguments means success; otherwise the partly
// filled command is dropped and the null result tells processFrame to send `error`.
template <class Command>
std::unique_ptr<In::Message> makeCommand(const std::string&, const std::string& arguments,
                                         const std::string& terminator, std::string& error) {
    auto command = std::make_unique<Command>();
    // The branch not taken is not instantiated, so the parseArguments overload with a terminator
    // has to exist for AzCommand alone.
    if constexpr (std::is_same_v<Command, In::AzCommand>) {
        error = PcCommands::parseArguments(arguments, terminator, *command);
    } else {
        error = PcCommands::parseArguments(arguments, *command);
    }
    if (!error.empty()) {
        return nullptr;
    }
    return command;
}

// The keyword is stored as a pointer and not copied, so it must outlive the table, as a string
// literal does.
template <class Command>
constexpr CommandTableEntry entry(const char* keyword,
                                  UnservedBoardRule unservedBoard = &UnservedBoard::refused) {
    return {keyword, &makeCommand<Command>, unservedBoard};
}

// A board reset ends the program; it starts nothing. Restarting the head or the program does.
In::OnUnservedBoard whenItResetsTheBoard(const In::Message& command) {
    // The cast is unchecked, so this rule belongs only on the "RE" row, where the factory has just
    // built a ReCommand. A value of 2 runs; any other is refused.
    return static_cast<const In::ReCommand&>(command).value == 2 ? In::OnUnservedBoard::runs
                                                                 : In::OnUnservedBoard::refused;
}

// Identification, reads, the clock and board service: nothing that changes a screen or starts
// work.
constexpr UnservedBoardRule runs = &UnservedBoard::runs;

bool matchFrame(const std::string& frame, boost::smatch& match) {
    try {
        // Boost throws std::runtime_error when a match grows too complex. The false returned then
        // is fatal in processFrame. `match` holds iterators into `frame`, so the string must
        // outlive it.
        return boost::regex_match(frame, match, *framePattern);
    } catch (const std::runtime_error&) {
        return false;
    }
}

std::string upperCase(std::string text) {
    for (char& c : text) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return text;
}

// The whole name has to equal a keyword. The pattern takes all leading letters as the name, so
// "$ve1" finds "VE" with arguments "1", while "$vex" looks for "VEX" and finds nothing.
const CommandTableEntry* findCommand(const std::string& keyword) {
    for (const CommandTableEntry& candidate : commandTable) {
        if (keyword == candidate.keyword) {
            return &candidate;
        }
    }
    return nullptr;
}

}  // namespace

// A new row needs commandCount raised with it: too many rows do not compile, and too few leave
// entries with a null keyword for findCommand to compare against.
const std::array<CommandTableEntry, commandCount> commandTable = {{
    entry<In::VeCommand>("VE", runs),
    entry<In::VfCommand>("VF", runs),
    entry<In::VbCommand>("VB", runs),
    entry<In::IiCommand>("II", runs),
    entry<In::AzCommand>("AZ"),
    entry<In::KfCommand>("KF"),
    entry<In::AeCommand>("AE", runs),
    entry<In::GeCommand>("GE", runs),
    entry<In::MmCommand>("MM"),
    entry<In::BqCommand>("BQ"),
    entry<In::FsCommand>("FS"),
    entry<In::FpCommand>("FP"),
    entry<In::FeCommand>("FE"),
    entry<In::FbCommand>("FB"),
    entry<In::ZeCommand>("ZE"),
    entry<In::ZaCommand>("ZA"),
    entry<In::ZsCommand>("ZS"),
    entry<In::ZqCommand>("ZQ", runs),
    entry<In::CsCommand>("CS", &UnservedBoard::refusedNotInHostMode),
    entry<In::HwCommand>("HW", runs),
    entry<In::ReCommand>("RE", &whenItResetsTheBoard),
    entry<In::SdCommand>("SD", runs),
    entry<In::HpCommand>("HP", runs),
    entry<In::KpCommand>("KP", runs),
    entry<In::WsCommand>("WS", runs),
    entry<In::WkCommand>("WK", runs),
    entry<In::RkCommand>("RK", runs),
    entry<In::DiCommand>("DI", runs),
    entry<In::SkCommand>("SK"),
    entry<In::CdCommand>("CD", runs),
    entry<In::QdCommand>("QD", runs),
    entry<In::CtCommand>("CT", runs),
    entry<In::QtCommand>("QT", runs),
    entry<In::MzCommand>("MZ"),
    entry<In::BvCommand>("BV", runs),
    entry<In::BsCommand>("BS", runs),
    entry<In::RcCommand>("RC", runs),
    entry<In::AdCommand>("AD", runs),
    entry<In::CvCommand>("CV", runs),
    entry<In::HrprCommand>("HRPR", runs),
    entry<In::HrpwCommand>("HRPW", runs),
    entry<In::DeCommand>("DE", runs),
}};

// The fixed rules ignore the command; they are functions only so that they fit the same table
// column as whenItResetsTheBoard.
In::OnUnservedBoard UnservedBoard::refused(const In::Message&) {
    return In::OnUnservedBoard::refused;
}

In::OnUnservedBoard UnservedBoard::refusedNotInHostMode(const In::Message&) {
    return In::OnUnservedBoard::refusedNotInHostMode;
}

In::OnUnservedBoard UnservedBoard::runs(const In::Message&) {
    return In::OnUnservedBoard::runs;
}

void processFrame(PcFrameSink& sink, std::uint32_t source, const char* frame, std::size_t size) {
    checkCondition(size != 0, "messageSize != 0", __FILE__, __LINE__);
    // Built with an explicit size, because the frame need not end in a zero byte and may contain
    // some.
    const std::string text(frame, size);
    NKDbgPrintfW(L"Received from pc '%hs'\r\n", printableText(text).c_str());

    boost::smatch match;
    if (!matchFrame(text, match)) {
        reportFailure("Never-fail regex failed!", __FILE__, __LINE__);
    }
    // The first fault found is the only one reported: "VE" lacks both the dollar sign and the line
    // end but gets just "?NO DOLLAR".
    if (!match[1].matched) {
        sink.sendReply(source, PcReplyTexts::noDollar);
        return;
    }
    if (!match[4].matched) {
        sink.sendReply(source, PcReplyTexts::noTerminator);
        return;
    }
    const std::string arguments = match[3].str();
    // A name needs at least two letters. "$V\r\n" therefore has none; its "V" falls into the
    // arguments and the reply is "?UC 'V'".
    if (!match[2].matched) {
        sink.sendReply(source, PcReplyTexts::unrecognisedCommandStart + arguments +
                                   PcReplyTexts::unrecognisedCommandEnd);
        return;
    }

    const std::string name = match[2].str();
    const CommandTableEntry* const command = findCommand(upperCase(name));
    std::unique_ptr<In::Message> message;
    if (command == nullptr) {
        // The name goes on as received, not upper-cased, because the main thread may relay it to
        // the head.
        message = std::make_unique<In::UnknownCommand>(name, arguments);
    } else {
        std::string error;
        message = command->factory(name, arguments, match[4].str(), error);
        if (!message) {
            sink.sendReply(source, error);
            return;
        }
        // Asked only after parsing, since a rule may look at an argument, as the one for "RE"
        // does.
        message->onUnservedBoard = command->unservedBoard(*message);
    }
    message->source = source;
    sink.post(std::move(message), source);
}
