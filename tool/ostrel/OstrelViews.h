#pragma once
// Chooses where the tool's windows are seen: wxWidgets views when a display is there (or asked
// for), else none.

#include <memory>

#include "tool/ostrel/OstrelOptions.h"

#include <string>

// Why the window asked for (--display window) cannot open, as the tool ends with it; empty when it
// can be tried. Asked before anything is made.
std::string windowUnavailable(const OstrelOptions& options);
// Installs the view host for the options; the returned token keeps it for the program's life.
// `failed` gets the reason (the tool then ends) when the window asked for could not open.
std::shared_ptr<void> installViews(const OstrelOptions& options, std::string& failed);
