"""What the meter's chaos walk draws for a start, all of it before it stops the meter: the head,
its faults and values, the machine's time zone, the disks and card, the settings it puts in the
EEPROM image, the damages to the run folder and its lock file, what it reads back and what it
does right after the start.

A mixin of chaoslib.meter's MeterModel.
"""

from chaoslib.meter_clock import draw_zone
from chaoslib.meter_disk import LOG_FOLDER, PORT_NAMES, STATE_FILES
from chaoslib.meter_eeprom import SCREENS
from chaoslib.meter_figures import HEADS as HEAD_PROFILES
from chaoslib.meter_kinds import COUNTED_FAULTS, HEAD_WEIGHTS, HEADS, LASTING_FAULTS
from chaoslib.meter_state import ImageSettings
from chaoslib.meter_values import draw_series

# The lock file's kinds the walk puts in its place between starts: a link to a file beside the run
# folder, a link to nothing there, one to nothing outside the walk's folders, a read-only file,
# an immutable one, a folder.
LOCK_KINDS = ["link", "dangling", "outside", "read-only", "immutable", "folder"]
LOCK_SHARE = 0.15

# Damages of the other files, drawn with their targets' weights.
DAMAGE_TARGETS = list(STATE_FILES) + list(PORT_NAMES) + [LOG_FOLDER, "a log"]
DAMAGE_WEIGHTS = [12, 8, 14, 6, 2, 2, 1, 3, 5]
STATE_DAMAGES = ["cut", "grow", "garble", "empty", "folder", "link", "dangling", "remove"]

class Damage:
    """A damage drawn whole: its target, its kind and every value it may use."""

    def __init__(self, rng):
        self.target = rng.choices(DAMAGE_TARGETS, DAMAGE_WEIGHTS)[0]
        self.kind = rng.choice(STATE_DAMAGES)
        self.folder_kind = rng.choice(["file", "link"])
        self.log_kind = rng.choice(["cut", "garble", "grow", "empty", "folder"])
        self.pick = rng.random()  # which log (as a share of those there are)
        self.fraction = rng.random()  # where a file is cut
        self.noise = bytes(rng.randrange(256) for _ in range(rng.randrange(1, 200)))
        self.changes = [(rng.random(), rng.randrange(256)) for _ in range(rng.randrange(1, 8))]
        self.name = self.how = None

    def __repr__(self):
        return f"{self.name}: {self.how}"


class StartPlan:
    """What the walk drew for one start, before it stops the meter."""


class MeterPlans:
    def draw_start_plan(self, first=False):
        rng = self.rng
        plan = StartPlan()
        plan.new_head = first or rng.random() < 0.35
        plan.head = rng.choices(HEADS, HEAD_WEIGHTS)[0]
        faulty, lasting_share = rng.random(), rng.random()
        lasting, counted, count = rng.choice(LASTING_FAULTS), rng.choice(COUNTED_FAULTS), rng.randrange(1, 6)
        plan.faults = [] if faulty >= 0.3 else [lasting if lasting_share < 0.3 else f"{counted}:{count}"]
        disks, plan.disks = rng.random(), rng.choice([0, 1, 1, 2])
        if disks >= 0.15:
            plan.disks = None
        plan.card = rng.random() < 0.3 and not first
        plan.card_kilobytes = rng.choice([48, 64, 128, 256])
        count = rng.choices([0, 1, 2], [45, 40, 15])[0]
        damages = [Damage(rng) for _ in range(2)]
        plan.damages = [] if first else damages[:count]
        lock, kind = rng.random(), rng.choice(LOCK_KINDS)
        plan.lock = kind if lock < LOCK_SHARE else None
        head = plan.head if plan.new_head else self.state.head
        plan.series = draw_series(rng, HEAD_PROFILES[head])
        plan.zone = draw_zone(rng)
        written, settings = rng.random(), self.draw_settings()
        plan.settings = settings if written < 0.75 else None
        plan.read_back = [rng.random() for _ in range(3)]
        plan.after = self.draw_after()
        # Drawn last, so that the draws before it stay those of the walks before it. A log's rows
        # and statistics are judged with no function in force: a start that logs gets no scale.
        scale = draw_scale_factor(rng)
        if plan.settings is not None and plan.after.kind != "log" and scale is not None:
            plan.settings.scale_factor = scale
        return plan

    def draw_settings(self):
        """Settings the walk puts in the EEPROM image: a measurement screen, whether it shows the
        head's settings beside the reading, no function in force, and the log's settings (by hand,
        after a few seconds or at a count; every reading stored, one of a few, or one per interval
        of 0 to 2 seconds, as a sample or an average)."""
        rng = self.rng
        screen = rng.choice(list(SCREENS))
        show = rng.randrange(2)
        stop = rng.choices([0, 1, 2], [3, 4, 3])[0]
        every = rng.choice([1, 1, 1, 3, 10])
        average = rng.choice([1, 1, 2])
        interval = rng.choice([0, 0, 1, 2])
        duration = rng.randrange(2, 9)
        count = rng.randrange(5, 60)
        if stop == 2:
            # The log stops after count x every readings: a few seconds of the head's 20 a second.
            count = max(2, min(count, 150 // every))
        sampling = (1 if interval == 0 else 3) if stop == 1 else (1 if every == 1 else 2)
        return ImageSettings(measurement_screen=SCREENS[screen], show_settings=show, log_stop_mode=stop,
                             log_sampling=sampling, log_group_mode=average, log_group_size=every,
                             log_point_count=count, log_duration=duration, log_interval=interval)


def draw_scale_factor(rng):
    """A scale factor in force for one start in three, else None: one to three significant digits
    from a thousandth to a thousand, never 1 (which is none)."""
    if rng.random() >= 1 / 3:
        return None
    digits = rng.choice([1, 2, 3])
    value = float(f"{rng.randrange(10 ** (digits - 1), 10 ** digits)}e{rng.randrange(-3, 3) - digits + 1}")
    return value if value != 1.0 else 2.0


def describe_settings(settings):
    screen = next(name for name, number in SCREENS.items() if number == settings.measurement_screen)
    stop = {0: "by hand", 1: f"after {settings.log_duration} s",
            2: f"at {settings.log_point_count} readings"}[settings.log_stop_mode]
    if settings.log_stop_mode == 1:
        stored = f"one per {settings.log_interval} s" if settings.log_interval else "every reading"
    else:
        stored = f"one of {settings.log_group_size}" if settings.log_group_size > 1 else "every reading"
    if stored.startswith("one"):
        stored += " (its average)" if settings.log_group_mode == 2 else " (its first)"
    functions = "no functions" if settings.scale() == 1.0 else f"the scale factor {settings.scale()!r}"
    return (f"{screen} screen (show settings {settings.show_settings}), {functions}; a log stops {stop}, "
            f"stores {stored}")
