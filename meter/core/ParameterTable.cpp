/*
 * Defines which parameters exist, where each is held in the EEPROM and how a loaded value is made
 * usable. The store walks the rows at load, applies their validators to the values it has cached
 * and then calls deriveParameters, which goes back through the store's getters and setters. A
 * validator only returns a value, so a replacement changes the cache while the EEPROM cell keeps
 * its old bytes. The reading-level repair is the one step here that writes to the EEPROM.
 */
#include "meter/core/ParameterTable.h"

#include <cmath>

namespace ParameterTable {

namespace {

using ParameterStore::Cell;
using ParameterStore::RangeValidator;
using namespace ParameterId;

// Anything outside 5000 to 9000000 becomes 0, including the -1 that four bytes of 0xFF give.
int validSerialNumber(int value) {
    return value >= 5000 && value <= 9000000 ? value : 0;
}

int validHardwareType(int value) {
    return value == 2 || value == 3 ? value : 0;
}

int validBaudRate(int value) {
    return value == 19200 || value == 38400 || value == 57600 ? value : 115200;
}

int validBacklightLevel(int value) {
    return value == 60 || value == 120 || value == 240 ? value : 120;
}

// 5 and 6 are refused here; they are the range of the separate positionScreen parameter.
int validMeasurementScreen(int value) {
    return (value >= 0 && value <= 4) || value == 9 ? value : 0;
}

double storedValue(double value) {
    return value;
}

// A value that is not a number fails neither comparison and stays.
double validDensityDimension(double value) {
    return value < 0.1 || value > 100 ? 1.0 : value;
}

// NaN, magnitudes from 1e13 and values closer to zero than about 1e-15 become 0. The sum below is
// 1.0001 or 0.9999 times the magnitude, depending on the sign.
double validPassFailLimit(double value) {
    if (value == 0) {
        return value;
    }
    if (std::isnan(value) || std::fabs(value) >= 1e13) {
        return 0;
    }
    return value * 0.0001 + std::fabs(value) >= 1e-15 ? value : 0;
}

// Negative, so the store's address tests skip both the read at load and the write of a persisting
// set.
constexpr int memory = -1;

}  // namespace

const std::vector<Cell>& cells() {
    using namespace ParameterStore;
    // A row occupies 2, 4 or 8 bytes from its address, according to its type, and must not run
    // into another: densityDiameter fills 86 to 93 and densityWidth starts at 94.
    static const std::vector<Cell> table = {
        {serialNumber, 0, word32, validSerialNumber},
        {hardwareType, 8, word16, validHardwareType},
        {instrumentName, memory, none, {}},
        {optionWord, 14, word16, {}},
        {optionFlag0, memory, word16, {}},
        {optionFlag1, memory, word16, {}},
        {pcbRevision, 4, word16, RangeValidator{1, 99, 0}},
        {baudRate, 48, word32, validBaudRate},
        {backlightLevel, 52, word16, validBacklightLevel},
        {language, 58, word16, RangeValidator{0, 3, 0}},
        {measurementScreen, 54, word16, validMeasurementScreen},
        {positionScreen, 120, word16, RangeValidator{5, 6, 5}},
        {mainMenuSelection, memory, word16, {}},
        {showSettings, 56, word16, RangeValidator{0, 1, 0}},
        {readingLevelsOn, 110, word16, RangeValidator{0, 1, 0}},
        {readingLevel1, 112, word16, RangeValidator{0, 100, 30}},
        {readingLevel2, 114, word16, RangeValidator{0, 100, 60}},
        {readingLevel3, 116, word16, RangeValidator{0, 100, 90}},
        {colorScheme, 118, word16, RangeValidator{0, 100, 0}},
        {functionOffset, 60, double64, storedValue},
        {functionScaleFactor, 68, double64, storedValue},
        {functionReference, 76, double64, storedValue},
        {densityShape, 84, word16, RangeValidator{0, 2, 0}},
        {densityDiameter, 86, double64, validDensityDimension},
        {densityWidth, 94, double64, validDensityDimension},
        {densityHeight, 102, double64, validDensityDimension},
        {functionsMeasuringMode, 162, word16, {}},
        {logStopMode, 122, word16, RangeValidator{0, 2, 0}},
        {logSampling, 124, word16, RangeValidator{1, 3, 1}},
        {logGroupMode, 126, word16, RangeValidator{1, 2, 1}},
        {ParameterId::logGroupSize, 128, word16, RangeValidator{0, 1000, 0}},
        {logPointCount, 130, word32, RangeValidator{1, 10000000, 10000}},
        {logDurationSeconds, 134, word32, RangeValidator{1, 1800000, 60}},
        // 0 keeps every reading of a log after a time, as the log settings offer it.
        {logIntervalSeconds, 138, word32, RangeValidator{0, 1800000, 1}},
        {passFailLowerLimit, 146, double64, validPassFailLimit},
        {passFailUpperLimit, 154, double64, validPassFailLimit},
    };
    return table;
}

void deriveParameters() {
    // Both sources are 16-bit cells, read as 0 to 65535: -1 can only mean "not cached".
    constexpr int absent = -1;
    int options = ParameterStore::getInt(optionWord, absent);
    if (options != absent) {
        // An option word of 2 gives flags 0 and 1; a word of 3 sets both.
        ParameterStore::setInt(optionFlag0, (options & 1) != 0 ? 1 : 0, false);
        ParameterStore::setInt(optionFlag1, (options & 2) != 0 ? 1 : 0, false);
    }
    int hardware = ParameterStore::getInt(hardwareType, absent);
    if (hardware != absent) {
        // The validator has already turned other hardware types into 0, so those end up as
        // "Invalid".
        ParameterStore::setString(instrumentName, hardware == 2   ? L"Veltrix"
                                                  : hardware == 3 ? L"4082-K"
                                                                  : L"Invalid");
    }
    int level1 = ParameterStore::getInt(readingLevel1, 0);
    int level2 = ParameterStore::getInt(readingLevel2, 0);
    int level3 = ParameterStore::getInt(readingLevel3, 0);
    // The range checks see one level at a time, so the order is tested here. Equal neighbours fail
    // too: 30, 60, 60 resets all three.
    if (!(level1 < level2 && level2 < level3)) {
        ParameterStore::setInt(readingLevel1, 30, true);
        ParameterStore::setInt(readingLevel2, 60, true);
        ParameterStore::setInt(readingLevel3, 90, true);
    }
}

int effectiveGroupSize(int storedGroupSize) {
    return storedGroupSize < 1 ? 1 : storedGroupSize;
}

int effectiveLogGroupSize() {
    // A size that is not cached reads as 0 and so also counts as 1.
    return effectiveGroupSize(ParameterStore::getInt(ParameterId::logGroupSize, 0));
}

}  // namespace ParameterTable
