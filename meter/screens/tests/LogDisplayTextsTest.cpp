// What a log display says about its run: progress, results and how the run stops.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>

#include "ScreenStrings.h"
#include "meter/screens/log/LogDisplayTexts.h"

namespace {

// Keeps only the parameters that hold a UiString, so flags drop out of the map. Callers look names
// up with operator[], which yields an empty string for a name that is absent: an expected L""
// therefore holds both for an empty text and for a parameter that was not sent.
std::map<std::wstring, std::wstring> texts(const std::vector<Ui::ScreenParam>& params) {
    std::map<std::wstring, std::wstring> result;
    for (const Ui::ScreenParam& param : params) {
        if (const auto* text = param.value.get<Ui::UiString>()) {
            result[param.name] = text->text();
        }
    }
    return result;
}

// Valid and overrange readings are counted apart, and the elapsed time is in microseconds; what is
// not set here keeps its default.
LogStatus statusOf(std::uint64_t valid, std::uint64_t overrange, std::uint64_t elapsedUs) {
    LogStatus status;
    status.statistics.count = valid;
    status.statistics.overrangeCount = overrange;
    status.elapsed = elapsedUs;
    return status;
}

TEST(LogDisplayTexts, ProgressCountsEveryLoggedReadingAndWrapsTheHoursAtAHundred) {
    useEnglishStrings();
    struct Case {
        std::uint64_t valid, overrange, elapsedUs;
        const wchar_t* elapsed;
        const wchar_t* readings;
    };
    // Part seconds are cut off, not rounded: 61.5 s shows as 000:01:01. 359,999 s is the last time
    // before the wrap, and one second more shows zero again, though the hours have three digits.
    // The readings are the sum of both counts, 998 + 3 = 1001. The ULL keeps the products in 64
    // bits, as 359,999 s in microseconds does not fit in 32.
    const Case cases[] = {
        {0, 0, 0, L"000:00:00", L"0"},
        {998, 3, 61'500'000, L"000:01:01", L"1001"},
        {5, 0, (99ULL * 3600 + 59 * 60 + 59) * 1'000'000, L"099:59:59", L"5"},
        {5, 0, 100ULL * 3600 * 1'000'000, L"000:00:00", L"5"},
    };
    for (const Case& c : cases) {
        auto shown = texts(LogDisplayTexts::progressParams(statusOf(c.valid, c.overrange, c.elapsedUs)));
        EXPECT_EQ(shown[L"ElapsedTime"], c.elapsed);
        EXPECT_EQ(shown[L"Readings"], c.readings);
    }
}

TEST(LogDisplayTexts, ResultsNameTheFileTheCountsAndTheStatistics) {
    useEnglishStrings();
    // The total expected below is 1200 + 34 = 1234, with the overrange readings also shown on
    // their own.
    LogStatus status = statusOf(1200, 34, 0);
    status.filePath = L"\\Removable Disk\\Log Files\\123_01.txt";
    status.statistics.minimum = 1.0;
    status.statistics.maximum = 2.0;
    status.statistics.mean = 1.5;
    status.statistics.standardDeviation = 0.25;
    // The error and the end are set together here and reset together below, so the two halves of
    // the test describe consistent runs.
    status.error = 1;
    status.end = LogEnd::diskFull;
    const auto params = LogDisplayTexts::resultParams(
        status, LogSettings{},
        [](double v) { return FormattedNumber{std::isnan(v) ? L"" : std::to_wstring(int(v * 100)), L"W"}; });
    auto shown = texts(params);
    EXPECT_EQ(shown[L"LoggedToFile"], L"Logged readings to:\n\\Removable Disk\\Log Files\\123_01.txt");
    EXPECT_EQ(shown[L"TotalReadings"], L"Total readings: 1234");
    EXPECT_EQ(shown[L"OverValue"], L"Number of overrange: 34");
    EXPECT_EQ(shown[L"LogMinValue"], L"100W");
    EXPECT_EQ(shown[L"LogMaxValue"], L"200W");
    EXPECT_EQ(shown[L"LogAverageValue"], L"150W");
    EXPECT_EQ(shown[L"LogStdValue"], L"25W");
    ASSERT_EQ(params.front().name, L"DiskFullError");
    EXPECT_TRUE(*params.front().value.get<bool>());

    status.error = 0;
    status.end = LogEnd::stopped;
    // The count stays at 1200, so it is the NaN alone that must blank the minimum, even though the
    // formatter still returns the unit W.
    status.statistics.minimum = std::nan("");
    auto clean = LogDisplayTexts::resultParams(
        status, LogSettings{}, [](double v) { return FormattedNumber{std::isnan(v) ? L"" : L"x", L"W"}; });
    EXPECT_FALSE(*clean.front().value.get<bool>());
    // No valid reading: no figure, and no unit alone either.
    EXPECT_EQ(texts(clean)[L"LogMinValue"], L"");
}

// Each end of a run has its own words, with the figures that explain it; a status of a log that
// has not ended says nothing.
TEST(LogDisplayTexts, ResultsSayWhyTheRunEnded) {
    useEnglishStrings();
    LogSettings settings;
    // 3661 s is 1 h, 1 min and 1 s, written 01:01:01 with two digits for the hours, unlike the
    // three of the elapsed time.
    settings.durationSeconds = 3661;
    settings.pointCount = 250;
    // An empty freeBytes differs from 0, which is shown as "0 bytes". 1047552 bytes are 1023 KB,
    // just short of a megabyte, hence 1.02e+03KB with three significant digits. ERROR_WRITE_FAULT
    // is 29 and has no words of its own, so its number is shown.
    const struct {
        LogEnd end;
        std::optional<std::uint64_t> freeBytes;
        const wchar_t* reason;
        bool cutShort;
        std::uint32_t fileError = 0;
    } cases[] = {
        {LogEnd::running, {}, L"", false},
        {LogEnd::stopped, {}, L"Stopped with the Stop key", false},
        {LogEnd::durationReached, {}, L"Stopped after 01:01:01, as set", false},
        {LogEnd::countReached, {}, L"Stopped at 250 readings, as set", false},
        {LogEnd::diskFull, {}, L"Disk full: the log is incomplete", true},
        {LogEnd::diskGone, {}, L"No log disk", true},
        {LogEnd::lowSpace, 1047552, L"Free space 1.02e+03KB,\nunder the 19.1MB a log keeps free",
         true},
        {LogEnd::lowSpace, 0, L"Free space 0 bytes,\nunder the 19.1MB a log keeps free", true},
        {LogEnd::diskUntrusted, {}, L"The disk reports more free space than it holds", true},
        {LogEnd::headLeft, {}, L"The head was unplugged or changed", true},
        {LogEnd::cannotCreate,
         {},
         L"Cannot create the log file: its name is taken",
         true,
         ERROR_FILE_EXISTS},
        {LogEnd::cannotCreate,
         {},
         L"Cannot create the log file: access denied",
         true,
         ERROR_ACCESS_DENIED},
        {LogEnd::cannotCreate,
         {},
         L"Cannot create the log file (error 29)",
         true,
         ERROR_WRITE_FAULT},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << static_cast<int>(c.end));
        // A fresh status for each case keeps the free space and file error of one row out of the
        // next.
        LogStatus status;
        status.end = c.end;
        status.freeBytes = c.freeBytes;
        status.fileError = c.fileError;
        const auto params = LogDisplayTexts::resultParams(
            status, settings, [](double) { return FormattedNumber{}; });
        EXPECT_EQ(texts(params)[L"LogEndReason"], c.reason);
        // This parameter is a flag, which texts() leaves out, so it is looked up in the list
        // itself.
        const auto cutShort = std::find_if(params.begin(), params.end(), [](const Ui::ScreenParam& p) {
            return p.name == L"IsLogCutShort";
        });
        ASSERT_NE(cutShort, params.end());
        EXPECT_EQ(*cutShort->value.get<bool>(), c.cutShort);
    }
}

TEST(LogDisplayTexts, StopModeOnlyForTheThreeKnownModes) {
    useEnglishStrings();
    LogSettings settings;
    const std::pair<int, const wchar_t*> cases[] = {
        {0, L"Manually"}, {1, L"After 01:01:01"}, {2, L"At 250 Readings"}};
    settings.durationSeconds = 3661;
    settings.pointCount = 250;
    // Both limits stay set for every mode, so the mode alone decides which of them the text names.
    for (const auto& [mode, text] : cases) {
        settings.stopMode = mode;
        const auto param = LogDisplayTexts::stopModeParam(settings);
        ASSERT_TRUE(param);
        EXPECT_EQ(param->value.get<Ui::UiString>()->text(), text);
    }
    // The first number past the known modes gives no parameter at all, rather than one with an
    // empty text.
    settings.stopMode = 3;
    EXPECT_FALSE(LogDisplayTexts::stopModeParam(settings));
}

}  // namespace
