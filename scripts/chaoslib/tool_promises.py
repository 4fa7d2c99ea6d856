"""What the tool walk's sessions promise, as the failure report names it, and the texts its
judging reads in the tool's output."""

import re

# Why a drawn step is not taken.
NO_PIPE = "the run folder takes no file: the tool made no usb-world pipe there"

# The promises, as the failure report names them.
INV_ENDS = "every run ends within a bound"
INV_COUNTED = "every chip present is counted once"
INV_FAULTY = "a chip with a fault or unplugged during its run never passes"
INV_CLEAN = "a clean chip left alone passes"
INV_VERDICT = "each COM port gets one verdict per run, the right one"
INV_REFUSED = "a refused profile or folder touches no chip"
INV_PROFILE = "the profile chosen is the one that runs"
INV_WHOLE = "the settings and profiles are whole after any kill"
INV_TEMP = "no temporary file outlives the next start"
INV_STATUS = "the process ends only with a status the README names"
INV_SANITIZER = "no sanitizer report"
INV_MEMORY = "memory per chip stays under the bench goal"
INV_SCAN = "Scan binds every chip in its ROM that a panel may take"
INV_PIPE = "the world's pipe takes every line the walk writes, and answers one it refuses"
INV_IMAGE = "a chip passed holds the image of the profile chosen"
INV_STOPPING = "Start and Scan sent while a run is stopping are answered with a reason or run, never taken in silence"

PROGRESS = re.compile(r"^(GProgress|TProgress|T_New_State) ")
RUN_COUNTS = re.compile(r"\*\*This run:\t(\d+) successful, (\d+) failed")
SESSION_COUNTS = re.compile(r"\*\*Successful Operations:\t(\d+)\s*\n\*\*Failed Operations:\t(\d+)")
LIST_STARTED = re.compile(r"Start processing (.+?) <LIST/>")
# What a refused Start says (the profile's problem, or no port to run on).
REFUSALS = ("No USB ports selected", "No profile operations selected", "Profile error", "Invalid Player Profile",
            "configuration sheet is open", "Start refused")
ROOM = 1 << 20  # the least room the run folder's disk must report for a Start (README)
END_KINDS = ("SIGTERM", "SIGINT", "two SIGTERMs", "Exit, then SIGTERM", "input closed, then SIGINT", "kill -9",
             "kill -9 during Scan", "two SIGTERMs 50 ms apart")
END_WEIGHTS = (4, 3, 1, 2, 1, 2, 2, 1.5)


def describe_profile(profile):
    return profile.describe() if profile is not None else "of the tool's own choice (fresh settings)"


def describe_chip(chip):
    if chip is None:
        return "a port that holds no device"
    return f"the {chip.device.describe()} chip on {chip.device.name()}"
