#pragma once
// The head's measuring ranges, highest first ("30W 3W 300mW"): range number 0 is the highest, -1
// automatic ranging, -2 the dBm display (which ranges automatically as well). While ranging is
// automatic the head follows the readings and GU reports the range in use.

#include <string>
#include <vector>

namespace sim::head {

class RangeList {
public:
    enum class Automatic { none, autoOnly, dBmAndAuto };

    // No ranges: the head does not answer AR.
    RangeList() = default;
    RangeList(std::vector<std::string> ranges, Automatic automatic, int selected);

    bool empty() const { return m_texts.empty(); }
    // "* <selected> [dBm] [AUTO] <range> ..."; with a unit, each range in it ("30W" as "30J").
    std::string reply(const std::string& unit = {}) const;
    // False (nothing changes) for a number the list does not offer.
    bool select(int rangeNumber);
    int selected() const { return m_selected; }
    int rangeInUse() const { return m_inUse; }
    // Follows one reading while ranging is automatic; true when the range in use changed.
    bool follow(double value);

private:
    int lowestSelectable() const;

    std::vector<std::string> m_texts;
    std::vector<double> m_fullScales;
    Automatic m_automatic = Automatic::none;
    int m_selected = 0;
    int m_inUse = 0;
};

}  // namespace sim::head
