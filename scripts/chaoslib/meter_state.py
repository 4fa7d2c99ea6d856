"""The meter walk's record of what it did to the running meter: plain data, no I/O.

Whether a drawn step can be taken now, and which promises apply after it, is read from this
record, never from the live process: so what a seed draws and takes does not depend on what the
meter answered or on how fast the machine was. The steps update it; the checks read it.
"""

from dataclasses import dataclass, field


@dataclass
class StartRecord:
    """One start of the meter, from the walk's side."""

    running: bool = False  # the walk saw this start come up and has not ended it since
    keys: bool = False  # keys were pressed (by the walk or by the host's $SK)
    pc_control: bool = False  # the host put the meter under remote control ($KF 3)
    head_off: bool = False  # the host switched the head off ($MZ 280)
    disturbed: bool = False  # the host wrote the head's words or power ($HRPW, $WK, $AZ...)
    card_pulled: bool = False  # the walk pulled the card out while this start ran
    expected_end: object = None  # (statuses, why) of an end the walk brought about

    def ended(self):
        """The walk ended the meter, or saw it end."""
        self.running = False


@dataclass
class MeterRecord:
    """What the walk gave the meter over the whole walk, and the start it is on."""

    start: StartRecord = field(default_factory=StartRecord)
    starts: int = 0  # the starts made, killed early ones too
    head: str = "thermopile"
    faults: list = field(default_factory=list)  # the head's faults for this start (--head-fault)
    disks: int = 1
    series: object = None  # the values the head measures in this start (meter_values)
    zone: object = None  # the machine's time zone for this start (meter_clock)
    settings: object = None  # the cells the walk put in the EEPROM image for this start: name: value
    usb_plugged: bool = True
    saved_factors: dict = field(default_factory=dict)  # head: the factor the host saved to it
    checked_boxes: set = field(default_factory=set)  # (log, count, start) of the ended logs' boxes already judged
    pulls: int = 0  # cards pulled out so far (each gets a name of its own)

    def new_start(self):
        """A start is made: what the walk did since the last one no longer applies."""
        self.start = StartRecord()
