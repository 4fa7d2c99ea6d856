/*
 * Parses a text description into a sequence of readings and then hands the readings out one at a
 * time. Parsing splits the text at separators, builds the base sequence and lays the optional
 * bursts over it. Each draw advances a shared count, from which the ramp and list positions and
 * the burst phase are derived, while noise advances its own generator state.
 */
#include "sim/head/ValueSequence.h"

#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

namespace sim::head {

namespace {

// Keeps empty parts, so "a::b" gives three and an empty text gives one; callers can therefore read
// the first part unchecked. The parts are views into the caller's text and must not outlive it.
std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    for (;;) {
        std::size_t at = text.find(separator);
        parts.push_back(text.substr(0, at));
        if (at == std::string_view::npos) {
            return parts;
        }
        text.remove_prefix(at + 1);
    }
}

std::optional<double> number(std::string_view text) {
    // strtod needs a terminated string, which a view does not guarantee.
    std::string copy(text);
    char* end = nullptr;
    double value = std::strtod(copy.c_str(), &end);
    // The whole text must be consumed, so "12x" is no number. Empty text needs its own check, as
    // strtod stops at the terminator there too.
    if (copy.empty() || *end != '\0') {
        return std::nullopt;
    }
    return value;
}

// A count within [min, max]: checked as a number before it becomes an integer, since converting a
// value beyond the type is undefined.
std::optional<std::int64_t> count(std::optional<double> value, double min, double max) {
    // The range test is negated as a whole so that NaN, which fails both comparisons, is rejected
    // too.
    if (!value || !(*value >= min && *value <= max) || *value != std::floor(*value)) {
        return std::nullopt;
    }
    return static_cast<std::int64_t>(*value);
}

constexpr double maxInt = std::numeric_limits<int>::max();
constexpr double maxSeed = std::numeric_limits<std::uint32_t>::max();

std::optional<ValueSequence> parseBase(std::string_view spec) {
    std::vector<std::string_view> fields = split(spec, ':');
    std::string_view kind = fields[0];
    std::vector<std::optional<double>> numbers;
    for (std::size_t i = 1; i < fields.size(); ++i) {
        numbers.push_back(number(fields[i]));
    }
    // Requires exactly this many fields after the kind, each of them numeric.
    auto all = [&](std::size_t count) {
        if (numbers.size() != count) {
            return false;
        }
        for (const auto& n : numbers) {
            if (!n)
                return false;
        }
        return true;
    };
    if (kind == "constant" && all(1)) {
        return ValueSequence::constant(*numbers[0]);
    }
    if (kind == "ramp" && all(3)) {
        auto steps = count(numbers[2], 1, maxInt);
        return steps ? std::optional(ValueSequence::ramp(*numbers[0], *numbers[1], static_cast<int>(*steps)))
                     : std::nullopt;
    }
    if (kind == "noise" && all(2)) {
        return ValueSequence::noise(*numbers[0], *numbers[1]);
    }
    if (kind == "noise" && all(3)) {
        auto seed = count(numbers[2], 0, maxSeed);
        return seed ? std::optional(ValueSequence::noise(*numbers[0], *numbers[1], static_cast<std::uint32_t>(*seed)))
                    : std::nullopt;
    }
    if (kind == "list" && fields.size() == 2 && !fields[1].empty()) {
        std::vector<StreamValue> entries;
        for (std::string_view entry : split(fields[1], ',')) {
            // Tried as a number first; other non-empty text becomes a status word, and an empty
            // entry, as in "1,,2", rejects the whole list.
            if (std::optional<double> value = number(entry)) {
                entries.push_back({*value, {}});
            } else if (!entry.empty()) {
                entries.push_back({0.0, std::string(entry)});
            } else {
                return std::nullopt;
            }
        }
        return ValueSequence::list(std::move(entries));
    }
    return std::nullopt;
}

}  // namespace

ValueSequence ValueSequence::constant(double value) {
    ValueSequence sequence;
    sequence.m_kind = Kind::constant;
    sequence.m_first = value;
    return sequence;
}

ValueSequence ValueSequence::ramp(double from, double to, int steps) {
    ValueSequence sequence;
    sequence.m_kind = Kind::ramp;
    sequence.m_first = from;
    sequence.m_second = to;
    // At least one step, since nextBase() takes the index modulo this number.
    sequence.m_steps = steps < 1 ? 1 : steps;
    return sequence;
}

ValueSequence ValueSequence::noise(double mean, double amplitude, std::uint32_t seed) {
    ValueSequence sequence;
    sequence.m_kind = Kind::noise;
    sequence.m_first = mean;
    sequence.m_second = amplitude;
    sequence.m_state = seed;
    return sequence;
}

ValueSequence ValueSequence::list(std::vector<StreamValue> entries) {
    ValueSequence sequence;
    sequence.m_kind = Kind::list;
    sequence.m_entries = std::move(entries);
    // A zero reading stands in for an empty list, because nextBase() takes the index modulo the
    // entry count.
    if (sequence.m_entries.empty()) {
        sequence.m_entries.push_back({});
    }
    return sequence;
}

std::optional<ValueSequence> ValueSequence::parse(std::string_view spec) {
    std::vector<std::string_view> parts = split(spec, '/');
    if (parts.size() > 2) {
        return std::nullopt;
    }
    std::optional<ValueSequence> base = parseBase(parts[0]);
    // Returns the base alone when there is no burst part, and null when the base itself failed to
    // parse.
    if (!base || parts.size() == 1) {
        return base;
    }
    std::vector<std::string_view> burst = split(parts[1], ':');
    if (burst[0] != "burst" || burst.size() < 3 || burst.size() > 4) {
        return std::nullopt;
    }
    std::optional<std::int64_t> every = count(number(burst[1]), 1, maxInt);
    std::optional<std::int64_t> length = count(number(burst[2]), 0, maxInt);
    // A burst may fill its whole interval but not exceed it; a length of 0 is accepted and
    // replaces nothing.
    if (!every || !length || *length > *every) {
        return std::nullopt;
    }
    std::string word = burst.size() == 4 ? std::string(burst[3]) : std::string("Over");
    return base->withBursts(static_cast<int>(*every), static_cast<int>(*length), word);
}

ValueSequence ValueSequence::withBursts(int every, int length, std::string word) const {
    // Works on a copy, which also takes over the current position; this sequence stays unchanged.
    ValueSequence sequence = *this;
    sequence.m_burstEvery = every;
    sequence.m_burstLength = length;
    sequence.m_burstWord = std::move(word);
    return sequence;
}

StreamValue ValueSequence::next() {
    // Counted before nextBase() runs, which subtracts one to get the same index.
    std::uint64_t index = m_count++;
    // Drawn even when a burst hides it, so a ramp, list or noise moves on underneath the burst.
    StreamValue base = nextBase();
    // With every 10 and length 3, indexes 7, 8 and 9 of each ten give the word.
    if (m_burstEvery > 0 && static_cast<int>(index % static_cast<std::uint64_t>(m_burstEvery)) >=
                                m_burstEvery - m_burstLength) {
        return {0.0, m_burstWord};
    }
    return base;
}

StreamValue ValueSequence::nextBase() {
    std::uint64_t index = m_count - 1;
    switch (m_kind) {
        case Kind::ramp: {
            // A single step would divide by zero below.
            if (m_steps == 1) {
                return {m_first, {}};
            }
            auto step = static_cast<double>(index % static_cast<std::uint64_t>(m_steps));
            // From 0 to 10 in 5 steps gives 0, 2.5, 5, 7.5 and 10, then 0 again.
            return {m_first + (m_second - m_first) * step / (m_steps - 1), {}};
        }
        case Kind::noise: {
            // A fixed linear congruential generator: the same seed gives the same readings on
            // every machine.
            m_state = m_state * 1664525u + 1013904223u;
            // Dividing by 2^32 gives 0 up to but not including 1, which the next line stretches to
            // -1 up to 1 around the mean.
            double unit = static_cast<double>(m_state) / 4294967296.0;
            return {m_first + m_second * (2.0 * unit - 1.0), {}};
        }
        case Kind::list:
            return m_entries[index % m_entries.size()];
        default:
            return {m_first, {}};
    }
}

}  // namespace sim::head
