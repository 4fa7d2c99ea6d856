"""The tool's window in the walk: an X server of the walk's own (Xvfb, as the window tests start
one) and xdotool's keys, the way an operator opens the configuration sheet from the menu
("&Options", "&Configuration..."), turns its pages and closes it with OK or Cancel, or stops the
tool while it is open.

What is judged: Show opens the window; the menu opens the sheet, which the X server then shows;
while it is open Start is refused with its reason; OK (Return) and Cancel (Escape) close it; a
stop signal with the sheet open ends the tool as any stop signal does (an idle tool at once, with
status 0). The X server is the witness of the windows; the tool's answers, of the refusal.

Not driven: closing the main window during a run (the "Please press <Stop>" box), since a bare X
server has no window manager to ask a window to close; and the operations' right-click menu of
the Profiles page, whose rows are reached only by pointing at pixels."""

import os
import shutil
import signal
import subprocess
import time

from chaoslib import tool_waiting
from chaoslib.tool_settings import parse, value

INV_WINDOW = "the window and its configuration sheet do what the operator asks"
SHEET_TITLE = "Configuration"
SHEET_REFUSAL = "#Start: the configuration sheet is open"


def panel_ports(settings):
    """Panel number -> (Hub Name, Hub Index) as the settings file holds them, raw."""
    text, _ = settings.read()
    sections, _ = parse(text) if text is not None else (None, "")
    found = {}
    for number in range(16):
        section = f"Panel {chr(ord('A') + number)}"
        index = value(sections, section, "Hub Index")
        if index is not None:
            found[number] = (value(sections, section, "Hub Name") or "", index)
    return found


def judge_round_trip(w, turn, port, panel, before, after):
    """The settings' panels after the USB Ports page's OK, against those Scan left (`before`):
    unticked, panel `panel` alone lost its port; ticked again, the ports bound are Scan's."""
    letter = chr(ord("A") + panel)
    if turn == "untick":
        others = {n: b for n, b in after.items() if n != panel}
        w.check(after.get(panel, ("", "-1"))[1].strip() == "-1" and
                others == {n: b for n, b in before.items() if n != panel}, INV_WINDOW,
                lambda: f"port {port} unticked on the USB Ports page: panel {letter} was to lose it and no other "
                        f"panel change; the settings' panels before {before}, after {after}")
        return
    bound = sorted((b[0].lower(), b[1].strip()) for b in after.values() if b[1].strip() != "-1")
    was = sorted((b[0].lower(), b[1].strip()) for b in before.values() if b[1].strip() != "-1")
    w.check(bound == was, INV_WINDOW,
            lambda: f"port {port} unticked, then ticked again on the USB Ports page: the ports bound were {was}, "
                    f"and are now {bound}")


def two_signals(first, second, gap):
    """The end by two stop signals `gap` s apart, as end_session takes it."""
    return f"{first}, then {second} {gap * 1000:.0f} ms later"


class Display:
    """Xvfb on a display number it picks itself (-displayfd), started at the first window start."""

    def __init__(self):
        self.name = ""
        self._server = None

    def start(self):
        """'' when the server runs, else why not."""
        if self._server is not None:
            return ""
        for tool in ("Xvfb", "xdotool"):
            if shutil.which(tool) is None:
                return f"{tool} is not installed (packages.txt: xvfb, xdotool)"
        read, write = os.pipe()
        self._server = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0", "1280x1024x24",
                                         "-nolisten", "tcp", "-noreset"], pass_fds=(write,),
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                        start_new_session=True)
        os.close(write)
        number = b""
        deadline = time.monotonic() + 20
        while not number.endswith(b"\n") and time.monotonic() < deadline:
            chunk = os.read(read, 1)
            if not chunk:
                break
            number += chunk
        os.close(read)
        if not number.strip():
            self.close()
            return "Xvfb did not start"
        self.name = ":" + number.decode().strip()
        return ""

    def close(self):
        if self._server is not None:
            try:
                os.killpg(self._server.pid, signal.SIGTERM)
                self._server.wait(10)
            except (ProcessLookupError, subprocess.TimeoutExpired):
                pass
            self._server = None


class WindowWalk:
    def __init__(self, tw):
        self.tw = tw
        self.display = Display()

    @staticmethod
    def draw(rng, side=None):
        """The window steps of one start: perhaps a run with the window shown, then visits to
        the configuration sheet, each turning some pages and ending with OK, Cancel or a stop
        signal (which ends the tool). From `side`, a source of its own, perhaps an end by two
        stop signals 20 to 300 ms apart, in a run or idle, when no sheet's signal ends the tool."""
        drawn = WindowWalk.draw_sheets(rng)
        if side is not None and not drawn[-1][-1].startswith("SIG") and side.random() < 0.4:
            drawn.append(("ports round trip",))
        if side is not None and not drawn[-1][-1].startswith("SIG") and side.random() < 0.5:
            first, second = (side.choice(["SIGTERM", "SIGINT"]) for _ in range(2))
            drawn.append(("two signals", two_signals(first, second, side.uniform(0.02, 0.3)), side.random() < 0.7))
        return drawn

    @staticmethod
    def draw_sheets(rng):
        drawn = []
        if rng.random() < 0.4:
            drawn.append(("run",))
        for _ in range(rng.randint(1, 3)):
            end = rng.choices(["OK", "Cancel", "SIGTERM", "SIGINT"], weights=[3, 2, 2, 1.5])[0]
            drawn.append(("sheet", rng.randint(0, 2), end))
            if end.startswith("SIG"):
                break
        return drawn

    def ready(self):
        """'' when windows can be shown, else why not (the walk then fails: CI has Xvfb)."""
        return self.display.start()

    # ---- the X server's witness

    def _x(self, *arguments, timeout=10):
        result = subprocess.run(["xdotool", *arguments], capture_output=True, text=True, timeout=timeout,
                                env=dict(os.environ, DISPLAY=self.display.name))
        return result.stdout.strip()

    def windows(self, pid):
        """{window id: title} of the process's windows the X server shows."""
        found = {}
        for window in self._x("search", "--onlyvisible", "--pid", str(pid)).split():
            found[window] = self._x("getwindowname", window)
        return found

    def wait_for(self, pid, predicate, timeout):
        deadline = time.monotonic() + timeout
        while True:
            shown = self.windows(pid)
            if predicate(shown):
                return shown
            if time.monotonic() > deadline:
                return None
            time.sleep(0.2)

    # ---- the steps

    def steps(self, session, drawn):
        w = self.tw.w
        pid = session.process.pid
        session.word("Show")
        shown = self.wait_for(pid, lambda s: any(SHEET_TITLE not in t for t in s.values()), session.slow(15))
        w.check(shown, INV_WINDOW, lambda: f"Show opened no window on the display within {session.slow(15):.0f} s")
        main = next(window for window, title in shown.items() if SHEET_TITLE not in title)
        for step in drawn:
            if not w.more():
                return
            if step[0] == "run":
                session.scan()
                session.run(None, [], True, 0)
                continue
            if step[0] == "ports round trip":
                self.ports_round_trip(session)
                continue
            if step[0] == "two signals":
                _, kind, in_run = step
                session.window_said = "the window shown"
                if in_run:
                    session.scan()
                    session.run(None, [], False, 0, kind)
                else:
                    session.end_session(kind, None)
                return
            _, pages, end = step
            w.step(f"window: &Options, &Configuration...: the sheet opens")
            self._x("windowfocus", "--sync", main)
            sheet = self.open_sheet(session)
            mark = session.process.out.mark()
            w.step("Start while the sheet is open: refused with the reason")
            session.process.send("Start\n")
            tool_waiting.settle(session, "Start with the sheet open")
            said = session.process.out.lines(mark)
            w.check(any(line.startswith(SHEET_REFUSAL) for line in said), INV_WINDOW,
                    lambda: f"Start with the configuration sheet open was not refused: {said[:6]}")
            self._x("windowfocus", "--sync", sheet)
            for page in range(pages):
                w.step(f"window: the sheet's next page ({page + 2})")
                self._x("key", "ctrl+Page_Down")
                time.sleep(0.2)
            if end.startswith("SIG"):
                session.window_said = "the configuration sheet open"
                session.end_session(end, None)
                return
            w.step(f"window: the sheet's {end}")
            self.press(sheet, end)
            closed = self.wait_for(pid, lambda s: not any(SHEET_TITLE in t for t in s.values()), session.slow(10))
            w.check(closed is not None, INV_WINDOW,
                    lambda: f"the sheet's {end} left it open: {self.windows(pid)}")
            session.check_alive(f"after the sheet's {end}")

    def open_sheet(self, session):
        """Opens the configuration sheet from the focused main window's menu (&Options,
        &Configuration...); its window."""
        w, pid = self.tw.w, session.process.pid
        self._x("key", "--clearmodifiers", "alt+o")
        time.sleep(0.3)
        self._x("key", "c")
        shown = self.wait_for(pid, lambda s: any(SHEET_TITLE in t for t in s.values()), session.slow(10))
        w.check(shown, INV_WINDOW, lambda: "the menu's Configuration... opened no sheet within "
                                           f"{session.slow(10):.0f} s; shown: {self.windows(pid)}")
        return next(window for window, title in shown.items() if SHEET_TITLE in title)

    # ---- the USB Ports page

    def ports_round_trip(self, session):
        """After a Scan, a bound panel's port unticked on the USB Ports page (OK), then ticked
        again (OK): the first OK unbinds that panel alone, the second binds the port again, every
        other panel as Scan left it. Only on a world of one hub, whose tree the walk knows: the
        computer, its controller, the hub, then the hub's ports in order."""
        w = self.tw.w
        if len(session.world.hubs) != 1:
            w.not_taken("the USB Ports page's untick and tick", "the world has more than one hub: the walk knows "
                                                                 "the page's tree of one hub alone")
            return
        session.scan()
        before = panel_ports(self.tw.settings)
        shown = {n: b for n, b in before.items() if n < session.plan.panels and b[1].strip().isdigit()}
        if not shown:
            w.not_taken("the USB Ports page's untick and tick", "Scan bound no panel")
            return
        panel = min(shown)
        port = int(shown[panel][1])
        letter = chr(ord("A") + panel)
        for turn, wanted in (("untick", "unbinds it"), ("tick", "binds the port again")):
            w.step(f"window: the USB Ports page: hub 1's port {port} (panel {letter}'s) {turn}ed, then OK: it {wanted}")
            self.toggle_port(session, port)
            judge_round_trip(w, turn, port, panel, before, panel_ports(self.tw.settings))

    def toggle_port(self, session, port):
        """Opens the sheet, turns to the USB Ports page, ticks or unticks hub 1's port `port` from
        the keyboard and presses OK; then waits until the window has done what it was given."""
        w, pid = self.tw.w, session.process.pid
        main = self.wait_for(pid, lambda s: any(SHEET_TITLE not in t for t in s.values()), session.slow(15))
        w.check(main, INV_WINDOW, lambda: "the main window did not show again after the sheet's OK")
        self._x("windowfocus", "--sync", next(window for window, title in main.items() if SHEET_TITLE not in title))
        sheet = self.open_sheet(session)
        self._x("windowfocus", "--sync", sheet)
        self._x("key", "ctrl+Page_Down")
        time.sleep(0.2)
        for key in ["Tab", "Home"] + ["Down"] * (2 + port) + ["space"]:
            self._x("key", key)
        self.press(sheet, "OK")
        closed = self.wait_for(pid, lambda s: not any(SHEET_TITLE in t for t in s.values()), session.slow(10))
        w.check(closed is not None, INV_WINDOW, lambda: f"the sheet's OK left it open: {self.windows(pid)}")
        # Hide, then Show: answered once the window has carried out all it was given before.
        mark = session.process.out.mark()
        session.process.send("Hide\nShow\n")
        answered = session.process.out.wait_for(lambda lines: any(l.rstrip("\r") == "FU-Show" for l in lines), mark, session.slow(15))
        w.check(answered, INV_WINDOW, lambda: f"Hide and Show after the sheet's OK were not answered within "
                                              f"{session.slow(15):.0f} s")
        tool_waiting.settle(session, "the sheet's OK on the USB Ports page")

    def press(self, sheet, button):
        """Clicks the sheet's OK or Cancel, the two buttons side by side below the pages' centre
        (a key would go to the page's focused control: Return to the USB Ports page's tree)."""
        geometry = self._x("getwindowgeometry", sheet)
        width, height = (int(v) for v in geometry.rsplit("Geometry:", 1)[1].strip().split("x"))
        x = width // 2 + (-53 if button == "OK" else 52)
        self._x("mousemove", "--window", sheet, str(x), str(height - 27))
        self._x("click", "1")

    def close(self):
        self.display.close()
