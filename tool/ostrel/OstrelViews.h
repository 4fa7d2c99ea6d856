#pragma once
// Chooses where the tool's windows are seen: wxWidgets views when a display is there (or asked
// for), else none.

#include <memory>

#include "tool/ostrel/OstrelOptions.h"

// Installs the view host for the options; the returned token keeps it for the program's life.
std::shared_ptr<void> installViews(const OstrelOptions& options);
