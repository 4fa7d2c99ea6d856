#include <gtest/gtest.h>

#include <limits>

#include "meter/screens/log/LogSettingsForm.h"
#include "meter/screens/log/LogTexts.h"

namespace {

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
    form.load(stored(1, 3, 2, 0, 2500, 5 * 3600 + 61, 1));
    EXPECT_EQ(form.stopMode, 1);
    EXPECT_EQ(form.storageRate, 1);
    EXPECT_EQ(form.storeEvery, 1);  // 0 counts as every reading
    EXPECT_EQ(form.storeEveryIndex(), 0);
    EXPECT_EQ(form.duration.text(3), L"005:01:01");
    EXPECT_EQ(form.interval.text(2), L"00:00:01");
    EXPECT_EQ(form.numberOfReadings, 2500.0);

    form.load(stored(0, 2, 1, 5, 10, 60, 1));
    EXPECT_EQ(form.storeEvery, 5);
    EXPECT_EQ(form.storeEveryIndex(), std::nullopt);
    EXPECT_EQ(form.storageRate, 0);
}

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

TEST(LogSettingsForm, Corrections) {
    LogSettingsForm form;
    form.duration = {};
    form.correctDuration();
    EXPECT_EQ(form.duration.totalSeconds(), 60);

    form.interval = {0, 2, 0};
    form.correctInterval();
    EXPECT_EQ(form.interval.totalSeconds(), 1);
    form.interval = {0, 1, 0};
    form.correctInterval();
    EXPECT_EQ(form.interval.totalSeconds(), 60);  // equal to the duration: it stays
    form.interval = {};
    form.correctInterval();
    EXPECT_TRUE(form.interval.isZero());

    form.numberOfReadings = 2500000;
    form.correctNumberOfReadings();
    EXPECT_EQ(form.numberOfReadings, 1000000.0);
    form.numberOfReadings = 0;
    form.correctNumberOfReadings();
    EXPECT_EQ(form.numberOfReadings, 0.0);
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
    const Case cases[] = {
        {"manual, every reading", 0, 1, {}, 0, stored(0, 1, 1, 1, 0, 0, 0)},
        {"manual, one of ten, averaged", 0, 10, {}, 1, stored(0, 2, 2, 10, 0, 0, 0)},
        {"duration, no interval", 1, 10, {}, 0, stored(1, 1, 1, 0, 0, 3723, 0)},
        {"duration, an interval", 1, 10, {0, 1, 5}, 1, stored(1, 3, 2, 0, 0, 3723, 65)},
        {"readings, every reading", 2, 1, {}, 0, stored(2, 1, 1, 1, 0, 0, 0)},
        {"readings, one of five", 2, 5, {}, 0, stored(2, 2, 1, 5, 0, 0, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogSettingsForm form;
        form.stopMode = c.stopMode;
        form.storeEvery = c.storeEvery;
        form.interval = c.interval;
        form.storageRate = c.storageRate;
        form.duration = {1, 2, 3.7};
        form.numberOfReadings = c.stopMode == 2 ? 1234.9 : 99;
        LogSettings record = form.record();
        EXPECT_EQ(record.stopMode, c.record.stopMode);
        EXPECT_EQ(record.sampling, c.record.sampling);
        EXPECT_EQ(record.groupMode, c.record.groupMode);
        EXPECT_EQ(record.groupSize, c.record.groupSize);
        EXPECT_EQ(record.pointCount, c.stopMode == 2 ? 1234 : 0);
        EXPECT_EQ(record.durationSeconds, c.record.durationSeconds);
        EXPECT_EQ(record.intervalSeconds, c.record.intervalSeconds);
        EXPECT_FALSE(record.spare);
        EXPECT_TRUE(record.firstSamplePending);
        EXPECT_EQ(record.samplesSeen, 0);
    }
}

TEST(LogSettingsForm, EditedValuesOutsideAnyRangeStayNumbers) {
    LogSettingsForm form;
    form.stopMode = 2;
    form.numberOfReadings = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(form.record().pointCount, 0);
    form.numberOfReadings = 1e300;
    EXPECT_EQ(form.record().pointCount, 2147483647);
    form.duration = {1e300, 0, 0};
    EXPECT_EQ(form.duration.totalSeconds(), 2147483647);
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
    for (const auto& [bytes, text] : cases) {
        SCOPED_TRACE(bytes);
        EXPECT_EQ(freeSpaceText(bytes), text);
    }
}

}  // namespace
