#!/usr/bin/env python3
"""The browser build in headless Chromium: the bot plays levels through the page, its console
report and a screenshot are checked, a reload of the page keeps the progress it saved, and a
mouse click on a level's start prompt starts it.

Drives Chromium over its DevTools protocol on a pipe (--remote-debugging-pipe), so nothing but
Python's standard library and Debian's chromium is needed. Also measures the frame rate of a level
(`?frames=N`), the first frame's time after the page started loading, and the page's compressed
download size; with --native, the desktop build's frame rate on the same level beside it.

    tests/web/page_test.py --page build/web/page [--levels 3] [--seed 7] [--out DIR]
        [--native build/release/app/freezecatch]
"""

import argparse
import base64
import functools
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

WIDTH, HEIGHT = 540, 960


class Failure(Exception):
    pass


# --- the page's server -------------------------------------------------------------------------


class QuietHandler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {
        **http.server.SimpleHTTPRequestHandler.extensions_map,
        ".wasm": "application/wasm",
        ".js": "text/javascript",
        ".data": "application/octet-stream",
    }

    def log_message(self, *args):
        pass


def serve(folder):
    handler = functools.partial(QuietHandler, directory=folder)
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


# --- Chromium over the DevTools pipe -----------------------------------------------------------


class Browser:
    def __init__(self, chromium, profile):
        # Our ends: we write commands to `to_browser`, read replies and events from `from_browser`.
        cmd_read, cmd_write = os.pipe()
        ev_read, ev_write = os.pipe()

        def child_fds():
            # The browser reads commands on fd 3 and writes on fd 4 (copies first, so neither
            # end can be overwritten by the other's move).
            read_end, write_end = os.dup(cmd_read), os.dup(ev_write)
            os.dup2(read_end, 3)
            os.dup2(write_end, 4)

        args = [
            chromium,
            "--headless=new",
            "--no-sandbox",
            "--use-angle=swiftshader",
            "--enable-unsafe-swiftshader",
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
        self.send(
            "Emulation.setDeviceMetricsOverride",
            {"width": WIDTH, "height": HEIGHT, "deviceScaleFactor": 1, "mobile": False},
        )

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
    result = browser.send("Runtime.evaluate", {"expression": expression, "returnByValue": True})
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


def native_fps(args):
    """The desktop build's frame rate on the same scene, same size, SDL's offscreen driver."""
    data = tempfile.mkdtemp(prefix="fc-web-native-")
    try:
        env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
        scene = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "assets",
                             "scenes", args.scene)
        out = subprocess.run(
            [args.native, "play", "--scene", scene, "--frames", str(args.frames),
             "--screenshot", os.path.join(data, "shot.png"), "--data-dir", data],
            env=env, capture_output=True, text=True, timeout=300,
        )
    finally:
        shutil.rmtree(data, ignore_errors=True)
    m = re.search(r"rendered (\d+) frames at (\d+)x(\d+): ([\d.]+) fps", out.stdout)
    if out.returncode != 0 or not m:
        raise Failure(f"the native build did not report a frame rate: {out.stdout}{out.stderr}")
    return m


def run(args):
    page_dir = os.path.abspath(args.page)
    for name in ("index.html", "freezecatch.js", "freezecatch.wasm", "freezecatch.data"):
        if not os.path.exists(os.path.join(page_dir, name)):
            raise Failure(f"{page_dir}/{name} is missing: build the web preset first")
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
    if download > 8e6:
        raise Failure(f"the page downloads {download / 1e6:.2f} MB compressed, more than 8 MB")

    server = serve(page_dir)
    base = f"http://127.0.0.1:{server.server_address[1]}/"
    profile = tempfile.mkdtemp(prefix="fc-web-profile-")
    browser = Browser(args.chromium, profile)
    try:
        browser.open_page()
        console = Console(browser)

        # The bot plays through the page.
        url = f"{base}?bot=1&levels={args.levels}&seed={args.seed}"
        print(f"loading {url}", flush=True)
        start = navigate(browser, console, url)
        stored = progress(
            console.wait_for(r"stored progress: CurrentScene (\d+), money (\d+)", 60, start)
        )
        first = console.wait_for(r"first frame drawn ([\d.]+) ms after", 60, start)
        first_ms = float(first.group(1))
        done = console.wait_for(r"bot finished with status (\d+)", args.timeout, start)
        if done.group(1) != "0":
            raise Failure(f"the bot finished with status {done.group(1)}")
        report = console.lines[start:]
        won = [l for l in report if re.match(r"Level \d+ won", l)]
        if len(won) < args.levels:
            raise Failure(f"the bot won {len(won)} of {args.levels} levels")
        summary = console.wait_for(r"Played (\d+) of \d+ levels: (\d+) won", 1, start)
        if int(summary.group(2)) < args.levels:
            raise Failure(f"the bot's summary says it won {summary.group(2)} levels")
        saved = progress(
            console.wait_for(r"saved progress: CurrentScene (\d+), money (\d+)", 5, start)
        )
        # The first levels pay nothing yet: the level reached must grow, the money never shrink.
        if saved[0] <= stored[0] or saved[1] < stored[1]:
            raise Failure(f"the bot's progress did not grow: {stored} before, {saved} after")
        print(f"bot: {summary.string}", flush=True)

        # The level the bot left on screen is drawn, not a blank canvas.
        browser.pump(1.0)
        png = screenshot(browser)
        shot_path = os.path.join(args.out, "web-level.png")
        with open(shot_path, "wb") as f:
            f.write(png)
        colours, share = check_drawn(png)
        print(f"screenshot {shot_path}: {colours} colours, commonest {share}%", flush=True)

        # Everything written has reached the browser's storage; a reload reads it back.
        deadline = time.monotonic() + 30
        while evaluate(browser, "Module.storageIdle === true") is not True:
            if time.monotonic() > deadline:
                raise Failure("the page's storage did not finish writing in 30 s")
            browser.pump(0.2)
        start = navigate(browser, console, url)
        reread = progress(
            console.wait_for(r"stored progress: CurrentScene (\d+), money (\d+)", 60, start)
        )
        if reread != saved:
            raise Failure(f"after a reload the page has {reread}, the bot had saved {saved}")
        print(f"reload keeps the progress: level scene {reread[0]}, money {reread[1]}", flush=True)

        # Frame rate of a level drawn by the browser's software WebGL.
        start = navigate(
            browser, console, f"{base}?frames={args.frames}&seed={args.seed}&scene={args.scene}"
        )
        fps = console.wait_for(r"rendered (\d+) frames at (\d+)x(\d+): ([\d.]+) fps", 300, start)
        print(f"browser: {fps.string}", flush=True)
        png = screenshot(browser)
        with open(os.path.join(args.out, "web-scene.png"), "wb") as f:
            f.write(png)
        check_drawn(png)

        # A person's click reaches the game: the level's start prompt (TAP TO START) changes once
        # the mouse clicks the canvas (the level starts; its next hint or none shows there).
        before = prompt_band(png)
        browser.pump(1.0)
        # The character's idle moves a few of its pixels there on its own.
        still = changed_pixels(before, prompt_band(screenshot(browser)))
        needed = max(500, 3 * still)
        for kind in ("mousePressed", "mouseReleased"):
            browser.send(
                "Input.dispatchMouseEvent",
                {"type": kind, "x": WIDTH // 2, "y": HEIGHT // 3, "button": "left", "clickCount": 1},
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
            native = native_fps(args)
            print(
                f"native: {native.group(0)}; browser/native frame rate "
                f"{float(fps.group(4)) / float(native.group(4)):.2f}",
                flush=True,
            )
        # Reported, not asserted: a loaded CI machine must not fail the build on a clock.
        print(f"first frame drawn {first_ms:.0f} ms after the page started loading", flush=True)
    finally:
        browser.close()
        server.shutdown()
        shutil.rmtree(profile, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--page", required=True, help="folder of the built page")
    parser.add_argument("--chromium", default=shutil.which("chromium") or "chromium")
    parser.add_argument("--levels", type=int, default=3)
    parser.add_argument("--seed", type=int, default=7)
    parser.add_argument("--frames", type=int, default=300, help="frames of the frame-rate run")
    parser.add_argument("--scene", default="beach.json", help="level of the frame-rate run")
    parser.add_argument("--timeout", type=float, default=600, help="seconds the bot may take")
    parser.add_argument("--native", help="the desktop build's freezecatch, to compare frame rates")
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
