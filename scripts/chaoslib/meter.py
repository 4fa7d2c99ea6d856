"""The meter's chaos model (see scripts/chaos)."""

FIXED_SEEDS = [1]


def walk(w):
    w.fail("model", "the meter's model is not written yet")
