#pragma once
// The device object each class builds. The kinds that carry their own transports (recovery driver,
// HID reports, ROM downloads) name their classes here as they join; until then a class builds a
// plain device of the layer.

#include "tool/devices/Device.h"
#include "tool/devices/HidDevice.h"
#include "tool/devices/KtHidDevice.h"
#include "tool/devices/KtRomDevice.h"
#include "tool/devices/RecoveryDevice.h"

using RecoveryDeviceKind = RecoveryDevice;
using HidDeviceKind = HidDevice;
using KtHidDeviceKind = KtHidDevice;
using KtRomDeviceKind = KtRomDevice;
