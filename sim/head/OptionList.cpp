/*
 * Keeps a choice counted from 1: with three options select takes 1 to 3, and a refused number
 * leaves the old choice.
 */
#include "sim/head/OptionList.h"

namespace sim::head {

std::string OptionList::reply() const {
    std::string text = "* " + std::to_string(m_current);
    for (const std::string& option : m_options) {
        text += " " + option;
    }
    return text;
}

bool OptionList::select(int option) {
    if (option < 1 || option > static_cast<int>(m_options.size())) {
        return false;
    }
    m_current = option;
    return true;
}

}  // namespace sim::head
