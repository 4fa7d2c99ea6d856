"""The meter's clock as the chaos walk knows it, and the machine's time zone it starts the meter in.

The meter's clock is the board's: the host sets it ($CD, $CT), it runs on from there, and it is
kept in the run folder across starts. Nothing of the machine's time zone reaches it: a clock set
to 10:15 under one zone reads 10:15 (and the minutes since) after a start under any other, also
across a change to or from daylight saving time of the machine's zone. It never leaves the years
2000 to 2070, the years $CD takes.

The zones are POSIX TZ texts, so that they mean the same on every machine (no zone database
needed). A zone whose daylight saving time begins or ends a few seconds after the start is built
from the time of the start; the walk draws only how many seconds after it.
"""

import datetime
import re
import time

FIRST_YEAR, LAST_YEAR = 2000, 2070
LAST_MOMENT = datetime.datetime(LAST_YEAR, 12, 31, 23, 59, 59)

# Zones as the machine may have them: far east and west, half and three-quarter hours, and the
# daylight saving rules of New York, Berlin and Lord Howe Island (half an hour).
ZONES = [
    ("UTC", "UTC0"),
    ("Asia/Tokyo", "JST-9"),
    ("America/New_York", "EST5EDT,M3.2.0,M11.1.0"),
    ("Europe/Berlin", "CET-1CEST,M3.5.0,M10.5.0/3"),
    ("Asia/Kathmandu", "<+0545>-5:45"),
    ("Pacific/Kiritimati", "<+14>-14"),
    ("Etc/GMT+12", "<-12>12"),
    ("Australia/Lord_Howe", "<+1030>-10:30<+11>-11,M10.1.0,M4.1.0"),
]

DATE_REPLY = re.compile(rb"\*[0-9]{2}/[0-9]{2}/[0-9]{4}")
TIME_REPLY = re.compile(rb"\*[0-9]{2}:[0-9]{2}")


class Zone:
    """A machine time zone drawn for a start: a named one, or one whose daylight saving time
    begins or ends `seconds` after the start."""

    def __init__(self, name, text=None, change=None, seconds=0):
        self.name, self._text, self.change, self.seconds = name, text, change, seconds

    def text(self):
        """The TZ text, built at the start for a change around it."""
        if not self.change:
            return self._text
        # Standard time one hour east of UTC, daylight saving time two; the change comes at a
        # moment of this year's local time, given as a day of the year (0 to 365) and a time.
        moment = time.time() + self.seconds
        if self.change == "begins":
            local = time.gmtime(moment + 3600)
            rule = f"{local.tm_yday - 1}/{local.tm_hour}:{local.tm_min:02d}:{local.tm_sec:02d}"
            return f"<+01>-1<+02>-2,{rule},{(local.tm_yday + 182) % 365}/0"
        local = time.gmtime(moment + 7200)
        rule = f"{local.tm_yday - 1}/{local.tm_hour}:{local.tm_min:02d}:{local.tm_sec:02d}"
        return f"<+01>-1<+02>-2,{(local.tm_yday + 182) % 365}/0,{rule}"

    def __repr__(self):
        if self.change:
            return f"TZ whose daylight saving time {self.change} {self.seconds} s after the start"
        return f"TZ {self.name} ({self._text})"


def draw_zone(rng):
    kind = rng.choices(["named", "change"], [75, 25])[0]
    name, text = rng.choice(ZONES)
    change, seconds = rng.choice(["begins", "ends"]), rng.randrange(3, 40)
    if kind == "change":
        return Zone("change", change=change, seconds=seconds)
    return Zone(name, text)


def draw_setting(rng):
    """A date and time the host sets: any day of 2000 to 2070 (the last minutes of 2070 now and
    then, so that the clock runs into its end)."""
    if rng.random() < 0.15:
        return datetime.datetime(LAST_YEAR, 12, 31, 23, rng.randrange(57, 60))
    day = datetime.date(FIRST_YEAR, 1, 1) + datetime.timedelta(days=rng.randrange(
        (datetime.date(LAST_YEAR, 12, 31) - datetime.date(FIRST_YEAR, 1, 1)).days + 1))
    return datetime.datetime(day.year, day.month, day.day, rng.randrange(24), rng.randrange(60))


def commands_for(moment):
    return [f"$CD {moment:%m/%d/%Y}", f"$CT {moment:%H:%M}"]


class ClockModel:
    """The clock the host set: the minute it was set to and when. The seconds within that minute
    are not the host's ($CT sets hours and minutes), so the clock reads within a minute of it."""

    def __init__(self):
        self.moment = None
        self.set_at = None
        self.why_unknown = "the walk has not set the clock yet"

    def set(self, moment, at):
        self.moment, self.set_at, self.why_unknown = moment, at, None

    def forget(self, why):
        if self.moment is not None:
            self.moment, self.set_at, self.why_unknown = None, None, why

    def known(self):
        return self.moment is not None

    def bounds(self, asked_at, answered_at):
        """The earliest and latest minute the clock may read between two moments (monotonic)."""
        earliest = self.moment + datetime.timedelta(seconds=asked_at - self.set_at)
        latest = self.moment + datetime.timedelta(seconds=answered_at - self.set_at + 60)
        # The clock stands at the last minute of 2070 rather than leave the years it may be set to.
        last_minute = LAST_MOMENT.replace(second=0)
        return min(earliest.replace(second=0, microsecond=0), last_minute), min(latest, last_minute)

    def past_the_end(self, now):
        return self.moment is not None and self.moment + datetime.timedelta(seconds=now - self.set_at) > LAST_MOMENT


def parse_reading(date_reply, time_reply):
    """The meter's clock from its $QD and $QT answers ("*03/05/2013", "*14:07")."""
    return datetime.datetime.strptime(date_reply[1:] + " " + time_reply[1:], "%m/%d/%Y %H:%M")


def date_in_years(date_reply):
    year = int(date_reply[-4:])
    return FIRST_YEAR <= year <= LAST_YEAR
