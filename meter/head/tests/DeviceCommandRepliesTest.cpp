/*
 * Passes reply texts of the head directly to the parseReply functions of the DeviceCommand types,
 * with no head, link or thread involved. The returned bool says whether the reply is usable, and
 * the last argument receives the parsed value. Usable replies mostly start with an asterisk and
 * refusals with a question mark, but some commands turn certain refusals into results. Many tests
 * run a table of replies through one parser and print the reply when a check fails.
 */
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "meter/head/DeviceCommand.h"

namespace {

namespace dc = DeviceCommand;
using Options = std::vector<std::wstring>;

TEST(DeviceCommandReplies, RangeLists) {
    struct Case {
        const char* reply;
        // The index into the options is the number in the reply minus this offset. With AUTO in
        // front, "* 2" gives 2 - (-1) = 3, the 300mW entry; with dBm and AUTO, "* 0" gives 0 -
        // (-2) = 2, the 30mW entry.
        int rangeOffset;
        int currentIndex;
        Options options;
    };
    const Case cases[] = {
        // AUTO counts as an entry.
        {"* 2 AUTO 30W 3W 300mW\r\n", -1, 3, {L"AUTO", L"30W", L"3W", L"300mW"}},
        // dBm raises the index by two; "u" becomes the micro sign.
        {"* 0 dBm AUTO 30mW 300uW\r\n", -2, 2, {L"dBm", L"AUTO", L"30mW", L"300\u00B5W"}},
        // Squares are written as a superscript two.
        {"* 1 10W/cm^2 1W/cm^2\r\n", 0, 1, {L"10W/cm\u00B2", L"1W/cm\u00B2"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reply);
        dc::SettingDescription range;
        ASSERT_TRUE(dc::Ar::parseReply(c.reply, range));
        EXPECT_EQ(range.rangeOffset, c.rangeOffset);
        EXPECT_EQ(range.currentIndex, c.currentIndex);
        EXPECT_EQ(range.options, c.options);
    }
}

TEST(DeviceCommandReplies, BadRangeLists) {
    // The first reply has no ranges at all. In the second, 3 moves up to index 4 because of AUTO,
    // but the list ends at index 2. In the third, index 2 is one past the end of a list of two,
    // and the last is a refusal.
    for (const char* reply : {"* 2\r\n", "* 3 AUTO 30W 3W\r\n", "* 2 30W 3W\r\n", "?NO SENSOR"}) {
        dc::SettingDescription range;
        EXPECT_FALSE(dc::Ar::parseReply(reply, range)) << reply;
    }
}

// The reply counts options from one, so 2 becomes index 1. Zero is accepted and becomes -1, which
// selects no option, while 3 is past the end of two options. A reply without options or without
// the asterisk is refused.
TEST(DeviceCommandReplies, OptionListCountsFromOneAndChecksTheIndex) {
    struct Case {
        const char* reply;
        bool good;
        int index;
    };
    for (const Case& c : std::vector<Case>{{"* 0 A B\r\n", true, -1},
                                           {"* 2 A B\r\n", true, 1},
                                           {"* 3 A B\r\n", false, 0},
                                           {"* 1\r\n", false, 0},
                                           {"1 A B", false, 0}}) {
        dc::SettingDescription filter;
        ASSERT_EQ(dc::Fq::parseReply(c.reply, filter), c.good) << c.reply;
        // The index in a refused row is a mere filler and is not compared.
        if (c.good) {
            EXPECT_EQ(filter.currentIndex, c.index) << c.reply;
            EXPECT_EQ(filter.options, (Options{L"A", L"B"}));
        }
    }
}

TEST(DeviceCommandReplies, PulseLengthsUseTheMicroSignAndAcceptABareAcknowledgement) {
    dc::SettingDescription lengths;
    ASSERT_TRUE(dc::Pl::parseReply("* 2 1us 10us 100us\r\n", lengths));
    EXPECT_EQ(lengths.currentIndex, 1);
    EXPECT_EQ(lengths.options, (Options{L"1\u00B5s", L"10\u00B5s", L"100\u00B5s"}));

    // A lone asterisk is accepted and leaves the options empty, so callers must not take success
    // to mean that there is a list to index.
    dc::SettingDescription bare;
    ASSERT_TRUE(dc::Pl::parseReply("*\r\n", bare));
    EXPECT_TRUE(bare.options.empty());
    EXPECT_FALSE(dc::Pl::parseReply("?NOT SUPPORTED\r\n", bare));
}

TEST(DeviceCommandReplies, PyroThresholdBuildsWholePercentOptions) {
    dc::SettingDescription threshold;
    // The numbers are the value, the minimum and the maximum in hundredths of a percent. The
    // limits 100 and 2000 span 1% to 20%, which gives 20 options, the lowest of them written as
    // "Min". The value 250 is 2.5%, rounded to 3%, and index 3 - 1 = 2; the fraction keeps the
    // unrounded 0.025.
    ASSERT_TRUE(dc::Ut::parseReply("* 250 100 2000\r\n", threshold));
    ASSERT_EQ(threshold.options.size(), 20u);
    EXPECT_EQ(threshold.options.front(), L"Min");
    EXPECT_EQ(threshold.options[1], L"2%");
    EXPECT_EQ(threshold.options.back(), L"20%");
    EXPECT_EQ(threshold.currentIndex, 2);  // 250 rounds to 3 %
    EXPECT_DOUBLE_EQ(threshold.fraction, 0.025);
    EXPECT_EQ(threshold.minimum, 100);
    // The percentage of the entry after "Min", here 2 for options[1].
    EXPECT_EQ(threshold.firstPercent, 2);
}

TEST(DeviceCommandReplies, PyroThresholdClampsIntoLimitsGivenInAnyOrder) {
    dc::SettingDescription above;
    // The limits come with the larger one first and are put in order before use. The value 5000 is
    // then held at 2000, which is 20%, the last of the 20 options.
    ASSERT_TRUE(dc::Ut::parseReply("* 5000 2000 100\r\n", above));
    EXPECT_EQ(above.currentIndex, 19);
    EXPECT_DOUBLE_EQ(above.fraction, 0.2);

    dc::SettingDescription below;
    // The value 50 lies below the lower limit and is raised to 100, so the fraction is 0.01 and
    // the index is that of "Min".
    ASSERT_TRUE(dc::Ut::parseReply("* 50 100 2000\r\n", below));
    EXPECT_EQ(below.currentIndex, 0);
    EXPECT_DOUBLE_EQ(below.fraction, 0.01);

    dc::SettingDescription bare;
    EXPECT_TRUE(dc::Ut::parseReply("*\r\n", bare));
    EXPECT_TRUE(bare.options.empty());
    EXPECT_FALSE(dc::Ut::parseReply("?NOT SUPPORTED\r\n", bare));
}

// A garbled reply must not make the meter build millions of options.
TEST(DeviceCommandReplies, PyroThresholdBeyondAHundredPercentsIsBad) {
    dc::SettingDescription full;
    // The largest span allowed: 0% to 100% in whole steps, both ends included, makes 101 options.
    ASSERT_TRUE(dc::Ut::parseReply("* 5000 0 10000\r\n", full));
    EXPECT_EQ(full.options.size(), 101u);
    dc::SettingDescription garbled;
    EXPECT_FALSE(dc::Ut::parseReply("* 1 0 312345123466251\r\n", garbled));
    // A refused reply leaves no partly built list behind.
    EXPECT_TRUE(garbled.options.empty());
}

TEST(DeviceCommandReplies, NumbersBeyondThirtyTwoBitsSaturate) {
    dc::SettingDescription filter;
    // The index is one less than the number. A number already held at the smallest int must not
    // wrap round to a large positive index when that one is taken off.
    ASSERT_TRUE(dc::Fq::parseReply("* -99999999999 A B\r\n", filter));
    EXPECT_EQ(filter.currentIndex, std::numeric_limits<int>::min());
    int number = 0;
    ASSERT_TRUE(dc::Gu::parseReply("* 99999999999\r\n", number));
    EXPECT_EQ(number, std::numeric_limits<int>::max());
}

TEST(DeviceCommandReplies, AveragingPeriodsAndTexts) {
    dc::SettingDescription averaging;
    ASSERT_TRUE(dc::Aq::parseReply("* 2 NONE 0.5sec 1min 10min 1hour\r\n", averaging));
    EXPECT_EQ(averaging.currentIndex, 1);
    // Periods are in milliseconds, so 0.5sec is 500 and 1hour is 3600000, and NONE is 0. Their
    // order matches the options, so the same index serves both lists.
    EXPECT_EQ(averaging.periods, (std::vector<int>{0, 500, 60000, 600000, 3600000}));
    EXPECT_EQ(averaging.options, (Options{L"NONE", L"\u00BD sec", L"1 min", L"10 min", L"1 hour"}));

    // Read in binary, these land a hair below their milliseconds (2.3 is 2.29999...).
    dc::SettingDescription fractions;
    // The products have to be rounded, since cutting off the fraction would lose a millisecond:
    // 2.3 hours must give 8280000, not 8279999.
    ASSERT_TRUE(dc::Aq::parseReply("* 1 2.01sec 4.1min 2.3hour 0.009hour\r\n", fractions));
    EXPECT_EQ(fractions.periods, (std::vector<int>{2010, 246000, 8280000, 32400}));

    dc::SettingDescription days;
    // One entry with an unknown unit makes the whole list bad, although NONE alone would be fine.
    EXPECT_FALSE(dc::Aq::parseReply("* 1 NONE 5days\r\n", days));

    dc::SettingDescription endless;
    // A period too long for an int is held at the largest int instead of wrapping to a small or
    // negative time.
    ASSERT_TRUE(dc::Aq::parseReply("* 1 99999999999hour\r\n", endless));
    EXPECT_EQ(endless.periods, (std::vector<int>{std::numeric_limits<int>::max()}));
}

TEST(DeviceCommandReplies, CalibrationDatesKeepOnlyRealDays) {
    dc::Dc::Reply dates;
    // The dates are day, month and year. A day that does not exist leaves its own date empty but
    // does not spoil the reply, so 31 February is dropped and 1 March is kept.
    ASSERT_TRUE(dc::Dc::parseReply("* 31-02-2012 01-03-2013\r\n", dates));
    EXPECT_FALSE(dates.first);
    ASSERT_TRUE(dates.second);
    EXPECT_EQ(*dates.second, Date(2013, march, 1));

    dc::Dc::Reply leap;
    // 2012 is a leap year and 2013 is not, so the same day and month is kept once and dropped
    // once.
    ASSERT_TRUE(dc::Dc::parseReply("* 29-02-2012 29-02-2013", leap));
    EXPECT_EQ(leap.first, Date(2012, february, 29));
    EXPECT_FALSE(leap.second);

    dc::Dc::Reply invalid;
    // Month 13 and year 0 are well formed but not real dates, so parsing succeeds with both dates
    // empty.
    ASSERT_TRUE(dc::Dc::parseReply("* 01-13-2013 01-01-0", invalid));
    EXPECT_FALSE(invalid.first);
    EXPECT_FALSE(invalid.second);
    // Slashes break the form itself, and then the whole reply is refused.
    EXPECT_FALSE(dc::Dc::parseReply("* 01/03/2013 01/03/2014", invalid));
}

TEST(DeviceCommandReplies, ZeroingStatusFromItsPhrase) {
    struct Case {
        const char* reply;
        dc::ZeroingStatus status;
    };
    // The phrase decides the status, and the space after the asterisk may be missing, as in the
    // last row.
    for (const Case& c : std::vector<Case>{{"* ZEROING FAILED", dc::zeroFailed},
                                           {"* ZEROING IN PROGRESS", dc::zeroInProgress},
                                           {"* ZEROING NOT STARTED", dc::zeroNotStarted},
                                           {"* ZEROING ABORTED", dc::zeroAborted},
                                           {"*ZEROING COMPLETED\r\n", dc::zeroCompleted}}) {
        dc::ZeroingStatus status = dc::zeroFailed;
        ASSERT_TRUE(dc::Zq::parseReply(c.reply, status)) << c.reply;
        EXPECT_EQ(status, c.status) << c.reply;
    }
    dc::ZeroingStatus status = dc::zeroCompleted;
    EXPECT_FALSE(dc::Zq::parseReply("* DONE\r\n", status));
    // An unknown phrase is refused, yet the status is still written: it falls back to
    // zeroNotStarted, so an earlier zeroCompleted does not remain.
    EXPECT_EQ(status, dc::zeroNotStarted);
}

TEST(DeviceCommandReplies, RevisionLineStopsAtLineEndsBarsAndCarets) {
    struct Case {
        const char* reply;
        const char* text;
    };
    // Blanks after the asterisk are skipped, and the text ends at the first CR, LF, bar or caret.
    // "* Head rev 2.1|build 77" therefore loses the build part.
    for (const Case& c : std::vector<Case>{{"* Head rev 2.1|build 77\r\n", "Head rev 2.1"},
                                           {"*   Rev B^3", "Rev B"},
                                           {"* Rev C\r\nmore", "Rev C"},
                                           {"* Rev D\nmore", "Rev D"}}) {
        std::string text;
        ASSERT_TRUE(dc::Hrrl::parseReply(c.reply, text)) << c.reply;
        EXPECT_EQ(text, c.text);
    }
}

TEST(DeviceCommandReplies, CalibrationFactorsAlwaysBringFourValues) {
    dc::Cq::Reply one;
    ASSERT_TRUE(dc::Cq::parseReply("* 1.0000\r\n", one));
    EXPECT_DOUBLE_EQ(one.overall, 1.0);
    // Factors absent from the reply are filled in as 0.0 rather than left empty. This check comes
    // before they are dereferenced, which would be undefined for an empty optional.
    ASSERT_TRUE(one.laser && one.third && one.fourth);
    EXPECT_EQ(*one.laser, 0.0);
    EXPECT_EQ(*one.fourth, 0.0);

    dc::Cq::Reply four;
    ASSERT_TRUE(dc::Cq::parseReply("* 1.0000 1.0250 0.5 0.1234567890\r\n", four));
    EXPECT_DOUBLE_EQ(*four.laser, 1.025);
    EXPECT_DOUBLE_EQ(*four.third, 0.5);
    EXPECT_DOUBLE_EQ(*four.fourth, 0.123456789);
}

TEST(DeviceCommandReplies, UnitCodesBecomeUnitTexts) {
    struct Case {
        const char* reply;
        std::string units;
    };
    // A code is a single letter and its case matters: w becomes W/cm with a superscript two, but W
    // stays W. Other texts such as "ww" pass through unchanged. The units are narrow strings, so
    // the superscript is the one byte B2.
    for (const Case& c : std::vector<Case>{{"* w\r\n", "W/cm\xB2"},
                                           {"* j\r\n", "J/cm\xB2"},
                                           {"* l\r\n", "lx"},
                                           {"* c\r\n", "fc"},
                                           {"* u\r\n", "lm"},
                                           {"* W\r\n", "W"},
                                           {"* ww\r\n", "ww"}}) {
        std::string units;
        ASSERT_TRUE(dc::Si::parseReply(c.reply, units)) << c.reply;
        EXPECT_EQ(units, c.units) << c.reply;
    }
}

TEST(DeviceCommandReplies, MicroPrefixOnlyForANumberUAndAUnit) {
    // The whole entry must be a number, a u and a unit. "u5" has no number in front, and "3uW
    // extra" has text after the unit, so both keep their u.
    Options options{L"300uW", L"1.5uJ", L"AUTO", L"dBm", L"3.00W", L"u5", L"3uW extra"};
    dc::replaceMicroPrefix(options);
    EXPECT_EQ(options, (Options{L"300\u00B5W", L"1.5\u00B5J", L"AUTO", L"dBm", L"3.00W", L"u5",
                                L"3uW extra"}));
}

TEST(DeviceCommandReplies, VersionsAndIdentity) {
    dc::Ve::Reply application;
    // S, D or A may stand in front of the version, and D marks download mode. The version is
    // stored in hundredths, so 1.23 becomes 123.
    ASSERT_TRUE(dc::Ve::parseReply("*SA1.23\r\n", application));
    EXPECT_FALSE(application.downloadMode);
    EXPECT_EQ(application.version, 123);
    dc::Ve::Reply loader;
    ASSERT_TRUE(dc::Ve::parseReply("*DA1.00\r\n", loader));
    EXPECT_TRUE(loader.downloadMode);
    EXPECT_EQ(loader.version, 100);
    dc::Ve::Reply analog;
    ASSERT_TRUE(dc::Ve::parseReply("*AM1.23", analog));
    EXPECT_EQ(analog.version, 123);
    // Unlike many other replies, this one may not have a space after the asterisk.
    EXPECT_FALSE(dc::Ve::parseReply("* SA1.23", analog));

    std::string serial;
    // The serial number is the second word, without the words around it.
    ASSERT_TRUE(dc::Ii::parseReply("* X 1234 Y\r\n", serial));
    EXPECT_EQ(serial, "1234");

    HeadInfo info;
    // The name may contain blanks, as "Thermo 30A" does, so it cannot be read as a single word.
    // The last number is the capabilities value.
    ASSERT_TRUE(dc::Hi::parseReply("* TH 123456 Thermo 30A   3\r\n", info));
    EXPECT_EQ(info.typeCode, "TH");
    EXPECT_EQ(info.type, 2);
    EXPECT_EQ(info.serialNumber, "123456");
    EXPECT_EQ(info.name, "Thermo 30A");
    EXPECT_EQ(info.capabilities, 3u);
    EXPECT_TRUE(info.energyCapable);
    HeadInfo none;
    // XX is a known code with type 1, unlike an unknown code such as ZZ below, which gives 0. The
    // blank name column becomes an empty string, and capabilities of 0 mean no energy measurement.
    ASSERT_TRUE(dc::Hi::parseReply("* XX 0              0\r\n", none));
    EXPECT_EQ(none.type, 1);
    EXPECT_EQ(none.name, "");
    EXPECT_FALSE(none.energyCapable);
    EXPECT_EQ(dc::Hi::headTypeOf("SI"), 5);
    EXPECT_EQ(dc::Hi::headTypeOf("PY"), 9);
    EXPECT_EQ(dc::Hi::headTypeOf("NJ"), 10);
    EXPECT_EQ(dc::Hi::headTypeOf("ZZ"), 0);

    int version = 0;
    ASSERT_TRUE(dc::Vh::parseReply("*PY2.10\r\n", version));
    EXPECT_EQ(version, 210);
}

TEST(DeviceCommandReplies, SubTypeCodes) {
    struct Case {
        const char* reply;
        int subType;
    };
    for (const Case& c : std::vector<Case>{{"* CP", 11},
                                           {"* RV", 3},
                                           {"* QN", 4},
                                           {"* RM", 6},
                                           {"* LX", 7},
                                           {"* LM", 8},
                                           {"* NA", 1}}) {
        // Zero is not among the expected values, so a parser that returned true without writing
        // the result would be noticed.
        int subType = 0;
        ASSERT_TRUE(dc::Ht::parseReply(c.reply, subType)) << c.reply;
        EXPECT_EQ(subType, c.subType) << c.reply;
    }
}

TEST(DeviceCommandReplies, ModeListKeepsRealModesOnly) {
    dc::Mm::Reply modes;
    // The first number is the current mode and the rest is the list. From 1 2 17 16 x only 2 and
    // 16 are kept, in their order; the others are skipped without failing the reply. The current
    // mode need not be in the list.
    ASSERT_TRUE(dc::Mm::parseReply("* 5 1 2 17 16 x\r\n", modes));
    EXPECT_EQ(modes.current, 5);
    EXPECT_EQ(modes.modes, (std::vector<int>{2, 16}));
}

TEST(DeviceCommandReplies, SwitchRepliesKnowOnlyOneAndTwo) {
    int state = 0;
    EXPECT_TRUE(dc::Ts::parseReply("* 2\r\n", state));
    EXPECT_EQ(state, 2);
    EXPECT_TRUE(dc::Ev::parseReply("* 1\r\n", state));
    EXPECT_EQ(state, 1);
    EXPECT_FALSE(dc::Ev::parseReply("* 3\r\n", state));
}

TEST(DeviceCommandReplies, AnalogOutputMapsVoltsToItsFourOptions) {
    dc::SettingDescription output;
    // The reply gives volts, not an index: 5 is found at place 2 among 1, 2, 5 and 10.
    ASSERT_TRUE(dc::Ds::parseReply("* 5\r\n", output));
    EXPECT_EQ(output.currentIndex, 2);
    EXPECT_EQ(output.options, (Options{L"1V", L"2V", L"5V", L"10V"}));
    dc::SettingDescription odd;
    odd.currentIndex = 7;
    // A voltage that is not among the options is still accepted, but the index is left as it was.
    // Callers that reuse a description therefore keep its old index, here 7.
    ASSERT_TRUE(dc::Ds::parseReply("* 3\r\n", odd));
    EXPECT_EQ(odd.currentIndex, 7);
}

TEST(DeviceCommandReplies, QuarnModeAvailability) {
    dc::SettingDescription second;
    // N/A marks a mode that cannot be chosen, and a missing second mode counts the same. If
    // neither mode is available the reply is refused.
    ASSERT_TRUE(dc::Bq::parseReply("* 1 FAST N/A\r\n", second));
    EXPECT_TRUE(second.firstAvailable);
    EXPECT_FALSE(second.secondAvailable);
    dc::SettingDescription first;
    ASSERT_TRUE(dc::Bq::parseReply("* 2 N/A SLOW\r\n", first));
    EXPECT_FALSE(first.firstAvailable);
    EXPECT_TRUE(first.secondAvailable);
    dc::SettingDescription single;
    ASSERT_TRUE(dc::Bq::parseReply("* 1 FAST\r\n", single));
    EXPECT_FALSE(single.secondAvailable);
    dc::SettingDescription neither;
    EXPECT_FALSE(dc::Bq::parseReply("* 1 N/A N/A\r\n", neither));
}

TEST(DeviceCommandReplies, ResponseFactorMayBeUnsupported) {
    std::optional<double> factor;
    ASSERT_TRUE(dc::Rq::parseReply("* 1.0250\r\n", factor));
    EXPECT_DOUBLE_EQ(*factor, 1.025);
    // "?NOT SUPPORTED" is a valid answer here: it succeeds and empties the factor, clearing the
    // 1.025 from the call before. Other refusals still fail.
    ASSERT_TRUE(dc::Rq::parseReply("?NOT SUPPORTED\r\n", factor));
    EXPECT_FALSE(factor);
    EXPECT_FALSE(dc::Rq::parseReply("?BAD PARAMETER\r\n", factor));
}

TEST(DeviceCommandReplies, BoundedValues) {
    int value = 0;
    // Ep accepts 1 to 10000, so 0 and 10001 fall just outside. AAPc accepts up to 200000 and
    // refuses negative numbers.
    EXPECT_TRUE(dc::Ep::parseReply("* 1500", value));
    EXPECT_TRUE(dc::Ep::parseReply("* 10000", value));
    EXPECT_FALSE(dc::Ep::parseReply("* 0", value));
    EXPECT_FALSE(dc::Ep::parseReply("* 10001", value));
    EXPECT_TRUE(dc::AAPc::parseReply("* 200000", value));
    EXPECT_FALSE(dc::AAPc::parseReply("* 200001", value));
    EXPECT_FALSE(dc::AAPc::parseReply("* -5", value));
}

TEST(DeviceCommandReplies, EventsAndBeamPosition) {
    dc::Ge::Reply events;
    // The reply is one hexadecimal digit with a bit for each kind of event: 1 sensor, 2 range, 4
    // setting, 8 filter. So 5 is 1 + 4, sensor and setting, and A is 2 + 8, range and filter.
    ASSERT_TRUE(dc::Ge::parseReply("* 5\r\n", events));
    EXPECT_TRUE(events.sensorChanged);
    EXPECT_FALSE(events.rangeChanged);
    EXPECT_TRUE(events.settingChanged);
    EXPECT_FALSE(events.filterChanged);
    // The same object is used again, so flags that are not in the new digit must be cleared, as
    // the sensor flag is here.
    ASSERT_TRUE(dc::Ge::parseReply("*A", events));
    EXPECT_FALSE(events.sensorChanged);
    EXPECT_TRUE(events.rangeChanged);
    EXPECT_TRUE(events.filterChanged);

    dc::Bi2::Reply enables;
    ASSERT_TRUE(dc::Bi2::parseReply("* 2 0\r\n", enables));
    EXPECT_FALSE(enables.positionEnabled);
    EXPECT_TRUE(enables.sizeEnabled);
    // Both numbers are required; a single one is refused.
    EXPECT_FALSE(dc::Bi2::parseReply("* 3", enables));

    dc::Bi5::Reply distances;
    ASSERT_TRUE(dc::Bi5::parseReply("* 5.0 4.5\r\n", distances));
    EXPECT_DOUBLE_EQ(distances.first, 5.0);
    EXPECT_DOUBLE_EQ(distances.second, 4.5);
}

TEST(DeviceCommandReplies, WavelengthSelectionResults) {
    struct Case {
        const char* reply;
        bool good;
        int result;
    };
    // Some refusals are results for the caller: 0 is selected, 1 a wavelength that cannot be used,
    // and 2 an index with no wavelength defined. Each has two wordings. A refusal outside these,
    // such as "?BAD PARAMETER", fails.
    for (const Case& c :
         std::vector<Case>{{"*\r\n", true, 0},
                           {"?BAD WL\r\n", true, 1},
                           {"?WAVELENGTH OUT OF RANGE\r\n", true, 1},
                           {"?NO WL DEFINED AT INDEX\r\n", true, 2},
                           {"? NO WAVELENGTH DEFINED AT SELECTED INDEX\r\n", true, 2},
                           {"?BAD PARAMETER\r\n", false, 0}}) {
        int result = -1;
        ASSERT_EQ(dc::Wi::parseReply(c.reply, result), c.good) << c.reply;
        if (c.good) {
            EXPECT_EQ(result, c.result) << c.reply;
        }
    }
}

TEST(DeviceCommandReplies, ZeroingAcknowledgements) {
    bool flag = false;
    EXPECT_TRUE(dc::Za::parseReply("* ZEROING ABORTED", flag));
    EXPECT_TRUE(flag);
    EXPECT_TRUE(dc::Za::parseReply("* ZEROING NOT STARTED", flag));
    // Za wants one of its phrases and refuses a bare asterisk, clearing the flag as well, whereas
    // Ze takes the bare asterisk as consent.
    EXPECT_FALSE(dc::Za::parseReply("*", flag));
    EXPECT_FALSE(flag);
    EXPECT_TRUE(dc::Ze::parseReply("*\r\n", flag));
    EXPECT_FALSE(dc::Ze::parseReply("?BUSY\r\n", flag));
    EXPECT_TRUE(dc::Zs::parseReply("* SAVED\r\n", flag));
    EXPECT_FALSE(dc::Zs::parseReply("?NOT COMPLETED\r\n", flag));
}

TEST(DeviceCommandReplies, AcknowledgementsAndNumbers) {
    dc::Acknowledgement ack;
    EXPECT_TRUE(dc::Wn::parseReply("*\r\n", ack));
    // The asterisk need not come first for an acknowledgement: "x*y" passes, as does "ss*" for Xp.
    EXPECT_TRUE(dc::Hc::parseReply("x*y", ack));
    EXPECT_FALSE(dc::So::parseReply("?BAD PARAMETER\r\n", ack));
    EXPECT_TRUE(dc::Xp::parseReply("ss*", ack));
    EXPECT_FALSE(dc::Xp::parseReply("?", ack));

    int number = 99;
    ASSERT_TRUE(dc::Gu::parseReply("* -1\r\n", number));
    EXPECT_EQ(number, -1);
    // Text that is not a number reads as 0 and still succeeds, so a 0 from Gu does not prove that
    // the head sent one.
    ASSERT_TRUE(dc::Gu::parseReply("* abc\r\n", number));
    EXPECT_EQ(number, 0);
    ASSERT_TRUE(dc::Ad::parseReply("* 512", number));
    EXPECT_EQ(number, 512);
    double real = 0;
    ASSERT_TRUE(dc::Sa::parseReply("* 1.5", real));
    EXPECT_DOUBLE_EQ(real, 1.5);

    std::string text;
    // Aw hands the reply back whole and does not treat a leading question mark as a failure.
    ASSERT_TRUE(dc::Aw::parseReply("?ANYTHING", text));
    EXPECT_EQ(text, "?ANYTHING");
}

TEST(DeviceCommandReplies, ReplaceFirstReplacesOnce) {
    std::string text = "a^2b^2";
    // The result tells whether the pattern was found, so a caller can repeat the call until it
    // returns false.
    EXPECT_TRUE(dc::replaceFirst(text, "^2", "\xB2"));
    // The literal is split because a hex escape takes in all the hex digits that follow: written
    // together, the b would become part of the escape.
    EXPECT_EQ(text,
              "a\xB2"
              "b^2");
    EXPECT_FALSE(dc::replaceFirst(text, "^3", "x"));
}

}  // namespace
