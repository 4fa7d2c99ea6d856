/*
 * Gives head tests a fixture that sets up a board in a temporary folder, a simulator with
 * immediate timings and an open device, then switches the head power on. Commands pass through the
 * device calls to the simulator, while tests use the head reference to configure or inspect the
 * same head directly.
 */
#pragma once
// The simulated head as the meter's driver calls reach it: "ANM0:" opened on a board whose head
// power is on, and the four control codes as small calls.

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "board/BoardState.h"
#include "platform/kernel/Kernel.h"
#include "sim/head/HeadSimulator.h"
#include "testsupport/TempDir.h"

class HeadPort : public testing::Test {
protected:
    static constexpr DWORD setStreamingCode =
        CTL_CODE(40000, 3000, METHOD_BUFFERED, FILE_ANY_ACCESS);
    static constexpr DWORD readyEventCode = CTL_CODE(40000, 3001, METHOD_BUFFERED, FILE_ANY_ACCESS);
    static constexpr DWORD transactionCode =
        CTL_CODE(40000, 3002, METHOD_BUFFERED, FILE_ANY_ACCESS);
    static constexpr DWORD readStreamCode = CTL_CODE(40000, 3003, METHOD_BUFFERED, FILE_ANY_ACCESS);

    // The device is opened in the initializer list, after the simulator is built, because the open
    // needs a running simulator behind "ANM0:". Power follows in the body, once all members exist.
    explicit HeadPort(sim::head::HeadProfile profile = sim::head::HeadProfile::thermopile())
        : simulator(board, std::move(profile), sim::head::HeadTimings::immediate()),
          device(CreateFileW(L"ANM0:", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0,
                             nullptr)) {
        BSP_AnalogModulePowerEnable(TRUE);
    }

    // One command and its whole reply, marker included; throws when the call fails.
    std::string transact(const std::string& command) {
        std::string reply;
        if (!tryTransact(command, reply)) {
            throw std::runtime_error("transaction failed: " + std::to_string(GetLastError()));
        }
        return reply;
    }

    bool tryTransact(const std::string& command, std::string& reply) {
        char buffer[1024];
        DWORD returned = 0;
        // The input parameter of DeviceIoControl is not const, hence the cast.
        BOOL ok = DeviceIoControl(device.get(), transactionCode, const_cast<char*>(command.data()),
                                  static_cast<DWORD>(command.size()), buffer, sizeof buffer,
                                  &returned, nullptr);
        // The reply is taken by its returned length, not up to a zero byte, and is assigned before
        // success is reported.
        reply.assign(buffer, returned);
        return ok != FALSE;
    }

    std::string readBlock() {
        char buffer[1024];
        DWORD returned = 0;
        if (!DeviceIoControl(device.get(), readStreamCode, nullptr, 0, buffer, sizeof buffer,
                             &returned, nullptr)) {
            throw std::runtime_error("stream read failed");
        }
        return std::string(buffer, returned);
    }

    bool setStreaming(DWORD on) {
        return DeviceIoControl(device.get(), setStreamingCode, &on, sizeof on, nullptr, 0, nullptr,
                               nullptr) != FALSE;
    }

    // Gives INVALID_HANDLE_VALUE when the call fails. The fixture does not close the event it
    // hands out.
    HANDLE readyEvent() {
        HANDLE event = nullptr;
        DWORD returned = 0;
        if (!DeviceIoControl(device.get(), readyEventCode, nullptr, 0, &event, sizeof event,
                             &returned, nullptr)) {
            return INVALID_HANDLE_VALUE;
        }
        return event;
    }

    // A timeout of 0 polls the event without blocking.
    bool ready(HANDLE event) { return WaitForSingleObject(event, 0) == WAIT_OBJECT_0; }

    // The order of these members matters: the board needs the folder's path, the simulator the
    // board, and head refers into the simulator. Destruction runs backwards, so the device closes
    // before the simulator goes and the folder goes last.
    testsupport::TempDir dir;
    board::BoardState board{dir.path()};
    sim::head::HeadSimulator simulator;
    sim::head::SimulatedHead& head = simulator.head();
    platform::UniqueHandle<> device;
};
