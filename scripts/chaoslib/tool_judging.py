"""Judging a session of the tool walk: what the tool said, saved and did to the world's chips
   after a start, a Scan or a run, against what the walk knows it gave the tool (its world, its
   profiles, its folders). Where the tool's own output is the only witness, the check says so."""

import os
import time

from chaoslib import tool_encodings, tool_waiting as waiting, tool_world
from chaoslib.tool_promises import INV_CLEAN, INV_COUNTED, INV_FAULTY, INV_IMAGE, INV_PROFILE, INV_REFUSED, \
    INV_SCAN, INV_STATUS, INV_TEMP, INV_VERDICT, INV_WHOLE, LIST_STARTED, PROGRESS, ROOM, RUN_COUNTS, SESSION_COUNTS, \
    describe_chip
from chaoslib.tool_settings import bindings, parse


def refused_lock(session):
    """Something at ostrel.lock the tool cannot hold the folder with, refused at once with
    status 2 and a reason naming it: the start ends there, judged."""
    errors = [line for line in session.process.err.lines() if line.strip()]
    if not session.plan.lock or not any("ostrel.lock" in line for line in errors):
        return False
    session.ended = True
    session.tw.last_end = "a refused ostrel.lock"
    session.note(f"ostrel.lock as {session.plan.lock} was refused with a reason: {errors[-1]}")
    return True


def refused_settings(session):
    """A settings file the tool cannot read as one (a FIFO), refused at once with status 2 and a
    line saying why: the start ends there, judged."""
    errors = [line for line in session.process.err.lines() if line.strip()]
    if not session.plan.settings_fifo or not errors:
        return False
    session.ended = True
    session.tw.last_end = "a refused settings file"
    session.note(f"a FIFO as its settings file was refused with a reason: {errors[-1]}")
    return True


def refused_world(session):
    """A world file in an encoding the tool may refuse, refused naming it (status 2): the
    start ends there, judged."""
    encoding = session.plan.world_encoding
    errors = [line for line in session.process.err.lines() if line.strip()]
    if not encoding:
        return False
    session.ended = True
    session.tw.last_end = "a refused world file"
    session.w.check(any(tool_encodings.NAMES_ENCODING.search(line) for line in errors), INV_STATUS,
                    lambda: f"the world file in {encoding} was refused without naming its encoding: "
                            + " | ".join(errors[-4:]))
    session.note(f"the world file in {encoding} was refused, naming its encoding: {errors[-1:]}")
    return True


def check_after_start(session):
    """What a start promises about the folders a kill or a damaged file left, and about
    settings saved in another encoding."""
    tw = session.tw
    plan = session.plan
    set_aside = [line for line in session.process.err.lines() if "is not a settings file" in line]
    if plan.settings_encoding and set_aside:
        # Windows reads a profile in UTF-16 by its byte-order mark and one in Windows-1252 as
        # it is: only UTF-16 without its mark may be taken for bytes no text holds.
        session.w.check(plan.settings_encoding == tool_encodings.UTF16_BARE, INV_PROFILE,
                        lambda: f"settings saved in {plan.settings_encoding} naming the profile "
                                f"'{plan.profile.folder}' were set aside as damaged: the tool starts with fresh "
                                f"settings and another profile: {set_aside[0]}")
        plan.profile, plan.com, plan.panels = None, False, 4
        tw.settings.expected = {}
    if plan.settings_garbled is not None and session.settings_usable():
        kept = [n for n in os.listdir(tw.settings_dir) if n.startswith(os.path.basename(tw.settings.path) + ".damaged")]
        found = False
        for name in kept:
            with open(os.path.join(tw.settings_dir, name), "rb") as damaged:
                found = found or damaged.read() == plan.settings_garbled
        session.w.check(found, INV_WHOLE,
                        lambda: "settings holding bytes no text holds were not kept aside as FILE.damaged at "
                                f"the start (the settings folder holds {sorted(os.listdir(tw.settings_dir))})")
    leftovers = tw.temporary_files()
    session.w.check(not leftovers, INV_TEMP,
                    lambda: "after the start (the last one ended by " + (tw.last_end or "nothing") +
                            "), these files are left: " + ", ".join(leftovers))
    changed = tw.profiles.changed_files()
    session.w.check(not changed, INV_WHOLE, lambda: "the profiles changed under the tool: " +
                    "; ".join(f"{p} {what}" for p, what in changed[:5]))


def judge_scan(session, before, after):
    """Every port whose device sat in its ROM (bulk or HID) or recovery loader from before
    Scan to after it, its drivers loaded, is one Scan binds while the panels take them all;
    none Scan binds holds anything else. The world says which ports hold such chips; the
    bindings Scan made are read from the settings it saved, the tool's own output and the one
    witness of them (a Scan that cannot save, or settings that are no file, are not judged)."""
    if session.plan.settings_garbled is not None or not session.settings_usable():
        return
    recently = time.monotonic() - session.slow(1.5)
    certain, possible = [], set()
    for chip in session.chips:
        name = chip.device.name()
        was, now = before.get(name), after.get(name)
        if was is None or now is None:
            continue
        if was.is_rom() or now.is_rom() or "returning" in (was.ids, now.ids):
            possible.add(name)
        loading = any(f.name == "driver-load-ms" and int(f.value) > 0 for f in chip.device.all_faults())
        moved = any(at > recently for at, _, c, _ in session.recent if c is chip)
        if was.is_rom() and now.is_rom() and was.ids == now.ids and was.transfers == now.transfers and \
                not loading and not moved:
            certain.append(name)
    if not certain:
        return  # a Scan that finds nothing keeps the bindings it had
    text, _ = session.tw.settings.read()
    sections, _ = parse(text) if text is not None else (None, "")
    if sections is None:
        return
    bound = []
    for number, binding in sorted(bindings(sections).items()):
        exists, device = session.world.port_at_binding(*binding)
        bound.append(device.name() if device else f"{binding[0]} port {binding[1]}")
    foreign = [name for name in bound if name not in possible]
    session.w.check(not foreign, INV_SCAN,
                    lambda: f"Scan bound {foreign}, which hold no chip in its ROM or recovery loader; the world "
                            f"after Scan: " + "; ".join(f"{n} {s.describe()}" for n, s in sorted(after.items())))
    missing = [name for name in certain if name not in bound]
    if len(certain) <= session.plan.panels:
        session.w.check(not missing, INV_SCAN,
                        lambda: f"Scan left out {missing} of the {len(certain)} chips in their ROM "
                                f"({', '.join(certain)}), with {session.plan.panels} panels shown: it bound {bound}")
    else:
        session.w.check(len(bound) >= session.plan.panels, INV_SCAN,
                        lambda: f"Scan bound {len(bound)} ports ({bound}) of the {len(certain)} chips in their ROM, "
                                f"fewer than the {session.plan.panels} panels shown")


def check_known_chips(session, bound, said, actions):
    """At Start each panel whose chip no operation knows says "Unrecognized device.": more of
    them than the walk's record allows means chips the chosen profile names are not known. A
    chip plugged just before Start may arrive after it and be named once more. (No more: a chip
    an operation served ends its run there unless a later operation goes on from it as it was
    left, so no later operation calls it unknown.)"""
    if bound is None:
        return
    allowed = sum(1 for chip in bound.values() if chip is None or not must_end(session, chip, actions))
    allowed += sum(1 for a in actions if a[1] in ("plug", "replug") and a[2] in bound.values())
    unknown = sum(1 for line in said if line == "#Unrecognized device.")
    if unknown > allowed:
        known = ", ".join(f"panel {chr(65 + n)}: {describe_chip(c)}" for n, c in sorted(bound.items())
                          if c is not None and must_end(session, c, actions))
        session.fail(INV_PROFILE, f"at Start {unknown} panels said 'Unrecognized device.', while at most {allowed} "
                                  f"have a chip the profile {session.profile().describe()} does not name; the chips its "
                                  f"first operation names: {known}")


def refusal_expected(session, binding):
    """Why the tool must refuse this Start, or ''."""
    profile = session.profile()
    if profile is not None and profile.refused():
        return "the profile " + profile.describe() + " has no operation that can run"
    if not session.run_folder_usable():
        return f"the run folder is {session.plan.trap[1]}"
    if session.plan.disk_room is not None and session.plan.disk_room < ROOM:
        return f"the run folder's disk has {session.plan.disk_room} bytes free, less than 1 MiB"
    if binding is not None and not binding:
        return "no panel is bound to a port"
    if binding is None and session.scanned and not session.scan_found and session.scan_certain:
        return "no panel is bound to a port (Scan found no chip)"
    return ""


def judge_refusal(session, why, marks, out_mark, log_mark, dumps, started):
    """A refused Start: nothing reaches a chip, and the tool says why."""
    time.sleep(session.slow(1.0))
    lines = session.process.out.lines(out_mark)
    # A started run shows in its lists' steps and bars (a panel's line cleared at Start is no
    # line on standard output), its verdicts, the log's "Start processing" and its read-backs.
    touched = [line for line in lines if line in session.tw.command_texts() or
                  (PROGRESS.match(line) and not line.endswith(" 0 %"))]
    verdicts = {n: words for n, words in waiting.run_words(session, marks).items() if words}
    started_lists = LIST_STARTED.findall(session.log_text()[log_mark:])
    changed_dumps = session.tw.changed_dumps(dumps)
    if "no panel is bound" in why:
        return
    evidence = []
    if touched:
        evidence.append("standard output shows a run at work: " +
                        " | ".join(touched[:6]))
    if verdicts:
        evidence.append("result ports got verdicts: " + str({f"COM{n + 1}": v for n, v in verdicts.items()}))
    if started_lists:
        evidence.append("ostrel.log: Start processing " + ", ".join(started_lists[:4]))
    if changed_dumps:
        evidence.append("read-backs written: " + ", ".join(changed_dumps))
    if evidence:
        session.fail(INV_REFUSED, f"Start must be refused ({why}), yet:\n" + "\n".join(evidence) +
                     "\nstandard output after Start:\n" + "\n".join(l for l in lines if not PROGRESS.match(l))[:3000])
    said = [line for line in lines if line.startswith("#") and len(line) > 1]
    session.w.check(said, INV_REFUSED, lambda: f"Start was refused ({why}) without a word why on standard output; "
                                               f"it said: {lines[:10]}")


def must_end(session, chip, actions):
    """Whether the panel of this chip owes an end without a Stop: a chip on the port at
    Start that its profile updates, with no cable moved on the port."""
    if chip is None or not chip.present or not chip.known or not chip.fresh:
        return False  # a chip an earlier run left in another state may be one no list knows
    if any(a[2] is chip for a in actions):
        return False
    if any(f.name == "driver-load-ms" for f in chip.device.all_faults()):
        return False
    profile = session.profile()
    return profile is not None and not profile.uncertain() and \
        profile.first_serves(chip.device.model, chip.device.chip())


def judge_run(session, bound, actions, started, stopped_at, marks, log_mark, natural, by_signal=None):
    """The promises of a run that ended (by its Stop, or a signal)."""
    w = session.w
    profile = session.profile()
    counts = None
    if session.run_folder_usable():
        counts = waiting.wait_for_counts(session, log_mark, by_signal or "the stopping Start")
    # What the late readers find, and the verdicts still on their way.
    for reader in session.readers.values():
        reader.read_from(0)
    waiting.wait_for_verdicts(session, bound, marks)
    timed = waiting.run_timed(session, marks)
    verdicts = {n: [v for _, v in t] for n, t in timed.items()}
    for n, reader in session.readers.items():
        if reader.pending() and not session.process.alive():
            verdicts[n].append(reader.pending())  # cut short by the tool's end
    w.note("verdicts: " + ", ".join(f"COM{n + 1} {v}" for n, v in sorted(verdicts.items())) +
           (f"; counts {counts[0]} successful, {counts[1]} failed" if counts else ""))
    for n, got in verdicts.items():
        bad = [v for v in got if v not in ("OK", "NG")]
        w.check(not bad, INV_VERDICT, lambda: f"COM{n + 1} got {bad}: a verdict is OK or NG")
    before = session.state_at_start
    after = session.world_state("after the run") if before is not None and session.process.alive() else None
    if after is not None:
        w.note("the world after the run: " + "; ".join(f"{n} {s.describe()}" for n, s in sorted(after.items())))
    states = (before, after) if after is not None else None
    if bound is not None:
        judge_panels(session, bound, actions, started, timed, verdicts, natural and by_signal is None, states)
    if counts is not None:
        session.stopped_at = stopped_at
        judge_counts(session, counts, bound, verdicts, actions, states)
        if profile is not None:
            lists = set(LIST_STARTED.findall(counts[2]))
            foreign = lists - profile.list_names()
            w.check(not foreign, INV_PROFILE,
                    lambda: f"the run ran the lists {sorted(foreign)}, which are not the chosen profile's "
                            f"({profile.describe()})")
    session.after_run(bound)
    for reader in session.readers.values():
        if reader.late:
            reader.read_from(float("inf"))


def judge_panels(session, bound, actions, started, timed, verdicts, natural, states):
    w = session.w
    profile = session.profile()
    slack = session.slow(1.0)
    if states is not None and profile is not None:
        judge_images(session, bound, actions, verdicts, natural, states)
    # A hub pulled just before Start may reach the tool after it: the panels it unassigns may
    # still take part, wait for their chip and end with the hub's leaving (one NG, no count).
    saved = session.saved_at_start
    for n, reader in session.readers.items():
        got = verdicts[n]
        if n not in bound:
            late = any(a[1].startswith("hub ") and a[2] is saved.get(n) for a in actions)
            w.check(got in ([], ["NG"]) if late else not got, INV_VERDICT,
                    lambda: f"COM{n + 1}, whose panel is bound to no port" +
                            (" (its hub moved just before Start: no verdict or one NG)" if late else "") +
                            f", got {got}")
            continue
        chip = bound[n]
        moves = [a for a in actions if a[2] is chip]
        # A chip plugged by its cable runs its list again; one whose hub came back has no panel.
        arrivals = sum(1 for a in moves if a[1] in ("plug", "replug"))
        hub = [a[1] for a in moves if a[1].startswith("hub ")]
        w.check(1 <= len(got) <= 1 + arrivals, INV_VERDICT,
                lambda: f"COM{n + 1} (panel {chr(65 + n)}, {describe_chip(chip)}) got {got} in one run; "
                        f"it owes one verdict per list run: 1" + (f" to {1 + arrivals} (chips plugged in it "
                                                                  f"during the run)" if arrivals else "") +
                        (f"; its chip's hub moved in the run ({', '.join(hub)}): the run on it ends there, with "
                         f"its verdict, and the panel is unassigned" if hub else ""))
        if chip is None:
            continue
        times = [t for t, _ in timed[n]]
        expected = expectation(session, chip, moves, states)
        if expected == "fail":
            w.check("OK" not in got[:1], INV_FAULTY,
                    lambda: f"panel {chr(65 + n)} passed {describe_chip(chip)}: {why_fail(session, chip)}; "
                            f"verdicts {got}")
        if expected == "pass" and natural:
            w.check(got == ["OK"], INV_CLEAN,
                    lambda: f"panel {chr(65 + n)}, {describe_chip(chip)}, clean and left alone with the "
                            f"profile {profile.describe()}, got {got or 'no verdict'}")
            if states is not None and states[1].get(chip.device.name()) is not None:
                path, folder = profile.images_for(chip.device.model, chip.device.chip())[0]
                image = session.tw.profiles.image(profile, folder)
                state = states[1][chip.device.name()]
                w.check(state.holds(image, path), INV_IMAGE,
                        lambda: f"panel {chr(65 + n)}, {describe_chip(chip)}, clean and left alone with the "
                                f"profile {profile.describe()}, ended holding {state.describe()}, not the "
                                f"{'flash image' if path == 'kt' else 'firmware'} {image} of {folder.name}")
        # A chip pulled while its list ran: that list fails (a late reader's times tell nothing).
        for at, kind, _, present_before in ([] if reader.late else moves):
            if kind in ("plug", "hub plug") or not present_before or at < started:
                continue
            earlier = [t for t in times if t < at]
            if earlier:
                continue  # its list had ended before the cable moved
            later = [(t, v) for t, v in zip(times, got) if t >= at]
            if later and later[0][1] == "OK" and later[0][0] > at + slack:
                session.fail(INV_FAULTY, f"panel {chr(65 + n)}: {describe_chip(chip)} was {kind}ged "
                                         f"{at - started:.2f} s after Start while its list ran, yet the list "
                                         f"passed ({later[0][0] - at:.2f} s later); verdicts {got}")


def judge_images(session, bound, actions, verdicts, natural, states):
    """What each chip ended with, as the world tells it: a chip its panel passed holds the image
    of the operation its list ran, the first of the chosen profile that names it (the firmware
    it boots, or its flash): another operation's image is no proof of that one. A clean chip
    left alone to the end of its list holds it too. A chip moved by a cable in the run is
    another chip by its end: not judged here."""
    w = session.w
    profile = session.profile()
    before, after = states
    for n, chip in bound.items():
        if chip is None or n not in verdicts or any(a[2] is chip for a in actions):
            continue
        name = chip.device.name()
        state = after.get(name)
        if state is None:
            continue
        images = [(path, session.tw.profiles.image(profile, folder))
                  for path, folder in profile.images_for(chip.device.model, chip.device.chip())]
        held = [image for path, image in images if image and state.holds(image, path)]
        was = before.get(name)
        newly = held and was is not None and not any(was.holds(image, path) for path, image in images)
        if natural and must_end(session, chip, actions) and newly and not chip.device.all_faults() and len(images) == 1:
            # The chip took the image in this run and its list, of one operation for it, was left
            # to end: it passed. (Where another operation follows, as the ROM load twice, the
            # chip the first one left may be one the next cannot take. A chip whose list the walk
            # did not wait for was stopped, maybe in its last command, which still ends whole.)
            w.check("OK" in verdicts[n], INV_COUNTED,
                    lambda: f"panel {chr(65 + n)}: {describe_chip(chip)} took the profile's image in this run "
                            f"(the world says {state.describe()}), yet its verdicts are {verdicts[n]}")
        if "OK" in verdicts[n]:
            ran = images[:1]
            w.check(any(image and state.holds(image, path) for path, image in ran), INV_IMAGE,
                    lambda: f"panel {chr(65 + n)} passed {describe_chip(chip)} (verdicts {verdicts[n]}), yet the "
                            f"world says the chip holds {state.describe()}; the operation its list ran, of the "
                            f"profile {profile.describe()}, gives it " +
                            (", ".join(f"{p}: {i}" for p, i in ran) or "nothing"))


def struck(session, chip, states):
    """Whether a fault that takes the chip off the bus at a transfer struck during the run:
    the world counts the port's transfers, from before Start to after the run."""
    if states is None:
        return False
    before, after = (s.get(chip.device.name()) for s in states)
    if before is None or after is None:
        return False
    return any(f.name == "unplug-at-transfer" and before.transfers < int(f.value, 0) <= after.transfers
               for f in chip.device.all_faults())


def expectation(session, chip, moves, states=None):
    """'pass', 'fail' or 'any' for the first list run of the chip in this run."""
    device = chip.device
    if not chip.present and not any(m[1] in ("plug", "replug") for m in moves):
        return "any"  # an empty port: the panel waits for a chip
    if moves or not chip.known:
        return "any"
    profile = session.profile()
    if profile is None or profile.uncertain() or session.plan.disk_room is not None:
        return "any"
    path, outcome = profile.chip_outcome(device.model, device.chip())
    if device.model not in tool_world.BINDABLE:
        return "fail" if path is None else "any"
    if outcome == "fail" or struck(session, chip, states):
        return "fail"
    for fault in device.all_faults():
        effect = tool_world.effect(fault, path, session.tw.profiles.firmware_size())
        if chip.touched:
            continue
        if effect == tool_world.ALWAYS or (effect == tool_world.ONCE and chip.runs == 0):
            return "fail"
    if path == "kt" and int(device.keys.get("flash-kb", 1 << 20)) * 1024 < len(session.tw.profiles.sample["image.nb0"]):
        return "fail"
    if outcome != "pass" or device.all_faults() or not chip.fresh or device.keys.get("flash-kb"):
        return "any"
    if not session.run_folder_usable():
        return "any"
    if path == "kt" and device.chip() == 7 and any(
            c.device.model == "rom-bulk" and c.device.chip() == 7 and c is not chip and
            (c.device.all_faults() or c.touched or not c.fresh) for c in session.chips):
        return "any"  # type-7 chips load as a group: a member in trouble holds the others
    return "pass"


def why_fail(session, chip):
    profile = session.profile()
    path, outcome = profile.chip_outcome(chip.device.model, chip.device.chip())
    if path is None:
        return "no operation of the profile that runs updates it"
    reasons = [f"{f.text()} ({tool_world.effect(f, path, session.tw.profiles.firmware_size())} on {path})"
               for f in chip.device.all_faults()]
    if outcome == "fail":
        reasons.append("a file of its list is damaged so that no chip can take it")
    return ", ".join(reasons) or "its flash is smaller than the image"


def plugged_for_run(session, chip, actions):
    """Whether a cable moved the chip onto its port for the run: plugged during the run, a
    while before its Stop (one plugged just before may arrive after it), or plugged just
    before Start and not pulled out again before it."""
    mine = [a for a in actions if a[2] is chip]
    settle = session.slow(1.0)
    if any(a[1] in ("plug", "replug") and a[0] >= session.started_at and
           (session.stopped_at is None or a[0] < session.stopped_at - settle) for a in mine):
        return True
    before = [a for a in mine if a[0] < session.started_at]
    return bool(before) and before[-1][1] in ("plug", "replug")


def seen_in_list(session, chip, states):
    """Whether the world saw the chip in a list in this run: its port carried transfers from
    Start on (read before its hub left, for a chip a hub took away)."""
    if chip is None:
        return False
    if chip in session.hub_left:
        return session.hub_left[chip]
    if states is None:
        return False
    before, after = (s.get(chip.device.name()) for s in states)
    return before is not None and after is not None and after.transfers > before.transfers


def judge_counts_once(session, log_mark, kind, in_run):
    """The tool ended by `kind`: the counts its end wrote to ostrel.log are there once, the run's
    and the session's (a run cut short writes both; an idle tool has none left to write)."""
    text = session.log_text()[log_mark:]
    runs, totals = len(RUN_COUNTS.findall(text)), len(SESSION_COUNTS.findall(text))
    wanted = "once" if in_run else "at most once"
    session.w.check((runs, totals) == (1, 1) if in_run else runs <= 1 and totals <= 1, INV_COUNTED,
                    lambda: f"{kind} ended the tool{' in a run' if in_run else ' while idle'}: ostrel.log holds the "
                            f"run's counts {runs} times and the session's {totals} times, each wanted {wanted}; "
                            "the log from there:\n" + text[-1500:])


def judge_counts(session, counts, bound, verdicts, actions, states=None):
    """The run's counts against its verdicts: each pass counted as one success; each NG of a
    panel that had a chip, as one failure (a panel that never had one may count it or not);
    each chip the world saw in a list counted at least once, its panel read or not."""
    successful, failed, text = counts
    w = session.w
    ok = sum(v.count("OK") for v in verdicts.values())
    ng = sum(v.count("NG") for v in verdicts.values())
    if bound is not None and session.plan.com:
        had_chip = {n for n in bound if session.present_at_start.get(n) or plugged_for_run(session, bound[n], actions)}
        # A chip whose hub left before the world saw its list under way may count nothing.
        had_chip -= {n for n in had_chip if session.hub_left.get(bound[n]) is False}
        had_chip |= {n for n in bound if seen_in_list(session, bound[n], states)}
        ng_certain = sum(verdicts[n].count("NG") for n in had_chip if n in verdicts)
        all_read = all(n in session.readers for n in bound)
        shown = ", ".join(f"COM{n + 1} {v}" for n, v in sorted(verdicts.items()) if v)
        said = (f"the result ports said {ok} OK and {ng} NG ({ng_certain} of the NG on panels that had a "
                f"chip; each OK counts one success, each of those NG one failure): {shown}")
        if all_read:
            w.check(successful == ok and ng_certain <= failed <= ng, INV_COUNTED,
                    lambda: f"ostrel.log counts this run '{successful} successful, {failed} failed'; {said}")
        else:
            unread = [bound[n].device.name() for n in bound
                      if n not in session.readers and seen_in_list(session, bound[n], states)]
            w.check(successful >= ok and failed >= ng_certain and successful + failed >= ok + ng_certain + len(unread),
                    INV_COUNTED,
                    lambda: f"ostrel.log counts this run '{successful} successful, {failed} failed', fewer than "
                            f"the ports that were read tell" + (f", with one count each for {unread}, which the "
                                                                f"world saw in a list, on panels not read"
                                                                if unread else "") + f"; {said}")
    found = SESSION_COUNTS.search(text)
    session.session_successes += successful
    session.session_failures += failed
    if found:
        total = (int(found.group(1)), int(found.group(2)))
        w.check(total == (session.session_successes, session.session_failures), INV_COUNTED,
                lambda: f"ostrel.log counts the session {total[0]} successful and {total[1]} failed; its "
                        f"runs counted {session.session_successes} and {session.session_failures}")
