#pragma once
// Which panel each port a Scan found goes to. A port keeps the panel that is bound to it, or that
// was bound to it when its hub left the bus (a hub that comes back is enumerated after the hubs
// that stayed, and would otherwise hand its ports to other letters); the other ports take the
// free panels in the order the Scan found them. Ports beyond the panels get none. Called on the
// window thread, before the panels are made anew.

#include <cstddef>
#include <optional>
#include <vector>

#include "tool/app/CPortMgrDlg.h"

namespace ostrel {

// For each of `found`, the index of its panel, or none. `claims[n]` is the port panel n holds or
// lost with its hub (none for a panel without either); only the first `panels` panels are given.
std::vector<std::optional<std::size_t>> placeOnPanels(const std::vector<CPortMgrDlg::Binding>& found,
                                                       const std::vector<std::optional<CPortMgrDlg::Binding>>& claims,
                                                       std::size_t panels);

}  // namespace ostrel
