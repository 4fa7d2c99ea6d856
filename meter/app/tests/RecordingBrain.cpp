/*
 * Holds the one instantiation that the header's extern template declaration relies on.
 */
#include "meter/app/tests/RecordingBrain.h"

#include "meter/app/BasicBrainImpl.h"

template class BasicBrain<RecordingUiManager, RecordingPcCommsManager>;
