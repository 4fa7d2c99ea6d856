/*
 * Builds the header of a log by appending CR LF lines to one wide string in a fixed order.
 * buildLogHeader writes the file and channel lines itself, then hands the same string to
 * appendSettings, appendFunctions and, in mode 5, appendPosition. Function lines are optional: an
 * empty text, a false flag or a value that is not finite leaves its line out. Micro signs are
 * replaced once, over the finished text, so the helpers may append them as they come.
 */
#include "meter/log/LogHeader.h"

#include <algorithm>
#include <cmath>

#include "meter/core/LogFileKeywords.h"
#include "meter/core/NumberFormatting.h"
#include "meter/core/SensorTypeNames.h"
#include "meter/core/StringManager.h"
#include "meter/core/TextConversion.h"
#include "platform/kernel/Format.h"

using platform::kernel::formatW;

namespace {

constexpr std::size_t notesWidth = 60;
constexpr UINT pulseWidthLabel = 10076;
constexpr UINT pulseFrequencyLabel = 10368;

std::wstring english(UINT id) { return StringManager::loadEnglishString(id); }

// A mode without a case here, such as the facts' default of 1, gives an empty name; its line then
// ends after "Measuring:".
std::wstring modeName(std::int32_t mode) {
    switch (mode) {
    case 2: return english(10075);   // Power
    case 3: return english(10032);   // Energy
    case 5: return english(10104);   // Track
    case 14: return english(10362);  // Pulsed Power
    case 16: return english(10365);  // LowFrqPwr
    default: return {};
    }
}

// Codes 0 to 12 index the table; others, negative ones too, give an empty name instead of reading
// outside it.
std::wstring sensorTypeName(std::int32_t headType) {
    return headType >= 0 && headType < 13 ? SensorTypeNames[headType] : L"";
}

std::wstring number(double value, const std::wstring& unit) {
    FormattedNumber formatted = formatNumberAuto(value, unit);
    return formatted.value + formatted.unit;
}

// %g drops trailing zeros: a diameter of 8.0 becomes "8mm", and 2.5 by 4.0 becomes "2.5mm x 4mm".
std::wstring densityText(const DensitySetting& density) {
    if (const auto* circle = boost::get<Density::Circle>(&density)) {
        return formatW(L"%gmm", circle->diameter);
    }
    if (const auto* rectangle = boost::get<Density::Rectangle>(&density)) {
        return formatW(L"%gmm x %gmm", rectangle->width, rectangle->height);
    }
    return {};
}

void appendSettings(std::wstring& header, const LogHeaderFacts& facts) {
    header += LogFileKeywords::settings;
    header += L"Measuring:" + modeName(facts.measuringMode) + L"\r\n";
    // The lines keep the order of the vector. Label and option are joined with nothing between
    // them, so any separator has to be part of the texts.
    for (const auto& [label, option] : facts.settings) {
        header += LogFileKeywords::settings + english(label) + option + L"\r\n";
    }
    if (facts.measuringMode == 14) {
        header += formatW(L"%s%s%.1fSeconds\r\n", LogFileKeywords::settings,
                          english(pulseWidthLabel).c_str(), facts.pfpPulseLength);
    }
    if (facts.measuringMode == 16 && std::isfinite(facts.lowFreqPowerFrequency)) {
        header += formatW(L"%s%s%.3fHz\r\n", LogFileKeywords::settings,
                          english(pulseFrequencyLabel).c_str(), facts.lowFreqPowerFrequency);
    }
}

void appendFunctions(std::wstring& header, const LogHeaderFacts& facts) {
    auto line = [&](const std::wstring& text) {
        header += LogFileKeywords::functions + text + L"\r\n";
    };
    if (!facts.averageOption.empty()) line(L"Average:" + facts.averageOption);
    // Not-a-number is what leaves out the offset, scale factor or normalize line. Zero is finite:
    // a fact left at its default of 0.0 still gets its line.
    if (std::isfinite(facts.offset)) line(L"Offset:" + number(facts.offset, facts.units));
    if (facts.dbmRange) line(L"dBm:on");
    if (std::isfinite(facts.scaleFactor)) line(L"Scale factor:" + formatScientific(facts.scaleFactor));
    if (std::isfinite(facts.normalizeReference)) {
        line(L"Normalize:" + number(facts.normalizeReference, facts.units));
    }
    // which() is the index of the alternative the variant holds; index 0 gets no density line.
    if (facts.density.which() != 0) line(L"Density:" + densityText(facts.density));
}

void appendPosition(std::wstring& header, const LogHeaderFacts& facts) {
    const auto [xDistance, yDistance] = facts.positionDistances;
    auto distance = [&](const wchar_t* axis, double value) {
        header += formatW(L";%s %s:%.1fmm\r\n", LogFileKeywords::ravelinMax, axis, value);
    };
    distance(LogFileKeywords::x, xDistance);
    distance(LogFileKeywords::y, yDistance);
    // Twice the smaller distance: 3.0 and 2.5 give 5.0mm.
    if (facts.sizeChannel) distance(LogFileKeywords::size, 2.0 * std::min(xDistance, yDistance));
    for (const wchar_t* channel : {L"X", L"Y", L"Size"}) {
        // Size is last in the list, so leaving the loop here skips nothing else.
        if (std::wstring(channel) == L"Size" && !facts.sizeChannel) break;
        header += formatW(L";%s %s:\r\n", LogFileKeywords::subchannel, channel);
    }
}

}  // namespace

std::wstring buildLogHeader(const LogHeaderFacts& facts) {
    using namespace LogFileKeywords;
    std::wstring header;
    header += formatW(L";%s:%s\r\n", pcSoftware, L"Orlande compatible log file");
    header += L"! ******* Warning: Do not modify this file. Changes may prevent   ********\r\n";
    header += L"! ******* the Orlande Log reader from opening the file correctly. ********\r\n";
    const SYSTEMTIME& t = facts.logged;
    header += formatW(L";%s:%02d/%02d/%04d at %02d:%02d:%02d\r\n", logged, t.wDay, t.wMonth,
                      t.wYear, t.wHour, t.wMinute, t.wSecond);
    header += formatW(L";%s:%d\r\n", fileVersion, 5);
    header += formatW(L";%s:%s\r\n", graphMode, split);
    // Cut, then padded with blanks, so the field has 60 characters whatever the length: 5
    // characters of notes get 55 blanks, and 70 lose their last 10.
    std::wstring notesText = facts.notes.substr(0, notesWidth);
    notesText.resize(notesWidth, L' ');
    header += formatW(L";%s:%s\r\n", notes, notesText.c_str());
    header += L"\r\n";
    header += formatW(L";%s %s:%s %s %s (s/n:%s) %s (s/n:%s)\r\n", channel, L"A",
                      facts.instrumentName.c_str(), sensorTypeName(facts.headType).c_str(),
                      facts.headName.c_str(), facts.headSerialNumber.c_str(),
                      facts.hardwareType == 2 ? L"VX" : L"KD",
                      facts.instrumentSerialNumber.c_str());
    header += L"\r\n\r\n";
    header += formatW(L";%s %s:%s\r\n", channel, L"A", details);
    header += formatW(L";%s:%s\r\n", name, facts.headName.c_str());
    header += formatW(L";%s:%s\r\n", units, facts.units.c_str());
    appendSettings(header, facts);
    appendFunctions(header, facts);
    header += L"\r\n";
    if (facts.measuringMode == 5) appendPosition(header, facts);
    return replaceMicroSign(header);
}
