/*
 * Supplies one JSON script that gives the tests a small user interface with a known colour at each
 * point they read. A screen number leads to the view of that screen's name, and the view's keys
 * and soft keys then run commands that push overlays, apply resource sets or ask for another
 * screen. Start-up sets and colour schemes write the same resource, "Back", so the colour shown
 * tells which was applied last. Some views are malformed on purpose, for the tests of script
 * errors. Positions, sizes and colours are tied to the pixels checked in the tests and must change
 * together with them.
 */
#pragma once
// The gui.json of the display module's tests: views for start-up colours, the menu panel, screen
// commands and selections, overlays and relayout. Colours are COLORREF words (255 is red).

namespace displaytest {

// "Base" sets "Back" to blue and "Second" then to red, so red proves the order. Squares are as
// wide as their thickness: A covers 10 to 39, B 50 to 79, and M's 40 leaves columns 280 to 319 at
// the right edge. B is pushed with "NewSet" false, so popping the set also takes the overlay below
// it. "Self" holds a menu whose only row closes it, and "Echo" binds the same soft key that pushes
// it. Dosage must stay absent from the views, and "Nowhere" must not become a screen name, because
// tests rely on both failing.
inline const char* const testDocument = R"json({
  "Templates": {
    "Bar": {"Name": "SoftKeys", "Type": "Menubar", "VAlign": "Top"},
    "Square": {"Type": "Border", "Filled": true, "Left": {"At": "Left"}, "Top": {"At": "Top"}}
  },
  "Resources": {
    "StartupSets": ["Base", "Second"],
    "Sets": {
      "Base": {"Back": {"Type": "Color", "Value": 16711680}, "Order": {"Type": "Number", "Value": 1}},
      "Second": {"Back": {"Type": "Color", "Value": 255}},
      "ColorScheme 1": {"Back": {"Type": "Color", "Value": 65280},
                        "ColorSchemeIndex": {"Type": "Number", "Value": 1}},
      "Index27": {"ColorSchemeIndex": {"Type": "Number", "Value": 2.7}}
    }
  },
  "Views": {
    "Initializing": {"BackColor": {"'Resource": "Back"}, "Layout": [], "MenuPanelLayout": []},
    "Battery": {
      "BackColor": 65280,
      "Layout": [],
      "MenuPanelLayout": [{"Name": "Bar", "Type": "Border", "Thickness": 20, "VAlign": "Top", "Filled": true,
                           "BackColor": 255, "ForeColor": 255}]
    },
    "MainMenu": {
      "Keys": [{"Key": "Power", "Command": {"Function": "SetScreen", "ScreenName": "Battery"}},
               {"Key": "Left", "Command": {"Function": "SetScreen", "ScreenName": "Nowhere"}}],
      "Layout": [
        {"Name": "Sel", "Type": "Menu", "Left": {"At": "Left", "Margin": 100}, "Top": {"At": "Top", "Margin": 50},
         "SelectedIndex": {"'Bind": "Sel"},
         "Commands": [{"Caption": "One"}, {"Caption": "Two"}, {"Caption": "Three"}]},
        {"Name": "Frozen", "'Template": "Square", "Thickness": 10, "BackColor": 16711680, "ForeColor": 16711680,
         "IsVisible": {"'Bind": "KeypadFreeze"}}
      ],
      "MenuPanelLayout": [{"'Template": "Bar", "Commands": {"'Bind": "Commands"}}]
    },
    "Zeroing": {
      "Keys": [
        {"Key": "SoftKey1", "Command": {"Function": "PushOverlayView", "ViewName": "A", "NewSet": true}},
        {"Key": "Down", "Command": {"Function": "PopOverlayView"}},
        {"Key": "Up", "Command": {"Function": "PopOverlayViewSet"}},
        {"Key": "Enter", "Command": {"Function": "ApplyResourceSet", "SetName": "Index27"}},
        {"Key": "Right", "Command": {"Function": "PushOverlayView", "ViewName": "Self"}}
      ],
      "BackColor": 16777215, "Layout": [], "MenuPanelLayout": []
    },
    "Needle": {
      "BackColor": 16777215,
      "Layout": [],
      "MenuPanelLayout": [{"'Template": "Bar", "Commands": [
        {}, {"Caption": "M", "Function": "PushOverlayView", "ViewName": "M"}, {},
        {"Caption": "M", "Function": "PushOverlayView", "ViewName": "M"}]}]
    },
    "Position": {
      "Keys": [{"Key": "SoftKey1", "Command": {"Function": "PushOverlayView", "ViewName": "Echo"}}],
      "Layout": [], "MenuPanelLayout": []
    },
    "BarChart": {
      "BackColor": 16777215,
      "Layout": [
        {"Name": "Label", "Type": "Text", "Text": {"'Bind": "Label"}, "ShrinkToFit": true,
         "Left": {"At": "Left"}, "Top": {"At": "Top"}},
        {"Name": "Mark", "Type": "Border", "Thickness": 6, "Filled": true, "BackColor": 255, "ForeColor": 255,
         "Left": {"At": "Right", "Of": "Label"}, "Top": {"At": "Top"}}
      ],
      "MenuPanelLayout": []
    },
    "Stability": {"Layout": [], "MenuPanelLayout": {"Name": "NotAnArray"}},
    "Exposure": {"Layout": [], "MenuPanelLayout": [], "Left": {"At": "Left", "Of": "Window"}}
  },
  "OverlayViews": {
    "A": {"Left": {"At": "Left", "Margin": 10}, "Top": {"At": "Top", "Margin": 10},
          "Keys": [{"Key": "SoftKey2", "Command": {"Function": "PushOverlayView", "ViewName": "B", "NewSet": false}}],
          "Layout": [{"Name": "S", "'Template": "Square", "Thickness": 30, "BackColor": 255, "ForeColor": 255}], "MenuPanelLayout": []},
    "B": {"Left": {"At": "Left", "Margin": 50}, "Top": {"At": "Top", "Margin": 50},
          "Keys": [{"Key": "SoftKey3", "Command": {"Function": "PopOverlayView"}},
                   {"Key": "SoftKey4", "Command": {"Function": "PopOverlayViewSet"}}],
          "Layout": [{"Name": "S", "'Template": "Square", "Thickness": 30, "BackColor": 16711680, "ForeColor": 16711680}],
          "MenuPanelLayout": []},
    "M": {"HAlign": "Menu", "VAlign": "Menu",
          "Layout": [{"Name": "S", "'Template": "Square", "Thickness": 40, "BackColor": 65280, "ForeColor": 65280}], "MenuPanelLayout": []},
    "Self": {"Left": {"At": "Left", "Margin": 100}, "Top": {"At": "Top", "Margin": 100},
             "Layout": [{"Name": "Close", "Type": "Menu", "Left": {"At": "Left"}, "Top": {"At": "Top"},
                         "Commands": [{"Caption": "Close", "Function": "PopOverlayView"}]}],
             "MenuPanelLayout": []},
    "Echo": {"Keys": [{"Key": "SoftKey1", "Command": {"Function": "SetScreen", "ScreenName": "Battery"}}],
             "Layout": [], "MenuPanelLayout": []},
    "LogFinished": {"Left": {"At": "Left", "Margin": 200}, "Top": {"At": "Top", "Margin": 10},
                    "Keys": [{"Key": "SoftKey2", "Command": {"Function": "PushOverlayView", "ViewName": "B",
                                                             "NewSet": false}}],
                    "Layout": [{"Name": "S", "'Template": "Square", "Thickness": 20, "BackColor": 65280, "ForeColor": 65280}],
                    "MenuPanelLayout": []}
  }
})json";

}  // namespace displaytest
