"""A log run from the log settings with the settings the chaos walk put in the EEPROM image,
ended in each way a log ends, and its box and file checked against the readings the walk had the
head send (meter_logcheck).

A mixin of chaoslib.meter's MeterModel.
"""

import os
import time

from chaoslib.meter_disk import LOG_FOLDER
from chaoslib.meter_figures import HEADS as HEAD_PROFILES
from chaoslib.meter_kinds import MENU
from chaoslib.meter_logcheck import OVER_CELL, Sampling, Statistics, align, carries_positions, intervals
from chaoslib.meter_logfile import read_log
from chaoslib.meter_logsettings import CountEdit
from chaoslib.meter_screen import log_box
from chaoslib.meter_texts import text_of

NOT_MEASURING = "the head is no power head the meter measures with"
REMOTE = "the host holds the meter under remote control ($KF 3)"
NO_CARD = "there is no card to log on"
NO_LOG_FOLDER = ("a file or a link to nothing holds the card's log folder's place (the walk's damage): the log "
                 "screens say \"No log disk\"")


class LogPlan:
    def __init__(self, rng):
        self.ending = rng.choices(["limit", "stop", "mode", "head restart", "meter restart", "pull", "fill", "running"],
                                  [6, 4, 2, 1, 1, 2, 2, 2])[0]
        self.after = rng.uniform(1.0, 6.0)
        self.mode_command = rng.choice(["$MM 1", "$MM 3", "$FE", "$FP"])
        self.delivered = rng.random() < 0.6
        self.units = (rng.randrange(2, 20001), rng.randrange(2, 20001), rng.randrange(1, 20001))
        self.count = None
        self.full_at_start = False

    def draw_settings_and_display(self, rng):
        """The Count editor's keys before Start, whether a small card is filled to its last byte
        before Start: drawn after every other draw of the start's plan."""
        self.count = CountEdit(rng)
        self.full_at_start = rng.random() < 0.3


POSITION_MODE = 5


class MeterLogs:
    def log(self, plan):
        """A log started from the log settings with the settings the walk put in the EEPROM
        image, ended as drawn, and its box and file checked against the head's readings."""
        head = HEAD_PROFILES[self.state.head]
        port = self.ports.get("rs232")
        if not head.power:
            self.w.not_taken("log", NOT_MEASURING)
            return
        if self.state.start.pc_control:
            self.w.not_taken("log", REMOTE)
            return
        if not self.folder.card_in() or self.state.disks == 0:
            self.w.not_taken("log", NO_CARD)
            return
        if self.log_folder_replaced():
            self.w.not_taken("log", NO_LOG_FOLDER)
            return
        self.wait_started_up()
        overall, laser, response = self.factor_units(head, plan.delivered, plan.units)
        commands = ["$MM 2", f"$CQ 1 {overall}", f"$CQ 2 {laser}"]
        commands += [f"$RQ {response}"] if head.response is not None else []
        if not self.head_takes(port, commands):
            return
        factor = head.reading_factor(overall / 10000, laser / 10000,
                                     response / 10000 if head.response is not None else None, 2)
        self.command(port, "$MM 1")
        time.sleep(1.0 * self.slow)
        ending = plan.ending
        stop_mode = self.state.settings.log_stop_mode if self.state.settings else None
        if ending == "limit" and stop_mode not in (1, 2):
            ending = "stop"
        keys = ["SoftKey4", "wait 600"] + ["Down"] * MENU["log"] + ["Enter", "wait 800"]
        if stop_mode == 2 and plan.count is not None and plan.count.wanted:
            self.keys(keys, f"log: Menu, Log settings ({', '.join(keys)})")
            self.wait_keys_done()
            self.edit_log_count(plan.count, ending != "limit")
            keys = []
        full = plan.full_at_start and self.folder.card_is_tmpfs()
        if full:
            self.w.step("card: filled to its last byte before Start")
            self.folder.fill_card(0)
            logs_before = self.card_logs()
        keys += ["SoftKey1"]
        self.keys(keys, f"log: Menu, Log settings, Start ({', '.join(keys)})")
        self.wait_keys_done()
        if full:
            self.check_no_log_made(logs_before)
            return
        started = time.monotonic()
        known = self.log_known(factor)
        reasons = self.end_log(plan, ending, head)
        if reasons is None:
            return
        stopped = time.monotonic()
        limit = stop_mode if ending == "limit" else None
        if limit is None and stop_mode in (1, 2) and stopped - started + 1.0 * self.slow >= self.limit_seconds():
            # The log's own limit may have come before the walk's end.
            reasons = reasons + self.limit_reasons()
        log = self.check_log_box(known, reasons, limit, started, stopped)
        if log is not None and ending in ("stop", "limit"):
            self.check_held_display(log, known)

    def log_folder_replaced(self):
        """Whether the walk put a file, or a link to nothing, in the place of the card's log folder
        (and has not put it back since): such a card holds no logs."""
        logs = os.path.join(os.path.basename(self.folder.card), LOG_FOLDER)
        return any(name == logs and how != "folder" for name, how in self.folder.damaged)

    def card_logs(self):
        folder = os.path.join(self.folder.card, LOG_FOLDER)
        return set(os.listdir(folder)) if os.path.isdir(folder) else set()

    def check_no_log_made(self, before):
        """Start on a card without a byte free: the box says no log was made, and no file stays."""
        made = text_of("Disk full: no log was made")
        screen = self.screen_within("the box of a Start on a full card",
                                    lambda s: log_box(s) is not None and log_box(s).says(*made), 6.0)
        box = log_box(screen)
        self.w.check(box is not None and box.says(*made),
                     "Start on a card without a byte free says that no log was made",
                     f"the box says {box.reason if box else None!r}: {screen.summary()[:300]}")
        self.w.check(self.card_logs() == before, "Start on a card without a byte free leaves no file",
                     f"the card's log folder held {sorted(before)}, now {sorted(self.card_logs())}")
        self.w.note(f"Start on a full card: the box says {box.reason!r}, and the card holds no new file")

    def log_known(self, factor):
        """What the walk knows of the log about to run: (sampling, entries, factor), with no
        entries where it does not know the head's readings; None without settings of its own."""
        settings = self.state.settings
        if settings is None:
            return None
        entries = self.state.series.entries if self.state.series is not None and not self.state.faults else []
        if settings.log_stop_mode == 1:
            interval = settings.log_interval
            average = settings.log_group_mode == 2
            sampling = Sampling("every") if interval == 0 else Sampling("interval", interval, average)
        else:
            every = settings.log_group_size
            sampling = Sampling("every") if every == 1 else Sampling("groups", every, settings.log_group_mode == 2)
        return sampling, entries, factor

    def limit_seconds(self):
        settings = self.state.settings
        if settings.log_stop_mode == 1:
            return settings.log_duration
        return settings.log_point_count * max(1, settings.log_group_size) / 20

    def limit_reasons(self):
        """What the box says of a log its limit ended."""
        settings = self.state.settings
        if settings.log_stop_mode == 1:
            seconds = settings.log_duration
            t = f"{seconds // 3600:02d}:{seconds // 60 % 60:02d}:{seconds % 60:02d}"
            return [text.replace("%s", t) for text in text_of("Stopped after %s, as set")]
        return [text.replace("%d", str(settings.log_point_count)) for text in text_of("Stopped at %d readings, as set")]

    def end_log(self, plan, ending, head):
        """Ends the log as drawn; returns the reasons its box may give, or None when it is left
        running (or the ending cannot be taken)."""
        settings = self.state.settings
        port = self.ports.get("rs232")
        if ending == "limit":
            self.w.step("log: left to end " + (f"after {settings.log_duration} s" if settings.log_stop_mode == 1
                                               else f"at {settings.log_point_count} readings") + ", as set")
            time.sleep(self.limit_seconds())
            return self.limit_reasons()
        if ending == "running":
            self.w.step("log: left running")
            return None
        if ending == "fill" and not self.folder.card_is_tmpfs():
            self.w.not_taken("log: the card filled during the log", "the card in is the run folder's own (a small "
                                                                    "tmpfs card comes between starts)")
            return None
        time.sleep(plan.after)
        if self.state.settings and self.state.settings.log_stop_mode in (1, 2):
            # The log's own limit may have ended it first: its box is there, and a key would close
            # it ("OK" is the first soft key).
            box = log_box(self.snapshot("before the log's end"))
            if box and box.path:
                self.w.step(f"log: ended by its limit before the walk's {ending}")
                return self.limit_reasons()
        if ending == "stop":
            self.keys(["SoftKey1"], "log: Stop (SoftKey1)")
            return text_of("Stopped with the Stop key")
        if ending == "mode":
            self.command(port, plan.mode_command)
            mode = {"$MM 1": 1, "$MM 3": 3, "$FE": 3, "$FP": 2}[plan.mode_command]
            if mode != 1 and (mode == 2 or mode not in head.modes):
                self.w.note("the host chose the mode the head measures in, or one it does not have: the log goes on")
                return None
            return text_of("The host changed the measuring mode")
        if ending == "head restart":
            self.command(port, "$RE 1")
            return text_of("The host restarted the head")
        if ending == "meter restart":
            self.command(port, "$RE 0")
            return text_of("The host restarted the meter")
        if ending == "pull":
            self.w.step(f"card: pulled out during the log ({self.folder.pull_card(self.next_pull())})")
            self.state.start.card_pulled = True
            return text_of("No log disk")
        self.w.step("card: filled during the log")
        self.folder.fill_card(0)
        return text_of("Disk full: the log is incomplete") + [
            text.split("%s")[0] for text in text_of("Free space %s,\nunder the %s a log keeps free")]

    def check_log_box(self, known, reasons, limit, started, stopped):
        """The "Log finished" box comes, says why the log ended, and agrees with its file; the
        file's rows and statistics are the head's readings where the walk knows them. Returns the
        log's file read, or None when its card is gone."""
        deadline = time.monotonic() + 6 * self.slow
        box = None
        while time.monotonic() < deadline:
            box = log_box(self.snapshot("the log's box"))
            if box and box.path and box.total is not None:
                break
            time.sleep(0.3)
        if not box or not box.path:
            self.w.fail("a log that ends shows its \"Log finished\" box", f"no box {6 * self.slow:.0f} s after the end: "
                        + self.snapshot("the log's box").summary()[:300])
        # A log with a limit of its own may reach it between the walk's last look and its ending:
        # the box then says the limit, over whatever screen the ending led to.
        limited = self.state.settings is not None and self.state.settings.log_stop_mode in (1, 2)
        self.w.check(box.says(*reasons) or (limited and box.says(*self.limit_reasons())),
                     "the \"Log finished\" box says why the log ended",
                     f"the walk ended it so that the box says {reasons[0]!r}" +
                     (" or its limit" if limited else "") + f"; it says {box.reason!r}")
        if limit is None and self.state.settings and box.says(*self.limit_reasons()):
            limit = self.state.settings.log_stop_mode
        log = self.box_and_file(box)
        if log is None:
            return None
        pulled = box.says(*text_of("No log disk"))
        self.check_log_times(log, known[0] if known else None, limit, started, stopped)
        if limit == 2:
            # The count is the walk's own setting: judged whatever the readings were.
            self.w.check(len(log.rows) == self.state.settings.log_point_count,
                         "a log at a number of readings stores that many",
                         f"set to {self.state.settings.log_point_count}; {len(log.rows)} rows")
        if known is None or not known[1]:
            self.w.note("the log's readings are not checked: the walk does not know them ("
                        + ("it put no settings of its own in the EEPROM image" if known is None else
                           "the head's own noise, or a head fault") + ")")
            return log
        self.check_log_readings(log, box, known, pulled)
        return log

    def box_and_file(self, box):
        """A "Log finished" box and its file agree: the file is whole, and its rows and its
        statistics block count what the box says (a card pulled out takes no block). Returns the
        file read, or None when its card is gone."""
        path = self.find_log(box)
        if path is None:
            return None
        log = read_log(path)
        self.w.note(f"log box {box}: {log.summary()}")
        self.w.check(log.whole(), "every line of a log is whole", log.summary())
        pulled = box.says(*text_of("No log disk"))
        self.w.check(len(log.rows) == box.total and (log.total == box.total or (pulled and not log.total)),
                     "a log's box, file rows and statistics block agree",
                     f"the box says {box.total} readings ('{box.reason}'); {log.summary()}")
        return log

    def find_log(self, box):
        name = box.path.split("\\")[-1]
        path = os.path.join(self.folder.card, LOG_FOLDER, name)
        if os.path.isfile(path):
            return path
        # The card pulled out last holds the run's file.
        pulled = [os.path.join(card, LOG_FOLDER, name) for card in reversed(self.folder.pulled)]
        path = next((p for p in pulled if os.path.isfile(p)), None)
        if path is None:
            self.w.note(f"log box {box}: its file is on a card that is gone")
        return path

    def check_log_times(self, log, sampling, limit, started, stopped):
        """A log after a time runs that time (its rows reach it, its duration is it); any other
        lasts no longer than the walk let it run, and at least until its latest reading; its rows
        come in time order, from 0 where the first row is the first reading (an average is written
        when its group closes)."""
        times = [row.seconds for row in log.rows]
        # A block never written (a killed run, a card pulled out) holds no duration.
        duration = log.duration() if log.total else None
        if limit == 1 and duration is not None:
            seconds = self.state.settings.log_duration
            interval = self.state.settings.log_interval
            self.w.check(duration == seconds and times and times[-1] >= seconds - max(1, interval) - 0.5,
                         "a log after a time runs that time: its rows reach it and its duration is it",
                         f"set to {seconds} s; its duration is {duration} s, its last row at "
                         + (f"{times[-1]:.3f} s" if times else "none") + f" ({len(times)} rows)")
        elif duration is not None:
            self.w.check(duration <= stopped - started + 2 * self.slow,
                         "a log lasts no longer than it ran",
                         f"it ran {stopped - started:.1f} s by the walk's clock; its duration is {duration} s")
        if not times:
            return
        if duration is not None:
            self.w.check(duration >= int(times[-1]),
                         "a log lasts at least until its latest reading",
                         f"its block's duration is {duration} s, its last row at {times[-1]:.3f} s")
        first = sampling is not None and not sampling.average
        self.w.check((times[0] == 0.0 if first else times[0] >= 0.0) and all(b >= a for a, b in zip(times, times[1:])),
                     "a log's rows follow each other in time" + (" from 0 (its first row is its first reading)"
                                                                  if first else ""),
                     f"its times: {times[:8]}{' ...' if len(times) > 8 else ''}")

    def positions(self, log):
        return carries_positions(log, HEAD_PROFILES[self.state.head])

    def check_log_readings(self, log, box, known, pulled):
        sampling, entries, factor = known
        # Position columns come with the measuring modes 5 and 6, which only a beam-position
        # head has among the walk's heads.
        self.w.check(not log.position_columns or POSITION_MODE in HEAD_PROFILES[self.state.head].modes,
                     "a log has position columns only from a head that measures a beam's position",
                     f"the {self.state.head} head's log titles its columns with A.X, A.Y and A.Size; {log.summary()}")
        if sampling.exact():
            _, readings, wrong = align(log.rows, entries, factor, sampling, self.positions(log))
        else:
            readings, wrong = intervals(log.rows, entries, factor, sampling, self.positions(log))
        self.w.check(wrong is None, "a log's rows are the readings the head sent, as its settings store them",
                     f"{wrong}; {log.summary()}")
        if not readings:
            return
        if sampling.kind == "interval" and sampling.average and len({r for r in readings if r != OVER_CELL}) > 1:
            self.w.note("an interval's average of varying readings: only the counts of its statistics are checked")
            keys = ("Overrange", "Total")
        else:
            keys = ("Min", "Max", "Average", "Std.Dev.", "Overrange", "Total")
        statistics = Statistics(readings, averaged=sampling.kind == "interval" and sampling.average)
        unit = "W"
        for key in keys:
            texts = statistics.block_texts(key, unit)
            # A card pulled out takes no statistics block; its box still tells the readings that
            # reached the card.
            if not pulled:
                self.w.check(statistics.takes(key, log.block.get(key, "").strip(), unit),
                             "a log's statistics are those of its readings (a constant series has a deviation of 0)",
                             f"{key}: the block says {log.block.get(key, '').strip()!r}; the walk worked out "
                             f"{' or '.join(sorted(texts))} from the {len(readings)} readings the head sent")
            if key in box.figures:
                shown = box.figures[key].replace("µ", "u")
                self.w.check(statistics.takes(key, shown, unit),
                             "the \"Log finished\" box's statistics are those of its readings",
                             f"{key}: the box says {box.figures[key]!r}; the walk worked out {' or '.join(sorted(texts))} "
                             f"from the {len(readings)} readings of its rows")
