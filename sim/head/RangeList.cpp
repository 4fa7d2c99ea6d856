/*
 * Keeps the selected range number apart from the range in use, since the selection may be negative
 * for automatic ranging. Choosing a fixed range sets both; under automatic ranging, follow moves
 * the range in use with the readings. Full scales are worked out once from the range texts.
 */
#include "sim/head/RangeList.h"

#include <cmath>
#include <cstdlib>

namespace sim::head {

namespace {

// "300mW" is 0.3, "3W" 3, "30uJ" 3e-5: the number and its decimal prefix.
double fullScaleOf(const std::string& text) {
    char* end = nullptr;
    double number = std::strtod(text.c_str(), &end);
    // strtod leaves end at the first character after the number, the "m" of "300mW" or the "W" of
    // "3W".
    switch (*end) {
        case 'k':
            return number * 1e3;
        case 'm':
            return number * 1e-3;
        case 'u':
            return number * 1e-6;
        case 'n':
            return number * 1e-9;
        default:
            return number;
    }
}

// "300mW" in "J": "300mJ", the number and its prefix kept.
std::string inUnit(const std::string& range, const std::string& unit) {
    return range.substr(0, range.find_last_of("0123456789.kmun") + 1) + unit;
}

}  // namespace

RangeList::RangeList(std::vector<std::string> ranges, Automatic automatic, int selected)
    : m_texts(std::move(ranges)), m_automatic(automatic), m_selected(selected) {
    for (const std::string& text : m_texts) {
        m_fullScales.push_back(fullScaleOf(text));
    }
    m_inUse = m_selected < 0 ? 0 : m_selected;
}

std::string RangeList::reply(const std::string& unit) const {
    std::string text = "* " + std::to_string(m_selected);
    if (m_automatic == Automatic::dBmAndAuto) {
        text += " dBm";
    }
    if (m_automatic != Automatic::none) {
        text += " AUTO";
    }
    for (const std::string& range : m_texts) {
        text += " " + (unit.empty() ? range : inUnit(range, unit));
    }
    return text;
}

int RangeList::lowestSelectable() const {
    switch (m_automatic) {
        case Automatic::dBmAndAuto:
            return -2;
        case Automatic::autoOnly:
            return -1;
        default:
            return 0;
    }
}

bool RangeList::select(int rangeNumber) {
    if (rangeNumber < lowestSelectable() || rangeNumber >= static_cast<int>(m_texts.size())) {
        return false;
    }
    m_selected = rangeNumber;
    // Going automatic keeps the range in use until a reading moves it.
    if (rangeNumber >= 0) {
        m_inUse = rangeNumber;
    }
    return true;
}

bool RangeList::follow(double value) {
    if (m_selected >= 0 || m_texts.empty()) {
        return false;
    }
    // The most sensitive range that still holds the reading; the highest one when none does.
    int best = 0;
    // Relies on the highest range coming first, so the last match is the most sensitive. With 30W,
    // 3W and 300mW, a reading of 0.5 fits the first two and gives 1; 40 fits none and stays at 0.
    for (int i = 0; i < static_cast<int>(m_fullScales.size()); ++i) {
        if (std::fabs(value) <= m_fullScales[i]) {
            best = i;
        }
    }
    if (best == m_inUse) {
        return false;
    }
    m_inUse = best;
    return true;
}

}  // namespace sim::head
