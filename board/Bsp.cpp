/*
 * Turns the BSP calls into calls on the installed BoardState, converting between BOOL and bool.
 * Most go through onBoard, which looks the board up anew each time, so no pointer is cached here.
 * BoardState locks inside each method, so two calls in a row are not one atomic step.
 */
#include "board/Bsp.h"

#include "board/BoardState.h"
#include "board/Keypad.h"
#include "platform/kernel/LastError.h"
#include "platform/user/KeyInput.h"

using board::BoardState;

namespace {

// Runs `action` on the installed board; without one the call fails.
template <class Action>
BOOL onBoard(Action action) {
    BoardState* state = BoardState::installed();
    if (state == nullptr) {
        SetLastError(ERROR_DEV_NOT_EXIST);
        return FALSE;
    }
    return action(*state) ? TRUE : FALSE;
}

}  // namespace

BOOL BSP_ReadEEByte(DWORD address, BYTE* value) {
    *value = 0xFF;
    return onBoard([&](BoardState& b) {
        *value = b.readEeprom(address);
        // Cells run from 0 to 2047; address 2048 gives FALSE with 0xFF in the value.
        return address < EEPROM_SIZE;
    });
}

BOOL BSP_WriteEEByte(DWORD address, BYTE value) {
    return onBoard([&](BoardState& b) { return b.writeEeprom(address, value); });
}

BOOL BSP_GetBattInfo(BSP_BATT_INFO* info) {
    return onBoard([&](BoardState& b) {
        *info = b.battery();
        return true;
    });
}

BOOL BSP_EnableCharger(BOOL value) {
    return onBoard([&](BoardState& b) {
        // Any nonzero value is stored as 1, so 2 ends up as 1 too.
        b.setChargerControl(value ? 1 : 0);
        return true;
    });
}

BOOL BSP_AnalogModulePowerEnable(BOOL on) {
    return onBoard([&](BoardState& b) {
        // On a change the head power observers run on this thread before the call returns.
        b.setHeadPower(on != FALSE);
        return true;
    });
}

BOOL BSP_GetAnalogVal(DWORD channel, DWORD* raw, DWORD* value) {
    return onBoard([&](BoardState& b) {
        // Locals let the caller pass null for either result; a channel never set gives 0 and still
        // TRUE.
        DWORD r = 0;
        DWORD v = 0;
        b.analog(channel, r, v);
        if (raw) *raw = r;
        if (value) *value = v;
        return true;
    });
}

BOOL BSP_GetGpioLevel(DWORD pin, BOOL* level) {
    return onBoard([&](BoardState& b) {
        *level = b.gpio(pin) ? TRUE : FALSE;
        return true;
    });
}

BOOL BSP_SetGpioLevel(DWORD pin, BOOL level) {
    return onBoard([&](BoardState& b) {
        // An input pin ignores the level, yet the call still returns TRUE.
        b.driveGpio(pin, level != FALSE);
        return true;
    });
}

namespace {

// The keys held down now, whatever pressed them (the window, a key script, the host).
DWORD keysHeldDown() {
    DWORD word = 0;
    for (std::size_t key = 0; key < board::keypadVirtualKeys.size(); ++key) {
        // The top bit means down at this moment; key 9 alone yields 0x200.
        if ((GetAsyncKeyState(board::keypadVirtualKeys[key]) & 0x8000) != 0)
            word |= DWORD{1} << key;
    }
    return word;
}

}  // namespace

DWORD BSP_ReadKeys() {
    BoardState* state = BoardState::installed();
    // Keys set on the board and keys held down are merged: 0x001 and 0x200 give 0x201.
    return (state ? state->keys() : 0) | keysHeldDown();
}

BOOL BSP_SetBacklightPower(DWORD level) {
    return onBoard([&](BoardState& b) {
        b.setBacklight(level);
        return true;
    });
}

BYTE BSP_GetHardwareVersion() {
    BoardState* state = BoardState::installed();
    return state ? state->hardwareVersion() : 0;
}

BOOL BSP_GetBSPVersion(DWORD* major, DWORD* minor) {
    return onBoard([&](BoardState& b) {
        b.bspVersion(*major, *minor);
        return true;
    });
}

void BSP_ShutDownDevice() {
    onBoard([](BoardState& b) {
        // The handler runs on this thread; with none set, the call just returns.
        b.requestPower(board::PowerRequest::shutDown);
        return true;
    });
}

void BSP_ResetSoftware() {
    onBoard([](BoardState& b) {
        b.requestPower(board::PowerRequest::reset);
        return true;
    });
}
