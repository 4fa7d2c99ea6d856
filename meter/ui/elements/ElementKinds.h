#pragma once
// The eighteen kinds of display element a layout can place: the "Type" text that names each, the
// layers it draws in by default (1 background, 2 foreground, 3 both; a definition's "Layer" may
// change it) and whether it wants animation ticks. Each element class names its row as `kind`, and
// the layout's factory table makes a class from the row's type text.

#include <array>
#include <string_view>

#include "meter/ui/cegui/GuiElement.h"

namespace Ui {

struct ElementKind {
    std::wstring_view type;
    int layer;
    bool animated;
};

namespace elementKinds {

constexpr int background = GuiElement::backgroundLayer;
constexpr int foreground = GuiElement::foregroundLayer;
constexpr int both = background | foreground;

inline constexpr ElementKind text{L"Text", background, false};
inline constexpr ElementKind powerStatus{L"PowerStatus", foreground, true};
inline constexpr ElementKind menubar{L"Menubar", background, false};
inline constexpr ElementKind menu{L"Menu", background, false};
inline constexpr ElementKind border{L"Border", background, false};
inline constexpr ElementKind image{L"Image", background, false};
inline constexpr ElementKind reading{L"Reading", foreground, false};
inline constexpr ElementKind barchart{L"Barchart", both, false};
inline constexpr ElementKind specialText{L"SpecialText", foreground, true};
inline constexpr ElementKind settings{L"Settings", background, false};
inline constexpr ElementKind needle{L"Needle", both, false};
inline constexpr ElementKind position{L"Position", both, false};
inline constexpr ElementKind lineGraph{L"LineGraph", both, false};
inline constexpr ElementKind stability{L"Stability", both, false};
inline constexpr ElementKind lcdTest{L"LCD", both, false};
inline constexpr ElementKind edit{L"Edit", background, false};
inline constexpr ElementKind list{L"List", background, false};
inline constexpr ElementKind pulseChart{L"PulseChart", both, false};

// All of them, in the order in which the layout searches its factory table.
inline constexpr std::array<const ElementKind*, 18> all{
    &text,      &powerStatus, &menubar,     &menu,     &border, &image,
    &reading,   &barchart,    &specialText, &settings, &needle, &position,
    &lineGraph, &stability,   &lcdTest,     &edit,     &list,   &pulseChart,
};

}  // namespace elementKinds
}  // namespace Ui
