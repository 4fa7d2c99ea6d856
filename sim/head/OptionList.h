#pragma once
// A head setting chosen from a list of options (filter, threshold, diffuser, pulse length,
// averaging, line frequency, Quarn mode). The head counts options from 1; 0 is "none chosen".

#include <string>
#include <vector>

namespace sim::head {

class OptionList {
public:
    OptionList() = default;
    OptionList(std::vector<std::string> options, int current)
        : m_options(std::move(options)), m_current(current) {}

    // "* <current> <option> <option> ..."
    std::string reply() const;
    // False (nothing changes) unless `option` names one of the options.
    bool select(int option);
    int current() const { return m_current; }
    const std::vector<std::string>& options() const { return m_options; }

private:
    std::vector<std::string> m_options;
    int m_current = 0;
};

}  // namespace sim::head
