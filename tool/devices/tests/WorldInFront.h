/*
 * Implements the desktop layer's DeviceBackend by handing its queries, opens and eject requests to
 * a shared UsbWorld, with arguments and results unchanged. The methods go straight to the world
 * and not through one another, so a subclass that overrides deviceNode leaves what deviceNodeById
 * or deviceNodes report as it was. A test that wants one consistent change has to override each
 * call that shows it.
 */
#pragma once
// A device backend of a test's own in front of the simulated world: every call goes on to the
// world, and the test overrides the calls it records or hooks.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/desktop/DeviceBackend.h"
#include "sim/usb/UsbWorld.h"

namespace devicestest {

class WorldInFront : public platform::desktop::DeviceBackend {
public:
    // The world must not be null: the forwarding methods dereference it without a check.
    explicit WorldInFront(std::shared_ptr<sim::usb::UsbWorld> world) : m_world(std::move(world)) {}

    std::vector<platform::desktop::DeviceNodeInfo> deviceNodes() override { return m_world->deviceNodes(); }
    std::optional<platform::desktop::DeviceNodeInfo> deviceNode(DWORD devInst) override {
        return m_world->deviceNode(devInst);
    }
    std::optional<platform::desktop::DeviceNodeInfo> deviceNodeById(const std::wstring& instanceId) override {
        return m_world->deviceNodeById(instanceId);
    }
    std::vector<platform::desktop::DeviceNodeInfo> deviceNodesOf(const GUID& setupClass) override {
        return m_world->deviceNodesOf(setupClass);
    }
    std::vector<platform::desktop::DeviceInterfaceInfo> deviceInterfaces() override {
        return m_world->deviceInterfaces();
    }
    std::vector<platform::desktop::DeviceInterfaceInfo> deviceInterfacesOf(const GUID& interfaceClass) override {
        return m_world->deviceInterfacesOf(interfaceClass);
    }
    std::shared_ptr<platform::kernel::OpenFile> openDevice(const std::wstring& path, DWORD access, DWORD share,
                                                          DWORD flags) override {
        return m_world->openDevice(path, access, share, flags);
    }
    DWORD logicalDrives() override { return m_world->logicalDrives(); }
    std::optional<std::wstring> volumeNameForMountPoint(const std::wstring& mountPoint) override {
        return m_world->volumeNameForMountPoint(mountPoint);
    }
    DWORD requestEject(DWORD devInst) override { return m_world->requestEject(devInst); }

protected:
    // Protected so that an override can still pass its call on; the shared ownership keeps the
    // world alive as long as this backend.
    std::shared_ptr<sim::usb::UsbWorld> m_world;
};

}  // namespace devicestest
