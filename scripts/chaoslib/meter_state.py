"""The meter walk's record of what it did to the running meter: plain data, no I/O.

Whether a drawn step can be taken now, and which promises apply after it, is read from this
record, never from the live process: so what a seed draws and takes does not depend on what the
meter answered or on how fast the machine was. The steps update it; the checks read it.
"""

from dataclasses import dataclass, field, fields

NO_VALUE = float("nan")  # a function that is not in force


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
class ImageSettings:
    """The settings the walk puts in the EEPROM image before a start: a measurement screen, no
    function in force but perhaps a scale factor, and the log's settings."""

    measurement_screen: int
    show_settings: int  # the head's settings shown beside the reading (0 or 1)
    log_stop_mode: int  # 0 by hand, 1 after a time, 2 at a count
    log_sampling: int
    log_group_mode: int  # 2: a group's average, else its first reading
    log_group_size: int
    log_point_count: int
    log_duration: int  # seconds
    log_interval: int  # seconds
    offset: float = NO_VALUE
    scale_factor: float = NO_VALUE
    reference: float = NO_VALUE
    density_shape: int = 0
    pass_fail_lower: float = field(default=0.0, metadata={"cell": "pass/fail lower"})
    pass_fail_upper: float = field(default=0.0, metadata={"cell": "pass/fail upper"})

    def scale(self):
        """The scale factor in force, 1 for none."""
        return 1.0 if self.scale_factor != self.scale_factor else self.scale_factor

    def cells(self):
        """name: value of each settings cell, by the names the image's table gives them."""
        return {f.metadata.get("cell", f.name.replace("_", " ")): getattr(self, f.name) for f in fields(self)}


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
    settings: object = None  # the ImageSettings the walk put in the EEPROM image for this start
    usb_plugged: bool = True
    saved_factors: dict = field(default_factory=dict)  # head: the factor the host saved to it
    checked_boxes: set = field(default_factory=set)  # (log, count, start) of the ended logs' boxes already judged
    pulls: int = 0  # cards pulled out so far (each gets a name of its own)

    def new_start(self):
        """A start is made: what the walk did since the last one no longer applies."""
        self.start = StartRecord()
