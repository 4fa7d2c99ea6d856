"""What the meter's chaos walk chooses among: head kinds and their faults, keys, the main menu's
items, and the simulated heads' serial numbers."""

HEADS = ["thermopile", "photodiode", "beam-position", "quarn", "pyro-power", "pyro-energy", "none"]
HEAD_WEIGHTS = [25, 35, 10, 8, 10, 6, 6]
# Faults that last (the head never answers, or never stops reporting events, or starts in its
# loader): a head with one of them never streams as a healthy head does.
LASTING_FAULTS = ["unresponsive", "persistent-events", "start-in-loader"]
COUNTED_FAULTS = ["fail-writes", "empty-replies", "no-dollar", "no-cr", "garbage", "stream-read-failures",
                  "loader-errors"]
KEYS = ["SoftKey1", "SoftKey2", "SoftKey3", "SoftKey4", "Up", "Down", "Left", "Right", "Enter", "Power"]
KEY_WEIGHTS = [12, 8, 8, 10, 10, 12, 7, 7, 12, 3]

# The simulated heads' serial numbers, which name their log files.
SERIALS = {"thermopile": "123456", "beam-position": "223344", "quarn": "334455", "photodiode": "456789",
           "pyro-power": "345678", "pyro-energy": "345678"}

# Main menu items, from the top: the walk opens one right after a start, when the highlight is
# known to be on the first.
MENU = {"zero": 1, "instrument": 2, "display": 3, "sensor": 4, "function": 5, "log": 6, "files": 7,
        "calibration": 8, "service": 9}
