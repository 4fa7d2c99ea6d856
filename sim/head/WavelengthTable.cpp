/*
 * Keeps a head's wavelength correction as a kind, a list of values and a 1-based position, and
 * answers commands on it. The two factories fill in a default table, whose kind is none. The
 * editing methods test kind, index and range before they write, so a refused command leaves the
 * table as it was.
 */
#include "sim/head/WavelengthTable.h"

namespace sim::head {

namespace {

const std::string notSupported = "?NOT SUPPORTED";
const std::string noWavelength = "?NO WL DEFINED AT INDEX";
const std::string outOfRange = "?WAVELENGTH OUT OF RANGE";

}  // namespace

WavelengthTable WavelengthTable::discrete(std::vector<int> wavelengths, int current) {
    WavelengthTable table;
    table.m_kind = Kind::discrete;
    table.m_values = std::move(wavelengths);
    table.m_current = current;
    return table;
}

WavelengthTable WavelengthTable::continuous(int minimum, int maximum, std::vector<int> places,
                                            int current) {
    WavelengthTable table;
    table.m_kind = Kind::continuous;
    table.m_minimum = minimum;
    table.m_maximum = maximum;
    table.m_values = std::move(places);
    table.m_current = current;
    return table;
}

std::string WavelengthTable::reply() const {
    std::string text;
    switch (m_kind) {
        case Kind::none:
            return "* N/A";
        case Kind::discrete:
            text = "* DISCRETE " + std::to_string(m_current);
            break;
        case Kind::continuous:
            text = "* CONTINUOUS " + std::to_string(m_minimum) + " " + std::to_string(m_maximum) +
                   " " + std::to_string(m_current);
            break;
    }
    for (int value : m_values) {
        // Places {1064, 0} in a range of 200 to 2000 with place 1 chosen read "* CONTINUOUS 200
        // 2000 1 1064 NONE".
        text += value == 0 ? std::string(" NONE") : " " + std::to_string(value);
    }
    return text;
}

std::string WavelengthTable::select(int index) {
    if (m_kind == Kind::none) {
        return notSupported;
    }
    // The index test has to come first: index 0 would otherwise read before the start of m_values.
    if (!validIndex(index) || m_values[index - 1] == 0) {
        return noWavelength;
    }
    // A discrete table leaves both limits at 0, so a range test would refuse its entries.
    if (m_kind == Kind::continuous && !inRange(m_values[index - 1])) {
        return outOfRange;
    }
    m_current = index;
    return {};
}

std::string WavelengthTable::setCurrent(int wavelength) {
    if (m_kind != Kind::continuous) {
        return notSupported;
    }
    if (!validIndex(m_current)) {
        return noWavelength;
    }
    if (!inRange(wavelength)) {
        return outOfRange;
    }
    // m_current is a position, not a wavelength: the chosen place gets the new value and stays
    // chosen.
    m_values[m_current - 1] = wavelength;
    return {};
}

std::string WavelengthTable::erase(int index) {
    if (m_kind != Kind::continuous) {
        return notSupported;
    }
    if (!validIndex(index)) {
        return noWavelength;
    }
    // The place stays in the list, so the places after it keep their numbers.
    m_values[index - 1] = 0;
    return {};
}

std::string WavelengthTable::define(int index, int wavelength) {
    if (m_kind != Kind::continuous) {
        return notSupported;
    }
    if (!validIndex(index)) {
        return noWavelength;
    }
    if (!inRange(wavelength)) {
        return outOfRange;
    }
    m_values[index - 1] = wavelength;
    return {};
}

std::vector<std::string> WavelengthTable::commands() const {
    std::vector<std::string> commands;
    if (m_kind == Kind::none) {
        return commands;
    }
    if (m_kind == Kind::continuous) {
        // Places {1064, 0} with place 1 chosen give "WD 1 1064", "WE 2" and then "WI 1".
        for (std::size_t i = 0; i < m_values.size(); ++i) {
            const std::string place = std::to_string(i + 1);
            commands.push_back(m_values[i] == 0 ? "WE " + place
                                                : "WD " + place + " " + std::to_string(m_values[i]));
        }
    }
    // The choice comes after the places because select() refuses a place that is still empty.
    commands.push_back("WI " + std::to_string(m_current));
    return commands;
}

}  // namespace sim::head
