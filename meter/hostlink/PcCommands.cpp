/*
 * Turns the argument text of host commands into command fields, and responses into reply text.
 * Each parseArguments overload returns an empty string when it accepts the text and otherwise the
 * error reply to send; it fills the command only after its checks have passed, so a refused text
 * leaves the fields as they were. Most overloads match the whole text against a pattern, convert
 * the captured groups and check ranges the pattern cannot express. The replyText overloads are the
 * way back: they format a response's fields, mostly behind a star.
 */
#include "meter/hostlink/PcCommands.h"

#include <boost/format.hpp>
#include <boost/regex.hpp>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <locale>
#include <stdexcept>

#include "meter/core/FatalCheck.h"
#include "meter/core/LazyRegex.h"
#include "meter/core/Month.h"
#include "meter/core/SettableYears.h"
#include "meter/core/TextConversion.h"
#include "meter/hostlink/HeadPowerCodes.h"
#include "meter/hostlink/PcReplyTexts.h"
#include "platform/kernel/Debug.h"

namespace PcCommands {
namespace {

using PcReplyTexts::paramError;

// Each pattern is compiled by the first command that needs it (LazyRegex.h).
const LazyRegex blankPattern(R"(\s*)");
// The optional digit is accepted but not captured, so it has no effect on the command.
const LazyRegex vePattern(R"(\s*\d?\s*)");
const LazyRegex kfPattern(R"(\s*(0|1|3|2)\s*)");
// The empty alternative (?:) lets the command come without an argument; the group is then empty
// and reads as 0.
const LazyRegex mmPattern(R"(\s*((?:)|0|1|2|3|4|5|6|7|8|9|10|11|12|13|14|15|16)\s*)");
const LazyRegex modeOf3Pattern(R"(\s*((?:)|0|1|2)\s*)");
// 4 and 6 are missing from the list and so are refused.
const LazyRegex fsPattern(R"(\s*(0|1|2|3||5|7|8|9|10)\s*)");
// Blanks are allowed before the letter but not after it: "f " is refused.
const LazyRegex fpPattern(R"(\s*([fFlL]?))");
// No argument reads as 0, but a written 0 is not among the alternatives and is refused.
const LazyRegex csPattern(R"(\s*((?:)|2|1)\s*)");
const LazyRegex hwPattern(R"(\s*(1|2)\s*)");
// Eight digits reach 99999999 at most, which fits 32 bits without a range check.
const LazyRegex sdPattern(R"(\s*(\d{1,8})\s*)");
// Ten digits can exceed 32 bits, so the WS parser checks the value as well.
const LazyRegex wsPattern(R"(\s*(\d{1,10})\s*)");
// The address is hexadecimal, the count a single decimal digit from 1 to 8.
const LazyRegex rkPattern(R"(\s*([[:xdigit:]]{1,4})\s+([1-8])\s*)");
// Group 3 takes the data words as one run and group 4 the last word, which is the checksum. The
// pattern does not tie the number of words to the count in group 2; the parser does that.
const LazyRegex wkPattern(
    R"(\s*([[:xdigit:]]{1,4})\s+([1-8])\s+((?:[[:xdigit:]]{1,4}\s+)+)([[:xdigit:]]{1,4})\s*)");
const LazyRegex wordPattern(R"([[:xdigit:]]{1,4})");
const LazyRegex diPattern(R"(\s*(-?\d+)\s*)");
const LazyRegex skPattern(R"(\s*(\d)\s*)");
const LazyRegex cdPattern(R"(\s*(\d\d)/(\d\d)/(\d\d\d\d)\s*)");
const LazyRegex ctPattern(R"(\s*(\d\d):(\d\d)\s*)");
// Built from the code table, with a group for each code, so that the number of the group that
// matched gives the action.
const LazyRegex mzPattern([] {
    return (boost::format(R"(\s*(?:(%1%)|(%2%)|(%3%))\s*)") % HeadPowerCode::codes[0] %
            HeadPowerCode::codes[1] % HeadPowerCode::codes[2])
        .str();
});
// The third group is an empty capture, which takes part in the match when no argument was given.
const LazyRegex rcPattern(R"(\s*(?:(0)|(1)|())\s*)");
const LazyRegex channelPattern(R"(\s*(\d+)\s*)");
const LazyRegex hrprPattern(R"(\s*(\d)\s+(\d{1,2})\s*)");
// The flag has one group for 0 and one for 1, read by position like the MZ codes.
const LazyRegex hrpwPattern(R"(\s*(\d)\s+(\d{1,2})\s+(?:(0)|(1))\s*)");

// One below the largest 32-bit value, so 4294967295 itself is refused.
constexpr std::uint64_t largestWsValue = 4294967294u;
constexpr unsigned long largestChannel = 7;
constexpr long largestPort = 4;
constexpr long largestPin = 31;

// A whole-text match. A pattern that gives up on its input (the library's complexity limit)
// rejects it rather than ending the thread.
bool matches(const std::string& text, const boost::regex& pattern, boost::smatch& match) {
    try {
        // The match keeps iterators into the text, so the text has to outlive every use of the
        // groups.
        return boost::regex_match(text, match, pattern);
    } catch (const std::runtime_error&) {
        return false;
    }
}

bool matches(const std::string& text, const boost::regex& pattern) {
    boost::smatch match;
    return matches(text, pattern, match);
}

// strtoul and strtol as the C library has them, in 64 bits here: callers range-check before
// narrowing. An empty group reads 0.
unsigned long toUnsigned(const boost::ssub_match& group, int base = 10) {
    // The copy gives the conversion a terminated string; the group itself is only a range within
    // the arguments.
    const std::string text = group.str();
    return std::strtoul(text.c_str(), nullptr, base);
}

long toSigned(const boost::ssub_match& group) {
    const std::string text = group.str();
    return std::strtol(text.c_str(), nullptr, 10);
}

std::string parseBlank(const std::string& arguments) {
    return matches(arguments, blankPattern) ? std::string() : paramError;
}

// A single number group filled into an unsigned `value`.
template <class Command>
std::string parseUnsigned(const std::string& arguments, const boost::regex& pattern,
                          Command& command) {
    boost::smatch match;
    if (!matches(arguments, pattern, match)) {
        return paramError;
    }
    // There is no range check here, so a pattern used with this function must itself keep the
    // number within 32 bits.
    command.value = static_cast<std::uint32_t>(toUnsigned(match[1]));
    return {};
}

// Any number of digits matches and the limit is applied to the value: "007" is channel 7, "8" is
// refused.
template <class Command>
std::string parseChannel(const std::string& arguments, Command& command) {
    boost::smatch match;
    if (!matches(arguments, channelPattern, match)) {
        return paramError;
    }
    const unsigned long channel = toUnsigned(match[1]);
    // strtoul returns its largest value on overflow, so a number too long for it is refused here
    // too.
    if (channel > largestChannel) {
        return paramError;
    }
    command.value = static_cast<std::int32_t>(channel);
    return {};
}

// The index of the one alternative group (of `count`, from 1) that took part in the match.
int matchedAlternative(const boost::smatch& match, int first, int count, const char* impossible) {
    // The alternatives exclude each other, so the first group that took part is the only one.
    for (int i = 0; i < count; ++i) {
        if (match[first + i].matched) {
            return i;
        }
    }
    // Reached only if the pattern can match without any of these groups, so a new alternative
    // needs its own group and a higher count at the call. No value is returned after this, so the
    // call must not come back.
    reportFailure(impossible, __FILE__, __LINE__);
}

// Clamps to the 32-bit range instead of wrapping: 3000000000 becomes 2147483647.
template <class Boundless>
std::int32_t saturated(Boundless value) {
    if (value > std::numeric_limits<std::int32_t>::max()) {
        return std::numeric_limits<std::int32_t>::max();
    }
    if (value < std::numeric_limits<std::int32_t>::min()) {
        return std::numeric_limits<std::int32_t>::min();
    }
    return static_cast<std::int32_t>(value);
}

template <class... Args>
std::string format(const char* text, const Args&... args) {
    // The classic locale keeps digit grouping out of the numbers, whatever the global locale is.
    // Boost takes the argument types from the arguments themselves, so %u also suits a size_t, but
    // it throws when the number of arguments differs from the placeholders.
    boost::format formatter(text, std::locale::classic());
    (formatter % ... % args);
    return formatter.str();
}

std::string signedValue(std::int32_t value) {
    return format("*%d", value);
}

}  // namespace

std::string parseArguments(const std::string& arguments, In::VeCommand&) {
    return matches(arguments, vePattern) ? std::string() : paramError;
}
std::string parseArguments(const std::string& arguments, In::VfCommand&) {
    return parseBlank(arguments);
}
std::string parseArguments(const std::string& arguments, In::VbCommand&) {
    return parseBlank(arguments);
}
std::string parseArguments(const std::string& arguments, In::IiCommand&) {
    return parseBlank(arguments);
}
// Any argument text is accepted and ignored, unlike the commands that insist on blanks.
std::string parseArguments(const std::string&, In::AeCommand&) {
    return {};
}
std::string parseArguments(const std::string&, In::GeCommand&) {
    return {};
}
std::string parseArguments(const std::string& arguments, In::FeCommand&) {
    return parseBlank(arguments);
}
std::string parseArguments(const std::string& arguments, In::FbCommand&) {
    return parseBlank(arguments);
}
std::string parseArguments(const std::string& arguments, In::ZeCommand&) {
    return parseBlank(arguments);
}
std::string parseArguments(const std::string& arguments, In::ZaCommand&) {
    return parseBlank(arguments);
}
std::string parseArguments(const std::string& arguments, In::ZsCommand&) {
    return parseBlank(arguments);
}
std::string parseArguments(const std::string& arguments, In::ZqCommand&) {
    return parseBlank(arguments);
}
std::string parseArguments(const std::string& arguments, In::HpCommand&) {
    return parseBlank(arguments);
}
std::string parseArguments(const std::string& arguments, In::KpCommand&) {
    return parseBlank(arguments);
}
std::string parseArguments(const std::string& arguments, In::QdCommand&) {
    return parseBlank(arguments);
}
std::string parseArguments(const std::string& arguments, In::QtCommand&) {
    return parseBlank(arguments);
}
std::string parseArguments(const std::string& arguments, In::BvCommand&) {
    return parseBlank(arguments);
}
std::string parseArguments(const std::string& arguments, In::BsCommand&) {
    return parseBlank(arguments);
}
std::string parseArguments(const std::string& arguments, In::DeCommand&) {
    return parseBlank(arguments);
}

std::string parseArguments(const std::string& arguments, const std::string& terminator,
                           In::AzCommand& command) {
    // Only a wholly empty argument is refused; blanks alone go through as text.
    if (arguments.empty()) {
        return paramError;
    }
    // The line end was split off before the call and is put back, so the command holds the text as
    // it was received.
    command.text = arguments + terminator;
    return {};
}

std::string parseArguments(const std::string& arguments, In::KfCommand& command) {
    return parseUnsigned(arguments, kfPattern, command);
}
std::string parseArguments(const std::string& arguments, In::MmCommand& command) {
    return parseUnsigned(arguments, mmPattern, command);
}
// Shares its pattern with RE: 0, 1, 2 or nothing, which reads as 0.
std::string parseArguments(const std::string& arguments, In::BqCommand& command) {
    return parseUnsigned(arguments, modeOf3Pattern, command);
}
std::string parseArguments(const std::string& arguments, In::ReCommand& command) {
    return parseUnsigned(arguments, modeOf3Pattern, command);
}
std::string parseArguments(const std::string& arguments, In::FsCommand& command) {
    return parseUnsigned(arguments, fsPattern, command);
}
std::string parseArguments(const std::string& arguments, In::CsCommand& command) {
    return parseUnsigned(arguments, csPattern, command);
}
std::string parseArguments(const std::string& arguments, In::HwCommand& command) {
    return parseUnsigned(arguments, hwPattern, command);
}
std::string parseArguments(const std::string& arguments, In::SdCommand& command) {
    return parseUnsigned(arguments, sdPattern, command);
}

std::string parseArguments(const std::string& arguments, In::FpCommand& command) {
    boost::smatch match;
    if (!matches(arguments, fpPattern, match)) {
        return paramError;
    }
    // The letter keeps its case, and without a letter the text is empty.
    command.text = match[1].str();
    return {};
}

std::string parseArguments(const std::string& arguments, In::WsCommand& command) {
    boost::smatch match;
    if (!matches(arguments, wsPattern, match)) {
        return paramError;
    }
    // Compared before narrowing, as 4294967296 cast to 32 bits first would pass as 0.
    const std::uint64_t value = toUnsigned(match[1]);
    if (value > largestWsValue) {
        return paramError;
    }
    command.value = static_cast<std::uint32_t>(value);
    return {};
}

std::string parseArguments(const std::string& arguments, In::RkCommand& command) {
    boost::smatch match;
    if (!matches(arguments, rkPattern, match)) {
        return paramError;
    }
    command.address = static_cast<std::uint32_t>(toUnsigned(match[1], 16));
    command.count = static_cast<std::uint32_t>(toUnsigned(match[2]));
    return {};
}

std::string parseArguments(const std::string& arguments, In::WkCommand& command) {
    boost::smatch match;
    if (!matches(arguments, wkPattern, match)) {
        return paramError;
    }
    // The checksum is the 16-bit sum of address, count and data words, with carries dropped. For
    // "10 2 1 2 15" it is 10 + 2 + 1 + 2 = 15 in hexadecimal, which equals the last word.
    const auto address = static_cast<std::uint16_t>(toUnsigned(match[1], 16));
    const unsigned long count = toUnsigned(match[2]);
    auto sum = static_cast<std::uint16_t>(address + count);
    const std::string parameters = match[3].str();
    NKDbgPrintfW(L"parameters: '%hs'\r\n", parameters.c_str());
    std::vector<std::uint16_t> words;
    // The iterator refers to the string it walks, which is why the group was copied into a named
    // variable first.
    for (boost::sregex_iterator word(parameters.begin(), parameters.end(), wordPattern), end;
         word != end; ++word) {
        words.push_back(static_cast<std::uint16_t>(toUnsigned((*word)[0], 16)));
        sum = static_cast<std::uint16_t>(sum + words.back());
    }
    // The count is checked before the checksum, so a text wrong in both gets the count error.
    if (words.size() != count) {
        NKDbgPrintfW(L"words.size() == %u, count == %d\r\n", static_cast<unsigned>(words.size()),
                     static_cast<int>(count));
        return PcReplyTexts::countError;
    }
    if (sum != toUnsigned(match[4], 16)) {
        return PcReplyTexts::checksumError;
    }
    command.address = address;
    command.words = std::move(words);
    return {};
}

std::string parseArguments(const std::string& arguments, In::DiCommand& command) {
    boost::smatch match;
    if (!matches(arguments, diPattern, match)) {
        return paramError;
    }
    // Any length of number is accepted: strtol stops at the limits of long, and the result is then
    // clamped to 32 bits.
    command.value = saturated(toSigned(match[1]));
    return {};
}

std::string parseArguments(const std::string& arguments, In::SkCommand& command) {
    boost::smatch match;
    if (!matches(arguments, skPattern, match)) {
        return paramError;
    }
    command.value = static_cast<std::int32_t>(toUnsigned(match[1]));
    return {};
}

std::string parseArguments(const std::string& arguments, In::CdCommand& command) {
    boost::smatch match;
    if (!matches(arguments, cdPattern, match)) {
        return paramError;
    }
    // The host writes month, day, year, in that order.
    const auto month = static_cast<int>(toUnsigned(match[1]));
    const auto day = static_cast<int>(toUnsigned(match[2]));
    const auto year = static_cast<int>(toUnsigned(match[3]));
    // The month has to be within 1 to 12 before it is converted to a Month below.
    if (year < firstSettableYear || year > lastSettableYear || month < 1 || month > 12) {
        return paramError;
    }
    const Month calendarMonth = monthFromNumber(month);
    // The length of the month depends on the year too, so 29 February passes in leap years alone.
    if (day < 1 || day > daysInMonth(year, calendarMonth)) {
        return paramError;
    }
    command.date = Date(year, calendarMonth, day);
    return {};
}

std::string parseArguments(const std::string& arguments, In::CtCommand& command) {
    boost::smatch match;
    if (!matches(arguments, ctPattern, match)) {
        return paramError;
    }
    const auto hour = static_cast<int>(toUnsigned(match[1]));
    const auto minute = static_cast<int>(toUnsigned(match[2]));
    // The pattern admits digits only, so there is no lower bound to check.
    if (hour > 23 || minute > 59) {
        return paramError;
    }
    command.time = Time(hour, minute, 0);
    return {};
}

std::string parseArguments(const std::string& arguments, In::MzCommand& command) {
    boost::smatch match;
    if (!matches(arguments, mzPattern, match)) {
        return paramError;
    }
    // Groups count from 1 and actions from 0: "281" matches the second group and gives action 1.
    command.action = matchedAlternative(match, 1, 3, "Impossible regex mismatch in MZ");
    return {};
}

std::string parseArguments(const std::string& arguments, In::RcCommand& command) {
    boost::smatch match;
    if (!matches(arguments, rcPattern, match)) {
        return paramError;
    }
    const int alternative = matchedAlternative(match, 1, 3, "Impossible regex mismatch in RC");
    // The third alternative is the missing argument, passed on as -1 to keep it apart from a
    // written 0.
    command.value = alternative == 2 ? -1 : alternative;
    return {};
}

std::string parseArguments(const std::string& arguments, In::AdCommand& command) {
    return parseChannel(arguments, command);
}
std::string parseArguments(const std::string& arguments, In::CvCommand& command) {
    return parseChannel(arguments, command);
}

namespace {
// Port 0 to 4 and pin 0 to 31 of the board's GPIO pins.
bool readPin(const boost::smatch& match, std::int32_t& first, std::int32_t& second) {
    const long port = toSigned(match[1]);
    const long pin = toSigned(match[2]);
    // The patterns let through ports up to 9 and pins up to 99, so the board's limits are applied
    // here. Neither output is written unless both numbers fit.
    if (port > largestPort || pin > largestPin) {
        return false;
    }
    first = static_cast<std::int32_t>(port);
    second = static_cast<std::int32_t>(pin);
    return true;
}
}  // namespace

std::string parseArguments(const std::string& arguments, In::HrprCommand& command) {
    boost::smatch match;
    // The groups hold numbers only after a match, so readPin has to stay on the right of the ||.
    if (!matches(arguments, hrprPattern, match) ||
        !readPin(match, command.first, command.second)) {
        return paramError;
    }
    return {};
}

std::string parseArguments(const std::string& arguments, In::HrpwCommand& command) {
    boost::smatch match;
    if (!matches(arguments, hrpwPattern, match)) {
        return paramError;
    }
    // Groups 3 and 4 are the flag: "2 15 1" gives port 2, pin 15 and flag 1.
    const int flag = matchedAlternative(match, 3, 2, "Impossible regex mismatch in HRPW");
    if (!readPin(match, command.first, command.second)) {
        return paramError;
    }
    command.flag = flag;
    return {};
}

std::string replyText(const Out::VeResponse& response) {
    // The version is held in hundredths, and the two-digit remainder keeps its zero: 105 is
    // written as 1.05.
    return format("*%s%d.%02d", narrow(response.prefix), response.version / 100,
                  response.version % 100);
}
std::string replyText(const Out::VfResponse& response) {
    return format("*%s%d.%02d.%02d", narrow(response.prefix), response.version / 100,
                  response.version % 100, response.revision);
}
std::string replyText(const Out::VbResponse& response) {
    return format("*%d.%02d", response.version / 100, response.version % 100);
}
std::string replyText(const Out::IiResponse& response) {
    return format("*%s %u %s", narrow(response.text1), response.number, narrow(response.text2));
}
std::string replyText(const Out::GeResponse& response) {
    return "*" + response.text;
}
std::string replyText(const Out::CsResponse& response) {
    return "*" + response.text;
}
std::string replyText(const Out::DeResponse& response) {
    return "*" + response.text;
}
std::string replyText(const Out::DiResponse& response) {
    return "*" + response.text;
}
std::string replyText(const Out::HwResponse& response) {
    return format("*%u", response.value);
}
std::string replyText(const Out::BvResponse& response) {
    return signedValue(response.value);
}
std::string replyText(const Out::AdResponse& response) {
    return signedValue(response.value);
}
std::string replyText(const Out::CvResponse& response) {
    return signedValue(response.value);
}
std::string replyText(const Out::HrprResponse& response) {
    return signedValue(response.value);
}
std::string replyText(const Out::HrpwResponse& response) {
    return signedValue(response.value);
}
std::string replyText(const Out::BsResponse& response) {
    return signedValue(response.status);
}
std::string replyText(const Out::RcResponse& response) {
    // -1 mirrors the RC command without a value and is answered by a bare acknowledgement instead
    // of a number.
    return response.value == -1 ? PcReplyTexts::acknowledge : signedValue(response.value);
}
std::string replyText(const Out::QdResponse& response) {
    // Month first, the same form the CD command takes.
    return format("*%02u/%02u/%04u", monthNumber(response.date.month()), response.date.day(),
                  response.date.year());
}
std::string replyText(const Out::QtResponse& response) {
    return format("*%02u:%02u", response.time.hour(), response.time.minute());
}
std::string replyText(const Out::RkResponse& response) {
    // The word count follows the address, and words are padded to four hexadecimal digits: address
    // 10 (hex) with the words 1 and AB gives "*0010 2 0001 00AB".
    std::string text = format("*%04X %u", response.address, response.words.size());
    for (const std::uint16_t word : response.words) {
        text += format(" %04X", word);
    }
    return text;
}
std::string replyText(const Out::AeResponse&) {
    return PcReplyTexts::one;
}
std::string replyText(const Out::KpResponse& response) {
    // The text goes out as it stands; no star is put in front.
    return response.text;
}
std::string replyText(const Out::AzResponse& response) {
    const std::string& text = response.text;
    // Drops one line feed at the end and nothing more, so a carriage return before it stays. The
    // empty check has to come first, since back() needs at least one character.
    if (!text.empty() && text.back() == '\n') {
        return text.substr(0, text.size() - 1);
    }
    return text;
}
std::string replyText(const Out::Response& response) {
    return response.text;
}

}  // namespace PcCommands
