"""What the chaos walk gives the simulated head to measure (`--head-values`), drawn per start.

A series is a cycle of entries, each a number the sensor sees or a status word the head sends in
its place ("Over", "over", "SAT"); the head sends them in turn, again and again (README "The
measuring head"). The walk keeps the cycle, so it knows every reading the head sends, and, once it
knows where a log began in the cycle, every row of the log.

Without --head-values a head streams its own noise, whose place in its sequence the walk cannot
know: then no figure or row is checked against a known value.
"""

import math

WORDS = ["Over", "over", "SAT"]


class Series:
    def __init__(self, option, entries, kind):
        self.option = option  # the --head-values text, or None for the head's own noise
        self.entries = entries  # the cycle: floats and status words
        self.kind = kind

    def constant(self):
        """The one entry of a series that never changes, else None."""
        if self.entries and all(entry == self.entries[0] for entry in self.entries):
            return self.entries[0]
        return None

    def numbers(self):
        return [entry for entry in self.entries if not isinstance(entry, str)]

    def __repr__(self):
        return self.option or "the head's own noise"


def number_text(value):
    """A number as the walk writes it for the head: the shortest text that reads back as it."""
    return repr(float(value))


def draw_number(rng, head):
    """A value the sensor sees: one to four significant digits, in a decade around the head's
    ranges (each range, between them, below the lowest and far above the highest)."""
    scales = head.full_scales or [1.0]
    decade = math.floor(math.log10(scales[0])) + rng.choice([-6, -5, -4, -3, -2, -1, -1, 0, 0, 0, 1, 2])
    if rng.random() < 0.35:
        # A value on a range's own decade, where AUTO and fixed ranges show it differently.
        decade = math.floor(math.log10(rng.choice(scales))) + rng.choice([-1, 0, 0])
    digits = rng.choice([1, 2, 3, 3, 4])
    mantissa = rng.randrange(10 ** (digits - 1), 10 ** digits)
    value = float(f"{mantissa}e{decade - digits + 1}")
    if rng.random() < 0.05:
        value = -value
    return value


def draw_series(rng, head):
    """The head's values for the next start."""
    kind = rng.choices(["constant", "word", "list", "burst", "ramp", "noise"], [45, 5, 18, 10, 10, 12])[0]
    first = draw_number(rng, head)
    word = rng.choice(WORDS)
    length = rng.randrange(2, 9)
    others = [draw_number(rng, head) if rng.random() < 0.75 else rng.choice(WORDS) for _ in range(length)]
    every, burst = rng.randrange(2, 12), rng.randrange(1, 4)
    steps = rng.randrange(2, 40)
    last = draw_number(rng, head)
    if kind == "constant":
        return Series(f"constant:{number_text(first)}", [first], kind)
    if kind == "word":
        return Series(f"list:{word}", [word], kind)
    if kind == "list":
        entries = [first] + others
        return Series("list:" + ",".join(e if isinstance(e, str) else number_text(e) for e in entries),
                      entries, kind)
    if kind == "burst":
        burst = min(burst, every)
        return Series(f"constant:{number_text(first)}/burst:{every}:{burst}:{word}",
                      [first] * (every - burst) + [word] * burst, kind)
    if kind == "ramp":
        entries = [first + (last - first) * step / (steps - 1) for step in range(steps)]
        return Series(f"ramp:{number_text(first)}:{number_text(last)}:{steps}", entries, kind)
    return Series(None, [], kind)


def sent(entry, factor):
    """What the head sends for an entry: a number times its factors, to six significant digits,
    or the status word."""
    if isinstance(entry, str):
        return entry
    return float(f"{entry * factor:.5E}")
