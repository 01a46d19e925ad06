#!/usr/bin/env python3
"""The page's sound in headless Chromium: the Web Audio context under the game's OpenAL waits for
a gesture, a click on the canvas starts it with the music playing, and hiding the page stops it
until the page is shown again. Chromium runs with its browser's autoplay rule (no sound before the
page has had a gesture), which headless mode otherwise leaves off, so the click is what starts it.

    tests/web/sound_test.py --page build/web/page
"""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import page_test  # noqa: E402  (the server and the DevTools pipe)
from page_test import Failure  # noqa: E402

AL_PLAYING = 0x1012

STATE = """(() => {
  if (typeof AL === "undefined" || !AL.currentCtx) return "no context";
  return AL.currentCtx.audioCtx.state;
})()"""
PLAYING = f"""(() => {{
  if (typeof AL === "undefined" || !AL.currentCtx) return 0;
  return Object.values(AL.currentCtx.sources).filter(s => s.state === {AL_PLAYING}).length;
}})()"""


def set_visibility(browser, hidden):
    state = "hidden" if hidden else "visible"
    page_test.evaluate(browser, f"""(() => {{
      Object.defineProperty(document, "visibilityState", {{value: "{state}", configurable: true}});
      Object.defineProperty(document, "hidden", {{value: {str(hidden).lower()}, configurable: true}});
      document.dispatchEvent(new Event("visibilitychange"));
    }})()""")


def wait_state(browser, wanted, timeout):
    deadline = time.monotonic() + timeout
    while True:
        state = page_test.evaluate(browser, STATE)
        if state == wanted:
            return
        if time.monotonic() > deadline:
            raise Failure(f"the audio context is '{state}', not '{wanted}', after {timeout} s")
        browser.pump(0.2)


class GestureBrowser(page_test.Browser):
    """Chromium with the autoplay rule that wants the page to have had a gesture before sound."""

    def __init__(self, chromium, profile):
        real = subprocess.Popen

        def popen(args, **kwargs):
            return real(args[:-1] + ["--autoplay-policy=document-user-activation-required"] + args[-1:],
                        **kwargs)

        subprocess.Popen = popen
        try:
            super().__init__(chromium, profile)
        finally:
            subprocess.Popen = real


def run(args):
    page_dir = os.path.abspath(args.page)
    server = page_test.serve(page_dir)
    base = f"http://127.0.0.1:{server.server_address[1]}/"
    profile = tempfile.mkdtemp(prefix="fc-web-sound-")
    browser = GestureBrowser(args.chromium, profile)
    try:
        browser.open_page()
        console = page_test.Console(browser)
        start = page_test.navigate(browser, console, base)
        console.wait_for(r"first frame drawn", 60, start)
        browser.pump(1.0)
        before = page_test.evaluate(browser, STATE)
        if before != "suspended":
            raise Failure(f"before any gesture the audio context is '{before}', not 'suspended'")
        print("before a gesture: the audio context is suspended", flush=True)

        for kind in ("mousePressed", "mouseReleased"):
            browser.send(
                "Input.dispatchMouseEvent",
                {"type": kind, "x": page_test.WIDTH // 2, "y": page_test.HEIGHT // 2,
                 "button": "left", "clickCount": 1},
            )
        wait_state(browser, "running", 10)
        playing = page_test.evaluate(browser, PLAYING)
        if not playing:
            raise Failure("the audio context runs but no source is playing (no music)")
        print(f"after a click: the audio context is running, {playing} source(s) playing",
              flush=True)

        set_visibility(browser, True)
        wait_state(browser, "suspended", 10)
        set_visibility(browser, False)
        wait_state(browser, "running", 10)
        print("hidden: suspended; shown again: running", flush=True)
    finally:
        browser.close()
        server.shutdown()
        shutil.rmtree(profile, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--page", required=True, help="folder of the built page")
    parser.add_argument("--chromium", default=shutil.which("chromium") or "chromium")
    args = parser.parse_args()
    try:
        run(args)
    except Failure as e:
        print(f"web sound test: FAILED: {e}", file=sys.stderr)
        return 1
    print("web sound test: passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
