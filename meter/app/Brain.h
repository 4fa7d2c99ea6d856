#pragma once
// The program's mediator: BasicBrain over the real screens and host link.

#include "meter/app/BasicBrain.h"
#include "meter/hostlink/PcCommsManager.h"
#include "meter/screens/UiManager.h"

using Brain = BasicBrain<UiManager, PcCommsManager>;

// Instantiated once, in Brain.cpp.
extern template class BasicBrain<UiManager, PcCommsManager>;
