#pragma once
// What a simulated head is: its identity, the settings it offers with their current values, its
// calibration data, and how it streams. A profile is plain data; the head application changes its
// own copy as commands set values. An empty field means the head does not offer that setting (it
// answers "?NOT SUPPORTED").

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sim/head/OptionList.h"
#include "sim/head/RangeList.h"
#include "sim/head/StreamGenerator.h"
#include "sim/head/ValueSequence.h"
#include "sim/head/WavelengthTable.h"

namespace sim::head {

// UT: the threshold and its limits, in hundredths of a percent.
struct PyroThreshold {
    int current = 0;
    int lower = 0;
    int upper = 0;
};

// CQ: the overall and laser factors and two further values.
struct CalibrationValues {
    double overall = 1.0;
    double laser = 1.0;
    double third = 0.0;
    double fourth = 0.0;
};

// BI2 and BI5 of the beam-position head.
struct BeamGeometry {
    unsigned enables = 3;
    double firstDistance = 5.0;
    double secondDistance = 5.0;
};

struct HeadProfile {
    std::string typeCode = "XX";
    std::string serialNumber = "0";
    // Padded to 12 characters in the HI reply.
    std::string name;
    std::uint32_t capabilities = 0;
    // The HT reply's code; one the meter does not know ("NA") refines nothing.
    std::string subTypeCode = "NA";
    // The VH reply without its "*" ("RV1.05"); empty when the head has no such sensor.
    std::string sensorVersion;
    std::string units;
    std::vector<int> modes;
    int mode = 0;
    RangeList ranges;
    // FQ, ET, DQ, PL, AQ and Bq by keyword.
    std::map<std::string, OptionList> options;
    std::optional<PyroThreshold> threshold;
    std::optional<double> responseFactor;
    std::optional<CalibrationValues> calibration;
    // The DC 1 reply: calibration date and due date, day-month-year.
    std::string calibrationDates;
    // The DC 0 reply: the meter's own calibration date and due date, which the head keeps.
    std::string instrumentCalibrationDates = "05-03-2013 05-03-2014";
    WavelengthTable wavelengths;
    std::optional<BeamGeometry> beam;
    std::optional<int> pfpPulseLength;
    std::optional<int> lowFreqPowerCycle;
    // The keys of the stream lines; the records follow the measuring mode.
    StreamFormat stream;
    ValueSequence values = ValueSequence::constant(0.0);

    bool sensorPresent() const { return typeCode != "XX"; }

    // Thermopile "TH": energy-capable, discrete wavelengths, ET, EP, AQ.
    static HeadProfile thermopile();
    // Thermopile with the beam-position sensor (HT "RV"): BI2, BI5, VH, position in the stream.
    static HeadProfile beamPosition();
    // Thermopile of the Quarn family (HT "QN"): Bq.
    static HeadProfile quarn();
    // Photodiode "SI": FQ, AAPC, modes up to 16, ranges with dBm, continuous wavelengths.
    static HeadProfile photodiode();
    // Pyroelectric power head "PY" with HT "CP": UT, DQ, PL, VH, frequency in the stream.
    static HeadProfile pyroelectricPower();
    // Pyroelectric energy head "PY": pulse modes 10 and 4.
    static HeadProfile pyroelectricEnergy();
    // "XX": no sensor attached.
    static HeadProfile noSensor();

    // By option name ("thermopile", "beam-position", "quarn", "photodiode", "pyro-power",
    // "pyro-energy", "none"); null for another name.
    static std::optional<HeadProfile> named(std::string_view name);
    static std::vector<std::string> names();
};

}  // namespace sim::head
