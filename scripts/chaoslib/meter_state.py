"""The meter walk's record of what it did to the running meter: plain data, no I/O.

Whether a drawn step can be taken now, and which promises apply after it, is read from this
record, never from the live process: so what a seed draws and takes does not depend on what the
meter answered or on how fast the machine was.
"""

from dataclasses import dataclass


@dataclass
class StartRecord:
    """One start of the meter, from the walk's side."""

    running: bool = False  # the walk saw this start come up and has not ended it since
    keys: bool = False  # keys were pressed (by the walk or by the host's $SK)
    pc_control: bool = False  # the host put the meter under remote control ($KF 3)
    head_off: bool = False  # the host switched the head off ($MZ 280)
    disturbed: bool = False  # the host wrote the head's words or power ($HRPW, $WK, $AZ...)

    def ended(self):
        """The walk ended the meter, or saw it end."""
        self.running = False
