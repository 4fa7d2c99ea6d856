/*
 * Moves the logging settings between the parameter store and a record, and gathers from the head,
 * the store and the running statistics what a log needs when it starts. descriptor builds on
 * headerFacts, whose result buildLogHeader turns into the header, while statisticsFormat stands
 * apart and settles the unit and the limits. The statistics may be null throughout: functionValue
 * then answers not-a-number, which the finite tests here take as a function that is not set.
 * Nothing is kept here between calls, so each call sees the head and the store as they are at that
 * moment.
 */
#include "meter/app/BrainLogging.h"

#include <cmath>
#include <limits>

#include "meter/core/ParameterStore.h"
#include "meter/core/ParameterTable.h"
#include "platform/kernel/Format.h"

namespace BrainLogging {

namespace {

constexpr double noValue = std::numeric_limits<double>::quiet_NaN();

// Pairs a label with a captureless lambda that picks one setting out of the head's record. The
// lambda may return null, and headerFacts then leaves that line out, so a new header line needs
// only a new table row.
struct SettingLine {
    const Setting* (*slot)(const HeadSettings&);
    unsigned label;
};

// The header's setting lines, in their order, with the English labels' string ids.
const SettingLine settingLines[] = {
    {[](const HeadSettings& s) -> const Setting* { return s.range; }, 10078},
    {[](const HeadSettings& s) -> const Setting* { return s.wavelength; }, 10050},
    {[](const HeadSettings& s) -> const Setting* { return s.pulseLength; }, 10076},
    {[](const HeadSettings& s) -> const Setting* { return s.diffuser; }, 10027},
    {[](const HeadSettings& s) -> const Setting* { return s.filter; }, 10037},
    {[](const HeadSettings& s) -> const Setting* { return s.threshold; }, 10099},
    {[](const HeadSettings& s) -> const Setting* { return s.pyroThreshold; }, 10099},
};

// An index the head reported outside its own list gives no text.
std::wstring currentOption(const Setting& setting) {
    const int index = setting.currentIndex();
    const auto& values = setting.values();
    return index >= 0 && index < static_cast<int>(values.size()) ? values[index] : std::wstring();
}

// Takes the getter as a member pointer, so that the null test stands in one place for each
// function value read through it. The caller can't tell a missing measurement from a function that
// itself answers not-a-number; both mean there is no value.
double functionValue(const BrainCalculations* calculations,
                     double (CalculationFunction::*read)() const) {
    return calculations != nullptr ? (calculations->function().*read)() : noValue;
}

}  // namespace

LogSettings loadSettings() {
    using namespace ParameterId;
    LogSettings settings;
    settings.stopMode = ParameterStore::getInt(logStopMode, 1);
    settings.sampling = ParameterStore::getInt(logSampling, 1);
    settings.groupMode = ParameterStore::getInt(logGroupMode, 1);
    settings.groupSize = ParameterStore::getInt(logGroupSize, 0);
    settings.pointCount = ParameterStore::getInt(logPointCount, 10000);
    settings.durationSeconds = ParameterStore::getInt(logDurationSeconds, 60);
    settings.intervalSeconds = ParameterStore::getInt(logIntervalSeconds, 1);
    return settings;
}

void storeSettings(const LogSettings& settings) {
    using namespace ParameterId;
    ParameterStore::setInt(logStopMode, settings.stopMode, true);
    ParameterStore::setInt(logSampling, settings.sampling, true);
    ParameterStore::setInt(logGroupMode, settings.groupMode, true);
    ParameterStore::setInt(logGroupSize, settings.groupSize, true);
    ParameterStore::setInt(logPointCount, settings.pointCount, true);
    ParameterStore::setInt(logDurationSeconds, settings.durationSeconds, true);
    ParameterStore::setInt(logIntervalSeconds, settings.intervalSeconds, true);
}

LogHeaderFacts headerFacts(const AmManager& head, const BrainCalculations* calculations,
                           const std::wstring& notes) {
    LogHeaderFacts facts;
    GetLocalTime(&facts.logged);
    facts.notes = notes;
    facts.instrumentName = ParameterStore::getString(ParameterId::instrumentName, L"");
    facts.hardwareType = ParameterStore::getInt(ParameterId::hardwareType, 0);
    facts.instrumentSerialNumber =
        platform::kernel::formatW(L"%d", ParameterStore::getInt(ParameterId::serialNumber, 0));
    facts.headType = head.headType();
    facts.headName = head.headName();
    facts.headSerialNumber = head.headSerialNumber();
    facts.units = head.units();
    facts.measuringMode = head.measuringMode();
    const HeadSettings& settings = head.headSettings();
    for (const SettingLine& line : settingLines) {
        // A null slot gives no line at all, whereas a setting whose index is out of range still
        // gives its label with an empty text.
        if (const Setting* setting = line.slot(settings)) {
            facts.settings.emplace_back(line.label, currentOption(*setting));
        }
    }
    // The factor scales the head's whole number down by a thousand: 2500 becomes 2.5.
    facts.pfpPulseLength = static_cast<unsigned>(head.pfpPulseLength()) * 0.001;
    const int cycle = head.lowFreqPowerCycle();
    // The head's number is a period, and the frequency is a million divided by it: 20000 gives
    // 50.0. Zero is caught first and becomes not-a-number, as the division would otherwise give
    // infinity.
    facts.lowFreqPowerFrequency = cycle == 0 ? noValue : 1000000.0 / static_cast<unsigned>(cycle);
    // Index 0 and an unset negative index leave the average text as the fresh record has it; only
    // from index 1 on is the option's text copied.
    if (settings.average != nullptr && settings.average->currentIndex() >= 1) {
        facts.averageOption = currentOption(*settings.average);
    }
    facts.offset = functionValue(calculations, &CalculationFunction::offset);
    facts.dbmRange = head.isRangeNumberMinus2();
    facts.scaleFactor = functionValue(calculations, &CalculationFunction::scaleFactor);
    facts.normalizeReference = functionValue(calculations, &CalculationFunction::normalizeReference);
    // Without statistics the density keeps the value the fresh record starts with.
    if (calculations != nullptr) facts.density = calculations->function().densitySetting();
    facts.sizeChannel = head.positionEnables().second;
    facts.positionDistances = head.positionDistances();
    return facts;
}

// The notes are filled in first because the header is built from them as well, so the descriptor
// and its header carry the same text.
LogDescriptor descriptor(const AmManager& head, const BrainCalculations* calculations,
                         const std::wstring& filePath) {
    LogDescriptor d;
    d.notes = ParameterStore::getString(ParameterId::instrumentName, L"") + L" log file.";
    d.titleFlag1 = false;
    d.titleFlag2 = true;
    const int mode = head.measuringMode();
    // Only measuring modes 5 and 6 get the position columns.
    d.positionColumns = mode == 5 || mode == 6;
    // One active function is enough for the extra column. Unset functions read as not-a-number and
    // so fail the finite test, while a scale factor of 1.0 or an offset of 0.0 is finite and does
    // count. The dBm range and the density are not plain numbers and need tests of their own; for
    // the density, variant index 0 stands for none.
    d.functionColumn =
        std::isfinite(functionValue(calculations, &CalculationFunction::headOffset)) ||
        head.isRangeNumberMinus2() ||
        std::isfinite(functionValue(calculations, &CalculationFunction::offset)) ||
        std::isfinite(functionValue(calculations, &CalculationFunction::scaleFactor)) ||
        std::isfinite(functionValue(calculations, &CalculationFunction::normalizeReference)) ||
        (calculations != nullptr && calculations->function().densitySetting().which() != 0);
    d.filePath = filePath;
    d.header = buildLogHeader(headerFacts(head, calculations, d.notes));
    return d;
}

LogFormat::StatisticsFormat statisticsFormat(const AmManager& head,
                                             const BrainCalculations* calculations) {
    LogFormat::StatisticsFormat format;
    // The codes are those listed at activeMathFunction, which accepts null statistics, so this
    // works before a measurement runs.
    format.mathFunction = BrainCalculations::activeMathFunction(head, calculations);
    switch (format.mathFunction) {
    case 1:
        // A level relative to a stored reference is in dB. Without a finite reference, or without
        // statistics, it is absolute and in dBm.
        format.unit = std::isfinite(functionValue(calculations, &CalculationFunction::dbmReference))
                          ? L"dB"
                          : L"dBm";
        break;
    // A normalized value is a ratio to its reference and has no unit, so the unit stays as the
    // fresh record has it.
    case 4:
        break;
    default:
        format.unit = head.units();
        break;
    }
    // Whether the block carries the pass/fail limits is decided now and kept for the stop.
    format.lowerLimit = ParameterStore::getDouble(ParameterId::passFailLowerLimit, 0.0);
    format.upperLimit = ParameterStore::getDouble(ParameterId::passFailUpperLimit, 0.0);
    // Both limits at 0.0 count as no limits. On measurement screen 4, limits of 0.0 and 5.0 bring
    // the lines, but 0.0 and 0.0 do not; on another screen there are none, whatever the limits.
    format.passFailLines = ParameterStore::getInt(ParameterId::measurementScreen, 0) == 4 &&
                           (format.lowerLimit != 0.0 || format.upperLimit != 0.0);
    return format;
}

}  // namespace BrainLogging
