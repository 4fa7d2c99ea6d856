/*
 * Builds the simulated sensors' profiles by value, so a caller can change one without touching the
 * next. The thermopile, beam position and quarn heads start from one base and the two pyroelectric
 * heads from another, each then overriding what differs; the photodiode and the empty profile
 * start from the default values. Selection by name goes through named(), whose accepted texts
 * names() lists.
 */
#include "sim/head/HeadProfile.h"

namespace sim::head {

namespace {

const std::string standardDates = "05-03-2013 05-03-2014";

// Shared by the thermopile base, the photodiode and the pyroelectric power head, so a change to
// the choices reaches all of them.
OptionList averaging() {
    return OptionList({"NONE", "0.5sec", "1min", "10min", "1hour"}, 1);
}

// A complete profile in itself: thermopile() returns it unchanged, so every edit here alters that
// head and also whatever the beam position and quarn heads do not override.
HeadProfile thermopileBase() {
    HeadProfile profile;
    profile.typeCode = "TH";
    profile.serialNumber = "123456";
    profile.name = "Thermo 30A";
    // Bit 1: the head also measures single-shot energy.
    profile.capabilities = 0x3;
    profile.units = "W";
    profile.modes = {2, 3, 14};
    profile.mode = 2;
    profile.ranges = RangeList({"30W", "3W", "300mW"}, RangeList::Automatic::autoOnly, -1);
    profile.options["ET"] = OptionList({"LOW", "MED", "HIGH"}, 2);
    profile.options["AQ"] = averaging();
    profile.responseFactor = 1.0;
    profile.calibration = CalibrationValues{1.0, 1.025, 0.5, 0.123456789};
    profile.calibrationDates = standardDates;
    profile.wavelengths = WavelengthTable::discrete({1064, 532, 10600}, 1);
    profile.pfpPulseLength = 1500;
    profile.values = ValueSequence::noise(1.5, 0.01);
    return profile;
}

// Not complete by itself: name, units, modes, current mode, ranges and values are left for the two
// callers to set, because one measures power and the other energy.
HeadProfile pyroelectricBase() {
    HeadProfile profile;
    profile.typeCode = "PY";
    profile.serialNumber = "345678";
    profile.capabilities = 0x0;
    profile.threshold = PyroThreshold{250, 100, 2000};
    profile.options["DQ"] = OptionList({"OUT", "IN"}, 1);
    profile.options["PL"] = OptionList({"1us", "10us", "100us"}, 2);
    profile.calibration = CalibrationValues{1.0, 1.0, 0.0, 0.0};
    profile.calibrationDates = standardDates;
    profile.wavelengths = WavelengthTable::discrete({1064, 532}, 1);
    return profile;
}

}  // namespace

HeadProfile HeadProfile::thermopile() {
    return thermopileBase();
}

HeadProfile HeadProfile::beamPosition() {
    HeadProfile profile = thermopileBase();
    // The base's type code stays, so a different serial number is what keeps this head's saved
    // flash settings apart from the plain thermopile's.
    profile.serialNumber = "223344";
    profile.name = "BeamTrack 10";
    profile.subTypeCode = "RV";
    profile.sensorVersion = "RV1.05";
    profile.ranges = RangeList({"10W", "1W"}, RangeList::Automatic::autoOnly, -1);
    // Replaces the base's discrete table, so this head covers a span from 400 to 1100 instead of a
    // fixed list.
    profile.wavelengths = WavelengthTable::continuous(400, 1100, {633, 1064, 0}, 1);
    // Track (5) is the mode of the position sensor; the thermopile's own modes stay.
    profile.modes = {2, 3, 5, 14};
    // Goes together with the position flag below and mode 5 above; no other profile here sets any
    // of the three.
    profile.beam = BeamGeometry{};
    profile.stream.position = true;
    return profile;
}

HeadProfile HeadProfile::quarn() {
    HeadProfile profile = thermopileBase();
    profile.serialNumber = "334455";
    profile.name = "Quarn 3A";
    profile.subTypeCode = "QN";
    // Adds to the base's options, so ET and AQ remain available beside Bq.
    profile.options["Bq"] = OptionList({"FAST", "N/A"}, 1);
    return profile;
}

// Shares no base, so a field not set here, such as the capabilities, keeps the default of
// HeadProfile.
HeadProfile HeadProfile::photodiode() {
    HeadProfile profile;
    profile.typeCode = "SI";
    profile.serialNumber = "456789";
    profile.name = "Photo 3mW";
    profile.units = "W";
    // The exposure modes (4, 10) stream pulse lines, as on the pulsed heads.
    profile.modes = {2, 4, 10, 16};
    // The current mode has to be one of those listed above; a change to the list must keep the two
    // in agreement.
    profile.mode = 2;
    profile.ranges =
        RangeList({"30mW", "3mW", "300uW", "30uW"}, RangeList::Automatic::dBmAndAuto, 0);
    profile.options["FQ"] = OptionList({"OUT", "IN"}, 1);
    profile.options["AQ"] = averaging();
    profile.calibration = CalibrationValues{1.0, 1.0, 0.0, 0.0};
    profile.calibrationDates = standardDates;
    profile.wavelengths = WavelengthTable::continuous(400, 1100, {633, 2000, 0}, 1);
    profile.lowFreqPowerCycle = 1000;
    profile.values = ValueSequence::noise(2e-3, 1e-5);
    return profile;
}

HeadProfile HeadProfile::pyroelectricPower() {
    HeadProfile profile = pyroelectricBase();
    profile.name = "PyroPower 10";
    profile.subTypeCode = "CP";
    profile.sensorVersion = "PY1.05";
    profile.units = "W";
    profile.modes = {2};
    profile.mode = 2;
    profile.ranges = RangeList({"10W", "1W", "100mW"}, RangeList::Automatic::autoOnly, -1);
    profile.options["AQ"] = averaging();
    // Only this profile turns the frequency on in its stream, with 1000 Hz as the figure.
    profile.stream.frequency = true;
    profile.stream.frequencyHz = 1000.0;
    profile.values = ValueSequence::noise(0.5, 0.005);
    return profile;
}

HeadProfile HeadProfile::pyroelectricEnergy() {
    HeadProfile profile = pyroelectricBase();
    profile.name = "PyroJoule 1";
    profile.units = "J";
    // Replaces the power modes of the other heads entirely: mode 2 is absent, and the current mode
    // is 10.
    profile.modes = {10, 4};
    profile.mode = 10;
    profile.ranges = RangeList({"10J", "1J", "100mJ"}, RangeList::Automatic::none, 1);
    profile.values = ValueSequence::noise(2e-3, 5e-5);
    return profile;
}

// Leaves the type code and serial number at their defaults, since there is no sensor to identify.
HeadProfile HeadProfile::noSensor() {
    HeadProfile profile;
    profile.name = "";
    // The instrument still answers for the sensor's dates, with no real day in them.
    profile.calibrationDates = "00-00-0000 00-00-0000";
    return profile;
}

// Names must match exactly, including case. An unknown name gives no profile at all, which differs
// from "none": that is a valid choice and yields the profile without a sensor.
std::optional<HeadProfile> HeadProfile::named(std::string_view name) {
    if (name == "thermopile")
        return thermopile();
    if (name == "beam-position")
        return beamPosition();
    if (name == "quarn")
        return quarn();
    if (name == "photodiode")
        return photodiode();
    if (name == "pyro-power")
        return pyroelectricPower();
    if (name == "pyro-energy")
        return pyroelectricEnergy();
    if (name == "none")
        return noSensor();
    return std::nullopt;
}

// Kept by hand in step with named(): a name added only here would be offered and then refused, and
// one added only there would work without being listed.
std::vector<std::string> HeadProfile::names() {
    return {"thermopile", "beam-position", "quarn", "photodiode",
            "pyro-power", "pyro-energy",   "none"};
}

}  // namespace sim::head
