#pragma once
// The head's pending-event word, as GE reports it.

namespace sim::head::events {

constexpr unsigned sensorChanged = 1u << 0;
constexpr unsigned rangeChanged = 1u << 1;
constexpr unsigned settingChanged = 1u << 2;
constexpr unsigned filterChanged = 1u << 3;

}  // namespace sim::head::events
