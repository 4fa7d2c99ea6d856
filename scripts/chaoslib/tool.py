"""The tool's chaos model (see scripts/chaos)."""

FIXED_SEEDS = [1]


def walk(w):
    w.fail("model", "the tool's model is not written yet")
