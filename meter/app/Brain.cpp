/*
 * Instantiates BasicBrain once for the real screens and host link.
 */
#include "meter/app/Brain.h"

#include "meter/app/BasicBrainImpl.h"

template class BasicBrain<UiManager, PcCommsManager>;
