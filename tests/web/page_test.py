#!/usr/bin/env python3
"""The browser build in headless Chromium, on an emulated phone (390x844 points, 3 pixels a point,
touch): the page installs (no installability errors) and keeps its build for offline play; with
no network a reload plays level 1 to a win by touch; the bot plays in scratch storage from level 1
on every load and leaves the player's progress as it was; the game keeps clear of a notch and a
home bar, stays a centred column when the phone is held sideways, shows a message on the page for
an address it cannot start from and for a trap; a second build at the same address replaces the
cached one whole; a mouse click starts a level on a desktop-sized page.

Drives Chromium over its DevTools protocol on a pipe (--remote-debugging-pipe), so nothing but
Python's standard library and Debian's chromium is needed. Also measures the frame rate of a level
at the phone's size (`?frames=N`), the first frame's time after the page started loading (cold and
from the offline cache), and the page's compressed download size; with --native, the browser's
and the desktop build's frame rates like for like (frame_rate.py).

    tests/web/page_test.py --page build/web/page [--levels 2] [--seed 7] [--out DIR]
        [--native build/release/app/freezecatch]
"""

import argparse
import base64
import gzip
import http.server
import json
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import threading
import time
import zlib

# The emulated phone, in CSS pixels.
PHONE = (390, 844)
WIDTH, HEIGHT = PHONE


class Failure(Exception):
    pass


# --- the page's server -------------------------------------------------------------------------


class PageHandler(http.server.SimpleHTTPRequestHandler):
    """Serves the folder its server points at now (a second build swaps it in at the same
    address); while the server is offline it drops every request, as a lost network does."""

    extensions_map = {
        **http.server.SimpleHTTPRequestHandler.extensions_map,
        ".wasm": "application/wasm",
        ".js": "text/javascript",
        ".data": "application/octet-stream",
        ".webmanifest": "application/manifest+json",
    }

    def __init__(self, request, client_address, server):
        super().__init__(request, client_address, server, directory=server.folder)

    def handle_one_request(self):
        if self.server.offline:
            line = self.rfile.readline(65537).decode("latin-1").split()
            self.server.refused.append(line[1] if len(line) > 1 else "?")
            self.close_connection = True
            return
        super().handle_one_request()

    def send_response(self, code, message=None):
        if code >= 400:
            self.server.missing.append(f"{code} {self.path}")
        super().send_response(code, message)

    def log_message(self, *args):
        pass


def serve(folder):
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), PageHandler)
    server.folder, server.offline, server.refused, server.missing = folder, False, [], []
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


# --- Chromium over the DevTools pipe -----------------------------------------------------------


# Where Chromium draws WebGL headless: its own SwiftShader (Vulkan on the CPU, a worker for every
# core of the machine whatever the process may run on), or ANGLE's GL ES over Mesa's llvmpipe
# (the desktop build's rasteriser, a thread for each core the process may run on) through an EGL
# display of no window system. Chromium keeps llvmpipe off its WebGL list unless told otherwise.
GL_BACKENDS = {
    "swiftshader": (("--use-angle=swiftshader", "--enable-unsafe-swiftshader"), {}),
    "llvmpipe": (("--use-angle=gl-egl", "--ignore-gpu-blocklist"), {"EGL_PLATFORM": "surfaceless"}),
}


class Browser:
    def __init__(self, chromium, profile, gl="swiftshader", cores=None):
        """`gl` names one of GL_BACKENDS; `cores`, if given, the CPUs all its processes run on."""
        gl_flags, gl_env = GL_BACKENDS[gl]
        # Our ends: we write commands to `to_browser`, read replies and events from `from_browser`.
        cmd_read, cmd_write = os.pipe()
        ev_read, ev_write = os.pipe()

        def child_fds():
            # The browser reads commands on fd 3 and writes on fd 4 (copies first, so neither
            # end can be overwritten by the other's move).
            read_end, write_end = os.dup(cmd_read), os.dup(ev_write)
            os.dup2(read_end, 3)
            os.dup2(write_end, 4)
            if cores:
                os.sched_setaffinity(0, cores)

        args = [
            chromium,
            "--headless=new",
            "--no-sandbox",
            *gl_flags,
            "--remote-debugging-pipe",
            f"--user-data-dir={profile}",
            f"--window-size={WIDTH},{HEIGHT}",
            "--no-first-run",
            "--no-default-browser-check",
            "--disable-background-timer-throttling",
            "--disable-renderer-backgrounding",
            "--disable-backgrounding-occluded-windows",
            "about:blank",
        ]
        self.proc = subprocess.Popen(
            args,
            preexec_fn=child_fds,
            close_fds=False,
            env={**os.environ, **gl_env},
            stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL,
        )
        os.close(cmd_read)
        os.close(ev_write)
        self.to_browser = cmd_write
        self.from_browser = ev_read
        self.buffer = b""
        self.next_id = 0
        self.events = []
        self.session = None

    def _read_message(self, deadline):
        import select

        while b"\0" not in self.buffer:
            left = deadline - time.monotonic()
            if left <= 0:
                return None
            ready, _, _ = select.select([self.from_browser], [], [], min(left, 1.0))
            if not ready:
                continue
            chunk = os.read(self.from_browser, 1 << 20)
            if not chunk:
                raise Failure("chromium closed its DevTools pipe (it stopped)")
            self.buffer += chunk
        message, self.buffer = self.buffer.split(b"\0", 1)
        return json.loads(message)

    def send(self, method, params=None, session=True, timeout=60):
        self.next_id += 1
        msg = {"id": self.next_id, "method": method, "params": params or {}}
        if session and self.session:
            msg["sessionId"] = self.session
        os.write(self.to_browser, json.dumps(msg).encode() + b"\0")
        deadline = time.monotonic() + timeout
        while True:
            reply = self._read_message(deadline)
            if reply is None:
                raise Failure(f"chromium did not answer {method} in {timeout} s")
            if reply.get("id") == self.next_id:
                if "error" in reply:
                    raise Failure(f"{method}: {reply['error']}")
                return reply.get("result", {})
            self.events.append(reply)

    def pump(self, seconds):
        """Collects events for up to `seconds`; returns the new ones."""
        deadline = time.monotonic() + seconds
        start = len(self.events)
        while True:
            msg = self._read_message(deadline)
            if msg is None:
                break
            self.events.append(msg)
        return self.events[start:]

    def open_page(self):
        target = self.send("Target.createTarget", {"url": "about:blank"}, session=False)
        attached = self.send(
            "Target.attachToTarget", {"targetId": target["targetId"], "flatten": True}, session=False
        )
        self.session = attached["sessionId"]
        self.send("Runtime.enable")
        self.send("Page.enable")
        self.send("Log.enable")
        self.send("Network.enable")
        self.phone()

    def phone(self, width=PHONE[0], height=PHONE[1], dpr=3):
        """A phone's screen (3 pixels a point) and its touch."""
        self.send(
            "Emulation.setDeviceMetricsOverride",
            {"width": width, "height": height, "deviceScaleFactor": dpr, "mobile": True},
        )
        self.send("Emulation.setTouchEmulationEnabled", {"enabled": True, "maxTouchPoints": 5})

    def close(self):
        try:
            self.send("Browser.close", session=False, timeout=10)
        except Failure:
            pass
        try:
            self.proc.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()
        os.close(self.to_browser)
        os.close(self.from_browser)


class Console:
    """The page's console lines, in order, read from the browser's events."""

    def __init__(self, browser):
        self.browser = browser
        self.lines = []
        self.seen = 0

    def _take(self):
        for event in self.browser.events[self.seen :]:
            method = event.get("method")
            params = event.get("params", {})
            if method == "Runtime.consoleAPICalled":
                text = " ".join(
                    str(a.get("value", a.get("description", ""))) for a in params.get("args", [])
                )
                for line in text.splitlines():
                    self.lines.append(line)
                    print(f"  console: {line}", flush=True)
            elif method == "Log.entryAdded":
                # The browser's own warnings (a refused vibration, a blocked call).
                text = params.get("entry", {}).get("text", "")
                self.lines.append(f"browser: {text}")
                print(f"  console: browser: {text}", flush=True)
            elif method == "Runtime.exceptionThrown":
                details = params.get("exceptionDetails", {})
                text = details.get("exception", {}).get("description") or details.get("text")
                self.lines.append(f"uncaught: {text}")
                print(f"  console: uncaught: {text}", flush=True)
        self.seen = len(self.browser.events)

    def wait_for(self, pattern, timeout, start=0):
        """The first match of `pattern` in lines from index `start` on, waiting up to `timeout`."""
        regex = re.compile(pattern)
        deadline = time.monotonic() + timeout
        while True:
            self._take()
            for line in self.lines[start:]:
                m = regex.search(line)
                if m:
                    return m
                if line.startswith("uncaught:"):
                    raise Failure(f"the page threw while waiting for /{pattern}/: {line}")
            left = deadline - time.monotonic()
            if left <= 0:
                raise Failure(f"no console line matched /{pattern}/ in {timeout} s")
            self.browser.pump(min(left, 0.5))


def evaluate(browser, expression):
    result = browser.send(
        "Runtime.evaluate",
        {"expression": expression, "returnByValue": True, "awaitPromise": True},
    )
    return result.get("result", {}).get("value")


def navigate(browser, console, url):
    start = len(console.lines)
    browser.send("Page.navigate", {"url": url})
    return start


# --- screenshot pixels -------------------------------------------------------------------------


def decode_png(data):
    """(width, height, rows of RGB(A) bytes) of an 8-bit RGB or RGBA PNG."""
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise Failure("the screenshot is not a PNG")
    pos, idat, width = 8, b"", 0
    while pos < len(data):
        (length,) = struct.unpack(">I", data[pos : pos + 4])
        kind = data[pos + 4 : pos + 8]
        body = data[pos + 8 : pos + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour = struct.unpack(">IIBB", body[:10])
            if depth != 8 or colour not in (2, 6):
                raise Failure(f"screenshot PNG: depth {depth} colour type {colour} not read here")
            channels = 3 if colour == 2 else 4
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    raw = zlib.decompress(idat)
    stride = width * channels
    rows, prev = [], bytearray(stride)
    for y in range(height):
        f = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1 : (y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - channels] if i >= channels else 0
            b = prev[i]
            c = prev[i - channels] if i >= channels else 0
            if f == 1:
                line[i] = (line[i] + a) & 255
            elif f == 2:
                line[i] = (line[i] + b) & 255
            elif f == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif f == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(bytes(line))
        prev = line
    return width, height, channels, rows


def check_drawn(png):
    """Fails unless the picture shows a drawn scene: many colours, no one colour filling it."""
    width, height, channels, rows = decode_png(png)
    counts = {}
    for y in range(0, height, 4):
        row = rows[y]
        for x in range(0, width, 4):
            px = row[x * channels : x * channels + 3]
            counts[px] = counts.get(px, 0) + 1
    total = sum(counts.values())
    top = max(counts.values())
    if len(counts) < 64 or top > 0.8 * total:
        raise Failure(
            f"the screenshot looks blank: {len(counts)} colours, the commonest covers "
            f"{100 * top // total}% of it"
        )
    return len(counts), 100 * top // total


def prompt_band(png):
    """The rows of the level's start prompt (TAP TO START), as RGB pixels."""
    width, height, channels, rows = decode_png(png)
    return [
        [tuple(rows[y][x : x + 3]) for x in range(0, width * channels, channels)]
        for y in range(int(height * 0.63), int(height * 0.68))
    ]


def changed_pixels(a, b):
    """Pixels of two bands that differ by more than a little in some channel."""
    return sum(
        1
        for row_a, row_b in zip(a, b)
        for pa, pb in zip(row_a, row_b)
        if max(abs(x - y) for x, y in zip(pa, pb)) > 40
    )


def screenshot(browser):
    shot = browser.send("Page.captureScreenshot", {"format": "png"})
    return base64.b64decode(shot["data"])


# --- the checks --------------------------------------------------------------------------------


def progress(match):
    return int(match.group(1)), int(match.group(2))


# Level 1 on the emulated phone, played by touch as the bot plays it (CSS pixels from the page's
# top-left): the start tap, the drag of the right hand onto the ring, CONTINUE. Taken from the
# bot's seeded run at the phone's pixels (1170x2532, the recording's y counted from the bottom,
# divided by 3); level 1's camera or goal moving means taking it again.
START_TAP = (195, 422)
DRAG = [(276.6, 367.5), (282.2, 361.7), (286.0, 354.7), (289.2, 347.4), (292.1, 339.9),
        (294.9, 332.4), (297.6, 324.9), (300.3, 317.4), (302.9, 309.8), (305.6, 302.3),
        (308.1, 294.9), (308.9, 292.7), (309.1, 292.1)]
CONTINUE_TAP = (195, 724)
NEXT_TAP = (195, 502)  # the result screen's NEXT: the next level, saved as the player's

PAGE_FILES = ("index.html", "sw.js", "freezecatch.js", "freezecatch.wasm", "freezecatch.data",
              "manifest.webmanifest", "favicon.ico", "icon-192.png", "icon-512.png")


def touch(browser, kind, at=None):
    points = [] if kind == "touchEnd" else [{"x": at[0], "y": at[1], "id": 1}]
    browser.send("Input.dispatchTouchEvent", {"type": kind, "touchPoints": points})


def tap(browser, at):
    touch(browser, "touchStart", at)
    browser.pump(0.25)
    touch(browser, "touchEnd")


def stored_scene(browser):
    """The player's CurrentScene in the page's files now, or None."""
    text = evaluate(
        browser,
        "(() => { try { return new TextDecoder().decode(FS.readFile('/data/prefs.json')); }"
        " catch (e) { return null; } })()",
    )
    m = re.search(r'"CurrentScene"\s*:\s*(\d+)', text or "")
    return int(m.group(1)) if m else None


def win_level_one_by_touch(browser):
    """Taps to start, drags the hand across the line once the ball has frozen, taps CONTINUE and
    then NEXT on the result screen; again, a little later, when a slow frame rate had the ball
    not yet frozen. Returns the try."""
    tap(browser, START_TAP)
    for attempt in range(4):
        browser.pump(2.0 + 2.0 * attempt)
        touch(browser, "touchStart", DRAG[0])
        for point in DRAG[1:]:
            browser.pump(0.06)
            touch(browser, "touchMove", point)
        browser.pump(0.3)
        touch(browser, "touchEnd")
        browser.pump(0.5)
        tap(browser, CONTINUE_TAP)
        deadline = time.monotonic() + 20
        while time.monotonic() < deadline:
            browser.pump(1.0)
            if (stored_scene(browser) or 0) >= 2:
                return attempt + 1
            # Nothing is there before the result screen shows.
            tap(browser, NEXT_TAP)
    raise Failure("touch did not win level 1: the player's CurrentScene never reached 2")


def wait_storage(browser):
    deadline = time.monotonic() + 30
    while evaluate(browser, "typeof Module != 'undefined' && Module.storageIdle === true") is not True:
        if time.monotonic() > deadline:
            raise Failure("the page's storage did not finish writing in 30 s")
        browser.pump(0.2)


# Only the build's own cache is opened: opening a name makes that cache when it is not there, so
# opening an older build's cache while the new worker drops it would bring it back, empty, for good.
CACHES = """(async (own) => {
  if (!navigator.serviceWorker || !navigator.serviceWorker.controller) return null;
  const out = {};
  for (const name of await caches.keys()) {
    out[name] = name !== own ? null
      : (await (await caches.open(name)).keys()).map((r) => new URL(r.url).pathname).sort();
  }
  return out;
})(%s)"""


def wait_cached(browser, version, timeout=60):
    """Waits until a service worker controls the page and the build's cache is the only one and
    holds every file; returns the caches."""
    own = f"freezecatch-{version}"
    deadline = time.monotonic() + timeout
    while True:
        found = evaluate(browser, CACHES % json.dumps(own))
        if found and list(found) == [own] and len(found[own]) >= 9:
            return found
        if time.monotonic() > deadline:
            raise Failure(f"the page's cache is not build {version} alone: {found}")
        browser.pump(0.3)


def page_version(folder):
    with open(os.path.join(folder, "index.html")) as f:
        m = re.search(r'name="fc-build" content="([0-9a-f]+)"', f.read())
    if not m:
        raise Failure(f"{folder}/index.html carries no build version")
    return m.group(1)


def check_files(page_dir):
    for name in PAGE_FILES:
        if not os.path.exists(os.path.join(page_dir, name)):
            raise Failure(f"{page_dir}/{name} is missing: build the web preset first")
    if os.path.exists(os.path.join(page_dir, "freezecatch.js.symbols")):
        raise Failure("the symbol map is in the served folder")
    with open(os.path.join(page_dir, "sw.js")) as f:
        if page_version(page_dir) not in f.read():
            raise Failure("sw.js and index.html carry different build versions")


def second_build(page_dir, work):
    """The same page with one file changed, stamped as the build stamps it: a newer build."""
    folder = os.path.join(work, "second-build")
    shutil.copytree(page_dir, folder)
    with open(os.path.join(folder, "freezecatch.js"), "a") as f:
        f.write("\n// a second build\n")
    root = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
    subprocess.run(
        ["cmake", f"-DSOURCE={root}/web", f"-DPAGE={folder}", f"-DSYMBOLS={work}/symbols",
         "-P", f"{root}/app/web/stamp_page.cmake"],
        check=True, stdout=subprocess.DEVNULL,
    )
    return folder


def problem_shown(browser):
    return evaluate(
        browser,
        "(() => { const b = document.getElementById('problem');"
        " return b && !b.hidden ? b.innerText : null; })()",
    )


def wait_problem(browser, timeout=60):
    deadline = time.monotonic() + timeout
    while True:
        text = problem_shown(browser)
        if text:
            return text
        if time.monotonic() > deadline:
            raise Failure("no message showed on the page")
        browser.pump(0.2)


def canvas_box(browser):
    return evaluate(
        browser,
        "(() => { const r = document.getElementById('canvas').getBoundingClientRect();"
        " return [r.left, r.top, r.right, r.bottom]; })()",
    )


def run(args):
    page_dir = os.path.abspath(args.page)
    check_files(page_dir)
    version = page_version(page_dir)
    os.makedirs(args.out, exist_ok=True)

    sizes = {}
    for name in ("freezecatch.js", "freezecatch.wasm", "freezecatch.data"):
        with open(os.path.join(page_dir, name), "rb") as f:
            sizes[name] = len(gzip.compress(f.read(), 9))
    download = sum(sizes.values())
    print(
        "page download, gzip-compressed: "
        + ", ".join(f"{n} {s / 1e6:.2f} MB" for n, s in sizes.items())
        + f"; total {download / 1e6:.2f} MB",
        flush=True,
    )
    if download > 3e6:
        raise Failure(f"the page downloads {download / 1e6:.2f} MB compressed, more than 3 MB")

    server = serve(page_dir)
    base = f"http://127.0.0.1:{server.server_address[1]}/"
    work = tempfile.mkdtemp(prefix="fc-web-")
    profile = os.path.join(work, "profile")
    browser = Browser(args.chromium, profile, gl=args.gl)
    try:
        browser.open_page()
        console = Console(browser)
        player = f"{base}?seed={args.seed}"

        # A player's first visit: the page installs its worker and keeps the build.
        print(f"loading {player} on a {PHONE[0]}x{PHONE[1]} phone", flush=True)
        start = navigate(browser, console, player)
        if progress(console.wait_for(r"stored progress: CurrentScene (\d+), money (\d+)", 60,
                                     start)) != (1, 0):
            raise Failure("a new player does not start at level 1 with no money")
        cold_ms = float(console.wait_for(r"first frame drawn ([\d.]+) ms after", 60, start).group(1))
        wait_cached(browser, version)
        errors = browser.send("Page.getInstallabilityErrors").get("installabilityErrors", [])
        if errors:
            raise Failure(f"the page cannot be installed: {errors}")
        print(f"installable; build {version} cached for offline play", flush=True)

        # No network at all: the page, its game and its data come from the cache, and level 1
        # plays to a win by touch.
        server.offline = True
        browser.send("Network.emulateNetworkConditions",
                     {"offline": True, "latency": 0, "downloadThroughput": -1,
                      "uploadThroughput": -1})
        start = navigate(browser, console, player)
        offline_ms = float(
            console.wait_for(r"first frame drawn ([\d.]+) ms after", 60, start).group(1))
        tries = win_level_one_by_touch(browser)
        wait_storage(browser)
        # What the browser asks for on its own meanwhile (its check for a newer worker, the
        # manifest's icons) finds no server; the game's files all came from the cache.
        game_files = [p for p in server.refused if p.split("?")[0].rsplit("/", 1)[-1] in
                      ("", "index.html", "freezecatch.js", "freezecatch.wasm", "freezecatch.data")]
        if game_files:
            raise Failure(f"offline, the page asked the network for {game_files}")
        print(f"offline: level 1 won by touch (try {tries}); unanswered: {server.refused}",
              flush=True)
        server.offline = False
        browser.send("Network.emulateNetworkConditions",
                     {"offline": False, "latency": 0, "downloadThroughput": -1,
                      "uploadThroughput": -1})

        # The bot plays in scratch storage, from level 1 on every load, and never vibrates
        # (no person touched the page).
        # (At one pixel a point: the bot's frames are many, the phone's sharpness is not its test.)
        browser.phone(dpr=1)
        bot = f"{base}?bot=1&levels={args.levels}&seed={args.seed}"
        print(f"loading {bot}", flush=True)
        start = navigate(browser, console, bot)
        if progress(console.wait_for(r"stored progress: CurrentScene (\d+), money (\d+)", 60,
                                     start)) != (1, 0):
            raise Failure("the bot did not start from level 1 in a scratch folder")
        done = console.wait_for(r"bot finished with status (\d+)", args.timeout, start)
        if done.group(1) != "0":
            raise Failure(f"the bot finished with status {done.group(1)}")
        report = console.lines[start:]
        won = [l for l in report if re.match(r"Level \d+ won", l)]
        if len(won) < args.levels:
            raise Failure(f"the bot won {len(won)} of {args.levels} levels")
        summary = console.wait_for(
            r"Played (\d+) of \d+ levels: (\d+) won.* ([\d.]+) game seconds per wall second", 1,
            start)
        if int(summary.group(2)) < args.levels:
            raise Failure(f"the bot's summary says it won {summary.group(2)} levels")
        saved = progress(
            console.wait_for(r"saved progress: CurrentScene (\d+), money (\d+)", 5, start))
        if saved[0] <= 1:
            raise Failure(f"the bot's progress did not grow: {saved}")
        if float(summary.group(3)) <= 0:
            raise Failure(f"the bot's summary gives no pace: {summary.string}")
        vibration = [l for l in console.lines[start:] if "vibrate" in l]
        if vibration:
            raise Failure(f"the page vibrated with no one touching it: {vibration[0]}")
        print(f"bot: {summary.string}", flush=True)
        browser.pump(1.0)
        png = screenshot(browser)
        shot_path = os.path.join(args.out, "web-level.png")
        with open(shot_path, "wb") as f:
            f.write(png)
        colours, share = check_drawn(png)
        print(f"screenshot {shot_path}: {colours} colours, commonest {share}%", flush=True)
        start = navigate(browser, console, bot)
        again = progress(
            console.wait_for(r"stored progress: CurrentScene (\d+), money (\d+)", 60, start))
        if again != (1, 0):
            raise Failure(f"a second bot run starts from {again}, not from level 1")

        # The player's own progress: the level won by touch, untouched by the bot's runs.
        browser.phone()
        start = navigate(browser, console, player)
        mine = progress(
            console.wait_for(r"stored progress: CurrentScene (\d+), money (\d+)", 60, start))
        if mine[0] != 2:
            raise Failure(f"the player's progress is {mine} after the bot ran, not level 2")
        print(f"the player's progress survives reloads and bot runs: scene {mine[0]}", flush=True)

        # Safe areas: a notch and a home bar keep the game clear of them.
        browser.send("Emulation.setSafeAreaInsetsOverride",
                     {"insets": {"top": 47, "bottom": 34, "left": 0, "right": 0}})
        browser.pump(0.3)
        box = canvas_box(browser)
        if box[1] != 47 or box[3] != PHONE[1] - 34:
            raise Failure(f"with a 47 px notch and a 34 px home bar the game spans {box}")
        browser.send("Emulation.setSafeAreaInsetsOverride", {"insets": {}})
        print(f"safe area: the game spans {box} under a 47/34 px inset", flush=True)

        # A phone held sideways: a centred portrait column at full height and a word to turn it.
        browser.phone(PHONE[1], PHONE[0])
        browser.pump(0.3)
        box = canvas_box(browser)
        turn = evaluate(browser, "getComputedStyle(document.getElementById('turn')).display")
        width = box[2] - box[0]
        if (abs(box[3] - box[1] - PHONE[0]) > 1 or abs(width - PHONE[0] * 9 / 16) > 1
                or abs(box[0] + box[2] - PHONE[1]) > 1 or turn == "none"):
            raise Failure(f"sideways the game spans {box}, the turn hint shows as {turn}")
        browser.phone()
        print(f"sideways: a centred column {box}, the hint to turn the phone", flush=True)

        # Addresses the game cannot start from say so on the page.
        for query, named in (("?levels=-1", "?levels=-1"), ("?frames=abc", "?frames=abc"),
                             ("?scene=../../x", "?scene=../../x")):
            navigate(browser, console, base + query)
            text = wait_problem(browser)
            if "does not start the game" not in text or named not in text:
                raise Failure(f"{query} shows {text!r}")
            print(f"{query}: {' / '.join(text.splitlines())}", flush=True)

        # A trap of the running game: the page says so and offers a reload; the stack goes to the
        # console.
        start = navigate(browser, console, player)
        console.wait_for(r"first frame drawn", 60, start)
        evaluate(browser, "setTimeout(() => { throw new WebAssembly.RuntimeError('unreachable'); })")
        text = wait_problem(browser, 10)
        reload = evaluate(browser, "!document.getElementById('problem-reload').hidden")
        if not text.startswith("Something went wrong \u2014 reload") or reload is not True:
            raise Failure(f"a trap shows {text!r} (reload button shown: {reload})")
        console._take()
        if not any(l.startswith("uncaught:") and "RuntimeError" in l for l in console.lines[start:]):
            raise Failure("the trap's error did not reach the console")
        print("a trap: 'Something went wrong \u2014 reload' with its button", flush=True)

        # A second build at the same address: the next load finds it, keeps it whole in place of
        # the first, and the load after that is the new build.
        newer = second_build(page_dir, work)
        new_version = page_version(newer)
        server.folder = newer
        start = navigate(browser, console, player)
        wait_cached(browser, new_version)
        start = navigate(browser, console, player)
        console.wait_for(r"first frame drawn", 60, start)
        deadline = time.monotonic() + 10
        shown = None
        while shown != new_version and time.monotonic() < deadline:
            shown = evaluate(browser, "document.querySelector('meta[name=\"fc-build\"]').content")
            browser.pump(0.2)
        if shown != new_version:
            raise Failure(f"after the update the page is build {shown}, not {new_version}")
        print(f"a second build {new_version} replaced {version} in the cache", flush=True)
        server.folder = page_dir
        if server.missing:
            raise Failure(f"the page asked for files the server has not: {server.missing}")

        # Frame rate of a level at the phone's size (the browser's software WebGL).
        start = navigate(
            browser, console,
            f"{base}?frames={args.phone_frames}&seed={args.seed}&scene={args.scene}")
        fps = console.wait_for(r"rendered (\d+) frames at (\d+)x(\d+): ([\d.]+) fps", 300, start)
        print(f"browser on {args.gl}: {fps.string}", flush=True)

        # A mouse's click reaches the game too (a desktop browser): the level's start prompt
        # (TAP TO START) changes once the mouse clicks the canvas.
        browser.send("Emulation.setTouchEmulationEnabled", {"enabled": False})
        browser.send("Emulation.setDeviceMetricsOverride",
                     {"width": 540, "height": 960, "deviceScaleFactor": 1, "mobile": False})
        start = navigate(browser, console, f"{base}?seed={args.seed}&scene={args.scene}")
        console.wait_for(r"first frame drawn", 60, start)
        browser.pump(1.0)
        png = screenshot(browser)
        with open(os.path.join(args.out, "web-scene.png"), "wb") as f:
            f.write(png)
        check_drawn(png)
        before = prompt_band(png)
        browser.pump(1.0)
        # The character's idle moves a few of its pixels there on its own.
        still = changed_pixels(before, prompt_band(screenshot(browser)))
        needed = max(500, 3 * still)
        for kind in ("mousePressed", "mouseReleased"):
            browser.send(
                "Input.dispatchMouseEvent",
                {"type": kind, "x": 270, "y": 320, "button": "left", "clickCount": 1},
            )
        # A slow machine draws few frames a second.
        deadline = time.monotonic() + 30
        changed = 0
        while changed < needed and time.monotonic() < deadline:
            browser.pump(0.5)
            changed = changed_pixels(before, prompt_band(screenshot(browser)))
        if changed < needed:
            raise Failure(
                f"a click did not start the level: {changed} pixels of the prompt changed "
                f"({still} without it)"
            )
        print(f"a click starts the level: {changed} pixels of the prompt changed ({still} without it)",
              flush=True)
        if args.native:
            # Like for like, in browsers of their own: the same level and frames at the desktop
            # build's size, on the same CPUs, on each GL backend (see frame_rate.py).
            import frame_rate

            frame_rate.measure(page_dir, args.native, args.chromium, args.scene, args.frames,
                               args.seed)
        # Reported, not asserted: a loaded CI machine must not fail the build on a clock.
        print(f"first frame drawn {cold_ms:.0f} ms after the page started loading (cold), "
              f"{offline_ms:.0f} ms from the offline cache", flush=True)
    finally:
        browser.close()
        server.shutdown()
        shutil.rmtree(work, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--page", required=True, help="folder of the built page")
    parser.add_argument("--chromium", default=shutil.which("chromium") or "chromium")
    parser.add_argument("--levels", type=int, default=2)
    parser.add_argument("--seed", type=int, default=7)
    parser.add_argument("--frames", type=int, default=600,
                        help="frames of the browser/native frame-rate runs")
    parser.add_argument("--phone-frames", type=int, default=120,
                        help="frames of the frame-rate run at the phone's size")
    parser.add_argument("--scene", default="beach.json", help="level of the frame-rate run")
    parser.add_argument("--timeout", type=float, default=600, help="seconds the bot may take")
    parser.add_argument("--native", help="the desktop build's freezecatch, to compare frame rates")
    parser.add_argument("--gl", default="llvmpipe", choices=sorted(GL_BACKENDS),
                        help="where the browser draws WebGL for the checks")
    parser.add_argument("--out", default="build/web/test", help="folder for the screenshot")
    args = parser.parse_args()
    try:
        run(args)
    except Failure as e:
        print(f"web test: FAILED: {e}", file=sys.stderr)
        return 1
    print("web test: passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
