/*
 * Drives the log settings form without a screen: load fills its fields from a stored LogSettings,
 * and record turns the edited fields back into one. Between the two, the tests check which choices
 * are enabled for a stop mode and how the duration and the interval limit each other. They also
 * show that the validity checks only report, while correctNumberOfReadings changes its field and
 * record replaces limits it cannot store. The last test covers the text for a disk's free space,
 * which is independent of the form.
 */
#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "meter/screens/log/LogSettingsForm.h"
#include "meter/screens/log/LogTexts.h"

namespace {

// Builds a record by position, in the order the tables below use; fields not listed here keep the
// defaults of LogSettings.
LogSettings stored(int stopMode, int sampling, int groupMode, int groupSize, int pointCount,
                   int durationSeconds, int intervalSeconds) {
    LogSettings settings;
    settings.stopMode = stopMode;
    settings.sampling = sampling;
    settings.groupMode = groupMode;
    settings.groupSize = groupSize;
    settings.pointCount = pointCount;
    settings.durationSeconds = durationSeconds;
    settings.intervalSeconds = intervalSeconds;
    return settings;
}

TEST(LogSettingsForm, LoadsTheStoredSettings) {
    LogSettingsForm form;
    // 5 * 3600 + 61 = 18061 seconds splits into 5 hours, 1 minute and 1 second. The argument of
    // text is the width of the hours, hence "005" for the duration and "00" for the interval.
    // Group mode 2 loads as storage rate 1, and group mode 1 below as rate 0.
    form.load(stored(1, 3, 2, 0, 2500, 5 * 3600 + 61, 1));
    EXPECT_EQ(form.stopMode, 1);
    EXPECT_EQ(form.storageRate, 1);
    EXPECT_EQ(form.storeEvery, 1);  // 0 counts as every reading
    EXPECT_EQ(form.storeEveryIndex(), 0);
    EXPECT_EQ(form.duration.text(3), L"005:01:01");
    EXPECT_EQ(form.interval.text(2), L"00:00:01");
    EXPECT_EQ(form.numberOfReadings, 2500.0);

    // A group size of 5 is kept as the value, but it has no index among the offered choices, so
    // callers of storeEveryIndex must handle an empty result.
    form.load(stored(0, 2, 1, 5, 10, 60, 1));
    EXPECT_EQ(form.storeEvery, 5);
    EXPECT_EQ(form.storeEveryIndex(), std::nullopt);
    EXPECT_EQ(form.storageRate, 0);
}

// Stop modes 0 and 2 look at storeEvery, stop mode 1 at the interval. storeEvery is still 10 when
// stop mode 1 is tested with no interval, so the false there shows that the count is ignored.
TEST(LogSettingsForm, TheStorageRateAppliesToGroupedReadings) {
    LogSettingsForm form;
    form.stopMode = 0;
    EXPECT_FALSE(form.isStorageRateEnabled());
    form.storeEvery = 10;
    EXPECT_TRUE(form.isStorageRateEnabled());
    form.stopMode = 1;
    form.interval = {};
    EXPECT_FALSE(form.isStorageRateEnabled());
    form.interval.seconds = 2;
    EXPECT_TRUE(form.isStorageRateEnabled());
    form.stopMode = 2;
    form.storeEvery = 1;
    EXPECT_FALSE(form.isStorageRateEnabled());
}

// The two fields bound each other: with an interval of 61 seconds the shortest duration is 61, and
// with a duration of 60 seconds the longest interval is 60. An interval of zero is valid and means
// every reading, while a duration of zero is not valid, so the shortest duration never drops below
// 1.
TEST(LogSettingsForm, TheLimitsTheEditorsTake) {
    LogSettingsForm form;
    form.duration = {0, 1, 0};
    form.interval = {0, 1, 0};
    EXPECT_TRUE(form.isDurationValid());
    EXPECT_TRUE(form.isIntervalValid()) << "an interval as long as the duration";
    form.interval = {0, 1, 1};
    EXPECT_FALSE(form.isIntervalValid());
    EXPECT_FALSE(form.isDurationValid()) << "a duration shorter than the interval";
    EXPECT_EQ(form.shortestDuration().totalSeconds(), 61);
    EXPECT_EQ(form.longestInterval().totalSeconds(), 60);
    form.interval = {};
    EXPECT_TRUE(form.isIntervalValid()) << "every reading";
    EXPECT_EQ(form.shortestDuration().totalSeconds(), 1);
    form.duration = {};
    EXPECT_FALSE(form.isDurationValid()) << "a duration of no time";
    EXPECT_EQ(form.longestInterval().totalSeconds(), 0);
    form.duration = {499, 59, 59};
    form.interval = {99, 59, 59};
    EXPECT_TRUE(form.isDurationValid() && form.isIntervalValid());
    EXPECT_EQ(form.longestInterval().totalSeconds(), LogSettingsForm::longestIntervalSeconds);
    // Nothing is changed behind the user's back.
    EXPECT_EQ(form.duration.text(3), L"499:59:59");
    EXPECT_EQ(form.interval.text(2), L"99:59:59");

    // The count is clamped to 1 through 1000000. This happens in the correction call alone:
    // record, tested further down, passes 10000000 through.
    form.numberOfReadings = 2500000;
    form.correctNumberOfReadings();
    EXPECT_EQ(form.numberOfReadings, 1000000.0);
    form.numberOfReadings = 0;
    form.correctNumberOfReadings();
    EXPECT_EQ(form.numberOfReadings, 1.0) << "a log takes at least one reading";
}

TEST(LogSettingsForm, TheRecordOfEachStopMode) {
    struct Case {
        const char* name;
        int stopMode;
        int storeEvery;
        TimeFields interval;
        int storageRate;
        LogSettings record;
    };
    // Every record keeps the limits of the other stop modes for the next log.
    const Case cases[] = {
        {"manual, every reading", 0, 1, {}, 0, stored(0, 1, 1, 1, 1234, 3723, 0)},
        {"manual, one of ten, averaged", 0, 10, {0, 1, 5}, 1, stored(0, 2, 2, 10, 1234, 3723, 65)},
        {"duration, no interval", 1, 10, {}, 0, stored(1, 1, 1, 0, 1234, 3723, 0)},
        {"duration, an interval", 1, 10, {0, 1, 5}, 1, stored(1, 3, 2, 0, 1234, 3723, 65)},
        {"readings, every reading", 2, 1, {}, 0, stored(2, 1, 1, 1, 1234, 3723, 0)},
        {"readings, one of five", 2, 5, {0, 1, 5}, 0, stored(2, 2, 1, 5, 1234, 3723, 65)},
    };
    // Fractions are cut, not rounded: 1 h 2 min 3.7 s gives 3600 + 120 + 3 = 3723 seconds, and
    // 1234.9 readings give 1234. Sampling comes out as 1 for every reading, 2 for one of a group
    // and 3 for an interval; the storage rate plus one is the group mode.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogSettingsForm form;
        form.stopMode = c.stopMode;
        form.storeEvery = c.storeEvery;
        form.interval = c.interval;
        form.storageRate = c.storageRate;
        form.duration = {1, 2, 3.7};
        form.numberOfReadings = 1234.9;
        LogSettings record = form.record();
        EXPECT_EQ(record.stopMode, c.record.stopMode);
        EXPECT_EQ(record.sampling, c.record.sampling);
        EXPECT_EQ(record.groupMode, c.record.groupMode);
        EXPECT_EQ(record.groupSize, c.record.groupSize);
        EXPECT_EQ(record.pointCount, c.record.pointCount);
        EXPECT_EQ(record.durationSeconds, c.record.durationSeconds);
        EXPECT_EQ(record.intervalSeconds, c.record.intervalSeconds);
        EXPECT_FALSE(record.spare);
        EXPECT_TRUE(record.firstSamplePending);
        EXPECT_EQ(record.samplesSeen, 0);
    }
}

// A limit the stored parameters would not take back (0 among them, which would end a log at its
// first reading) becomes the limit a fresh EEPROM has: 10000 readings, a minute.
TEST(LogSettingsForm, LimitsOutsideTheParametersRangesBecomeTheirFallbacks) {
    const struct {
        double readings;
        TimeFields duration;
        std::int32_t pointCount;
        std::int32_t durationSeconds;
    } cases[] = {
        {0, {}, 10000, 60},
        {1, {0, 0, 1}, 1, 1},
        {10000000, {499, 59, 59}, 10000000, 1799999},
        {std::numeric_limits<double>::quiet_NaN(), {1e300, 0, 0}, 10000, 60},
        {1e300, {-1, 0, 0}, 10000, 60},
    };
    // Both limits are checked in each stop mode, because a record also carries the limits its own
    // mode does not use.
    for (int stopMode = 0; stopMode <= 2; ++stopMode) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::to_string(stopMode) + ": " + std::to_string(c.readings));
            LogSettingsForm form;
            form.stopMode = stopMode;
            form.numberOfReadings = c.readings;
            form.duration = c.duration;
            const LogSettings record = form.record();
            EXPECT_EQ(record.pointCount, c.pointCount);
            EXPECT_EQ(record.durationSeconds, c.durationSeconds);
        }
    }
    // The sum saturates at the largest 32-bit signed value instead of overflowing in the
    // conversion from double.
    LogSettingsForm form;
    form.duration = {1e300, 0, 0};
    EXPECT_EQ(form.duration.totalSeconds(), 2147483647) << "the edited number stays a number";
}

TEST(LogTexts, FreeSpace) {
    const std::pair<std::uint64_t, const wchar_t*> cases[] = {
        {0, L"0 bytes"},
        {512, L"512 bytes"},
        {1023, L"1023 bytes"},
        {1024, L"1KB"},
        {1000000, L"977KB"},
        {1047552, L"1.02e+03KB"},
        {3500000, L"3.34MB"},
        {5ULL << 30, L"5GB"},
        {3ULL << 40, L"3TB"},
        {2048ULL << 40, L"2.05e+03TB"},
    };
    // Units step by 1024 and the number has three significant digits: 1000000 / 1024 = 976.6 gives
    // 977KB. From 1000 up to the next unit this turns into exponent form, as 1023KB does, and TB
    // has no larger unit to move to.
    for (const auto& [bytes, text] : cases) {
        SCOPED_TRACE(bytes);
        EXPECT_EQ(freeSpaceText(bytes), text);
    }
}

}  // namespace
