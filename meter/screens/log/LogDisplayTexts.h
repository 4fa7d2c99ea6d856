#pragma once
// The parameters a log display sends about its run: the captions of its commands, how the run
// stops, its progress and its results. Pure functions of the records (and the string table).

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "meter/core/FormattedNumber.h"
#include "meter/core/StringManager.h"
#include "meter/log/LogSettings.h"
#include "meter/log/LogStatus.h"
#include "meter/ui/ScreenParam.h"

namespace LogDisplayTexts {

constexpr UINT stopText = 10148;
constexpr UINT startText = 10098;
constexpr UINT abortText = 10000;
constexpr UINT exitText = 10035;

// A run that ended so is followed by another screen (the head left, the host restarted the head
// or the meter, or changed the measuring mode): its box waits for that screen.
bool leavesScreen(LogEnd end);

// Every reading the run logged, valid and out of range.
std::uint64_t totalReadings(const StatisticsSnapshot& statistics);
std::uint64_t overrangeReadings(const StatisticsSnapshot& statistics);

Ui::ScreenParam abortExitCaption(UINT text);
// "StopMode" for a stop mode of 0, 1 or 2; none for any other.
std::optional<Ui::ScreenParam> stopModeParam(const LogSettings& settings);
// "ElapsedTime" and "Readings"; "IsLogDiskLow" and "LogDiskLow" while the log runs and the
// writer last found less free space on the disk than a log keeps, so that the log ends at its
// next disk check.
std::vector<Ui::ScreenParam> progressParams(const LogStatus& status);
// "DiskFullError" (or "DiskGoneError" when the disk went), "LoggedToFile", "TotalReadings",
// "OverValue" and the four statistics, each through `format`; then why the run ended,
// "LogEndReason", and whether it was cut short ("IsLogCutShort": neither the user nor the limit
// of `settings`, the run's, ended it).
std::vector<Ui::ScreenParam> resultParams(const LogStatus& status, const LogSettings& settings,
                                          const std::function<FormattedNumber(double)>& format);

}  // namespace LogDisplayTexts
