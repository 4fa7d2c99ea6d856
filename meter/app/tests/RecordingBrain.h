#pragma once
// The mediator over the recording stand-ins, instantiated once for all tests (RecordingBrain.cpp).

#include "meter/app/BasicBrain.h"
#include "meter/app/tests/RecordingManagers.h"

using RecordingBrain = BasicBrain<RecordingUiManager, RecordingPcCommsManager>;
extern template class BasicBrain<RecordingUiManager, RecordingPcCommsManager>;
