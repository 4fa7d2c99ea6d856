#pragma once
// The content of the parameter store: every parameter id the meter registers, its EEPROM cell and
// the validator that turns a stored value into a usable one at load (and so gives the default of a
// blank EEPROM), and the parameters derived from others.

#include <vector>

#include "meter/core/ParameterStore.h"

namespace ParameterId {
constexpr int serialNumber = 0;
constexpr int hardwareType = 1;    // 2 this meter, 3 the sibling model
constexpr int instrumentName = 2;  // text, derived from the hardware type
constexpr int optionWord = 3;
constexpr int optionFlag0 = 4;  // bit 0 of the option word
constexpr int optionFlag1 = 5;  // bit 1 of the option word
constexpr int pcbRevision = 7;
constexpr int baudRate = 8;
constexpr int backlightLevel = 9;
constexpr int language = 10;  // 0 English, 1 Japanese, 2 Russian, 3 Chinese
constexpr int measurementScreen = 11;
constexpr int positionScreen = 12;
constexpr int mainMenuSelection = 13;  // memory only
constexpr int showSettings = 14;
constexpr int readingLevelsOn = 15;
constexpr int readingLevel1 = 16;
constexpr int readingLevel2 = 17;
constexpr int readingLevel3 = 18;
constexpr int colorScheme = 19;
constexpr int functionOffset = 20;
constexpr int functionScaleFactor = 21;
constexpr int functionReference = 22;
constexpr int densityShape = 23;  // 0 none, 1 rectangle, 2 circle
constexpr int densityDiameter = 24;
constexpr int densityWidth = 25;
constexpr int densityHeight = 26;
constexpr int functionsMeasuringMode = 27;
constexpr int logStopMode = 28;
constexpr int logSampling = 29;
constexpr int logGroupMode = 30;
constexpr int logGroupSize = 31;
constexpr int logPointCount = 32;
constexpr int logDurationSeconds = 33;
constexpr int logIntervalSeconds = 34;
constexpr int passFailLowerLimit = 35;
constexpr int passFailUpperLimit = 36;
}  // namespace ParameterId

namespace ParameterTable {

// The rows of the table, in id order.
const std::vector<ParameterStore::Cell>& cells();

// The last step of a load: the option flags from the option word, the instrument name from the
// hardware type, and the repair of reading-level thresholds that are not strictly increasing
// (written through to the EEPROM). Runs while the load holds every registry lock.
void deriveParameters();

// The log group size to divide by: a stored group size of 0 (the blank-EEPROM default, which the
// screens show as 1), or anything below 1, counts as 1.
int effectiveGroupSize(int storedGroupSize);
// Parameter 31 through effectiveGroupSize.
int effectiveLogGroupSize();

}  // namespace ParameterTable
