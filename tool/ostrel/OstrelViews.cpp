#include "tool/ostrel/OstrelViews.h"

#include "tool/app/ViewHost.h"

std::shared_ptr<void> installViews(const OstrelOptions&) {
    // Headless: the default host shows nothing and runs the plain message loop.
    return nullptr;
}
