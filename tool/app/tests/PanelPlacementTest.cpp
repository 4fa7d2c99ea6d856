// Which panel each port a Scan found goes to: ports keep the panels that hold them or lost them
// with their hub, the others take the free panels in the order found.

#include <gtest/gtest.h>

#include "tool/app/PanelPlacement.h"

namespace {

using Binding = CPortMgrDlg::Binding;

// "H.P": port P of the hub whose path is "hubH"; "^H.P" names it "HUBH".
Binding port(const char* name) {
    const bool upper = *name == '^';
    const std::string text(name + (upper ? 1 : 0));
    return Binding{(upper ? L"HUB" : L"hub") + std::wstring(1, static_cast<wchar_t>(text[0])), text[2] - '0'};
}

TEST(PanelPlacement, PortsKeepTheirPanelsAndTheOthersTakeTheFreeOnesInOrder) {
    const std::optional<std::size_t> none;
    const struct {
        const char* name;
        std::vector<const char*> found;
        std::vector<const char*> claims;  // "": the panel holds no port
        std::size_t panels;
        std::vector<std::optional<std::size_t>> placed;
    } cases[] = {
        {"fresh panels take the ports in order", {"1.1", "1.2"}, {"", "", "", ""}, 4, {0, 1}},
        {"a hub back after another keeps its letters", {"3.1", "3.2", "2.1", "2.2"}, {"2.1", "2.2", "3.1", "3.2"}, 4,
         {2, 3, 0, 1}},
        {"a new port takes the first free panel", {"1.1", "1.2", "1.3"}, {"", "1.3", "", ""}, 4, {0, 2, 1}},
        {"a port held by no panel shown is placed anew", {"1.4"}, {"", "", "", "", "1.4"}, 4, {0}},
        {"paths are compared without case", {"2.1"}, {"", "^2.1"}, 4, {1}},
        {"ports beyond the panels get none", {"1.1", "1.2", "1.3"}, {"1.3", ""}, 2, {1, none, 0}},
        {"a panel whose port is not found is free for another", {"1.2"}, {"1.1"}, 2, {0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Binding> found;
        for (const char* name : c.found) found.push_back(port(name));
        std::vector<std::optional<Binding>> claims;
        for (const char* name : c.claims) claims.push_back(*name ? std::optional(port(name)) : std::nullopt);
        EXPECT_EQ(ostrel::placeOnPanels(found, claims, c.panels), c.placed);
    }
}

}  // namespace
