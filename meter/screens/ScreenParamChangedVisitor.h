#pragma once
// Writes an edited value that the display reported back into the screen state's variable. The
// variables the screens bind are numbers, so only a number is written: a script that gave a bound
// property another type cannot write, say, a text over a double.

#include <boost/variant/static_visitor.hpp>

namespace Ui {

class ScreenParamChangedVisitor : public boost::static_visitor<bool> {
public:
    explicit ScreenParamChangedVisitor(double& target) : m_target(target) {}

    // True when the value was written.
    bool operator()(double value) const {
        m_target = value;
        return true;
    }
    template <class Other>
    bool operator()(const Other&) const {
        return false;
    }

private:
    double& m_target;
};

}  // namespace Ui
