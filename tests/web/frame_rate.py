#!/usr/bin/env python3
"""A level's frame rate in the browser build beside the desktop build's, like for like: the same
level, seed and number of frames, the same picture (540x960, one pixel a point), both unpaced,
both on the same CPUs; the browser once on each GL backend it can draw with headless. Prints what
each run drew with (its rasteriser and how many threads drew), its CPUs and where its CPU time
went, then browser/native for each backend (the median over the rounds; each round runs the
native build and then each backend in turn).

    tests/web/frame_rate.py --page build/web/page --native build/release/app/freezecatch
        [--frames 600] [--rounds 3] [--cores 2,3] [--backends llvmpipe,swiftshader]

The page test (page_test.py) runs one round of it.
"""

import argparse
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

import page_test
from page_test import Failure

SIZE = (540, 960)
RENDERED = r"rendered (\d+) frames at (\d+)x(\d+): ([\d.]+) fps"
# Threads that rasterise: Mesa's llvmpipe names its own; SwiftShader's workers are marl's.
RASTERISERS = (("llvmpipe", re.compile(r"llvmpipe-\d+$")),
               ("SwiftShader", re.compile(r"Thread<\d+>$")))
# A fresh canvas's GL renderer, as the page's WebGL sees it.
GL_RENDERER = """(() => {
  const gl = document.createElement("canvas").getContext("webgl2");
  const info = gl && gl.getExtension("WEBGL_debug_renderer_info");
  return info ? gl.getParameter(info.UNMASKED_RENDERER_WEBGL) : "unknown";
})()"""


def default_cores():
    """Two of the CPUs this process may run on (CI pins its stages to two)."""
    return sorted(os.sched_getaffinity(0))[:2]


def process_tree(root):
    children = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as f:
                ppid = int(f.read().rsplit(")", 1)[1].split()[1])
        except (OSError, IndexError, ValueError):
            continue
        children.setdefault(ppid, []).append(int(entry))
    pids, todo = [], [root]
    while todo:
        pid = todo.pop()
        pids.append(pid)
        todo += children.get(pid, [])
    return pids


def threads(root):
    """{(pid, tid): (process kind, thread name, CPU seconds)} of a process and its children."""
    tick = os.sysconf("SC_CLK_TCK")
    out = {}
    for pid in process_tree(root):
        try:
            with open(f"/proc/{pid}/cmdline") as f:
                words = f.read().replace("\0", " ").split()
            kind = next((w[len("--type="):] for w in words if w.startswith("--type=")), "main")
            for tid in os.listdir(f"/proc/{pid}/task"):
                with open(f"/proc/{pid}/task/{tid}/stat") as f:
                    stat = f.read()
                name = stat[stat.index("(") + 1 : stat.rindex(")")]
                fields = stat.rsplit(")", 1)[1].split()
                out[(pid, tid)] = (kind, name, (int(fields[11]) + int(fields[12])) / tick)
        except (OSError, ValueError):
            continue  # a process or thread that ended while we looked
    return out


def rasteriser(names):
    """"llvmpipe, 2 threads" from the thread names of a run."""
    names = list(names)
    for label, pattern in RASTERISERS:
        count = sum(1 for n in names if pattern.match(n))
        if count:
            return label, count
    return "unknown rasteriser", 0


def cores_text(cores):
    return ",".join(str(c) for c in cores)


def native_run(native, scene, frames, cores):
    """The desktop build on SDL's offscreen driver (Mesa's EGL), its frame and screenshot."""
    work = tempfile.mkdtemp(prefix="fc-web-native-")
    try:
        env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
        path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "assets",
                            "scenes", scene)
        with open(os.path.join(work, "out"), "w+") as out:
            proc = subprocess.Popen(
                [native, "play", "--scene", path, "--frames", str(frames),
                 "--screenshot", os.path.join(work, "shot.png"), "--data-dir", work],
                env=env, stdout=out, stderr=subprocess.STDOUT,
                preexec_fn=lambda: os.sched_setaffinity(0, cores))
            seen, deadline = {}, time.monotonic() + 300
            while True:
                pid, status, usage = os.wait4(proc.pid, os.WNOHANG)
                if pid:
                    break
                if time.monotonic() > deadline:
                    proc.kill()
                    raise Failure("the native build did not finish its frames in 300 s")
                seen.update(threads(proc.pid))
                time.sleep(0.2)
            proc.returncode = os.waitstatus_to_exitcode(status)
            out.seek(0)
            text = out.read()
    finally:
        shutil.rmtree(work, ignore_errors=True)
    m = re.search(RENDERED, text)
    if proc.returncode != 0 or not m:
        raise Failure(f"the native build did not report a frame rate: {text}")
    label, count = rasteriser(name for _, name, _ in seen.values())
    cpu_ms = (usage.ru_utime + usage.ru_stime) * 1000 / frames
    # The rasteriser's threads as last seen, a moment before the end.
    raster_ms = sum(s for _, name, s in seen.values()
                    if any(p.match(name) for _, p in RASTERISERS)) * 1000 / frames
    print(f"native: {m.group(0)}; Mesa {label}, {count} threads; CPUs {cores_text(cores)}; "
          f"CPU a frame: {cpu_ms:.1f} ms with start-up, rasteriser {raster_ms:.1f} ms",
          flush=True)
    return float(m.group(4))


def cpu_by_part(before, after, frames):
    """The CPU a frame of the page's thread, the GPU process and its rasteriser, in ms."""
    parts = {"page": 0.0, "GPU process": 0.0, "rasteriser": 0.0, "rest": 0.0}
    for key, (kind, name, seconds) in after.items():
        used = seconds - before.get(key, (kind, name, 0.0))[2]
        if kind == "renderer" and name == "chromium":
            parts["page"] += used
        elif kind == "gpu-process":
            parts["GPU process"] += used
            if any(p.match(name) for _, p in RASTERISERS):
                parts["rasteriser"] += used
        else:
            parts["rest"] += used
    return ", ".join(f"{k} {v * 1000 / frames:.1f} ms" for k, v in parts.items())


def browser_run(chromium, base, backend, scene, frames, seed, cores):
    """The page's own frame-rate run (`?frames=N`) in a fresh Chromium on one GL backend."""
    work = tempfile.mkdtemp(prefix="fc-web-rate-")
    browser = page_test.Browser(chromium, os.path.join(work, "profile"), gl=backend, cores=cores)
    try:
        browser.open_page()
        console = page_test.Console(browser)
        browser.send("Emulation.setTouchEmulationEnabled", {"enabled": False})
        browser.send("Emulation.setDeviceMetricsOverride",
                     {"width": SIZE[0], "height": SIZE[1], "deviceScaleFactor": 1,
                      "mobile": False})
        start = page_test.navigate(browser, console,
                                   f"{base}?frames={frames}&seed={seed}&scene={scene}")
        first = console.wait_for(r"first frame drawn|freezecatch: (?!stored progress).*", 120,
                                 start)
        if "first frame drawn" not in first.group(0):
            raise Failure(f"the page did not start on {backend}: {first.group(0)}")
        before = threads(browser.proc.pid)
        m = console.wait_for(RENDERED, 300, start)
        after = threads(browser.proc.pid)
        if (int(m.group(2)), int(m.group(3))) != SIZE:
            raise Failure(f"the browser drew at {m.group(2)}x{m.group(3)}, not {SIZE}")
        # A backend that cannot draw would make any frame rate meaningless.
        page_test.check_drawn(page_test.screenshot(browser))
        renderer = page_test.evaluate(browser, GL_RENDERER)
    finally:
        browser.close()
        shutil.rmtree(work, ignore_errors=True)
    label, count = rasteriser(name for kind, name, _ in after.values() if kind == "gpu-process")
    print(f"browser on {backend}: {m.group(0)}; {renderer}; {label}, {count} threads; CPUs "
          f"{cores_text(cores)}; CPU a frame: {cpu_by_part(before, after, frames - 1)}",
          flush=True)
    return float(m.group(4))


def measure(page, native, chromium, scene="beach.json", frames=600, seed=7, rounds=1,
            cores=None, backends=("llvmpipe", "swiftshader")):
    """Prints each run and browser/native per backend; returns {backend: median ratio}."""
    cores = cores or default_cores()
    server = page_test.serve(page)
    base = f"http://127.0.0.1:{server.server_address[1]}/"
    ratios = {b: [] for b in backends}
    try:
        for _ in range(rounds):
            native_fps = native_run(native, scene, frames, cores)
            for backend in backends:
                fps = browser_run(chromium, base, backend, scene, frames, seed, cores)
                ratios[backend].append(fps / native_fps)
    finally:
        server.shutdown()
    medians = {b: statistics.median(r) for b, r in ratios.items()}
    what = f"median of {rounds} interleaved rounds" if rounds > 1 else "one round"
    print("browser/native frame rate, " + scene + f" at {SIZE[0]}x{SIZE[1]}, {frames} frames, "
          f"CPUs {cores_text(cores)} ({what}): "
          + ", ".join(f"{b} {v:.2f}" + (f" [{min(ratios[b]):.2f}-{max(ratios[b]):.2f}]"
                                        if rounds > 1 else "")
                      for b, v in medians.items()),
          flush=True)
    return medians


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--page", required=True, help="folder of the built page")
    parser.add_argument("--native", required=True, help="the desktop build's freezecatch")
    parser.add_argument("--chromium", default=shutil.which("chromium") or "chromium")
    parser.add_argument("--scene", default="beach.json")
    parser.add_argument("--frames", type=int, default=600)
    parser.add_argument("--seed", type=int, default=7)
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--cores", help="CPUs for both builds, as 2,3 (default: two of ours)")
    parser.add_argument("--backends", default="llvmpipe,swiftshader",
                        help=f"of {', '.join(page_test.GL_BACKENDS)}")
    args = parser.parse_args()
    try:
        cores = [int(c) for c in args.cores.split(",")] if args.cores else None
        backends = args.backends.split(",")
        unknown = [b for b in backends if b not in page_test.GL_BACKENDS]
        if unknown:
            raise Failure(f"unknown GL backend {unknown[0]!r}")
        measure(args.page, args.native, args.chromium, args.scene, args.frames, args.seed,
                args.rounds, cores, backends)
    except (Failure, ValueError) as e:
        print(f"frame rate: FAILED: {e}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
