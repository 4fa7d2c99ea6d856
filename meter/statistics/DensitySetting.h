#pragma once
// The beam area a power density is computed over: none, a rectangle or a circle, in millimetres.

#include <boost/blank.hpp>
#include <boost/variant.hpp>

namespace Density {
struct Rectangle {
    double width;
    double height;
    bool operator==(const Rectangle&) const = default;
};
struct Circle {
    double diameter;
    bool operator==(const Circle&) const = default;
};
}  // namespace Density

// In this order: none (index 0), rectangle (1), circle (2).
using DensitySetting = boost::variant<boost::blank, Density::Rectangle, Density::Circle>;
