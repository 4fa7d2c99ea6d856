#pragma once
// The kernel services of the platform layer, all in one include.

#include "platform/kernel/Clock.h"
#include "platform/kernel/CodePages.h"
#include "platform/kernel/Debug.h"
#include "platform/kernel/Devices.h"
#include "platform/kernel/Diagnostics.h"
#include "platform/kernel/Format.h"
#include "platform/kernel/Handles.h"
#include "platform/kernel/LastError.h"
#include "platform/kernel/Modules.h"
#include "platform/kernel/MsgQueue.h"
#include "platform/kernel/Resources.h"
#include "platform/kernel/Sync.h"
#include "platform/kernel/Threads.h"
#include "platform/kernel/Time.h"
#include "platform/kernel/UniqueHandle.h"
#include "platform/kernel/WinTypes.h"
