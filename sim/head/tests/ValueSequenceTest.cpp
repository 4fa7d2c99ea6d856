/*
 * Checks the sequences of values that feed the simulated stream, and the option texts that
 * describe such sequences and the faults of a head. A sequence hands out one value per call to
 * next and starts over after its last; a value carries either a number or a word. Both parsers
 * report a bad text through a false result, which the tests probe at the limits of the integer
 * types.
 */
#include <gtest/gtest.h>

#include <vector>

#include "sim/head/HeadFaults.h"
#include "sim/head/ValueSequence.h"

namespace {

using sim::head::StreamValue;
using sim::head::ValueSequence;

// The sequence is taken by value, so the caller's copy does not advance. Numbers become text with
// six decimals, which lets them share a list with words.
std::vector<std::string> take(ValueSequence sequence, int count) {
    std::vector<std::string> texts;
    for (int i = 0; i < count; ++i) {
        StreamValue value = sequence.next();
        texts.push_back(value.word.empty() ? std::to_string(value.value) : value.word);
    }
    return texts;
}

TEST(ValueSequence, RampRepeatsFromItsStart) {
    // Both ends belong to the ramp: three steps from 1.0 to 2.0 are 0.5 apart, and the fourth
    // value is the start again.
    EXPECT_EQ(
        take(ValueSequence::ramp(1.0, 2.0, 3), 5),
        (std::vector<std::string>{"1.000000", "1.500000", "2.000000", "1.000000", "1.500000"}));
}

TEST(ValueSequence, ListWithWordsAndBursts) {
    EXPECT_EQ(take(ValueSequence::list({{1.0, {}}, {0.0, "SAT"}}), 3),
              (std::vector<std::string>{"1.000000", "SAT", "1.000000"}));
    // The burst takes the last 2 of every 4 values and sends "Over" when no word is given.
    EXPECT_EQ(take(ValueSequence::constant(2.0).withBursts(4, 2), 8),
              (std::vector<std::string>{"2.000000", "2.000000", "Over", "Over", "2.000000",
                                        "2.000000", "Over", "Over"}));
}

TEST(ValueSequence, NoiseIsRepeatableAndBounded) {
    // Equal seeds must give exactly equal values, hence the comparison without a tolerance.
    ValueSequence first = ValueSequence::noise(10.0, 0.5, 7);
    ValueSequence second = ValueSequence::noise(10.0, 0.5, 7);
    for (int i = 0; i < 1000; ++i) {
        double value = first.next().value;
        ASSERT_EQ(value, second.next().value);
        ASSERT_GE(value, 9.5);
        ASSERT_LE(value, 10.5);
    }
}

TEST(ValueSequence, ParsesItsOptionTexts) {
    EXPECT_EQ(take(*ValueSequence::parse("constant:1.5e-3"), 1),
              (std::vector<std::string>{"0.001500"}));
    EXPECT_EQ(take(*ValueSequence::parse("ramp:0:1:2"), 3),
              (std::vector<std::string>{"0.000000", "1.000000", "0.000000"}));
    // The burst covers the third value of each three, so SAT replaces the 1 that the repeating
    // list would give; the 2 never appears because Over and 2 are separate entries.
    EXPECT_EQ(take(*ValueSequence::parse("list:1,Over,2/burst:3:1:SAT"), 3),
              (std::vector<std::string>{"1.000000", "Over", "SAT"}));
    EXPECT_TRUE(ValueSequence::parse("noise:1:0.1"));
    EXPECT_TRUE(ValueSequence::parse("noise:1:0.1:9"));
    EXPECT_TRUE(ValueSequence::parse("noise:1:1:4294967295"));
    // These are the largest counts accepted. A burst may be as long as its period, but not longer,
    // as burst:2:3 below shows.
    EXPECT_TRUE(ValueSequence::parse("ramp:0:3:2147483647/burst:2147483647:2147483647"));
    // Counts beyond their type, negative or fractional, and not-a-number are refused before they
    // become integers.
    for (const char* bad :
         {"", "constant", "constant:x", "ramp:0:1:0", "list:", "list:1,,2", "sine:1",
          "constant:1/burst:2:3", "constant:1/spike:2:1", "ramp:0:3:1e300", "ramp:0:3:2147483648",
          "ramp:0:3:2.5", "ramp:0:3:nan", "constant:1/burst:1e300:0", "constant:1/burst:nan:0",
          "constant:1/burst:4:nan", "noise:1:1:-5", "noise:1:1:4294967296", "noise:1:1:inf"}) {
        EXPECT_FALSE(ValueSequence::parse(bad)) << bad;
    }
}

TEST(HeadFaults, ParsesItsOptionTexts) {
    sim::head::HeadFaults faults;
    // The options add to one object, each in its own field, so they can be combined.
    EXPECT_TRUE(faults.apply("fail-writes:3"));
    EXPECT_TRUE(faults.apply("empty-replies:1"));
    EXPECT_TRUE(faults.apply("no-dollar:2"));
    EXPECT_TRUE(faults.apply("stream-read-failures:4"));
    EXPECT_TRUE(faults.apply("loader-errors:5"));
    EXPECT_TRUE(faults.apply("unresponsive"));
    EXPECT_TRUE(faults.apply("persistent-events"));
    EXPECT_EQ(faults.failedTransactions, 3);
    EXPECT_EQ(faults.droppedReplies, 1);
    EXPECT_EQ(faults.replacedReplies, 2);
    // no-dollar sets two fields: how many replies to replace and the text to put there.
    EXPECT_EQ(faults.replacement, "?NO DOLLAR");
    EXPECT_EQ(faults.failedStreamReads, 4);
    EXPECT_EQ(faults.failedLoaderReplies, 5);
    EXPECT_TRUE(faults.unresponsive);
    EXPECT_TRUE(faults.persistentEventMarker);
    for (const char* bad : {"fail-writes", "fail-writes:x", "fail-writes:-1", "melt:1", "",
                            "fail-writes:2147483648"}) {
        EXPECT_FALSE(faults.apply(bad)) << bad;
    }
}

// The help lists every option the parser takes, each in the form it is taken.
TEST(HeadFaults, EveryOptionTheHelpListsIsTaken) {
    const auto rows = sim::head::HeadFaults::help();
    // The number of rows is fixed here, so a new option in the help needs this count raised too.
    ASSERT_EQ(rows.size(), 9u);
    for (const auto& row : rows) {
        std::string option = row.option;
        // N stands for a count and becomes 2; options without one are applied as listed.
        if (const auto n = option.find(":N"); n != std::string::npos)
            option.replace(n, 2, ":2");
        // A fresh object for each row keeps one option from affecting the next.
        sim::head::HeadFaults faults;
        EXPECT_TRUE(faults.apply(option)) << option;
        EXPECT_NE(std::string(row.effect), "") << option;
    }
}

TEST(HeadFaults, RepeatedCountsSaturate) {
    sim::head::HeadFaults faults;
    EXPECT_TRUE(faults.apply("fail-writes:2147483647"));
    // Repeated options add up. One more than 2147483647 would overflow an int, so the sum has to
    // stop there.
    EXPECT_TRUE(faults.apply("fail-writes:1"));
    // Starts just below the limit: 2147483640 + 100 would pass it, and the result is the limit
    // itself.
    EXPECT_TRUE(faults.apply("loader-errors:2147483640"));
    EXPECT_TRUE(faults.apply("loader-errors:100"));
    EXPECT_EQ(faults.failedTransactions, 2147483647);
    EXPECT_EQ(faults.failedLoaderReplies, 2147483647);
}

}  // namespace
