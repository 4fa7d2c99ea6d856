"""Waiting on the tool in a session of the walk: until it answers its standard input, until the
   panels owe no verdict, until a stopped run's counts are written. Each wait is bounded (scaled by
   the build's slowness) and fails naming what it waited for."""

import time

from chaoslib.tool_promises import INV_COUNTED, INV_ENDS, PROGRESS, RUN_COUNTS, describe_chip, describe_profile


def settle(session, during):
    if not session.process.settle(session.slow(30)):
        session.check_alive(f"after {during}")
        session.fail(INV_ENDS, f"standard input was not answered within {session.slow(30):.0f} s after {during}")
    # A sanitizer that reports and lets the tool go on (undefined behaviour) is caught at the step.
    session.check_alive(f"after {during}")


def wait_for_ends(session, bound, owed, started, marks, out_mark):
    """Waits until every panel that owes an end (`owed`, of the panels `bound`) has a verdict, or
    the bound."""
    limit = session.slow(session.tw.run_bound)
    if bound is None or not session.readers:
        time.sleep(min(limit, session.slow(3)))
        return
    waiting = {n for n in owed if n in session.readers}
    while waiting and time.monotonic() - started < limit:
        waiting = {n for n in waiting if len(session.readers[n].timed()) <= marks[n]}
        if not waiting:
            return
        session.check_alive("during a run")
        time.sleep(0.05)
    if waiting:
        said = [line for line in session.process.out.lines(out_mark) if not PROGRESS.match(line)]
        session.fail(INV_ENDS, "no verdict within {:.0f} s of Start on ".format(limit) +
                     ", ".join(f"COM{n + 1} ({describe_chip(bound[n])})" for n in sorted(waiting)) +
                     f"; profile {describe_profile(session.profile())}; standard output since Start ends:\n" +
                     "\n".join(said[-12:]))


def run_timed(session, marks):
    """Panel -> [(arrival, verdict)] read since the marks."""
    return {n: r.timed()[marks[n]:] for n, r in session.readers.items()}


def run_words(session, marks):
    return {n: [v for _, v in timed] for n, timed in run_timed(session, marks).items()}


def wait_for_counts(session, log_mark, what):
    """The run's counts, once the stopped run is idle (or the tool, signalled, has ended):
    (successful, failed, log text since the mark). A second stop signal ends the tool at once
    and its run's counts are still written (README "Stopping")."""
    deadline = time.monotonic() + session.slow(session.tw.stop_bound)
    while time.monotonic() < deadline:
        gone = not session.process.alive()
        text = session.log_text()[log_mark:]
        found = RUN_COUNTS.search(text)
        if found:
            return int(found.group(1)), int(found.group(2)), text
        if gone:
            session.fail(INV_COUNTED, f"the tool ended after {what} without its run's '**This run:' counts in "
                                      "ostrel.log; the log's last lines:\n" + "\n".join(text.splitlines()[-8:]))
        stopped = [line for line in session.process.out.lines() if "The event log" in line and "cannot be written" in line]
        if stopped and session.plan.disk_room is not None:
            # A run is let start with a megabyte of room or more: a read-back that does not fit
            # is not written, and the log's own lines still fit in what is left.
            session.fail(INV_COUNTED, f"the event log stopped taking lines with {session.plan.disk_room} bytes of room "
                                      f"given to the disk, and the run's counts are lost: {stopped[0]}")
        session.check_alive(f"waiting for the counts after {what}")
        time.sleep(0.1)
    session.fail(INV_ENDS, f"no '**This run:' counts in ostrel.log within {session.slow(session.tw.stop_bound):.0f} s of "
                           f"{what}: the stopped run never became idle; the log's last lines:\n" +
                 "\n".join(session.log_text()[log_mark:].splitlines()[-12:]))


def wait_for_verdicts(session, bound, marks):
    """Each bound panel owes its run a verdict: wait for every open port to have one."""
    if bound is None:
        time.sleep(session.slow(0.5))
        return
    deadline = time.monotonic() + session.slow(5)
    while time.monotonic() < deadline:
        if all(len(session.readers[n].timed()) > marks[n] for n in bound if n in session.readers):
            return
        time.sleep(0.05)
