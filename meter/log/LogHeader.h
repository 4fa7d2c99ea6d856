#pragma once
// The header of a measurement log: the instrument, the head, its settings and the functions in
// force when the log starts, as one wide text of CR LF lines (the lines up to the statistics
// block). Brain gathers the facts; labels and mode names are always English.

#include <string>
#include <utility>
#include <vector>

#include "meter/statistics/DensitySetting.h"
#include "platform/kernel/Time.h"

struct LogHeaderFacts {
    SYSTEMTIME logged{};
    std::wstring notes;
    std::wstring instrumentName;
    std::int32_t hardwareType = 0;
    std::wstring instrumentSerialNumber;
    std::int32_t headType = 1;
    std::wstring headName;
    std::wstring headSerialNumber;
    std::wstring units;
    std::int32_t measuringMode = 1;
    // One line per setting the head has, in the order range, laser, pulse width, diffuser,
    // filter, threshold, second threshold: the label's string id and the current option's text.
    std::vector<std::pair<unsigned, std::wstring>> settings;
    double pfpPulseLength = 0.0;
    // Not-a-number when the head gave no cycle.
    double lowFreqPowerFrequency = 0.0;
    // The averaging setting's current option when it averages.
    std::wstring averageOption;
    double offset = 0.0;
    bool dbmRange = false;
    double scaleFactor = 0.0;
    double normalizeReference = 0.0;
    DensitySetting density;
    bool sizeChannel = false;
    std::pair<double, double> positionDistances{0.0, 0.0};
};

// Every micro sign is already "u".
std::wstring buildLogHeader(const LogHeaderFacts& facts);
