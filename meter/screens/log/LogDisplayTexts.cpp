#include "meter/screens/log/LogDisplayTexts.h"

#include "meter/screens/CountedText.h"
#include "meter/screens/ScreenKeys.h"
#include "meter/screens/ScreenTexts.h"
#include "meter/screens/log/LogTexts.h"
#include "meter/screens/measurement/MeasurementTexts.h"

namespace LogDisplayTexts {

namespace {

using Ui::ScreenParamValue;

constexpr UINT loggedToText = 10329;
constexpr UINT totalReadingsText = 10330;
constexpr UINT overrangeText = 10331;
constexpr UINT diskLowText = 10536;
constexpr UINT nameTakenText = 10590;
constexpr UINT accessDeniedText = 10591;
constexpr UINT cannotCreateText = 10592;
constexpr UINT diskFullAtStartText = 10593;
constexpr CountedText countReachedText{10532, 10654, 10532};

// The text of each end; the three with figures are filled by endReason. An end that comes from
// outside the run makes the meter leave the log's screen.
struct EndText {
    LogEnd end;
    UINT text;
    bool cutShort;
    bool leavesScreen = false;
};
constexpr EndText endTexts[] = {
    {LogEnd::stopped, 10530, false},
    {LogEnd::durationReached, 10531, false},
    {LogEnd::countReached, 10532, false},
    {LogEnd::diskFull, 10513, true},
    {LogEnd::diskGone, 10515, true},
    {LogEnd::lowSpace, 10533, true},
    {LogEnd::diskUntrusted, 10534, true},
    {LogEnd::headLeft, 10535, true, true},
    {LogEnd::hostRestartedHead, 10545, true, true},
    {LogEnd::hostRestartedMeter, 10546, true, true},
    {LogEnd::hostChangedMode, 10547, true, true},
    {LogEnd::cannotCreate, cannotCreateText, true},
    {LogEnd::diskFullAtStart, diskFullAtStartText, true},
};

// The reason a log file could not be made, in words where the user can act on them.
std::wstring cannotCreateReason(std::uint32_t error) {
    switch (error) {
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS:
            return StringManager::loadString(nameTakenText);
        case ERROR_ACCESS_DENIED:
            return StringManager::loadString(accessDeniedText);
        default:
            return ScreenTexts::format(cannotCreateText, static_cast<int>(error));
    }
}

const EndText* endTextOf(LogEnd end) {
    for (const EndText& entry : endTexts) {
        if (entry.end == end) return &entry;
    }
    return nullptr;
}

std::wstring endReason(const LogStatus& status, const LogSettings& settings) {
    const EndText* entry = endTextOf(status.end);
    if (entry == nullptr) {
        return {};
    }
    switch (status.end) {
        case LogEnd::durationReached:
            return ScreenTexts::format(entry->text, clockText(settings.durationSeconds));
        case LogEnd::countReached:
            return countReachedText.format(std::to_wstring(settings.pointCount));
        case LogEnd::cannotCreate:
            return cannotCreateReason(status.fileError);
        case LogEnd::lowSpace:
            return ScreenTexts::format(entry->text, freeSpaceText(status.freeBytes.value_or(0)),
                                       freeSpaceText(logKeptFreeBytes));
        default:
            return StringManager::loadString(entry->text);
    }
}

// An end that neither the user nor the run's limit asked for.
bool cutShort(LogEnd end) {
    const EndText* entry = endTextOf(end);
    return entry != nullptr && entry->cutShort;
}

// A running log whose disk had less free space than a log keeps at the writer's last look: it
// ends at the next disk check.
bool diskLow(const LogStatus& status) {
    return status.end == LogEnd::running && status.freeBytes && *status.freeBytes < logKeptFreeBytes;
}

Ui::ScreenParam textParam(const std::wstring& key, std::wstring text) {
    return ScreenParamValue::fromString(key, Ui::UiString(std::move(text)));
}

}  // namespace

bool leavesScreen(LogEnd end) {
    const EndText* entry = endTextOf(end);
    return entry != nullptr && entry->leavesScreen;
}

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
    const bool low = diskLow(status);
    return {
        textParam(ScreenKey::ElapsedTime, formatElapsedTime(status.elapsed)),
        textParam(ScreenKey::Readings, std::to_wstring(totalReadings(status.statistics))),
        ScreenParamValue::fromBool(ScreenKey::IsLogDiskLow, low),
        textParam(ScreenKey::LogDiskLow,
                  low ? ScreenTexts::format(diskLowText, freeSpaceText(*status.freeBytes)) : L""),
    };
}

std::vector<Ui::ScreenParam> resultParams(const LogStatus& status, const LogSettings& settings,
                                          const std::function<FormattedNumber(double)>& format) {
    const StatisticsSnapshot& statistics = status.statistics;
    // A figure that is not there (no reading was logged) is no unit alone either.
    const auto joined = [&](double value) {
        const FormattedNumber number = format(value);
        return number.value.empty() ? std::wstring() : number.value + number.unit;
    };
    return {
        // A disk that went is no full disk: the box says which of the two cut the log.
        ScreenParamValue::fromBool(ScreenKey::DiskFullError,
                                   status.error == 1 && status.end != LogEnd::diskGone),
        ScreenParamValue::fromBool(ScreenKey::DiskGoneError, status.end == LogEnd::diskGone),
        textParam(ScreenKey::LoggedToFile, status.filePath.empty()
                                               ? std::wstring()
                                               : ScreenTexts::format(loggedToText, status.filePath)),
        textParam(ScreenKey::TotalReadings,
                  ScreenTexts::format(totalReadingsText, totalReadings(statistics))),
        textParam(ScreenKey::OverValue,
                  ScreenTexts::format(overrangeText, overrangeReadings(statistics))),
        // Keys of the box's own: it can stand over a screen that keeps sending figures of its own
        // by the common names (the numeric display's statistics, a settings row's average).
        textParam(ScreenKey::LogMinValue, joined(statistics.minimum)),
        textParam(ScreenKey::LogMaxValue, joined(statistics.maximum)),
        textParam(ScreenKey::LogAverageValue, joined(statistics.mean)),
        textParam(ScreenKey::LogStdValue, joined(statistics.standardDeviation)),
        textParam(ScreenKey::LogEndReason, endReason(status, settings)),
        ScreenParamValue::fromBool(ScreenKey::IsLogCutShort, cutShort(status.end)),
    };
}

}  // namespace LogDisplayTexts
