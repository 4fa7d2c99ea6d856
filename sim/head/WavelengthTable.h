#pragma once
// The head's wavelength correction: none ("N/A"), a fixed list of wavelengths to choose from
// ("DISCRETE"), or a range with editable places ("CONTINUOUS"). The head counts list entries and
// places from 1. Every operation returns its error reply, or an empty text when it succeeded.

#include <string>
#include <vector>

namespace sim::head {

class WavelengthTable {
public:
    // No wavelength correction.
    WavelengthTable() = default;
    static WavelengthTable discrete(std::vector<int> wavelengths, int current);
    // A place of 0 holds no wavelength (NONE).
    static WavelengthTable continuous(int minimum, int maximum, std::vector<int> places,
                                      int current);

    // The AW reply.
    std::string reply() const;
    // WI: chooses entry or place `index`.
    std::string select(int index);
    // WL: a new wavelength for the current place.
    std::string setCurrent(int wavelength);
    // WE: empties place `index`.
    std::string erase(int index);
    // WD: puts `wavelength` into place `index`.
    std::string define(int index, int wavelength);
    // The commands that set the table as it is now: the places of a continuous table, then the
    // entry chosen. None without wavelength correction.
    std::vector<std::string> commands() const;

private:
    enum class Kind { none, discrete, continuous };

    bool inRange(int wavelength) const {
        return wavelength >= m_minimum && wavelength <= m_maximum;
    }
    bool validIndex(int index) const {
        return index >= 1 && index <= static_cast<int>(m_values.size());
    }

    Kind m_kind = Kind::none;
    int m_minimum = 0;
    int m_maximum = 0;
    std::vector<int> m_values;
    int m_current = 0;
};

}  // namespace sim::head
