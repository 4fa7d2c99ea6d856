#pragma once
// The faults planned for one port, by name with an optional value: "unplug-at-transfer=3",
// "lock-refusals=2", "busy-forever". The world applies those it owns (below); device models look
// up their own by name. Counted faults are consumed as they strike.
//
// Faults the world applies to whatever device is on the port:
//   unplug-at-transfer=N   the device leaves the bus during the port's N-th data transfer
//                          (pass-through with data, pipe read or write, HID report) from when the
//                          fault was planned; the request fails with 1167. The faults stay with
//                          the port while its device re-enumerates, so N counts over the whole
//                          update: the ROM load, the updater's commands, the firmware write, the
//                          dump.
//   replug-at-transfer=N   the port's N-th data transfer is carried, then the device leaves the
//                          bus and the port's device (as it powers up) comes back at once, as a
//                          cable pulled and pushed back in; later requests to the device that
//                          left fail with 1167
//   fail-pass-through=N    the next N pass-through requests fail (31) without reaching the device
//   lock-refusals=N        the volume refuses the next N lock requests (5)
//   driver-load-ms=N       the class driver of the device loads N ms after its arrival
// A device that holds a request on a fault ("hold-program") waits for the port's release, which
// the operator gives through the world's control pipe ("release HUB.PORT").
// FaultRules.h lists every fault with the values it takes.

#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace sim::usb {

class UsbFaults {
public:
    // "name" or "name=value"; false for an empty name.
    bool add(const std::string& text);
    bool has(const std::string& name) const;
    // The value text ("" when the fault has none); nothing when absent.
    std::optional<std::string> text(const std::string& name) const;
    std::optional<long long> number(const std::string& name) const;
    // For a counted fault: true while its count lasts, taking one each time.
    bool consume(const std::string& name);
    // For a fault that strikes at the N-th event: takes one from N each time; true (and the fault
    // gone) at the N-th.
    bool countDown(const std::string& name);
    void remove(const std::string& name);
    std::vector<std::string> names() const;
    // A device holds the request under way (under its request lock); the request waits for the
    // port's release once it has left the lock, so that the port's other requests and the world
    // go on. A release given before the hold strikes lets the next hold go on at once.
    void hold();
    // False when the hold ended because the device was pulled instead of released: the held
    // request then fails as a removed device's does, as a driver ends a pending transfer.
    bool awaitReleaseIfHeld();
    void release();
    // The port's device was pulled out: a request held now ends. With none held it does nothing,
    // so a release given early stays for the next hold.
    void endHoldOnRemoval();

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_releaseGiven;
    bool m_held = false;
    bool m_released = false;
    bool m_removed = false;
    std::map<std::string, std::string> m_faults;
};

// "PORT:FAULT" of the --sim-fault option: the port number counts the world's ports with
// devices, 1 up, in hub order. False when the text has no such form.
bool parsePortFault(const std::string& option, int& port, std::string& fault);

}  // namespace sim::usb
