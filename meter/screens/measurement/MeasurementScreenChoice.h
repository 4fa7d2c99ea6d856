#pragma once
// Which kind of measurement screen a measuring mode comes back to: the kind last shown in that
// family of modes, kept in parameter 11 (the ordinary modes) or 12 (the track mode). The
// measurement screens and the log settings' Start both choose by it. Main thread.

#include <cstdint>
#include <optional>

namespace MeasurementScreenChoice {

constexpr std::int32_t trackMode = 5;
constexpr std::int32_t exposureMode = 4;
constexpr std::int32_t dosageMode = 10;

// The modes whose readings go to the bar graph, needle, line graph, numeric, pass/fail or pulse
// chart screens.
bool isOrdinaryMode(std::int32_t mode);

// The remembered kind (UiManager::MeasurementScreen) for the family of `mode`: parameter 12 in
// the track mode, parameter 11 otherwise; none when the stored value names no screen of the
// family.
std::optional<std::int32_t> rememberedKind(std::int32_t mode);

}  // namespace MeasurementScreenChoice
