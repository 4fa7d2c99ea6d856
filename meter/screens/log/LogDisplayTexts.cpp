#include "meter/screens/log/LogDisplayTexts.h"

#include "meter/screens/ScreenKeys.h"
#include "meter/screens/ScreenTexts.h"
#include "meter/screens/measurement/MeasurementTexts.h"

namespace LogDisplayTexts {

namespace {

using Ui::ScreenParamValue;

constexpr UINT loggedToText = 10329;
constexpr UINT totalReadingsText = 10330;
constexpr UINT overrangeText = 10331;

Ui::ScreenParam textParam(const std::wstring& key, std::wstring text) {
    return ScreenParamValue::fromString(key, Ui::UiString(std::move(text)));
}

}  // namespace

std::uint64_t overrangeReadings(const StatisticsSnapshot& statistics) {
    return statistics.overrangeCount + statistics.unusedCounts[0];
}

std::uint64_t totalReadings(const StatisticsSnapshot& statistics) {
    return statistics.count + overrangeReadings(statistics);
}

Ui::ScreenParam abortExitCaption(UINT text) {
    return textParam(ScreenKey::AbortExitCaption, StringManager::loadString(text));
}

std::optional<Ui::ScreenParam> stopModeParam(const LogSettings& settings) {
    if (std::optional<std::wstring> text = stopModeText(settings)) {
        return textParam(ScreenKey::StopMode, std::move(*text));
    }
    return std::nullopt;
}

std::vector<Ui::ScreenParam> progressParams(const LogStatus& status) {
    return {
        textParam(ScreenKey::ElapsedTime, formatElapsedTime(status.elapsed)),
        textParam(ScreenKey::Readings, std::to_wstring(totalReadings(status.statistics))),
    };
}

std::vector<Ui::ScreenParam> resultParams(const LogStatus& status,
                                          const std::function<FormattedNumber(double)>& format) {
    const StatisticsSnapshot& statistics = status.statistics;
    const auto joined = [&](double value) {
        const FormattedNumber number = format(value);
        return number.value + number.unit;
    };
    return {
        // A disk that went is no full disk: the box says which of the two cut the log.
        ScreenParamValue::fromBool(ScreenKey::DiskFullError, status.error == 1 && !status.diskGone),
        ScreenParamValue::fromBool(ScreenKey::DiskGoneError, status.error == 1 && status.diskGone),
        textParam(ScreenKey::LoggedToFile, ScreenTexts::format(loggedToText, status.filePath)),
        textParam(ScreenKey::TotalReadings,
                  ScreenTexts::format(totalReadingsText, totalReadings(statistics))),
        textParam(ScreenKey::OverValue,
                  ScreenTexts::format(overrangeText, overrangeReadings(statistics))),
        textParam(ScreenKey::MinValue, joined(statistics.minimum)),
        textParam(ScreenKey::MaxValue, joined(statistics.maximum)),
        textParam(ScreenKey::AverageValue, joined(statistics.mean)),
        textParam(ScreenKey::StdValue, joined(statistics.standardDeviation)),
    };
}

}  // namespace LogDisplayTexts
