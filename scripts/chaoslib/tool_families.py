"""Two paths a start of the tool walk takes on purpose, as a family drawn for the start: a hub
pulled out (and plugged back, or replugged) while the run's lists are under way, and Start and
Scan sent while a stopped run is still ending.

The walk makes each moment itself: its world holds an external hub with a chip the profile's
first operation updates, or such a chip that answers not even its first command. That chip's list
waits out the command's time-out, which a Stop does not cut short, so the run is still stopping
while the walk leaves the chip on its port, unless the time-out has ended the list before: the
word sent behind the Stop is then answered with a reason, or run. The walk ends the wait by
unplugging the chip once the word has been answered."""

import re
import time

from chaoslib import tool_waiting, tool_world
from chaoslib.tool_promises import INV_ENDS, INV_STOPPING, PROGRESS, REFUSALS, RUN_COUNTS
from chaoslib.walk import LIMITS, NO_HUB_PORTS, NO_WORLD_STATE, declared

HUB_RUN = "a hub pulled mid-run"
STOPPING = "Start and Scan while stopping"

# The word sent right behind the Stop ("Start" is the Stop's own word too): one, so that a Start
# the tool takes as a new run (the stopped one having ended) leaves no word of a third run.
STOPPING_WORDS = (("Start",), ("Scan",))
STOPPING_WORD_WEIGHTS = (2, 1)
# The time stamp each run begins with in ostrel.log ("Friday, December 18, 2026 08:31:20").
RUN_STAMP = re.compile(r"^\w+, \w+ \d+, \d{4} \d\d:\d\d:\d\d\r?$", re.M)

# A chip that answers nothing from its first command on, as each ROM model takes that fault.
SILENT = {"rom-bulk": "silent-from", "rom-hid": "silent-from", "hid-recovery": "hid-silent-from"}
DEFAULT_CHIP = {"rom-bulk": 8, "rom-hid": 1, "hid-recovery": 1}


def first_served(profile):
    """(model, chip) the first operation that runs updates, or None when no operation surely runs."""
    if profile is None or profile.uncertain():
        return None
    operations = profile.runnable_operations()
    return operations[0].serves if operations else None


def why_not(family, plan):
    """Why the start's family cannot be taken, from the walk's record of the start; '' when it can."""
    if first_served(plan.profile) is None:
        return "the profile chosen runs no operation for sure"
    if plan.trap is not None:
        return f"the {plan.trap[0]} folder is made {plan.trap[1]}"
    if not plan.com:
        return "the result ports are off: no verdict to judge"
    # The hub's chips are judged by what the world saw, and the held chip is waited for so.
    for limit in (NO_WORLD_STATE,) + ((NO_HUB_PORTS,) if family == HUB_RUN else ()):
        if declared(limit):
            return f"{LIMITS[limit]} ({limit}=1)"
    return ""


def add_hub(world, ports, parent=None):
    """A hub numbered after the world's others: a root hub, or one hung on `parent` (hub, port)."""
    hub = tool_world.Hub(max(h.number for h in world.hubs) + 1, ports, parent)
    world.hubs.append(hub)
    return hub


def add_chip(world, hub, served, faults=()):
    """A chip the first operation updates, on the hub's first port."""
    model, chip = served
    device = tool_world.Device(hub.number, 1, model, {"chip": chip} if chip != DEFAULT_CHIP[model] else {},
                               list(faults))
    world.devices.append(device)
    world.devices.sort(key=lambda d: (d.hub, d.port))
    return device


def shape_world(rng, world, plan):
    """The family's hub, or its held chip, added to the start's world: on a root hub of their own."""
    served = first_served(plan.profile)
    if plan.family == HUB_RUN:
        root = add_hub(world, 1)
        hub = add_hub(world, rng.randint(1, 3), (root.number, 1))
        add_chip(world, hub, served)
        plan.family_target = hub.number
    else:
        device = add_chip(world, add_hub(world, 1), served, [tool_world.Fault(SILENT[served[0]], "1")])
        plan.family_target = device.name()


def draw_events(rng, plan, world):
    """The run's events the family takes."""
    if plan.family == HUB_RUN:
        hub = next(h for h in world.hubs if h.number == plan.family_target)
        at = rng.uniform(0.05, 0.6)
        if rng.random() < 0.5:
            return [(at, "hub replug", hub)]
        return [(at, "hub unplug", hub), (at + rng.uniform(0.1, 1.0), "hub plug", hub)]
    words = rng.choices(STOPPING_WORDS, weights=STOPPING_WORD_WEIGHTS)[0]
    return [(rng.uniform(0.0, 0.5), "stopping", words)]


def stop_held(session, words):
    """The Stop while the held chip's list waits on it, the words right behind it, each judged;
    then the chip unplugged, which ends the wait. The moment the Stop was sent."""
    chip = next(c for c in session.chips if c.device.name() == session.plan.family_target)
    name = chip.device.name()
    at_start = session.state_at_start.get(name) if session.state_at_start else None
    deadline = time.monotonic() + session.slow(10)
    while True:
        state = session.world_state(f"before the Stop, for the list on {name}")
        now = state.get(name) if state else None
        if now is not None and at_start is not None and now.transfers > at_start.transfers:
            break  # its list has sent the command the chip never answers
        if time.monotonic() > deadline:
            session.fail(INV_ENDS, f"the list on {name} (which answers no command) sent nothing to it within "
                                   f"{session.slow(10):.0f} s of Start; the world says " +
                                   (now.describe() if now else "nothing of it"))
        time.sleep(0.05)
    session.w.step(f"Start (Stop) while {name}'s list waits on it, then at once " + ", ".join(words) +
                   ": the run stops while that list waits out its time-out, or until the chip leaves")
    mark = session.process.out.mark()
    session.process.send("".join(f"{word}\n" for word in ("Start",) + tuple(words)))
    stopped_at = time.monotonic()
    if not session.process.settle(session.slow(30)):
        session.check_alive("after the words sent while stopping")
        session.fail(INV_ENDS, "standard input was not answered after the words sent while stopping")
    unanswered = judge_answers(session, words, session.process.out.lines(mark))
    session.hands("unplug", chip, True)
    return stopped_at, unanswered


ANSWERS = {"FU-Start": "Start", "FU-Scan": "Scan"}


def judge_answers(session, words, lines):
    """Each word sent while stopping is answered with a reason, or run: a Scan says what it found;
    a Start that gives no reason must start a run once the stopped one has ended (how many
    such Starts, returned). Silence fails."""
    answers = [(i, ANSWERS[line]) for i, line in enumerate(lines) if line in ANSWERS]
    got = [word for _, word in answers]
    session.w.check(got == ["Start"] + list(words), INV_STOPPING,
                    lambda: f"the Stop and the words sent behind it ({', '.join(words)}) were answered {got}: "
                            "each word of the table gets its answer")
    unanswered = 0
    for k, (index, word) in enumerate(answers[1:], 1):
        end = answers[k + 1][0] if k + 1 < len(answers) else len(lines)
        said = [line for line in lines[index + 1:end] if line.startswith("#") and not PROGRESS.match(line)]
        if word == "Scan":
            session.w.check(said, INV_STOPPING, lambda: "Scan sent while the run was stopping was answered 'FU-Scan' "
                                                        "and nothing more: neither a reason nor what a Scan finds")
        elif not any(line.startswith("#Start:") or any(p in line for p in REFUSALS) for line in said):
            unanswered += 1
    session.note(f"the words sent while stopping were answered: {[l for l in lines if not PROGRESS.match(l)][:20]}")
    return unanswered


def start_taken(session, log_mark):
    """A Start sent while stopping that gave no reason must have started a run once the stopped
    one had ended: its time stamp in ostrel.log after that run's counts. That run is stopped
    and the counts of both go to the session's; their verdicts are two runs' and are not judged
    as one. Silence fails."""
    first = tool_waiting.wait_for_counts(session, log_mark, "the Stop")
    text = session.log_text()[log_mark:]
    after = text[RUN_COUNTS.search(text).end():]
    session.w.check(RUN_STAMP.search(after), INV_STOPPING,
                    lambda: "a Start sent while the run was stopping got 'FU-Start' and no reason, and no run started "
                            "once the stopped one had ended: taken in silence; ostrel.log after the stopped run's "
                            "counts:\n" + after[-800:])
    session.w.step("Start again (Stop): the run the Start sent while stopping began")
    mark = log_mark + len(text) - len(after)
    session.process.send("Start\n")
    tool_waiting.settle(session, "the Stop of the run a Start sent while stopping began")
    second = tool_waiting.wait_for_counts(session, mark, "the Stop of the run a Start sent while stopping began")
    for successful, failed, _ in (first, second):
        session.session_successes += successful
        session.session_failures += failed
    for reader in session.readers.values():
        reader.read_from(0)
        if reader.late:
            reader.read_from(float("inf"))
