"""The simulated USB worlds the tool's walk draws: hubs, chains, several root hubs, every chip
model and the faults each offers, written as the world file `ostrel --world` reads.

What a fault does to a chip depends on the path its list takes: the update over the update
transport from a bulk ROM (utp-bulk), from a HID ROM (utp-hidrom) or from a HID recovery loader
(utp-hidrec), or the ROM load (kt). `effect()` says, for a fault and a path, whether the chip's
run must fail every time (always), fail once, the first time the fault is reached (once), or
whether either end is right (any). Only what follows from the fault's own description (`ostrel
--help`) is known here: where in a run a fault that counts transfers or commands strikes depends
on how the tool talks to the chip, which the walk does not copy. Whether a transfer fault struck
is read from the world after the run (the port's transfers), and what a chip passed ended with
from the world too (tool_state)."""

from dataclasses import dataclass, field

ROM_KEYS = (0x12343412, 0x56787856)  # the two security words a ROM chip may be made with
CHIP_MODELS = ("rom-bulk", "rom-hid", "hid-recovery", "updater", "recovery", "finished")
BINDABLE = ("rom-bulk", "rom-hid", "hid-recovery")  # what Scan gives a panel

UTP_PATHS = ("utp-bulk", "utp-hidrom", "utp-hidrec")

ALWAYS, ONCE, ANY = "always", "once", "any"


@dataclass
class Fault:
    name: str
    value: str

    def text(self):
        return f"{self.name}={self.value}"


def effect(fault, path, firmware_size):
    """What the fault does to a run on `path` (None: no operation serves the chip)."""
    name, value = fault.name, fault.value
    number = None
    if name != "exit":
        number = int(value, 0)
    if path is None:
        return ANY
    if name == "unplug-at-transfer":
        return ANY  # the run that reaches the transfer fails: judged from the world's count
    if name == "fail-pass-through":
        return ONCE if number >= 2 and path in UTP_PATHS else ANY
    if name == "security-word":
        return ALWAYS if path in ("utp-bulk", "kt", "utp-hidrom") and number not in ROM_KEYS else ANY
    if name in ("status-word", "completion-word"):
        return ALWAYS if path in ("utp-bulk", "kt") else ANY
    if name == "silent-from":
        # A ROM that answers not even its first command can take nothing.
        return ALWAYS if number <= 1 and path in ("utp-bulk", "kt", "utp-hidrom") else ANY
    if name == "busy-forever":
        return ALWAYS if path in UTP_PATHS else ANY
    if name == "exit":
        text, _, result = value.rpartition(":")
        commands = {"erase", "dump", "reboot", f"write {firmware_size}"}
        return ALWAYS if path in UTP_PATHS and text in commands and int(result, 0) != 0 else ANY
    if name == "hid-status":
        return ALWAYS if path == "utp-hidrec" else ANY
    if name == "download-sense":
        return ONCE if path == "utp-hidrec" else ANY
    if name == "hid-silent-from":
        return ALWAYS if path == "utp-hidrec" and number <= 1 else ANY
    # Delays, retries and short reads the tool is built to ride out: either end is right.
    return ANY


def draw_fault(rng, model, firmware_size):
    """One fault the model takes, with a value that reaches the run more often than not."""
    every = ["unplug-at-transfer", "fail-pass-through", "lock-refusals", "driver-load-ms"]
    rom = ["security-word", "status-word", "completion-word", "kernel-status-ack", "silent-from", "short-reads"]
    updater = ["busy-forever", "busy-changing", "exit"]
    hid = ["hid-silent-from", "hid-wrong-tag", "hid-foreign-report", "hid-status", "hid-short-report",
           "download-sense"]
    names = list(every)
    if model in ("rom-bulk", "rom-hid"):
        names += rom + updater
    elif model == "hid-recovery":
        names += hid + updater
    elif model == "updater":
        names += updater
    name = rng.choice(names)
    small = rng.choice([1, 2, 3, 5, 8])
    values = {
        "unplug-at-transfer": lambda: rng.choice([small, rng.randint(1, 120), rng.randint(1, 263),
                                                  rng.randint(264, 600)]),
        "fail-pass-through": lambda: small,
        "lock-refusals": lambda: small,
        "driver-load-ms": lambda: rng.choice([0, 50, 300, 1500]),
        "security-word": lambda: hex(rng.choice([1, 0xDEADBEEF, rng.randint(1, 0xFFFFFFFF), ROM_KEYS[1]])),
        "status-word": lambda: hex(rng.randint(1, 0xFFFFFFFF)),
        "completion-word": lambda: hex(rng.randint(1, 0xFFFFFFFF)),
        "kernel-status-ack": lambda: rng.randint(1, 0xFFFF),
        "silent-from": lambda: rng.choice([1, 2, small, rng.randint(1, 12), rng.randint(20, 400)]),
        "short-reads": lambda: small,
        "busy-forever": lambda: rng.choice([0, 1, 5]),
        "busy-changing": lambda: small,
        "exit": lambda: rng.choice(["erase", "dump", "reboot", f"write {firmware_size}", "frobnicate"]) +
        ":" + str(rng.choice([1, -1, 5, 0, -22])),
        "hid-silent-from": lambda: rng.choice([1, 1, small, 30]),
        "hid-wrong-tag": lambda: small,
        "hid-foreign-report": lambda: small,
        "hid-status": lambda: rng.randint(1, 255),
        "hid-short-report": lambda: small,
        "download-sense": lambda: hex(rng.randint(1, 0xFFFFFFFF)),
    }
    return Fault(name, str(values[name]()))


@dataclass
class Device:
    hub: int
    port: int
    model: str
    keys: dict = field(default_factory=dict)
    faults: list = field(default_factory=list)  # in the world file's faults=
    extra_faults: list = field(default_factory=list)  # given with --sim-fault

    def name(self):
        return f"{self.hub}.{self.port}"

    def chip(self):
        """The chip type (bulk and HID ROMs) or kind (HID recovery) the device has."""
        default = {"rom-bulk": 8, "rom-hid": 1, "hid-recovery": 1}.get(self.model)
        return int(self.keys.get("chip", default)) if default is not None else None

    def all_faults(self):
        return self.faults + self.extra_faults

    def describe(self):
        words = [self.model] + [f"{k}={v}" for k, v in self.keys.items()]
        words += [f.text() for f in self.faults] + [f"--sim-fault {f.text()}" for f in self.extra_faults]
        return " ".join(str(word) for word in words)


@dataclass
class Hub:
    number: int
    ports: int
    parent: tuple = None  # (hub, port) of the hub it hangs on; None for a root hub


class World:
    def __init__(self, hubs, devices):
        self.hubs = hubs
        self.devices = devices  # in the file's order, which --sim-fault numbers from 1

    def text(self, bom=False, crlf=False):
        lines = ["[world]", "timings=fast"]
        for hub in self.hubs:
            lines += [f"[hub{hub.number}]", f"ports={hub.ports}"]
            if hub.parent:
                lines.append(f"parent={hub.parent[0]}:{hub.parent[1]}")
        for device in self.devices:
            lines += [f"[port{device.hub}.{device.port}]", f"model={device.model}"]
            lines += [f"{key}={value}" for key, value in device.keys.items()]
            if device.faults:
                lines.append("faults=" + ",".join(f.text() for f in device.faults))
        end = "\r\n" if crlf else "\n"
        return ("\ufeff" if bom else "") + end.join(lines) + end

    def sim_fault_arguments(self):
        arguments = []
        for number, device in enumerate(self.devices, 1):
            for fault in device.extra_faults:
                arguments += ["--sim-fault", f"{number}:{fault.text()}"]
        return arguments

    def hub_serial(self, hub):
        """The name the world gives the hub in its device path (SIMHUB01, or SIMHUB0102 for the
        hub on port 2 of hub 1): how a panel's saved binding is told back to a port here."""
        if hub.parent is None:
            return f"simhub{hub.number:02d}"
        return f"simhub{hub.parent[0]:02d}{hub.parent[1]:02d}"

    def port_at_binding(self, hub_name, index):
        """(exists, device) for the port a panel's saved binding (Hub Name, Hub Index) names:
        whether the world has that port, and the device on it (None for an empty port)."""
        name = hub_name.lower()
        for hub in self.hubs:
            if f"#{self.hub_serial(hub)}#" in name:
                if not 1 <= index <= hub.ports:
                    return False, None
                for device in self.devices:
                    if device.hub == hub.number and device.port == index:
                        return True, device
                return True, None
        return False, None

    def external_hubs(self):
        return [hub for hub in self.hubs if hub.parent]

    def hubs_below(self, top):
        """The numbers of `top` and every hub that hangs below it."""
        found = {top.number}
        grew = True
        while grew:
            grew = False
            for hub in self.hubs:
                if hub.parent and hub.parent[0] in found and hub.number not in found:
                    found.add(hub.number)
                    grew = True
        return found

    def describe(self):
        shape = ", ".join(f"hub{h.number}:{h.ports}" + (f"@{h.parent[0]}:{h.parent[1]}" if h.parent else "")
                          for h in self.hubs)
        return f"{len(self.devices)} device(s) on {shape}"


def draw_topology(rng, count):
    """Hubs whose free ports hold `count` devices: one root hub, several, or a chain."""
    shape = rng.choice(["one", "roots", "chain"]) if count > 1 else rng.choice(["one", "chain"])
    hubs = []
    slots = []  # (hub, port) free for a device
    if shape == "one":
        ports = count + rng.choice([0, 0, 1, 3])
        hubs.append(Hub(1, ports))
        slots = [(1, p) for p in range(1, ports + 1)]
    elif shape == "roots":
        roots = rng.randint(2, min(4, count))
        left = count
        for number in range(1, roots + 1):
            share = left if number == roots else rng.randint(1, left - (roots - number))
            left -= share
            ports = share + rng.choice([0, 1])
            hubs.append(Hub(number, ports))
            slots += [(number, p) for p in range(1, ports + 1)]
    else:
        depth = rng.randint(2, 4)
        hubs.append(Hub(1, rng.randint(2, 4)))
        slots = [(1, p) for p in range(1, hubs[0].ports + 1)]
        while len(hubs) < depth or len(slots) < count:
            parent = rng.choice(slots)
            slots.remove(parent)
            ports = rng.randint(2, 7)
            hub = Hub(len(hubs) + 1, ports, parent)
            hubs.append(hub)
            slots += [(hub.number, p) for p in range(1, ports + 1)]
    rng.shuffle(slots)
    chosen = sorted(slots[:count])
    return hubs, chosen


def draw_world(rng, count, served, firmware_size, fault_rate):
    """A world of `count` devices. `served` are (model, chip) pairs the current profile updates:
    most devices are of those, the others of every model. Each device has no fault, one, or two."""
    hubs, slots = draw_topology(rng, count)
    devices = []
    for hub, port in slots:
        if served and rng.random() < 0.7:
            model, chip = rng.choice(served)
        else:
            model = rng.choice(CHIP_MODELS)
            chip = {"rom-bulk": rng.randint(1, 8), "rom-hid": rng.randint(1, 4),
                    "hid-recovery": rng.randint(1, 2)}.get(model)
        device = Device(hub, port, model)
        default = {"rom-bulk": 8, "rom-hid": 1, "hid-recovery": 1}.get(model)
        if chip is not None and (chip != default or rng.random() < 0.2):
            device.keys["chip"] = chip
        if model in ("rom-bulk", "rom-hid") and rng.random() < 0.15:
            device.keys["security"] = hex(rng.choice(ROM_KEYS))
        if model == "rom-bulk" and rng.random() < 0.05:
            device.keys["flash-kb"] = rng.choice([64, 1024, 8192])
        faults = rng.choices([0, 1, 2], weights=[1 - fault_rate, fault_rate * 0.7, fault_rate * 0.3])[0]
        for _ in range(faults):
            fault = draw_fault(rng, model, firmware_size)
            if any(f.name == fault.name for f in device.all_faults()):
                continue  # one value of a fault per device: the world takes the last
            (device.extra_faults if rng.random() < 0.3 else device.faults).append(fault)
        devices.append(device)
    # The file lists hubs before the ports that hang on them; ports in a stable order.
    devices.sort(key=lambda d: (d.hub, d.port))
    return World(hubs, devices)
