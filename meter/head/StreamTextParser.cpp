/*
 * Cuts a block of the head's stream text into lines and hands each readable reading to one of two
 * sinks before it looks at the next line. parse keeps only lines that begin with "*", and the
 * Records kind decides whether parseSample or parsePulse reads them. Both work from left to right
 * on a string_view: the take functions remove what they read from its front, so the order of the
 * calls is the order of the fields. No text is kept between calls; the state that lives on is the
 * caller's StreamClock, which sample lines use and pulse lines leave alone.
 */
#include "meter/head/StreamTextParser.h"

#include <array>
#include <charconv>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>

namespace {

// Tried in this order as a prefix of the line, case-sensitively; the first match wins.
constexpr std::array<std::pair<std::string_view, std::int32_t>, 9> statusWords = {{
    {"Over", 2},
    {"over", 3},
    {"SAT", 4},
    {"RESET", 6},
    {"WAITING", 7},
    {"SUMMING", 8},
    {"TIMEOUT", 9},
    {"PEAK OVER", 10},
    {"ENERGY OVER", 11},
}};

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

void skipSpace(std::string_view& text) {
    std::size_t i = 0;
    while (i < text.size() && isSpace(text[i])) {
        ++i;
    }
    text.remove_prefix(i);
}

// The status word the line starts with: its code, with the word consumed.
std::int32_t takeStatusWord(std::string_view& line) {
    for (const auto& [word, status] : statusWords) {
        if (line.substr(0, word.size()) == word) {
            line.remove_prefix(word.size());
            return status;
        }
    }
    return 0;
}

// The longest decimal number at the start (after white space): optional sign, digits with an
// optional point, optional exponent.
std::optional<double> takeReal(std::string_view& text) {
    skipSpace(text);
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        // The sign is taken by hand because from_chars refuses a leading "+"; it is put back on
        // return.
        negative = text[i] == '-';
        ++i;
    }
    std::size_t start = i;
    std::size_t digits = 0;
    while (i < text.size() && isDigit(text[i])) {
        ++i;
        ++digits;
    }
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && isDigit(text[i])) {
            ++i;
            ++digits;
        }
    }
    // Digits on either side of the point count, so ".5" and "5." are numbers while "-" or "."
    // alone is not; on failure only leading white space has been consumed.
    if (digits == 0) {
        return std::nullopt;
    }
    // An exponent is taken only when a digit follows: "2.5e" gives 2.5 and leaves the "e" in the
    // text.
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        std::size_t j = i + 1;
        if (j < text.size() && (text[j] == '+' || text[j] == '-')) {
            ++j;
        }
        if (j < text.size() && isDigit(text[j])) {
            while (j < text.size() && isDigit(text[j])) {
                ++j;
            }
            i = j;
        }
    }
    double value = 0.0;
    auto result =
        std::from_chars(text.data() + start, text.data() + i, value, std::chars_format::general);
    if (result.ec == std::errc::result_out_of_range) {
        // Overflow and underflow read as the C library reads them.
        value = std::strtod(std::string(text.substr(start, i - start)).c_str(), nullptr);
    }
    text.remove_prefix(i);
    return negative ? -value : value;
}

// Gives nothing when no digits follow or the number does not fit 32 bits, and then consumes only
// white space. from_chars reads a "-" itself but not a "+", hence the skip.
std::optional<std::int32_t> takeInteger(std::string_view& text) {
    skipSpace(text);
    std::size_t skip = !text.empty() && text.front() == '+' ? 1 : 0;
    std::int32_t value = 0;
    auto [end, error] = std::from_chars(text.data() + skip, text.data() + text.size(), value, 10);
    if (error != std::errc{}) {
        return std::nullopt;
    }
    text.remove_prefix(static_cast<std::size_t>(end - text.data()));
    return value;
}

// An empty token means that the text is used up.
std::string_view takeToken(std::string_view& text) {
    skipSpace(text);
    std::size_t i = 0;
    while (i < text.size() && !isSpace(text[i])) {
        ++i;
    }
    std::string_view token = text.substr(0, i);
    text.remove_prefix(i);
    return token;
}

// Works on its own copy of the view, so the caller's text does not move; a token that is no number
// reads as 0.
double realOf(std::string_view token) {
    return takeReal(token).value_or(0.0);
}

// Expects bare hex digits: "8000" sets bit 15, while "0x8000" stops at the "x" and gives 0. A
// number beyond 32 bits also leaves 0.
std::uint32_t hexOf(std::string_view token) {
    std::uint32_t value = 0;
    std::from_chars(token.data(), token.data() + token.size(), value, 16);
    return value;
}

}  // namespace

StreamTextParser::Records StreamTextParser::recordsForMode(int mode) {
    if (mode == 4) {
        return Records::pulsesWithMiddle;
    }
    if (mode == 10) {
        return Records::pulses;
    }
    return Records::samples;
}

StreamTextParser::StreamTextParser(SampleSink onSample, PulseSink onPulse)
    : m_onSample(std::move(onSample)), m_onPulse(std::move(onPulse)) {}

// A last line without a newline is read as if it were complete, so the caller has to pass whole
// lines.
void StreamTextParser::parse(std::string_view text, Records records, StreamClock& clock,
                             std::int64_t receiveTime) const {
    while (!text.empty()) {
        std::size_t start = text.find_first_not_of(" \t\n");
        if (start == std::string_view::npos) {
            break;
        }
        text.remove_prefix(start);
        // The newline stays in the text and is skipped as white space in the next round.
        std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end);
        // A carriage return stays part of its line: a line of only CR does not start with "*",
        // and one after a reading ends the reading's last field.
        if (line.front() != '*') {
            continue;
        }
        line.remove_prefix(1);
        // With only blanks after the "*" the search returns npos; the minimum keeps remove_prefix
        // within the line.
        line.remove_prefix(std::min(line.find_first_not_of(" \t"), line.size()));
        if (line.empty()) {
            continue;
        }
        if (records == Records::samples) {
            parseSample(line, clock, receiveTime);
        } else {
            parsePulse(line, records == Records::pulsesWithMiddle);
        }
    }
}

// A line such as "1.5E-3 FREQ 1000 T F000" gives value 0.0015, frequency 1000 and stamp 61440. A
// line with neither status word nor number is dropped before it touches the clock.
void StreamTextParser::parseSample(std::string_view line, StreamClock& clock,
                                   std::int64_t receiveTime) const {
    HeadSample sample;
    bool stamped = false;
    sample.status = takeStatusWord(line);
    if (sample.status == 0) {
        std::optional<double> value = takeReal(line);
        if (!value) {
            return;
        }
        sample.value = *value;
    }
    // The rest is key and value pairs in any order. An unknown key is passed over together with
    // its value, which keeps the pairs aligned; a key without a value ends the line.
    for (;;) {
        std::string_view key = takeToken(line);
        std::string_view value = takeToken(line);
        if (key.empty() || value.empty()) {
            break;
        }
        if (key == "FREQ") {
            sample.frequency = realOf(value);
        } else if (key == "F") {
            sample.flags = hexOf(value);
            sample.hasPosition = true;
        } else if (key == "X") {
            sample.x = realOf(value);
        } else if (key == "Y") {
            sample.y = realOf(value);
        } else if (key == "S") {
            sample.size = realOf(value);
        } else if (key == "T") {
            sample.time = clock.extend(receiveTime, hexOf(value));
            stamped = true;
        }
    }
    // Known only after the loop, as the T key may stand anywhere among the pairs.
    if (!stamped) {
        sample.time = clock.unstamped(receiveTime);
    }
    m_onSample(sample);
}

// A status word is reported at once, with the value and both integers left at 0. With withMiddle,
// "2.5 35 120" gives middle 35 and trailing 120, and "2.5 120" is dropped; without it, "2.5 120"
// gives trailing 120.
void StreamTextParser::parsePulse(std::string_view line, bool withMiddle) const {
    HeadPulse pulse;
    pulse.status = takeStatusWord(line);
    if (pulse.status != 0) {
        m_onPulse(pulse);
        return;
    }
    std::optional<double> value = takeReal(line);
    if (!value) {
        return;
    }
    pulse.value = *value;
    // The last number is the trailing one; a number before it is the middle one, which an
    // exposure line always carries and a dose line may carry (its pulse count).
    std::optional<std::int32_t> first = takeInteger(line);
    std::optional<std::int32_t> second = first ? takeInteger(line) : std::nullopt;
    if (!first || (withMiddle && !second)) {
        return;
    }
    if (second) {
        pulse.middleInteger = *first;
        pulse.trailingInteger = *second;
    } else {
        pulse.trailingInteger = *first;
    }
    m_onPulse(pulse);
}
