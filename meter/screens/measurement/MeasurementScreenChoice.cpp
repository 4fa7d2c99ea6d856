/*
 * Checks a stored screen kind against the kinds that the mode's family can show before handing it
 * out. Nothing is cached or written here, so each call reads the parameter store afresh.
 */
#include "meter/screens/measurement/MeasurementScreenChoice.h"

#include <algorithm>
#include <iterator>

#include "meter/core/ParameterStore.h"
#include "meter/core/ParameterTable.h"
#include "meter/screens/UiManager.h"

namespace MeasurementScreenChoice {

// Modes 4, 5 and 10 are left out, as are gaps such as 6 and 15. rememberedKind does not consult
// this list, so mode 6 would still read the measurementScreen parameter there.
bool isOrdinaryMode(std::int32_t mode) {
    static constexpr std::int32_t modes[] = {2, 3, 7, 8, 9, 11, 12, 13, 14, 16};
    return std::find(std::begin(modes), std::end(modes), mode) != std::end(modes);
}

std::optional<std::int32_t> rememberedKind(std::int32_t mode) {
    if (mode == trackMode) {
        const int kind = ParameterStore::getInt(ParameterId::positionScreen, UiManager::position);
        if (kind == UiManager::position || kind == UiManager::stability) {
            return kind;
        }
        return std::nullopt;
    }
    const int kind = ParameterStore::getInt(ParameterId::measurementScreen, UiManager::barGraph);
    switch (kind) {
        case UiManager::barGraph:
        case UiManager::needle:
        case UiManager::lineGraph:
        case UiManager::numeric:
        case UiManager::passFail:
        case UiManager::pulseChart:
            return kind;
        default:
            return std::nullopt;
    }
}

}  // namespace MeasurementScreenChoice
