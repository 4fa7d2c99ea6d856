/*
 * Matches ports to panels in two passes: claimed ports first, then the rest into the panels left
 * over. With three panels and panel 1 claiming the first port found, the second port gets panel 0
 * and the third panel 2.
 */
#include "tool/app/PanelPlacement.h"

#include "tool/devices/DeviceText.h"

namespace ostrel {

namespace {

bool samePort(const CPortMgrDlg::Binding& a, const CPortMgrDlg::Binding& b) {
    return a.hubIndex == b.hubIndex && devicetext::equalNoCase(a.hubName, b.hubName);
}

}  // namespace

std::vector<std::optional<std::size_t>> placeOnPanels(const std::vector<CPortMgrDlg::Binding>& found,
                                                       const std::vector<std::optional<CPortMgrDlg::Binding>>& claims,
                                                       std::size_t panels) {
    std::vector<std::optional<std::size_t>> placed(found.size());
    std::vector<bool> taken(panels, false);
    for (std::size_t panel = 0; panel < panels && panel < claims.size(); ++panel) {
        if (!claims[panel]) continue;
        for (std::size_t port = 0; port < found.size(); ++port) {
            // A port already placed is skipped, so two panels claiming the same port cannot both
            // get it.
            if (placed[port] || !samePort(found[port], *claims[panel])) continue;
            placed[port] = panel;
            taken[panel] = true;
            break;
        }
    }
    // Only moves forward, as a taken panel is never released.
    std::size_t free = 0;
    for (auto& panel : placed) {
        if (panel) continue;
        while (free < panels && taken[free]) ++free;
        if (free == panels) break;
        panel = free;
        taken[free] = true;
    }
    return placed;
}

}  // namespace ostrel
